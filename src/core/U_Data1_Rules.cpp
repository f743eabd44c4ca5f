// The record rules: defaults of new rows, numbers, codes, passwords, stamps,
// the debtor's re-post after a change in its file, the amount in words of a
// transfer order and the calculated columns. They sit on the datasets, so
// they apply whichever form inserts or posts the row.
//
// Numbers are "largest + 1". The before-post handlers run inside the posting
// transaction, so the number is read by the transaction that writes it; the
// numbered columns are keys or unique, and Dataset::post re-runs these
// handlers after a unique violation, which reads the next number afresh.
#include "core/U_Data1.h"

#include "core/CURRTODAFR.h"
#include "core/Codes.h"
#include "core/RecordPassword.h"
#include "db/Error.h"
#include "db/Money.h"
#include "widgets/Messages.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <utility>

using namespace Qt::StringLiterals;
using tulm::db::Dataset;
using tulm::db::Money;

namespace {

const QString EnCours = u"En Cours"_s;

bool isNew(const Dataset& d)
{
    return d.state() == Dataset::Insert;
}

// The fields a calculation reads, by their place in the dataset's field list,
// found again whenever the dataset reads its rows anew (its query may have
// changed meanwhile). A field the dataset lacks is reported as a field read
// by name would be.
class CalcInputs {
public:
    CalcInputs(Dataset& d, QStringList names) : m_d(d), m_names(std::move(names))
    {
        QObject::connect(&d, &Dataset::rowsAboutToBeReset, &d, [this] { m_indexes.clear(); });
    }
    CalcInputs(const CalcInputs&) = delete;
    CalcInputs& operator=(const CalcInputs&) = delete;
    int index(qsizetype i)
    {
        if (m_indexes.isEmpty()) {
            QList<int> found;
            for (const QString& name : std::as_const(m_names))
                found << indexOf(name);
            m_indexes = std::move(found);
        }
        return m_indexes.at(i);
    }

private:
    int indexOf(const QString& name) const
    {
        const int i = m_d.fieldIndex(name);
        if (i < 0)
            m_d.value(name); // throws the dataset's own "unknown field" error
        return i;
    }
    Dataset& m_d;
    QStringList m_names;
    QList<int> m_indexes;
};

// The number of characters of a text value (0 for NULL), without copying it.
int textLength(const QVariant& v)
{
    if (v.metaType().id() == QMetaType::QString)
        return int(static_cast<const QString*>(v.constData())->size());
    return v.isNull() ? 0 : int(v.toString().size());
}

QVariant zero()
{
    return QVariant::fromValue(Money());
}

void setZero(Dataset& d, std::initializer_list<const char*> fields)
{
    for (const char* f : fields)
        d[QString::fromLatin1(f)] = zero();
}

// A confirmation that finds the debtor confirmed already in the database.
struct DejaConfirme {};

} // namespace

qint64 TData1::nextNumber(const QString& table, const QString& column, const QVariantMap& scope)
{
    // Table and column names are the program's own; the scope's values are bound.
    QString sql = u"select max("_s + column + u") from "_s + table;
    QStringList conditions;
    for (auto it = scope.begin(); it != scope.end(); ++it)
        conditions << it.key() + u" = :"_s + it.key();
    if (!conditions.isEmpty())
        sql += u" where "_s + conditions.join(u" and "_s);
    tulm::db::Query q(C1, sql);
    for (auto it = scope.begin(); it != scope.end(); ++it)
        q.bind(it.key(), it.value());
    q.exec();
    // An empty table (or scope) gives no value: the first number is 1.
    const qint64 largest = q.next() ? q.value(0).toLongLong() : 0;
    return largest + 1;
}

bool TData1::confirmerDebiteur()
{
    Dataset& d = Debiteur;
    if (!d.isActive() || d.isEmpty())
        return false;
    if (d.isEditing())
        d.post();
    if (!d.value(u"Num_Code_Debiteur"_s).toString().startsWith(u'P'))
        return false;
    d.edit();
    m_confirmation = true;
    try {
        d.post();
    } catch (const DejaConfirme&) {
        m_confirmation = false;
        // Another workstation confirmed it: show what the database holds.
        d.cancel();
        d.refresh();
        tulm::widgets::Messages::information(
            u"Ce dossier est déjà confirmé (code %1)."_s.arg(d.value(u"Num_Code_Debiteur"_s).toString()));
        return false;
    } catch (...) {
        m_confirmation = false;
        throw;
    }
    m_confirmation = false;
    return true;
}

bool TData1::estDebiteurCourant(const QVariant& client, const QVariant& numero) const
{
    const Dataset& d = Debiteur;
    return d.isActive() && !d.isEmpty() && !d.value(u"Num_Debiteur"_s).isNull()
           && d.value(u"Num_Client"_s) == client && d.value(u"Num_Debiteur"_s) == numero;
}

QDateTime TData1::stampDebiteurOf(const Dataset& row)
{
    Dataset& d = Debiteur;
    const QVariant client = row.value(u"Num_Client"_s);
    const QVariant numero = row.value(u"Num_Debiteur"_s);
    m_debiteurTamponne = {client, numero};
    if (d.isEditing() && estDebiteurCourant(client, numero)) {
        // The user's own pending edit goes with the row, stamped by its post
        // rule; a change of the debtor made meanwhile elsewhere is reported
        // as a conflict of that edit.
        d.post();
        return QDateTime(d.value(u"Date_Modification"_s).toDate(), d.value(u"Heur_Modification"_s).toTime());
    }
    // Whatever the row shown holds (read hours ago, changed since by another
    // workstation), the stamps are set as they are: nothing to conflict with.
    const QDateTime now = GetDateHeureServer();
    tulm::db::Query q(C1, u"update Debiteur set Date_Modification = :d, Heur_Modification = :h "
                          "where Num_Client = :c and Num_Debiteur = :n"_s);
    q.bind(u"d"_s, now.date(), tulm::db::Type::Date);
    q.bind(u"h"_s, now.time(), tulm::db::Type::Time);
    q.bind(u"c"_s, client);
    q.bind(u"n"_s, numero);
    q.exec();
    return now;
}

void TData1::rereadStampedDebiteur()
{
    const auto [client, numero] = std::exchange(m_debiteurTamponne, {});
    if (!Debiteur.isEditing() && estDebiteurCourant(client, numero))
        Debiteur.refreshRow();
}

void TData1::stampsItsDebiteur(Dataset& file)
{
    file.afterWrite([this](Dataset& d) { stampDebiteurOf(d); });
    // Once written: the debtor shown takes the stamps (and whatever another
    // workstation changed in it meanwhile).
    file.afterPost([this](Dataset&) { rereadStampedDebiteur(); });
    file.afterDelete([this](Dataset&) { rereadStampedDebiteur(); });
}

tulm::core::SourcesDebiteur TData1::sourcesDebiteur()
{
    tulm::core::SourcesDebiteur s;
    s.client = [this] { return Client.value(u"Num_Client"_s); };
    s.aujourdhui = [this] { return GetDateServer(); };
    s.tauxTva = [this] {
        // The configured VAT rate, read without disturbing a form that has the
        // Taxe_Tva dataset open; 0 when none is configured.
        tulm::db::Query q(C1, C1.dialect().limit(u"select Taxe_Tva from Taxe_Tva order by Taxe_Tva"_s, 1));
        q.exec();
        return q.next() ? q.value(0, tulm::db::Type::Money) : zero();
    };
    s.utilisateur = [this] { return currentUser(); };
    s.numero = [this] { return nextNumber(u"Debiteur"_s, u"Num_Debiteur"_s); };
    s.motDePasse = [this](const QString& code) { return pass1(code); };
    s.confirme = [this](const tulm::core::LigneDebiteur& d) {
        if (!m_confirmation)
            return false;
        // Only a debtor still provisional is confirmed. This statement
        // also holds the row until the post ends: a confirmation by
        // another workstation is either seen here or waits for this one.
        const int provisoire =
            C1.exec(u"update Debiteur set Num_Code_Debiteur = Num_Code_Debiteur where Num_Client = :c "
                    "and Num_Debiteur = :d and substr(Num_Code_Debiteur, 1, 1) = 'P'"_s,
                    {{u"c"_s, d.valeur(u"Num_Client"_s)}, {u"d"_s, d.valeur(u"Num_Debiteur"_s)}})
                .numRowsAffected();
        if (provisoire != 1)
            throw DejaConfirme{};
        return true;
    };
    s.numeroCode = [this] {
        // Read by the transaction that writes it; the code is unique, so
        // a clash with another confirmation reads it again on the retry.
        QStringList codes;
        tulm::db::Query q(C1, u"select Num_Code_Debiteur from Debiteur"_s);
        q.exec();
        while (q.next())
            codes << q.value(0).toString();
        q.sql().finish();
        return tulm::core::largestCodeNumber(codes) + 1;
    };
    s.maintenant = [this] { return GetDateHeureServer(); };
    return s;
}

namespace {

// The current row of a dataset, for the rules written over LigneDebiteur.
class LigneDataset final : public tulm::core::LigneDebiteur {
public:
    explicit LigneDataset(Dataset& d) : m_d(d) {}
    QVariant valeur(const QString& champ) const override { return m_d.value(champ); }
    void fixer(const QString& champ, const QVariant& valeur) override { m_d.setValue(champ, valeur); }

private:
    Dataset& m_d;
};

} // namespace

void tulm::core::defautsDebiteur(LigneDebiteur& d, const SourcesDebiteur& s)
{
    const auto zeros = [&d](std::initializer_list<const char*> champs) {
        for (const char* f : champs)
            d.fixer(QString::fromLatin1(f), zero());
    };
    d.fixer(u"Num_Client"_s, s.client());
    d.fixer(u"Date_Contrat"_s, s.aujourdhui());
    d.fixer(u"Nature_Creance"_s, u"Facture Impayé"_s);
    zeros({"Frais_Depot_Dossier_HT", "Frais_Depot_Dossier_Taxe_Tva", "Frais_Depot_Dossier_TVA",
           "Frais_Depot_Dossier_TTC", "Montant_Creance", "Taux_HONORAIRES", "HONORAIRES_HT"});
    d.fixer(u"HONORAIRES_Taxe_Tva"_s, s.tauxTva());
    zeros({"HONORAIRES_TVA", "HONORAIRES_TTC", "Dette", "Penalite", "Creances_Total", "Reste"});
    d.fixer(u"Cloture"_s, false);
    d.fixer(u"utilisateur"_s, s.utilisateur());
    d.fixer(u"C_Montant_Creance"_s, true);
    d.fixer(u"C_HONORAIRES_TTC"_s, true);
    d.fixer(u"C_Frais_Depot_Dossier_TTC"_s, true);
    d.fixer(u"C_Penalite"_s, false);
    d.fixer(u"Original"_s, false);
}

void tulm::core::avantPostDebiteur(LigneDebiteur& d, const SourcesDebiteur& s, bool nouveau)
{
    if (nouveau) {
        const qint64 num = s.numero();
        d.fixer(u"Num_Debiteur"_s, num);
        const QString code = tulm::core::codeDebiteurProvisoire(d.valeur(u"Date_Contrat"_s).toDate(), num);
        d.fixer(u"Num_Code_Debiteur"_s, code);
        d.fixer(u"Mot_de_Passe"_s, s.motDePasse(code));
    }
    if (s.confirme(d))
        d.fixer(u"Num_Code_Debiteur"_s,
                tulm::core::codeDebiteurConfirme(d.valeur(u"Date_Contrat"_s).toDate(), s.numeroCode()));
    const QDateTime now = s.maintenant(); // one read for both stamps
    d.fixer(u"Date_Modification"_s, now.date());
    d.fixer(u"Heur_Modification"_s, now.time());
}

void tulm::core::installDebiteurRules(Dataset& debiteur, SourcesDebiteur s)
{
    debiteur.afterInsert([s](Dataset& d) {
        LigneDataset ligne(d);
        defautsDebiteur(ligne, s);
    });
    debiteur.beforePost([s](Dataset& d) {
        LigneDataset ligne(d);
        avantPostDebiteur(ligne, s, isNew(d));
    });
}

void TData1::installRules()
{
    installCaseworkRules();
    installRegisterRules();
    installOfficeRules();
}

void TData1::installCaseworkRules()
{
    // --- Client ---------------------------------------------------------------
    Client.afterInsert([this](Dataset& d) {
        d[u"Date_Contrat"_s] = GetDateServer();
        d[u"Nature"_s] = u"Persone Physique"_s;
        d[u"Control"_s] = false;
        d[u"Acces_Liste_Noir"_s] = false;
        d[u"Point_List_Noir"_s] = 0;
    });
    Client.beforePost([this](Dataset& d) {
        d[u"utilisateur"_s] = currentUser();
        if (isNew(d))
            d[u"Num_Client"_s] = nextNumber(u"Client"_s, u"Num_Client"_s);
        // Rebuilt on every post so that it follows the contract date.
        d[u"Num_Code"_s] = tulm::core::codeClient(d[u"Date_Contrat"_s].toDate(), d[u"Num_Client"_s].toLongLong());
        if (isNew(d))
            d[u"Mot_de_Passe"_s] = pass1(d[u"Num_Code"_s].toString());
    });
    Client.afterClose([](Dataset& d) { d.clearFilter(); });

    // --- Debiteur -------------------------------------------------------------
    tulm::core::installDebiteurRules(Debiteur, sourcesDebiteur());
    Debiteur.afterClose([](Dataset& d) { d.clearFilter(); });

    // --- procedure steps and lawyer assignments of the current debtor ----------
    // Steps and assignments are numbered within their debtor; every write of
    // one stamps the debtor in the same transaction, or is not made.
    const auto numberedInDebtor = [this](Dataset& steps, const QString& table) {
        steps.afterInsert([this](Dataset& d) {
            d[u"Num_Client"_s] = Debiteur.value(u"Num_Client"_s);
            d[u"Num_Debiteur"_s] = Debiteur.value(u"Num_Debiteur"_s);
            d[u"Date_Creation"_s] = GetDateServer();
            d[u"Etat"_s] = EnCours;
        });
        steps.beforePost([this, table](Dataset& d) {
            d[u"utilisateur"_s] = currentUser();
            if (isNew(d))
                d[u"Num"_s] = nextNumber(table, u"Num"_s,
                                         {{u"Num_Client"_s, d.value(u"Num_Client"_s)},
                                          {u"Num_Debiteur"_s, d.value(u"Num_Debiteur"_s)}});
        });
        stampsItsDebiteur(steps);
    };
    numberedInDebtor(Debiteur_P_amiable, u"Debiteur_P_amiable"_s);
    numberedInDebtor(Debiteur_P_judiciaires, u"Debiteur_P_judiciaires"_s);
    numberedInDebtor(Debiteur_Avocat1, u"Debiteur_Avocat"_s);

    Debiteur_Avocat.beforePost([this](Dataset& d) { d[u"utilisateur"_s] = currentUser(); });
    stampsItsDebiteur(Debiteur_Avocat);

    Debiteur_Avocat_judicaires.afterInsert([this](Dataset& d) {
        for (const QString& f : {u"Num_Client"_s, u"Num_Debiteur"_s, u"Num"_s})
            d[f] = Debiteur_Avocat.value(f);
        d[u"Date_Creation"_s] = GetDateServer();
        d[u"Etat"_s] = EnCours;
        d[u"Paiement_Avocat"_s] = false;
    });
    Debiteur_Avocat_judicaires.beforePost([this](Dataset& d) {
        d[u"utilisateur"_s] = currentUser();
        if (isNew(d))
            d[u"Num_judiciaires"_s] = nextNumber(u"Debiteur_Avocat_judicaires"_s, u"Num_judiciaires"_s,
                                                 {{u"Num_Client"_s, d.value(u"Num_Client"_s)},
                                                  {u"Num_Debiteur"_s, d.value(u"Num_Debiteur"_s)},
                                                  {u"Num"_s, d.value(u"Num"_s)}});
    });
    stampsItsDebiteur(Debiteur_Avocat_judicaires);

    // --- payments and instalments of the current debtor -------------------------
    // Both are numbered within their debtor and carry the agent's commission:
    // the configured agent rate applied to the debtor's fee rate, and that
    // rate applied to the amount, both kept to four decimals. Every write of
    // one stamps its debtor in the same transaction.
    const auto tauxHonoraires = [this](const Dataset& row) {
        const QVariant client = row.value(u"Num_Client"_s);
        const QVariant numero = row.value(u"Num_Debiteur"_s);
        if (Debiteur.isActive() && !Debiteur.isEmpty() && Debiteur.value(u"Num_Client"_s) == client
            && Debiteur.value(u"Num_Debiteur"_s) == numero)
            return Debiteur[u"Taux_HONORAIRES"_s].toMoney();
        tulm::db::Query q(C1, u"select Taux_HONORAIRES from Debiteur where Num_Client = :c and Num_Debiteur = :n"_s);
        q.bind(u"c"_s, client);
        q.bind(u"n"_s, numero);
        q.exec();
        const QVariant v = q.next() ? q.value(0, tulm::db::Type::Money) : QVariant();
        q.sql().finish();
        return v.isValid() ? v.value<Money>() : Money();
    };
    const auto ligneDuDossier = [this, tauxHonoraires](Dataset& d) {
        d[u"regler"_s] = false;
        d[u"Paiement_utilisateur"_s] = false;
        tulm::db::Query q(C1, C1.dialect().limit(u"select Taux_utilisateur from t_configuration"_s, 1));
        q.exec();
        const QVariant agent = q.next() ? q.value(0, tulm::db::Type::Money) : QVariant();
        q.sql().finish();
        d[u"Taux_utilisateur"_s] = (agent.isValid() ? agent.value<Money>() : Money())
                                       .percent(tauxHonoraires(d), Money::Round::FourDecimals);
        d[u"utilisateur"_s] = currentUser();
    };
    const auto numeroDansLeDebiteur = [this](Dataset& d, const QString& table, const QString& column) {
        if (isNew(d) && d.value(column).isNull())
            d[column] = nextNumber(table, column,
                                   {{u"Num_Client"_s, d.value(u"Num_Client"_s)},
                                    {u"Num_Debiteur"_s, d.value(u"Num_Debiteur"_s)}});
    };
    const auto commission = [](Dataset& d, const QString& montant) {
        d[u"Somme_utilisateur"_s] =
            d[montant].toMoney().percent(d[u"Taux_utilisateur"_s].toMoney(), Money::Round::FourDecimals);
    };

    Debiteur_Paiement.afterInsert([this, ligneDuDossier](Dataset& d) {
        d[u"Date_paiement"_s] = GetDateServer();
        d[u"Mode_reglement"_s] = u"CASH"_s;
        d[u"Montant"_s] = zero();
        ligneDuDossier(d);
    });
    Debiteur_Paiement.beforePost([numeroDansLeDebiteur, commission](Dataset& d) {
        numeroDansLeDebiteur(d, u"Debiteur_Paiement"_s, u"Num_Paiement"_s);
        commission(d, u"Montant"_s);
    });
    stampsItsDebiteur(Debiteur_Paiement);

    Debiteur_Echeance.afterInsert(ligneDuDossier);
    Debiteur_Echeance.beforePost([numeroDansLeDebiteur, commission](Dataset& d) {
        // A schedule numbers its instalments itself; one added alone comes next.
        numeroDansLeDebiteur(d, u"Debiteur_Echeance"_s, u"Num"_s);
        commission(d, u"Somme"_s);
    });
    stampsItsDebiteur(Debiteur_Echeance);
    Debiteur_Echeance.onCalc([](Dataset& d, int row) {
        const tulm::db::RowView v(d, row);
        const QVariant somme = v.value(u"Somme"_s);
        d.setCalc(row, u"Somme_Regler"_s,
                  v.value(u"regler"_s).toBool() && somme.isValid() ? somme : zero());
    });

    // --- invoices to the client -------------------------------------------------
    Debiteur_Facture_Client.afterInsert([this](Dataset& d) {
        d[u"Num_Client"_s] = Debiteur.value(u"Num_Client"_s);
        d[u"Num_Debiteur"_s] = Debiteur.value(u"Num_Debiteur"_s);
        const QDate today = GetDateServer();
        d[u"Date_Facture"_s] = today;
        d[u"Date_Rappel"_s] = today.addDays(10);
        d[u"Mode_reglement"_s] = u"Cheque"_s;
        d[u"Montant_Creance"_s] = zero();
        d[u"Taux_HONORAIRES"_s] = Debiteur.value(u"Taux_HONORAIRES"_s);
        d[u"HONORAIRES_Taxe_Tva"_s] = Debiteur.value(u"HONORAIRES_Taxe_Tva"_s);
        setZero(d, {"Remise", "HONORAIRES_HT", "Frais_Special", "HONORAIRES_TVA", "Timbre", "HONORAIRES_TTC"});
        d[u"utilisateur"_s] = currentUser();
    });
    Debiteur_Facture_Client.beforePost([this](Dataset& d) {
        if (!isNew(d))
            return;
        // The running number goes on across months and years, over every
        // invoice of every debtor; running parts are compared as numbers.
        QStringList numbers;
        tulm::db::Query q(C1, u"select Num_Facture from Debiteur_Facture_Client"_s);
        q.exec();
        while (q.next())
            numbers << q.value(0).toString();
        d[u"Num_Facture"_s] = tulm::core::numeroFacture(GetDateServer(), tulm::core::nextInvoiceRunning(numbers));
    });
    stampsItsDebiteur(Debiteur_Facture_Client);

    // --- lawyers -------------------------------------------------------------------
    Avocat.afterInsert([this](Dataset& d) {
        d[u"Date_Contrat"_s] = GetDateServer();
        d[u"Etat"_s] = false;
    });
    Avocat.beforePost([this](Dataset& d) {
        d[u"utilisateur"_s] = currentUser();
        if (isNew(d)) {
            // One above every lawyer number in use, also those a deleted
            // lawyer left behind: a new lawyer never inherits their files,
            // fees or texts.
            qint64 num = 1;
            for (const QString& table :
                 {u"Avocat"_s, u"Debiteur_Avocat"_s, u"Avocat_SMS"_s, u"Avocat_Paiement"_s})
                num = std::max(num, nextNumber(table, u"Num_Avocat"_s));
            d[u"Num_Avocat"_s] = num;
            d[u"Mot_de_Passe"_s] = tulm::core::pass1Avocat(m_pass1Key, num);
        }
    });

    // --- the current user's debtors: days since the last change ---------------------
    // The server's date is read once per reading of the list, not once per
    // row: every row of one reading is measured against the same day.
    QObject::connect(&Debiteur_rech, &Dataset::rowsAboutToBeReset, this, [this] { m_rechToday = QDate(); });
    Debiteur_rech.onCalc([this](Dataset& d, int row) {
        const QDate changed = tulm::db::RowView(d, row).value(u"Date_Modification"_s).toDate();
        if (!changed.isValid()) {
            d.setCalc(row, u"Jour_Modification"_s, QVariant());
            return;
        }
        if (!m_rechToday.isValid())
            m_rechToday = GetDateServer();
        d.setCalc(row, u"Jour_Modification"_s, int(changed.daysTo(m_rechToday)));
    });
}

void TData1::installRegisterRules()
{
    // --- bank debtors -----------------------------------------------------------------
    Debiteur_Banque.afterInsert([this](Dataset& d) {
        d[u"Num_Client"_s] = Client.value(u"Num_Client"_s);
        d[u"Date_Contrat"_s] = GetDateServer();
        d[u"utilisateur"_s] = currentUser();
    });
    Debiteur_Banque.beforePost([this](Dataset& d) {
        if (isNew(d))
            d[u"Num_Debiteur_Banque"_s] = nextNumber(u"Debiteur_Banque"_s, u"Num_Debiteur_Banque"_s);
    });

    // --- black list and the credits to consult it ---------------------------------------
    Client_List_Noir.afterInsert([this](Dataset& d) {
        d[u"Date_Contrat"_s] = GetDateServer();
        d[u"Nature"_s] = u"Persone Physique"_s;
        d[u"Control"_s] = false;
    });
    Client_List_Noir.beforePost([this](Dataset& d) { d[u"utilisateur"_s] = currentUser(); });
    Client_List_Noir.afterClose([](Dataset& d) { d.clearFilter(); });

    Client_Paiement_Liste_Noir.afterInsert([this](Dataset& d) {
        d[u"Datep"_s] = GetDateServer();
        d[u"Montant"_s] = zero();
    });

    // --- prospectors ----------------------------------------------------------------------
    Prospection_Reglement.afterInsert(
        [this](Dataset& d) { d[u"Prospecteur"_s] = Prospection.value(u"Prospecteur"_s); });

    // --- complaints -------------------------------------------------------------------------
    Reclamation.afterInsert([this](Dataset& d) {
        d[u"Date_Heur"_s] = GetDateHeureServer();
        d[u"Etat"_s] = false;
        d[u"utilisateur"_s] = currentUser();
    });
    Reclamation_Procedure.afterInsert([this](Dataset& d) {
        d[u"Date_Creation"_s] = GetDateHeureServer();
        d[u"Num"_s] = Reclamation.value(u"Num"_s);
        d[u"utilisateur"_s] = currentUser();
        d[u"Etat"_s] = EnCours;
    });

    // --- SMS templates: their lengths ---------------------------------------------------------
    // Calculated for every row read: the fields are found by their place, looked up once per read.
    const auto champs = std::make_shared<CalcInputs>(
        Message_SMS, QStringList{u"Message_FR"_s, u"Message_AR"_s, u"Nombre_FR"_s, u"Nombre_AR"_s});
    Message_SMS.onCalc([champs](Dataset& d, int row) {
        const tulm::db::RowView r(d, row);
        d.setCalc(row, champs->index(2), textLength(r.at(champs->index(0))));
        d.setCalc(row, champs->index(3), textLength(r.at(champs->index(1))));
    });
}

void TData1::installOfficeRules()
{
    // --- leave: its length in days, both ends included, whatever their order -------------
    Personnel_Conge.onCalc([](Dataset& d, int row) {
        const tulm::db::RowView r(d, row);
        const QDate from = r.value(u"Date_Debut"_s).toDate();
        const QDate to = r.value(u"Date_Fin"_s).toDate();
        if (!from.isValid() || !to.isValid()) {
            d.setCalc(row, u"Nombre_Jour"_s, QVariant());
            return;
        }
        d.setCalc(row, u"Nombre_Jour"_s, int(std::abs(from.daysTo(to)) + 1));
    });

    // --- transfer orders: the amount in words ----------------------------------------------
    Order_Virement.beforePost([](Dataset& d) {
        // An amount too large for words leaves the text empty (after the
        // message); a negative one gives the currency word alone. Neither
        // stops the order from being saved.
        QString words;
        tulm::core::MontantEnLettres(u" Dinars"_s, words, d[u"MONTANT"_s].toMoney());
        d[u"M_Letre"_s] = words;
    });

    // --- cash book: a new movement is numbered and saved at once ---------------------------
    Encaissement_Decaissement.afterInsert([this](Dataset& d) {
        d[u"Datep"_s] = QDateTime(GetDateServer(), QTime(0, 0));
        d[u"Valide"_s] = false;
        d[u"utilisateur"_s] = currentUser();
        d[u"Compte1"_s] = u"CAISSE"_s;
        d.post();
    });
    Encaissement_Decaissement.beforePost([this](Dataset& d) {
        if (isNew(d))
            d[u"Num"_s] = nextNumber(u"Encaissement_Decaissement"_s, u"Num"_s);
    });

    // --- appointments ---------------------------------------------------------------------------
    utilisateur_Rondi_veau.afterInsert([this](Dataset& d) { d[u"utilisateur"_s] = currentUser(); });
}
