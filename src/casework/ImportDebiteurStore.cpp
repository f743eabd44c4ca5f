#include "casework/ImportDebiteurStore.h"

#include "casework/DebiteurStore.h"
#include "core/schema/AppSchema.h"
#include "db/Connection.h"
#include "db/Error.h"
#include "db/Schema.h"

#include <QHash>

#include <stdexcept>
#include <vector>

using namespace Qt::StringLiterals;

namespace tulm::casework {

// A debtor row over every column of the table, which remembers the columns
// given a value since its mark.
class ImportDebiteurStore::Ligne final : public core::LigneDebiteur {
public:
    Ligne() : m_table(*core::appSchema().table(u"Debiteur"))
    {
        for (qsizetype i = 0; i < m_table.columns.size(); ++i) {
            m_index.insert(m_table.columns[i].name, int(i));
            m_minuscules.insert(m_table.columns[i].name.toLower(), int(i));
        }
        m_valeurs.resize(m_table.columns.size());
        m_touche.assign(size_t(m_table.columns.size()), false);
    }
    int index(const QString& champ) const
    {
        const int i = chercher(champ);
        if (i < 0)
            throw db::Error(u"Champ inconnu dans « Debiteur » : %1."_s.arg(champ));
        return i;
    }
    // The name as the table spells it, or in any case.
    int chercher(const QString& champ) const
    {
        const auto it = m_index.constFind(champ);
        return it != m_index.cend() ? *it : m_minuscules.value(champ.toLower(), -1);
    }
    const db::Column& colonne(int i) const { return m_table.columns[i]; }
    QVariant valeur(const QString& champ) const override { return m_valeurs[index(champ)]; }
    void fixer(const QString& champ, const QVariant& valeur) override { fixer(index(champ), valeur); }
    void fixer(int i, const QVariant& valeur)
    {
        m_valeurs[i] = valeur;
        m_touche[size_t(i)] = true;
    }
    QVariant valeur(int i) const { return m_valeurs[i]; }
    Money argent(const QString& champ) const { return valeur(champ).value<Money>(); }
    void vider()
    {
        m_valeurs.fill(QVariant());
        marquer();
    }
    void marquer() { m_touche.assign(m_touche.size(), false); }
    // The columns given a value since the mark.
    const std::vector<bool>& touchees() const { return m_touche; }

private:
    const db::Table& m_table;
    QHash<QString, int> m_index;
    QHash<QString, int> m_minuscules;
    QVariantList m_valeurs;
    std::vector<bool> m_touche;
};

ImportDebiteurStore::ImportDebiteurStore(TData1& data, const QVariant& numClient)
    : m_c(data.C1), m_ligne(std::make_unique<Ligne>()), m_client(numClient)
{
    // The data module's sources, those that do not change during an import
    // read once, the numbers counted on from the largest ones.
    const core::SourcesDebiteur module = data.sourcesDebiteur();
    core::SourcesDebiteur& s = m_sources;
    s = module;
    const QDateTime maintenant = module.maintenant();
    const QVariant tva = module.tauxTva();
    const QString utilisateur = module.utilisateur();
    s.client = [numClient] { return numClient; };
    s.aujourdhui = [jour = maintenant.date()] { return jour; };
    s.maintenant = [maintenant] { return maintenant; };
    s.tauxTva = [tva] { return tva; };
    s.utilisateur = [utilisateur] { return utilisateur; };
    s.numero = [this, lire = module.numero] {
        if (m_numeroDonne)
            m_numero = lire();
        m_numeroDonne = true;
        return m_numero;
    };
    s.numeroCode = [this, lire = module.numeroCode] {
        if (m_codeDonne)
            m_code = lire();
        m_codeDonne = true;
        return m_code;
    };
    // The row confirmed is the one this import has just stored.
    s.confirme = [this](const core::LigneDebiteur&) { return m_confirmation; };

    m_tranches = DebiteurStore::tranchesHonoraires(m_c);
    const auto& colonnes = colonnesImport();
    for (int i = 0; i < NbColonnesImport; ++i)
        // The mandatary columns have none in the debtor table.
        m_champ[i] = m_ligne->chercher(QString::fromUtf16(colonnes[i].champ));
}

ImportDebiteurStore::~ImportDebiteurStore() = default;

QStringList ImportDebiteurStore::colonnesEcrites() const
{
    QStringList noms;
    for (const int i : m_insert.colonnes)
        noms << m_ligne->colonne(i).name;
    return noms;
}

void ImportDebiteurStore::remplir(const LigneExcel& l, const Presents& presents)
{
    Ligne& d = *m_ligne;
    const auto& colonnes = colonnesImport();
    for (int i = 0; i < NbColonnesImport; ++i) {
        if (m_champ[i] < 0)
            continue;
        // Every column of the template is written, NULL when the cell is empty.
        d.fixer(m_champ[i], d.valeur(m_champ[i]));
        if (!presents[i] || l[i].isEmpty())
            continue;
        switch (colonnes[i].genre) {
        case u'D':
            if (const auto date = LireDateImport(l[i]))
                d.fixer(m_champ[i], *date);
            break;
        case u'N': {
            const auto m = Money::parse(l[i]);
            if (!m)
                throw std::runtime_error(u"montant illisible « %1 »"_s.arg(l[i]).toStdString());
            d.fixer(m_champ[i], QVariant::fromValue(*m));
            break;
        }
        default: {
            const QString texte = EnMajusculesImport(i) ? l[i].toUpper() : l[i];
            const int taille = d.colonne(m_champ[i]).type == db::Type::Text ? d.colonne(m_champ[i]).size : 0;
            d.fixer(m_champ[i], taille > 0 ? texte.left(taille) : texte);
        }
        }
    }
    // The filing costs and the fees from the brackets, at the rates the
    // insert rule gave the row.
    const auto argent = [](Money m) { return QVariant::fromValue(m); };
    const FraisDepotDossier f =
        fraisDepotDossier(d.argent(u"Frais_Depot_Dossier_HT"_s), d.argent(u"Frais_Depot_Dossier_Taxe_Tva"_s));
    d.fixer(u"Frais_Depot_Dossier_HT"_s, argent(f.Frais_Depot_Dossier_HT));
    d.fixer(u"Frais_Depot_Dossier_Taxe_Tva"_s, argent(f.Frais_Depot_Dossier_Taxe_Tva));
    d.fixer(u"Frais_Depot_Dossier_TVA"_s, argent(f.Frais_Depot_Dossier_TVA));
    d.fixer(u"Frais_Depot_Dossier_TTC"_s, argent(f.Frais_Depot_Dossier_TTC));
    const Honoraires h =
        honorairesTranche(d.argent(u"Montant_Creance"_s), m_tranches, d.argent(u"HONORAIRES_Taxe_Tva"_s));
    d.fixer(u"Montant_Creance"_s, argent(h.Montant_Creance));
    d.fixer(u"Taux_HONORAIRES"_s, argent(h.Taux_HONORAIRES));
    d.fixer(u"HONORAIRES_Taxe_Tva"_s, argent(h.HONORAIRES_Taxe_Tva));
    d.fixer(u"HONORAIRES_HT"_s, argent(h.HONORAIRES_HT));
    d.fixer(u"HONORAIRES_TVA"_s, argent(h.HONORAIRES_TVA));
    d.fixer(u"HONORAIRES_TTC"_s, argent(h.HONORAIRES_TTC));
    // The total claim, from the parts the row counts, as the debtor file
    // computes it after a fee command.
    PartsComptees parts;
    parts.C_Montant_Creance = d.valeur(u"C_Montant_Creance"_s).toBool();
    parts.C_HONORAIRES_TTC = d.valeur(u"C_HONORAIRES_TTC"_s).toBool();
    parts.C_Frais_Depot_Dossier_TTC = d.valeur(u"C_Frais_Depot_Dossier_TTC"_s).toBool();
    parts.C_Penalite = d.valeur(u"C_Penalite"_s).toBool();
    const CreancesTotal total = creancesTotal(h.Montant_Creance, h.HONORAIRES_TTC, f.Frais_Depot_Dossier_TTC,
                                              d.argent(u"Penalite"_s), parts);
    d.fixer(u"Dette"_s, argent(total.Dette));
    d.fixer(u"Penalite"_s, argent(total.Penalite));
    d.fixer(u"Creances_Total"_s, argent(total.Creances_Total));
}

void ImportDebiteurStore::executer(Instruction& q, const QString& debut, const QString& fin)
{
    const Ligne& d = *m_ligne;
    if (!q.requete || d.touchees() != q.touchees) {
        q.touchees = d.touchees();
        q.colonnes.clear();
        QStringList noms, parties;
        for (size_t i = 0; i < q.touchees.size(); ++i) {
            if (!q.touchees[i])
                continue;
            const QString& c = d.colonne(int(i)).name;
            q.colonnes.push_back(int(i));
            noms << c;
            parties << (fin.isEmpty() ? QString(u':' + c) : QString(c + u" = :"_s + c));
        }
        q.requete = std::make_unique<db::Query>(m_c);
        q.requete->prepare(fin.isEmpty() ? QString(debut + u" ("_s + noms.join(u", "_s) + u") values ("_s
                                                   + parties.join(u", "_s) + u")"_s)
                                         : QString(debut + parties.join(u", "_s) + fin));
    }
    for (const int i : q.colonnes)
        q.requete->bind(d.colonne(i).name, d.valeur(i), d.colonne(i).type);
    if (!fin.isEmpty())
        q.requete->bind(u"cle_c"_s, d.valeur(u"Num_Client"_s), db::Type::Integer)
            .bind(u"cle_d"_s, d.valeur(u"Num_Debiteur"_s), db::Type::Integer);
    q.requete->exec();
}

void ImportDebiteurStore::ecrire(const LigneExcel& ligne, const Presents& presents)
{
    Ligne& d = *m_ligne;
    d.vider();
    // The post of a new debtor...
    core::defautsDebiteur(d, m_sources);
    remplir(ligne, presents);
    core::avantPostDebiteur(d, m_sources, true);
    executer(m_insert, u"insert into Debiteur"_s, QString());
    // ... then its confirmation, posted again.
    d.marquer();
    m_confirmation = true;
    try {
        core::avantPostDebiteur(d, m_sources, false);
    } catch (...) {
        m_confirmation = false;
        throw;
    }
    m_confirmation = false;
    executer(m_confirme, u"update Debiteur set "_s,
             u" where Num_Client = :cle_c and Num_Debiteur = :cle_d"_s);
}

bool ImportDebiteurStore::importer(const LigneExcel& ligne, const Presents& presents, const QString& empreinte,
                                   int numero)
{
    for (int essai = 0;; ++essai) {
        // The row, its confirmation and its record: stored whole, confirmed,
        // or not at all.
        m_c.begin();
        try {
            ecrire(ligne, presents);
            if (!empreinte.isEmpty()) {
                if (!m_journal)
                    m_journal = std::make_unique<db::Query>(
                        m_c, u"insert into Debiteur_Import (Num_Client, Empreinte, Ligne, Num_Debiteur) "
                             "values (:c, :e, :l, :d)"_s);
                m_journal->bind(u"c"_s, m_client, db::Type::Integer)
                    .bind(u"e"_s, empreinte, db::Type::Text)
                    .bind(u"l"_s, numero, db::Type::Integer)
                    .bind(u"d"_s, m_ligne->valeur(u"Num_Debiteur"_s), db::Type::Integer);
                m_journal->exec();
            }
            m_c.commit();
            break;
        } catch (const db::Error& e) {
            m_c.rollback();
            if (!e.isUniqueViolation())
                throw;
            // The row stored meanwhile by another workstation reading the
            // same rows: not a second time.
            if (!empreinte.isEmpty() && lignesImportees(m_c, m_client, empreinte).contains(numero)) {
                m_numeroDonne = m_codeDonne = true;
                return false;
            }
            // Another workstation took the number or the code meanwhile: the
            // rules read them again (what was handed out was not stored).
            if (essai >= db::Dataset::PostRetries)
                throw;
        } catch (...) {
            m_c.rollback();
            throw;
        }
    }
    ++m_numero;
    ++m_code;
    m_numeroDonne = m_codeDonne = false;
    return true;
}

QSet<int> ImportDebiteurStore::lignesImportees(db::Connection& c, const QVariant& numClient, const QString& empreinte)
{
    db::Query q(c, u"select i.Ligne from Debiteur_Import i where i.Num_Client = :c and i.Empreinte = :e "
                   "and exists (select 1 from Debiteur d where d.Num_Debiteur = i.Num_Debiteur)"_s);
    q.bind(u"c"_s, numClient, db::Type::Integer).bind(u"e"_s, empreinte, db::Type::Text);
    q.exec();
    QSet<int> lignes;
    while (q.next())
        lignes.insert(q.value(0).toInt());
    return lignes;
}

ImportDebiteurStore::Resultat ImportDebiteurStore::importerTout(
    const QList<LigneExcel>& lignes, const QList<int>& numeros, const Presents& presents, const QString& empreinte,
    const std::function<void(int, const QString&)>& echec, const std::function<bool(int, int)>& avancement, int lot)
{
    Resultat r;
    // The rows of this print stored before; a record whose debtor was
    // deleted since no longer counts and makes room for the row again.
    {
        db::Transaction tr(m_c);
        m_c.exec(u"delete from Debiteur_Import where Num_Client = :c and Empreinte = :e and not exists "
                 "(select 1 from Debiteur d where d.Num_Debiteur = Debiteur_Import.Num_Debiteur)"_s,
                 {{u"c"_s, m_client}, {u"e"_s, empreinte}});
        tr.commit();
    }
    const QSet<int> deja = lignesImportees(m_c, m_client, empreinte);
    const int total = int(lignes.size());
    for (qsizetype debut = 0; debut < lignes.size() && !r.interrompu; debut += lot) {
        db::Transaction tr(m_c);
        for (qsizetype i = debut; i < std::min<qsizetype>(debut + lot, lignes.size()); ++i) {
            const int numero = numeros.value(i);
            if (deja.contains(numero)) {
                ++r.deja;
            } else {
                try {
                    if (importer(lignes[i], presents, empreinte, numero))
                        ++r.importes;
                    else
                        ++r.deja;
                } catch (const std::exception& e) {
                    ++r.echecs;
                    echec(numero, QString::fromUtf8(e.what()));
                }
            }
            if (avancement && !avancement(int(i) + 1, total)) {
                r.interrompu = i + 1 < lignes.size();
                break;
            }
        }
        tr.commit();
        // A prepared statement keeps the plan made on the table's statistics:
        // on a debtor table that was empty, the confirmation's update by the
        // key would scan the whole table at every row, longer with each row
        // imported. Once the first batch is in, the statistics are read again
        // and the plans remade on them.
        const QString statistiques = m_c.dialect().refreshStatisticsSql(u"Debiteur"_s);
        if (!m_statistiques && debut + lot < lignes.size() && !statistiques.isEmpty()) {
            m_c.exec(statistiques);
            m_statistiques = true;
        }
    }
    return r;
}

} // namespace tulm::casework
