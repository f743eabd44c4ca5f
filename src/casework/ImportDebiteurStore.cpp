#include "casework/ImportDebiteurStore.h"

#include "casework/DebiteurStore.h"
#include "core/Codes.h"
#include "core/schema/AppSchema.h"
#include "db/Connection.h"
#include "db/Error.h"
#include "db/Schema.h"

using namespace Qt::StringLiterals;
using tulm::db::Type;

namespace tulm::casework {

namespace {

const QString NatureParDefaut = u"Facture Impayé"_s;

// Columns the debtor's insert rule fills besides those the import reads.
const QStringList ColonnesRegles{
    u"Num_Client"_s, u"Num_Debiteur"_s, u"Num_Code_Debiteur"_s, u"Mot_de_Passe"_s, u"Frais_Depot_Dossier_Taxe_Tva"_s,
    u"Frais_Depot_Dossier_TVA"_s, u"Frais_Depot_Dossier_TTC"_s, u"Taux_HONORAIRES"_s, u"HONORAIRES_Taxe_Tva"_s,
    u"HONORAIRES_HT"_s, u"HONORAIRES_TVA"_s, u"HONORAIRES_TTC"_s, u"Dette"_s, u"Penalite"_s, u"Creances_Total"_s,
    u"Reste"_s, u"Cloture"_s, u"utilisateur"_s, u"C_Montant_Creance"_s, u"C_HONORAIRES_TTC"_s,
    u"C_Frais_Depot_Dossier_TTC"_s, u"C_Penalite"_s, u"Original"_s, u"Date_Modification"_s, u"Heur_Modification"_s};

const db::Table& tableDebiteur()
{
    return *core::appSchema().table(u"Debiteur");
}

const db::Column* colonne(const QString& nom)
{
    for (const db::Column& c : tableDebiteur().columns)
        if (c.name == nom)
            return &c;
    return nullptr;
}

QVariant argent(Money m)
{
    return QVariant::fromValue(m);
}

} // namespace

ContexteImport contexteImport(db::Connection& c, const QVariant& numClient, const QString& utilisateur,
                              std::function<QString(const QString&)> motDePasse)
{
    ContexteImport ctx;
    ctx.numClient = numClient;
    ctx.utilisateur = utilisateur;
    ctx.maintenant = c.serverNow();
    db::Query q(c, c.dialect().limit(u"select Taxe_Tva from Taxe_Tva order by Taxe_Tva"_s, 1));
    q.exec();
    if (q.next())
        ctx.tauxTvaHonoraires = q.value(0, Type::Money).value<Money>();
    ctx.tranches = DebiteurStore::tranchesHonoraires(c);
    ctx.motDePasse = std::move(motDePasse);
    return ctx;
}

ImportDebiteurStore::ImportDebiteurStore(db::Connection& c, ContexteImport contexte)
    : m_c(c), m_ctx(std::move(contexte))
{
    m_colonnes = ColonnesRegles;
    const auto& colonnes = colonnesImport();
    for (int i = 0; i < NbColonnesImport; ++i) {
        const db::Column* col = colonne(QString::fromUtf16(colonnes[i].champ));
        // The mandatary columns have none in the debtor table.
        m_place[i] = col ? int(m_colonnes.size()) : -1;
        m_taille[i] = col && col->type == Type::Text ? col->size : 0;
        if (col)
            m_colonnes << col->name;
    }
    QStringList parametres;
    for (const QString& c : std::as_const(m_colonnes)) {
        parametres << u':' + c;
        m_types << int(colonne(c)->type);
    }
    m_insert = std::make_unique<db::Query>(m_c);
    m_insert->prepare(u"insert into Debiteur ("_s + m_colonnes.join(u", "_s) + u") values ("_s
                      + parametres.join(u", "_s) + u")"_s);
    m_confirme = std::make_unique<db::Query>(m_c);
    m_confirme->prepare(u"update Debiteur set Num_Code_Debiteur = :code where Num_Client = :c and Num_Debiteur = :d"_s);
}

ImportDebiteurStore::~ImportDebiteurStore() = default;

void ImportDebiteurStore::lireCompteurs()
{
    m_numero = m_c.scalar(u"select max(Num_Debiteur) from Debiteur"_s).toLongLong() + 1;
    QStringList codes;
    db::Query q(m_c, u"select Num_Code_Debiteur from Debiteur where Num_Code_Debiteur is not null"_s);
    q.exec();
    while (q.next())
        codes << q.value(0).toString();
    m_code = core::largestCodeNumber(codes) + 1;
}

void ImportDebiteurStore::ecrire(const LigneExcel& l, const Presents& presents)
{
    QVariantList v(m_colonnes.size());
    const auto& colonnes = colonnesImport();
    for (int i = 0; i < NbColonnesImport; ++i) {
        if (!presents[i] || l[i].isEmpty() || m_place[i] < 0)
            continue;
        QVariant& valeur = v[m_place[i]];
        switch (colonnes[i].genre) {
        case u'D':
            if (const auto d = LireDateImport(l[i]))
                valeur = *d;
            break;
        case u'N': {
            const auto m = Money::parse(l[i]);
            if (!m)
                throw std::runtime_error(u"montant illisible « %1 »"_s.arg(l[i]).toStdString());
            valeur = argent(*m);
            break;
        }
        default:
            valeur = m_taille[i] > 0 ? l[i].left(m_taille[i]) : l[i];
        }
    }
    const auto champ = [&](const char16_t* nom) -> QVariant& {
        return v[m_colonnes.indexOf(QStringView(nom))];
    };
    const auto place = [&](int i) -> QVariant& { return v[m_place[i]]; };
    // What the insert rule gives a new debtor when the row says nothing.
    QVariant& nature = champ(u"Nature_Creance");
    if (nature.isNull())
        nature = NatureParDefaut;
    if (place(ColContrat).isNull())
        place(ColContrat) = m_ctx.maintenant.date();
    const QDate contrat = place(ColContrat).toDate();

    const FraisDepotDossier frais = fraisDepotDossier(place(ColFrais).value<Money>(), Money());
    const Honoraires h = honorairesTranche(place(ColMontant).value<Money>(), m_ctx.tranches, m_ctx.tauxTvaHonoraires);
    place(ColFrais) = argent(frais.Frais_Depot_Dossier_HT);
    place(ColMontant) = argent(h.Montant_Creance);
    const QString provisoire = core::codeDebiteurProvisoire(contrat, m_numero);
    // In the order of ColonnesRegles.
    const QVariantList regles{m_ctx.numClient,
                              m_numero,
                              provisoire,
                              m_ctx.motDePasse ? m_ctx.motDePasse(provisoire) : QString(),
                              argent(frais.Frais_Depot_Dossier_Taxe_Tva),
                              argent(frais.Frais_Depot_Dossier_TVA),
                              argent(frais.Frais_Depot_Dossier_TTC),
                              argent(h.Taux_HONORAIRES),
                              argent(h.HONORAIRES_Taxe_Tva),
                              argent(h.HONORAIRES_HT),
                              argent(h.HONORAIRES_TVA),
                              argent(h.HONORAIRES_TTC),
                              argent(Money()),
                              argent(Money()),
                              argent(Money()),
                              argent(Money()),
                              false,
                              m_ctx.utilisateur,
                              true,
                              true,
                              true,
                              false,
                              false,
                              m_ctx.maintenant.date(),
                              m_ctx.maintenant.time()};
    for (qsizetype k = 0; k < regles.size(); ++k)
        v[k] = regles[k];

    for (qsizetype k = 0; k < m_colonnes.size(); ++k)
        m_insert->bind(m_colonnes[k], v[k], Type(m_types[k]));
    m_insert->exec();
    // The confirmation, in the same savepoint: the row is stored confirmed or not at all.
    m_confirme->bind(u"code"_s, core::codeDebiteurConfirme(contrat, m_code), Type::Text);
    m_confirme->bind(u"c"_s, m_ctx.numClient, Type::Integer);
    m_confirme->bind(u"d"_s, m_numero, Type::Integer);
    m_confirme->exec();
}

void ImportDebiteurStore::importer(const LigneExcel& ligne, const Presents& presents)
{
    if (m_numero == 0)
        lireCompteurs();
    for (int essai = 0;; ++essai) {
        m_c.begin();
        try {
            ecrire(ligne, presents);
            m_c.commit();
            ++m_numero;
            ++m_code;
            return;
        } catch (const db::Error& e) {
            m_c.rollback();
            // Another workstation took the number or the code meanwhile.
            if (!e.isUniqueViolation() || essai >= 3)
                throw;
            lireCompteurs();
        } catch (...) {
            m_c.rollback();
            throw;
        }
    }
}

int ImportDebiteurStore::importerTout(const QList<LigneExcel>& lignes, const QList<int>& numeros,
                                      const Presents& presents,
                                      const std::function<void(int, const QString&)>& echec, int lot)
{
    int importes = 0;
    for (qsizetype debut = 0; debut < lignes.size(); debut += lot) {
        db::Transaction tr(m_c);
        for (qsizetype i = debut; i < std::min<qsizetype>(debut + lot, lignes.size()); ++i) {
            try {
                importer(lignes[i], presents);
                ++importes;
            } catch (const std::exception& e) {
                echec(numeros.value(i), QString::fromUtf8(e.what()));
            }
        }
        tr.commit();
    }
    return importes;
}

} // namespace tulm::casework
