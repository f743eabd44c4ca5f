#include "core/U_Data1.h"

#include "widgets/Libelles.h"

#include "core/RecordPassword.h"
#include "core/Rib.h"
#include "core/schema/AppSchema.h"
#include "db/Error.h"
#include "db/Schema.h"
#include "sys/Crypto.h"
#include "sys/KeyboardLayout.h"
#include "sys/Secrets.h"
#include "sys/Settings.h"
#include "widgets/Abort.h"
#include "widgets/Messages.h"

#include <QCoreApplication>

#include <iterator>
#include <stdexcept>

using namespace Qt::StringLiterals;
using tulm::db::Dataset;

TData1* Data1 = nullptr;

namespace {

// The date of this release, written into t_configuration.date_mise_a_jour by
// the first connection of this version to a database.
QDate releaseDate()
{
    return QDate(2020, 10, 26);
}
QDate programDateOverride;

// Name of the per-database key of record access passwords (tulm_meta).
const QString Pass1KeyName = u"pass1_key"_s;
// Workstation secret holding the key of the company's mail password.
const QString SocieteMailKeyName = u"Societe_Mail_Key"_s;
constexpr int KeySize = 32;

} // namespace

TData1::TData1(QObject* parent) : QObject(parent)
{
    defineDatasets();
    installRules();
    C1.onAfterConnect([this] { C1PrepareSchema(); });
    C1.onAfterConnect([this] { C1AfterConnect(); });
    C1.onAfterDisconnect([this] { C1AfterDisconnect(); });
    Data1 = this;
    // Field labels get the system's wording for the codes at the first idle moment.
    tulm::widgets::InscrireModuleDonnees(this);
}

TData1::~TData1()
{
    if (Data1 == this)
        Data1 = nullptr;
}

bool* TData1::right(QStringView name)
{
#define TULM_RIGHT_MEMBER(r) &TData1::r,
    static bool TData1::* const members[] = {TULM_RIGHTS(TULM_RIGHT_MEMBER)};
#undef TULM_RIGHT_MEMBER
    static_assert(std::size(members) == tulm::core::RightCount);
    const qsizetype i = tulm::core::rightNames().indexOf(name);
    return i < 0 ? nullptr : &(this->*members[i]);
}

// --- connection ------------------------------------------------------------------

QDate TData1::ProgramDate()
{
    return programDateOverride.isValid() ? programDateOverride : releaseDate();
}

void TData1::setProgramDate(const QDate& date)
{
    programDateOverride = date;
}

void TData1::Connect_MSSQL(const QString& Server1, const QString& Base1)
{
    namespace keys = tulm::sys::keys;
    C1.close();
    const tulm::sys::Settings settings;
    tulm::db::ConnectionParams p;
    p.engine = tulm::db::engineFromName(settings.value(keys::Engine));
    p.host = Server1;
    p.database = Base1;
    if (p.engine == tulm::db::Engine::Sqlite) {
        // The embedded database lives in this workstation's data folder; it has
        // no other server.
        if (Server1 != u"127.0.0.1" && Server1.compare(u"localhost", Qt::CaseInsensitive) != 0)
            throw tulm::db::Error(u"La base locale ne peut être ouverte que sur le serveur 127.0.0.1, pas sur « %1 »."_s
                                      .arg(Server1),
                                  tulm::db::Error::Kind::Connection);
        p.dataFolder = settings.value(keys::Data_Folder);
    } else {
        p.port = settings.value(keys::Server_Port);
        p.user = settings.value(keys::Db_User);
        p.password = tulm::sys::Secrets::instance().read(keys::Db_Password).value_or(QString());
    }
    connectTo(p);
}

void TData1::connectTo(const tulm::db::ConnectionParams& params)
{
    try {
        C1.open(params);
    } catch (...) {
        // A connection whose start-up did not finish is not left half open.
        C1.close();
        throw;
    }
}

void TData1::C1PrepareSchema()
{
    // A database a newer program has upgraded is refused by the version gate
    // before this program reads or changes anything of it.
    if (tulm::db::Schema::storedVersion(C1) > tulm::core::appSchema().version())
        refuseNewerDatabase();
    // A new, empty database is made complete; one that holds tables of
    // something else is left alone rather than filled with ours.
    if (tulm::db::Schema::storedVersion(C1) == 0 && !C1.database().tables().isEmpty())
        throw tulm::db::Error(u"La base « %1 » n'est pas une base de ce programme : elle contient déjà d'autres tables."_s
                                  .arg(C1.params().database),
                              tulm::db::Error::Kind::Connection);
    tulm::core::appSchema().createOrUpgrade(C1);
}

void TData1::C1AfterConnect()
{
    Date_Paiement_Debiteur = false;
    edit_observation = false;
    Paiement_utilisateur_Tous = false;
    Client_Prospecteur = false;
    Look_debiteur.clear();
    Rech_Scheduler = QDateTime::currentDateTime();

    // Version gate: the database remembers the newest program that used it,
    // and an older program must not work on it.
    const QDate program = ProgramDate();
    Mise_a_jour = QDateTime(program, QTime(0, 0));
    if (onProgramDate)
        onProgramDate(program);

    t_configuration.open();
    const QDateTime stamp =
        t_configuration.isEmpty() ? QDateTime() : t_configuration.value(u"date_mise_a_jour"_s).toDateTime();
    if (!stamp.isValid() || Mise_a_jour > stamp) {
        t_configuration.edit(); // appends the row when a database has none
        t_configuration[u"date_mise_a_jour"_s] = Mise_a_jour;
        t_configuration.post();
        t_configuration.close();
    } else if (Mise_a_jour != stamp) {
        t_configuration.close();
        refuseNewerDatabase();
    }

    ensurePass1Key();
    ensureFirstUser();
    utilisateur.open();
    if (!t_configuration.isActive())
        t_configuration.open();
}

void TData1::refuseNewerDatabase()
{
    const QString site = tulm::sys::Settings().value(tulm::sys::keys::Update_Site);
    tulm::widgets::Messages::information(u"Charger la Mise a jour depuis "_s + site + u" ."_s);
    endProgram();
}

void TData1::endProgram()
{
    Terminer = true;
    if (QCoreApplication::instance())
        QCoreApplication::quit();
    C1.close();
    throw tulm::widgets::Abort{};
}

void TData1::ensureFirstUser()
{
    // A new database has no user at all: someone must choose the first
    // administrator's password before anyone can log in.
    if (!onDatabaseWithoutUser || C1.scalar(u"select count(*) from utilisateur"_s).toLongLong() > 0)
        return;
    if (!onDatabaseWithoutUser(*this))
        endProgram();
}

void TData1::C1AfterDisconnect()
{
    utilisateur.close();
    t_configuration.close();
    m_pass1Key.clear();
}

void TData1::ensurePass1Key()
{
    // Made once per database, by the first workstation that connects.
    tulm::db::Transaction tx(C1);
    QString hex = tulm::db::Schema::metaValue(C1, Pass1KeyName);
    if (hex.isEmpty()) {
        // Two workstations finding no key at the same instant take turns on
        // the configuration row's lock (held to the end of this transaction):
        // the second one then reads the key the first one made.
        C1.exec(u"update t_configuration set date_mise_a_jour = date_mise_a_jour"_s);
        hex = tulm::db::Schema::metaValue(C1, Pass1KeyName);
        if (hex.isEmpty()) {
            hex = QString::fromLatin1(tulm::sys::randomBytes(KeySize).toHex());
            tulm::db::Schema::setMetaValue(C1, Pass1KeyName, hex);
        }
    }
    tx.commit();
    m_pass1Key = QByteArray::fromHex(hex.toLatin1());
    if (m_pass1Key.size() != KeySize)
        throw tulm::db::Error(u"La clé des mots de passe de la base est endommagée."_s);
}

// --- server clock ------------------------------------------------------------------

QDate TData1::GetDateServer()
{
    return C1.serverNow().date();
}

QDateTime TData1::GetDateHeureServer()
{
    return C1.serverNow();
}

// --- helpers --------------------------------------------------------------------------

void TData1::RIB1(const QString& rib, QString& Code_banque, QString& Code_agence, QString& Compte, QString& Cle,
                  QString& Cle_Calcul, QString& Banque)
{
    const tulm::core::RibParts parts = tulm::core::splitRib(rib);
    Code_banque = parts.Code_banque;
    Code_agence = parts.Code_agence;
    Compte = parts.Compte;
    Cle = parts.Cle;
    Cle_Calcul = parts.Cle_Calcul;
    Banque = parts.Banque;
}

QString TData1::pass1(const QString& code) const
{
    return tulm::core::pass1(m_pass1Key, code);
}

QString TData1::currentUser() const
{
    if (!utilisateur.isActive() || utilisateur.isEmpty())
        return {};
    return utilisateur.value(u"utilisateur"_s).toString();
}

QByteArray TData1::societeMailKey()
{
    auto& secrets = tulm::sys::Secrets::instance();
    if (const auto stored = secrets.read(SocieteMailKeyName)) {
        const QByteArray key = QByteArray::fromHex(stored->toLatin1());
        if (key.size() != KeySize)
            throw std::runtime_error("La clé du mot de passe de messagerie de ce poste est endommagée.");
        return key;
    }
    const QByteArray key = tulm::sys::randomBytes(KeySize);
    if (!secrets.write(SocieteMailKeyName, QString::fromLatin1(key.toHex())))
        throw std::runtime_error("La clé du mot de passe de messagerie n'a pas pu être enregistrée.");
    return key;
}

namespace {
void requireCurrentRow(const Dataset& d)
{
    if (!d.isActive() || (d.isEmpty() && d.state() != Dataset::Insert))
        throw std::logic_error("societe must be open on its row");
}
} // namespace

QString TData1::societeMailPassword()
{
    requireCurrentRow(societe);
    const QString stored = societe.value(u"gmail_password"_s).toString();
    if (stored.isEmpty())
        return {};
    const auto clear = tulm::sys::decryptSecret(societeMailKey(), stored);
    if (!clear)
        throw std::runtime_error("Le mot de passe de messagerie ne peut pas être lu sur ce poste : "
                                 "saisissez-le de nouveau.");
    return *clear;
}

void TData1::setSocieteMailPassword(const QString& password)
{
    requireCurrentRow(societe);
    if (!societe.isEditing())
        societe.edit();
    societe[u"gmail_password"_s] =
        password.isEmpty() ? QVariant() : QVariant(tulm::sys::encryptSecret(societeMailKey(), password));
}

// --- report datasets ---------------------------------------------------------------------

namespace {
struct ReportEntry {
    const char16_t* name;
    Dataset TData1::*dataset;
};

const ReportEntry ReportEntries[] = {
    {u"B_societe", &TData1::societe},
    {u"B_Personnel", &TData1::Personnel},
    {u"B_Personnel_Conge", &TData1::Personnel_Conge},
    {u"B_Personnel_Pointage", &TData1::Personnel_Pointage},
    {u"B_Personnel_Retard", &TData1::Personnel_Retard},
    {u"B_Personnel_Avertissement", &TData1::Personnel_Avertissement},
    {u"B_Personnel_Salaire", &TData1::Personnel_Salaire},
    {u"B_Pret", &TData1::Pret},
    {u"B_Pret_Retre", &TData1::Pret_Retre},
    {u"B_Acompte", &TData1::Acompte},
    {u"B_Reclamation", &TData1::Reclamation},
    {u"B_Reclamation_Procedure", &TData1::Reclamation_Procedure},
    {u"B_Compte", &TData1::Compte},
    {u"B_Order_Virement", &TData1::Order_Virement},
    {u"B_Encaissement_Decaissement", &TData1::Encaissement_Decaissement},
};
} // namespace

const QStringList& TData1::reportDatasetNames()
{
    static const QStringList names = [] {
        QStringList out;
        for (const ReportEntry& e : ReportEntries)
            out << QString::fromUtf16(e.name);
        return out;
    }();
    return names;
}

Dataset* TData1::reportDataset(const QString& bName)
{
    for (const ReportEntry& e : ReportEntries)
        if (bName == QStringView(e.name))
            return &(this->*e.dataset);
    return nullptr;
}

QStringList TData1::reportDatasetFields(const QString& bName)
{
    const Dataset* d = reportDataset(bName);
    if (!d)
        return {};
    QStringList out;
    for (const tulm::db::FieldDef& f : d->fields()) {
        if (!f.visible)
            continue;
        // The mail password is a secret: no template may print it.
        if (d == &societe && f.name.compare(u"gmail_password", Qt::CaseInsensitive) == 0)
            continue;
        out << f.name;
    }
    return out;
}

bool TData1::AR()
{
    return tulm::sys::activateLayout(tulm::sys::Layout::Arabic);
}

bool TData1::FR()
{
    return tulm::sys::activateLayout(tulm::sys::Layout::French);
}
