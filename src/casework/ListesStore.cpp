/*
 * Totals a user's debts and payments, derives and formats the recovery rate, reads a day filter,
 * and builds the SQL of the reminder, alert, message and debtor lists. The totals feed the rate
 * and the rate feeds its text; an absent value means there is nothing to compute from. The SQL
 * builders return text and run nothing: the caller binds the parameters, among them the user,
 * which appears only when `tous` is false. Reminder periods are half-open, which suits the >= and
 * < of the reminder query.
 */
#include "casework/ListesStore.h"

#include "db/Connection.h"

using namespace Qt::StringLiterals;
using tulm::db::Money;

namespace tulm::casework::ListesStore {

// The comparison is exact and case-sensitive: "Admin" is not the administrator.
bool estAdmin(const QString& utilisateur)
{
    return utilisateur == u"admin"_s;
}

TotauxCreances totauxCreances(db::Connection& c, const QString& utilisateur)
{
    // Each file's settled payments come from its own key's rows; the sums of
    // BIGINT ten-thousandths are read back as BIGINT, so they stay exact.
    db::Query q(c, u"select cast(sum(t.Creances_Total) as bigint), cast(sum(t.Encaisse) as bigint), "
                   "cast(sum(t.Creances_Total - t.Encaisse) as bigint) from ("
                   "select d.Creances_Total, coalesce((select sum(p.Montant) from Debiteur_Paiement p "
                   "where p.Num_Client = d.Num_Client and p.Num_Debiteur = d.Num_Debiteur "
                   "and p.regler = :vrai), 0) as Encaisse "
                   "from Debiteur d where d.utilisateur = :utilisateur and d.Creances_Total > 0) t"_s);
    q.bind(u"vrai"_s, true).bind(u"utilisateur"_s, utilisateur);
    q.exec();
    TotauxCreances t;
    // Sums without grouping give one row even when no file matches, but their values are then
    // NULL; that is why each one is tested before it is converted.
    if (q.next()) {
        const auto montant = [&q](int i) -> std::optional<Money> {
            const QVariant v = q.value(i, db::Type::Money);
            if (!v.isValid() || v.isNull())
                return std::nullopt;
            return v.value<Money>();
        };
        t.creances = montant(0);
        // Without a debt total the other two stay absent as well. Files of 1000 with 300 paid and
        // 500 with nothing paid give 1500, 300 and 1200.
        if (t.creances) {
            t.encaisse = montant(1);
            t.reste = montant(2);
        }
    }
    q.sql().finish();
    return t;
}

std::optional<Money> tauxRecouvrement(const TotauxCreances& t)
{
    // A zero or negative debt total gives no rate, which also rules out a division by zero.
    if (!t.creances || !t.encaisse || *t.creances <= Money())
        return std::nullopt;
    // Multiplied by 100 before the division, so the rounding to the cent falls on the percentage
    // itself: 300 of 1500 is 30000 / 1500 = 20.00.
    return (t.encaisse->operator*(100)).dividedBy(*t.creances, Money::Round::Cent);
}

QString formatTaux(Money taux)
{
    // 0.5 becomes ".50%" and -0.5 becomes "-.50%", while 10.5 stays "10.50%" since only a leading
    // "0." is shortened.
    QString s = taux.rounded(Money::Round::Cent).toString(2);
    // "###" writes no digit for a zero whole part.
    if (s.startsWith(u"0."_s))
        s.remove(0, 1);
    else if (s.startsWith(u"-0."_s))
        s.remove(1, 1);
    return s + u'%';
}

FiltreJours filtreJours(const QString& texte)
{
    // Blanks at both ends are dropped before any test, so " 3 " is read as 3 and a text of blanks
    // counts as empty.
    const QString t = texte.trimmed();
    if (t.isEmpty())
        return {};
    bool ok = false;
    // toInt also fails on a number too large for an int, so 3000000000 ends as Rien like any other
    // unusable text.
    const int n = t.toInt(&ok);
    // Only digits: "+3", " 3 " or "3.0" are not a number of days.
    for (QChar ch : t)
        if (!ch.isDigit() || ch.unicode() > 127)
            ok = false;
    if (!ok)
        return {FiltreJours::Rien, 0};
    return {FiltreJours::Jours, n};
}

Periode periodeRappel(const QDate& d1, const QDate& d2)
{
    // Stands in for a start that is invalid or earlier, so no reminder before 2 January 2000 is
    // taken.
    const QDate premier(2000, 1, 2);
    const QDate debut = d1.isValid() && d1 > premier ? d1 : premier;
    // The end is midnight after the last day and is meant to be excluded, so times within the last
    // day count: 1 to 31 March gives 1 March 00:00 and 1 April 00:00.
    return {QDateTime(debut, QTime(0, 0)), QDateTime(d2.addDays(1), QTime(0, 0))};
}

namespace {

// One branch of the agenda: `source` is the table with its alias s, `date`
// its reminder column, the rest the values of the listed columns.
QString brancheRappel(const QString& genre, const QString& source, const QString& date, const QString& procedure,
                      const QString& etat, const QString& condition, int n, bool tous, bool debiteur)
{
    // Each branch has parameter names of its own, numbered from n: branch 3 uses D5 and D6 for its
    // period and U3 for its user.
    const QString d = u"D"_s + QString::number(2 * n - 1);
    const QString f = u"D"_s + QString::number(2 * n);
    QString sql = u"select '"_s + genre + u"' as Procedure0, s."_s + date + u" as Date_Rappel, "_s + procedure
                  + u" as Procedure1, "_s + etat + u" as Etat, "_s;
    // The branches are joined by a union, so both forms must give the same columns in the same
    // order. The cast gives the missing client number a type that fits the other branches.
    if (debiteur)
        sql += u"d.Num_Code_Debiteur, d.Societe, d.Nom, d.Prenom, s.Num_Client, "_s;
    else
        sql += u"'' as Num_Code_Debiteur, '' as Societe, '' as Nom, '' as Prenom, "
               "cast(null as integer) as Num_Client, "_s;
    sql += u"s.utilisateur, u.Annexe from "_s + source;
    // A left join, so a reminder whose debtor is not found is still listed, with NULL names.
    if (debiteur)
        sql += u" left join Debiteur d on d.Num_Debiteur = s.Num_Debiteur"_s;
    sql += u" left join utilisateur u on u.utilisateur = s.utilisateur where s."_s + date + u" >= :"_s + d
           + u" and s."_s + date + u" < :"_s + f;
    if (!condition.isEmpty())
        sql += u" and "_s + condition;
    if (!tous)
        sql += u" and s.utilisateur = :U"_s + QString::number(n);
    return sql;
}

} // namespace

QString sqlRappel(bool tous)
{
    // The numbers 1 to 5 must stay distinct, as the parameter names come from them: D1 to D10 for
    // the periods and, unless `tous`, U1 to U5. The third branch needs :faux in both cases, since
    // it lists unsettled instalments alone.
    const QStringList branches{
        brancheRappel(u"Procedure Amiable"_s, u"Debiteur_P_amiable s"_s, u"Date_Rappel"_s, u"s.Procedure1"_s,
                      u"s.Etat"_s, {}, 1, tous, true),
        brancheRappel(u"Procedure judiciaires"_s, u"Debiteur_P_judiciaires s"_s, u"Date_Rappel"_s,
                      u"s.Procedure1"_s, u"s.Etat"_s, {}, 2, tous, true),
        brancheRappel(u"Echeance"_s, u"Debiteur_Echeance s"_s, u"date_ech"_s, u"'Echeance'"_s, u"'Non Regler'"_s,
                      u"s.regler = :faux"_s, 3, tous, true),
        brancheRappel(u"Avocat judiciaires"_s, u"Debiteur_Avocat_judicaires s"_s, u"Date_Rappel"_s,
                      u"s.Procedure1"_s, u"s.Etat"_s, {}, 4, tous, true),
        brancheRappel(u"RDV"_s, u"utilisateur_Rondi_veau s"_s, u"Start"_s, u"s.Caption"_s, u"'-'"_s, {}, 5, tous,
                      false),
    };
    // Union all keeps rows that are alike, such as two equal reminders. The outer select lets the
    // sort by date, then user, cover the whole agenda.
    return u"select * from ("_s + branches.join(u" union all "_s) + u") r order by Date_Rappel, utilisateur"_s;
}

// With D1 on 1 March, a file last paid on 28 February is listed and one paid on 1 March is not. A
// NULL Cloture counts as open, so :faux and D1 are needed whatever `tous` is.
QString sqlAlerte(bool tous)
{
    // "No payment dated on or after D1" is "last payment before D1, or none"
    // (a payment without a date counts as none), read without computing the
    // last date twice.
    QString sql = u"select d.*, (select max(p.Date_paiement) from Debiteur_Paiement p "
                  "where p.Num_Client = d.Num_Client and p.Num_Debiteur = d.Num_Debiteur) as Der_Date, "
                  "(select u.Annexe from utilisateur u where u.utilisateur = d.utilisateur) as Annexe "
                  "from Debiteur d where (d.Cloture = :faux or d.Cloture is null) and not exists (select 1 from "
                  "Debiteur_Paiement r where r.Num_Client = d.Num_Client and r.Num_Debiteur = d.Num_Debiteur "
                  "and r.Date_paiement >= :D1)"_s;
    if (!tous)
        sql += u" and d.utilisateur = :utilisateur"_s;
    return sql;
}

QString sqlMessagesAdmin(bool tous)
{
    // An inner join: a message whose debtor is not found is left out. The user filter below looks
    // at the debtor's user, not at the message.
    QString sql = u"select m.*, d.Num_Code_Debiteur, d.utilisateur from Debiteur_Message_Admin m "
                  "join Debiteur d on d.Num_Client = m.Num_Client and d.Num_Debiteur = m.Num_Debiteur"_s;
    if (!tous)
        sql += u" where d.utilisateur = :utilisateur"_s;
    return sql + u" order by m.date_Envoi"_s;
}

QString sqlListeDebiteurs(bool tous)
{
    // Annexe comes from a subquery, so a debtor whose user is unknown keeps its row with a NULL
    // Annexe. The result has no set order.
    QString sql = u"select d.*, (select u.Annexe from utilisateur u where u.utilisateur = d.utilisateur) as Annexe "
                  "from Debiteur d"_s;
    if (!tous)
        sql += u" where d.utilisateur = :utilisateur"_s;
    return sql;
}

} // namespace tulm::casework::ListesStore
