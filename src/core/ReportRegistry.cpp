/*
 * Gathers the data module's datasets, a few read-only queries and the added sources into one
 * registry of named, linked report datasets. The constructor only defines the queries and makes
 * the sources; open() notes which datasets are closed, opens everything and ends with build(),
 * which fills the registry. close() goes the other way: it empties the registry, closes the
 * sources, then closes the noted datasets in reverse order. The data module is shared with the
 * rest of the program, so m_opened is what keeps close() from shutting datasets that others had
 * open.
 */
#include "core/ReportRegistry.h"

#include "core/LigneCommission.h"
#include "core/U_Data1.h"
#include "core/schema/AppSchema.h"

#include <stdexcept>

using namespace Qt::StringLiterals;
using tulm::db::Dataset;
using tulm::db::FieldDef;
using tulm::report::ReportDataset;
using tulm::report::ReportField;

namespace tulm::core {

namespace {

// Serves both as the master link of the two debtor queries, where the names match the parameters
// in their SQL, and as the key of the registry links in build().
const QStringList DebtorLink{u"Num_Client"_s, u"Num_Debiteur"_s};
// Used for the registry link alone: the bank debtor queries take no parameter and read every row.
const QStringList BankDebtorLink{u"Num_Client"_s, u"Num_Debiteur_Banque"_s};

const db::Table& schemaTable(const QString& name)
{
    // A wrong table name is a programming error, so it throws at once instead of leaving a dataset
    // without fields.
    const db::Table* t = appSchema().table(name);
    if (!t)
        throw std::logic_error("table missing from the schema: " + name.toStdString());
    return *t;
}

FieldDef readOnlyField(const QString& name, db::Type type, int size = 0)
{
    FieldDef f;
    f.name = name;
    f.type = type;
    f.size = size;
    f.readOnly = true;
    return f;
}

// A read-only query typed by the columns of a table of the schema: nothing
// here is ever written back.
void declareColumns(Dataset& d, const db::Table& table)
{
    for (const db::Column& c : table.columns) {
        FieldDef f = readOnlyField(c.name, c.type, c.size);
        // The surrogate key stays declared, since "select *" returns it too, but is marked
        // invisible; tableFields() leaves it out altogether.
        f.visible = !(table.hasSurrogateKey() && c.name == db::Table::SurrogateKey);
        d.declareField(f);
    }
}

// The table supplies the field types and the SQL the rows, so the query has to return the columns
// of that same table.
void defineQuery(Dataset& d, const QString& table, const QString& sql)
{
    declareColumns(d, schemaTable(table));
    d.setSql(sql);
}

// The fields of a table, for a dataset offered to the designer without rows.
QList<ReportField> tableFields(const db::Table& table)
{
    QList<ReportField> out;
    for (const db::Column& c : table.columns)
        if (!(table.hasSurrogateKey() && c.name == db::Table::SurrogateKey))
            out.append({c.name, c.type});
    return out;
}

std::vector<ReportRegistry::SourceFactory>& sourceFactories()
{
    // A static inside the function is built on first use, so addSource() works even when called
    // from another file's static initialisation.
    static std::vector<ReportRegistry::SourceFactory> factories;
    return factories;
}

} // namespace

void ReportRegistry::addSource(SourceFactory factory)
{
    // The list is read only in the constructor: a factory added later does not reach a registry
    // that already exists.
    sourceFactories().push_back(std::move(factory));
}

// The data module must outlive this object, because the destructor still closes datasets through
// it.
ReportRegistry::ReportRegistry(TData1& data, QObject* parent)
    : QObject(parent),
      Debiteur_Paiement(data.C1, u"Debiteur_Paiement"_s, this),
      Debiteur_Echeance(data.C1, u"Debiteur_Echeance"_s, this),
      Paiement_utilisateur(data.C1, u"Paiement_utilisateur"_s, this),
      Remise_De_Cheque(data.C1, u"REMISE_DE_CHEQUE_NATIXIS"_s, this),
      Debiteur_Banque(data.C1, u"Debiteur_Banque"_s, this),
      Debiteur_Banque_Echeance(data.C1, u"Debiteur_Banque_Echeance"_s, this),
      m_data(data)
{
    defineQuery(Debiteur_Paiement, u"Debiteur_Paiement"_s,
                u"select * from Debiteur_Paiement where Num_Client = :Num_Client and Num_Debiteur = :Num_Debiteur "
                "order by Num_Paiement"_s);
    Debiteur_Paiement.setMaster(&data.Debiteur, DebtorLink);
    defineQuery(Debiteur_Echeance, u"Debiteur_Echeance"_s,
                u"select * from Debiteur_Echeance where Num_Client = :Num_Client and Num_Debiteur = :Num_Debiteur "
                "order by Num"_s);
    Debiteur_Echeance.setMaster(&data.Debiteur, DebtorLink);
    LigneCommission::definir(Paiement_utilisateur);
    defineQuery(Remise_De_Cheque, u"REMISE_DE_CHEQUE_NATIXIS"_s, u"select * from REMISE_DE_CHEQUE_NATIXIS order by Num"_s);
    defineQuery(Debiteur_Banque, u"Debiteur_Banque"_s,
                u"select * from Debiteur_Banque order by Num_Client, Num_Debiteur_Banque"_s);
    // Every cheque of the bank debtors, for a cheque-plan template: the
    // link gives each bank debtor its own.
    defineQuery(Debiteur_Banque_Echeance, u"Debiteur_Banque_Echeance"_s,
                u"select * from Debiteur_Banque_Echeance order by Num_Client, Num_Debiteur_Banque, Num"_s);
    // Sources are kept in the order of registration, which is also the order in which they are
    // opened, closed and added.
    for (const SourceFactory& make : sourceFactories())
        m_sources.push_back(make(data));
}

ReportRegistry::~ReportRegistry()
{
    // Runs while the queries and sources still exist, as members are destroyed after this body.
    close();
}

void ReportRegistry::open()
{
    // Opening a master opens its details too: note every dataset that is
    // closed now, so that close() puts exactly those back.
    if (m_opened.isEmpty()) {
        // The noted order matters, because close() walks it backwards. The own queries go last, so
        // that Debiteur_Paiement and Debiteur_Echeance are closed before their master Debiteur. A
        // repeated open() keeps the first note as long as it is not empty.
        QList<Dataset*> all = m_data.findChildren<Dataset*>(Qt::FindDirectChildrenOnly);
        all << &Debiteur_Paiement << &Debiteur_Echeance << &Paiement_utilisateur << &Remise_De_Cheque
            << &Debiteur_Banque << &Debiteur_Banque_Echeance;
        for (Dataset* d : all)
            if (!d->isActive())
                m_opened.append(d);
    }
    m_data.societe.open();
    m_data.Client.open();
    m_data.Debiteur.open();
    Debiteur_Paiement.open();
    Debiteur_Echeance.open();
    m_data.Debiteur_Facture_Client.open();
    for (const QString& name : TData1::reportDatasetNames())
        if (Dataset* d = m_data.reportDataset(name))
            d->open();
    m_data.Avocat.open();
    m_data.Avocat.last();
    Paiement_utilisateur.open();
    Remise_De_Cheque.open();
    Debiteur_Banque.open();
    Debiteur_Banque_Echeance.open();
    for (const auto& source : m_sources)
        source->open();
    // Comes after all the opening; a repeated open() fills the registry afresh, since build()
    // clears it first.
    build();
}

void ReportRegistry::close()
{
    // Emptied first, so that registry() offers no entry over a dataset that is being closed. The
    // sources are closed even if open() never ran, as the destructor calls this too, so their
    // close() has to bear that.
    m_registry.clear();
    for (const auto& source : m_sources)
        source->close();
    // Details (declared after their masters) first.
    for (auto it = m_opened.crbegin(); it != m_opened.crend(); ++it)
        if ((*it)->isActive())
            (*it)->close();
    // With the note gone, a second close() leaves the datasets alone and the next open() takes a
    // new note.
    m_opened.clear();
}

void ReportRegistry::build()
{
    using report::RowRange;
    report::ReportDataRegistry& r = m_registry;
    r.clear();
    r.add(ReportDataset::fromDataset(u"B_Client"_s, m_data.Client));
    r.add(ReportDataset::fromDataset(u"B_Debiteur"_s, m_data.Debiteur));
    r.add(ReportDataset::fromDataset(u"B_Debiteur_Paiement"_s, Debiteur_Paiement));
    r.add(ReportDataset::fromDataset(u"B_Debiteur_Echeance"_s, Debiteur_Echeance));
    // Built from the schema with an empty row list, so there is no query to open or close for it.
    r.add(ReportDataset::fromRows(u"B_Versement_Client"_s, tableFields(schemaTable(u"Versement_Client"_s)), {}));
    r.add(ReportDataset::fromDataset(u"B_Paiement_utilisateur"_s, Paiement_utilisateur));
    r.add(ReportDataset::fromDataset(u"B_Debiteur_Facture_Client"_s, m_data.Debiteur_Facture_Client));
    for (const QString& name : TData1::reportDatasetNames()) {
        const Dataset* d = m_data.reportDataset(name);
        if (!d)
            continue;
        // Whatever the data module does not expose (the mail password) stays hidden.
        const QStringList offered = m_data.reportDatasetFields(name);
        // Hidden fields are worked out as the remainder: with fields A, B, C and A, B offered, C
        // is hidden. A field newly added to the dataset thus stays hidden until
        // reportDatasetFields() names it.
        QStringList hidden;
        for (const FieldDef& f : d->fields())
            if (!offered.contains(f.name, Qt::CaseInsensitive))
                hidden << f.name;
        r.add(ReportDataset::fromDataset(name, *d, RowRange::AllRows, hidden));
    }
    r.add(ReportDataset::fromDataset(u"B_Avocat"_s, m_data.Avocat));
    // The remitted cheques as the register prints them: without their account.
    r.add(ReportDataset::fromDataset(u"B_REMISE_DE_CHEQUE"_s, Remise_De_Cheque, RowRange::AllRows,
                                     {u"LIBELE_COMPTE"_s}));
    r.add(ReportDataset::fromDataset(u"B_Debiteur_Banque"_s, Debiteur_Banque));
    r.add(ReportDataset::fromDataset(u"B_Debiteur_Banque_Echeance"_s, Debiteur_Banque_Echeance));
    // The sources receive a registry that already holds the datasets above, but not yet the links
    // below.
    for (const auto& source : m_sources)
        source->addTo(r);

    // The links name datasets added above, so a renamed dataset must be renamed here too. Where
    // two columns are given both must match: bank debtor 2 of client 5 gets the cheques with
    // Num_Client 5 and Num_Debiteur_Banque 2.
    r.link(u"B_Debiteur"_s, u"B_Client"_s, {u"Num_Client"_s});
    r.link(u"B_Debiteur_Paiement"_s, u"B_Debiteur"_s, DebtorLink);
    r.link(u"B_Debiteur_Echeance"_s, u"B_Debiteur"_s, DebtorLink);
    r.link(u"B_Debiteur_Banque_Echeance"_s, u"B_Debiteur_Banque"_s, BankDebtorLink);
}

} // namespace tulm::core
