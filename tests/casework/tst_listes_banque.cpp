// TULM_DATABASE_TEST: runs on SQLite and on PostgreSQL.
// The bank-debtor lists: the agent's bank debtors and everyone's, the
// cheques by due date, the cheque reminders, the bank debtors by purchase
// date, their footers and exports, and the hand-over to the bank-debtor
// window.
#include "FenetreTest.h"

#include "casework/U_Debiteur_Banque.h"
#include "casework/U_Liste_Debiteur_Banque.h"
#include "casework/U_Liste_P_Banque.h"
#include "casework/U_Rappel_Banque.h"
#include "casework/U_Stat_Debiteur_Banque.h"
#include "support/FormHarness.h"
#include "widgets/DataGrid.h"
#include "widgets/FieldEditors.h"
#include "widgets/LoadingSplash.h"
#include "widgets/ModalRunner.h"
#include "widgets/ScriptedMessages.h"

#include <QAbstractButton>
#include <QFileInfo>
#include <QStackedWidget>
#include <QTabWidget>
#include <QtTest>

#include <memory>

using namespace Qt::StringLiterals;
using data1test::Fixture;
using tulm::db::Dataset;
using tulm::db::Money;
using tulm::widgets::ScriptedMessages;
using tulm::widgets::ScriptedModalRunner;

namespace {

// The parse result is dereferenced without a check, so the text has to be a well-formed amount
// such as "300"; the literals in this test all are.
Money m(const char* text)
{
    return *Money::parse(QString::fromLatin1(text));
}

// What the bank-debtor window showed when a list opened it.
struct Ouverture {
    // -1 is neither a debtor number used here nor a tab index, so a field that was not filled in
    // cannot pass for debtor 1 or for the first tab.
    qlonglong debiteur = -1;
    QString client;
    QString cheque;
    bool fichePage = false;
    int onglet = -1;
};

// The fixture is declared before the windows in each test, so the client, debtor and cheque rows
// are in place when a window is built, and the window is destroyed before the data module it
// reads.
struct Listes : FenetreTest {
    // One entry for each time the bank-debtor window ran, in order of opening; the size also shows
    // when a command opened nothing.
    QList<Ouverture> ouvertures;

    // Two clients; bank debtors 1 (agent1) and 2 (agent2) of the first, 3
    // (agent1) of the second; cheques:
    //   debtor 1: A1 due 2026-04-05 (100, remitted 03-08 by agent1),
    //             A2 due 2026-05-05 (200, remitted 03-08, settled, by agent1)
    //   debtor 2: B1 due 2026-04-05 (300, remitted 03-08 by agent2)
    //   debtor 3: C1 due 2026-04-20 (400, no remittance, by agent1)
    Listes()
        : FenetreTest(QStringList{u"agent1"_s, u"agent2"_s, u"admin"_s})
    {
        // This date ties the data together: cheques remitted on 8 March are recalled 7 days later,
        // on the 15th, and debtors 1 and 2 bought on the 15th, so the lists that start on today
        // have rows to show.
        fx->setClock(QDateTime(QDate(2026, 3, 15), QTime(9, 0)));
        fx->setAllRights(true);
        for (const auto& [num, code] : {std::pair{1, u"C001"_s}, std::pair{2, u"C002"_s}})
            sql(u"insert into Client (Num_Client, Societe, Num_Code) values (:n, :s, :c)"_s,
                {{u"n"_s, num}, {u"s"_s, QString(u"CLIENT "_s + code)}, {u"c"_s, code}});
        // Bank, region, point of sale and first name are the same for every debtor; the tests rely
        // on two of them, 'PV1' in the reminders and 'ALI' in the full name "MERAD ALI".
        const auto debiteur = [this](int client, int num, const QString& nom, const QString& agent, const QDate& achat,
                                     const char* montant) {
            sql(u"insert into Debiteur_Banque (Num_Client, Num_Debiteur_Banque, Societe, Nom, Prenom, Banque, Wilaya, "
                "point_vente, utilisateur, Date_Contrat, Montant) values (:c, :n, :s, :nom, 'ALI', 'BNA', 'ORAN', "
                "'PV1', :u, :d, :m)"_s,
                {{u"c"_s, client}, {u"n"_s, num}, {u"s"_s, QString(u"SOC "_s + nom)}, {u"nom"_s, nom}, {u"u"_s, agent},
                 {u"d"_s, achat}, {u"m"_s, QVariant::fromValue(m(montant))}});
        };
        // Two purchases of 300 fall on the clock's day and give the 600 of the purchase footer;
        // the third, on 1 March, stays outside until the dates are changed.
        debiteur(1, 1, u"HADDAD"_s, u"agent1"_s, QDate(2026, 3, 15), "300");
        debiteur(1, 2, u"KACI"_s, u"agent2"_s, QDate(2026, 3, 15), "300");
        debiteur(2, 3, u"MERAD"_s, u"agent1"_s, QDate(2026, 3, 1), "400");
        // The reminder date is derived from the remittance: 8 March plus 7 days gives 15 March. An
        // invalid remittance date stores null in both columns, which keeps C1 out of the reminders
        // whatever the user.
        const auto cheque = [this](int client, int debiteur, int num, const QString& n, const QDate& ech,
                                   const char* somme, const QDate& remise, bool regler, const QString& agent) {
            sql(u"insert into Debiteur_Banque_Echeance (Num_Client, Num_Debiteur_Banque, Num, N_Cheque, date_ech, Somme, "
                "date_Remise, date_Rappel, regler, utilisateur) values (:c, :d, :n, :ch, :e, :s, :r, :ra, :re, :u)"_s,
                {{u"c"_s, client}, {u"d"_s, debiteur}, {u"n"_s, num}, {u"ch"_s, n}, {u"e"_s, ech},
                 {u"s"_s, QVariant::fromValue(m(somme))}, {u"r"_s, remise.isValid() ? QVariant(remise) : QVariant()},
                 {u"ra"_s, remise.isValid() ? QVariant(remise.addDays(7)) : QVariant()}, {u"re"_s, regler},
                 {u"u"_s, agent}});
        };
        cheque(1, 1, 1, u"A1"_s, QDate(2026, 4, 5), "100", QDate(2026, 3, 8), false, u"agent1"_s);
        cheque(1, 1, 2, u"A2"_s, QDate(2026, 5, 5), "200", QDate(2026, 3, 8), true, u"agent1"_s);
        cheque(1, 2, 1, u"B1"_s, QDate(2026, 4, 5), "300", QDate(2026, 3, 8), false, u"agent2"_s);
        cheque(2, 3, 1, u"C1"_s, QDate(2026, 4, 20), "400", QDate(), false, u"agent1"_s);

        // The bank-debtor window, as a list opens it: what it shows is noted.
        runner.on(u"F_Debiteur_Banque"_s, [this](QDialog& dlg) {
            // The cast is unchecked and holds because the handler is registered under the name of
            // this very window.
            auto& f = static_cast<TF_Debiteur_Banque&>(dlg);
            Ouverture o;
            // Debtor and client are read from the shared datasets while the window is still
            // running; bankDebtorList expects the client dataset to be closed once it has
            // returned.
            o.debiteur = d().Debiteur_Banque.value(u"Num_Debiteur_Banque"_s).toLongLong();
            o.client = d().Client.value(u"Num_Code"_s).toString();
            o.fichePage = f.isRecordPageShown();
            o.onglet = f.recordTabs()->currentIndex();
            // A debtor without cheques has no current row to read, so the cheque is left empty.
            if (!f.Debiteur_Banque_Echeance.isEmpty())
                o.cheque = f.Debiteur_Banque_Echeance.value(u"N_Cheque"_s).toString();
            ouvertures << o;
            return int(QDialog::Rejected);
        });
    }
    // The harness works on one form at a time: after a second call, click() looks for its buttons
    // in the new window, which is how dateErrors passes from one list to the other.
    void show(QDialog* w)
    {
        h.setForm(w);
        h.show();
    }
    // A missing, hidden or disabled button fails here under its own name. The pointer is tested
    // first, so a name that is not found is not dereferenced.
    void click(const QString& name)
    {
        QAbstractButton* b = h.command(name);
        QVERIFY2(b && b->isVisible() && b->isEnabled(), qPrintable(name));
        b->click();
    }
    // A column of the rows a window's grid shows, in order.
    static QStringList colonne(FenetreListeBanque& w, const QString& field)
    {
        QStringList out;
        // Reads the rows as the export gets them, not the database, so the order and filter
        // compared are those of the grid.
        const tulm::widgets::GridRows rows = w.grid()->exportRows();
        // An unknown field gives index -1, and value(-1) an empty text for each row: the list then
        // has the right size but the wrong contents.
        const int i = int(rows.fields.indexOf(field));
        for (const QVariantList& r : rows.rows)
            out << r.value(i).toString();
        return out;
    }
    // Makes the grid row whose `field` reads `value` current.
    static void choisir(FenetreListeBanque& w, const QString& field, const QVariant& value)
    {
        // Moves the list's own query to the row rather than clicking in the grid; the commands
        // then act on that current row. A value that is not listed fails here.
        QVERIFY(w.Q.locate(field, value));
    }
    // The flag lives in the shared data module, so one left set would still be there at the next
    // opening of the bank-debtor window.
    void assertHandOverCleared() { QVERIFY(!d().Rech_Debiteur_Banque); }
};

} // namespace

// Each test builds its own Listes, so the changes one makes to codes, dates or the user are not
// carried in the fixture object to the next.
class TestListesBanque : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void bankDebtorList();
    void chequesByDueDate();
    void reminders();
    void remindersOfAdmin();
    void byPurchaseDate();
    void dateErrors();
};

void TestListesBanque::bankDebtorList()
{
    Listes f;
    TF_Liste_Debiteur_Banque w;
    f.show(&w);
    // Debtor 2 belongs to agent2 and is missing from the first view; "Afficher_tous" adds it
    // between the other two.
    QCOMPARE(Listes::colonne(w, u"Num_Debiteur_Banque"_s), (QStringList{u"1"_s, u"3"_s}));
    f.h.screenshot(u"liste_debiteur_banque"_s);
    f.click(u"Afficher_tous"_s);
    QCOMPARE(Listes::colonne(w, u"Num_Debiteur_Banque"_s), (QStringList{u"1"_s, u"2"_s, u"3"_s}));
    // Another agent's bank debtor opens too, on its record.
    Listes::choisir(w, u"Num_Debiteur_Banque"_s, 2);
    f.d().N_Cheque1 = u"B1"_s;
    f.click(u"Chercher"_s);
    Listes::choisir(w, u"Num_Debiteur_Banque"_s, 3);
    // Activating the row must do what "Chercher" did for the previous debtor; the two entries
    // checked next come one from each path.
    Q_EMIT w.grid()->rowActivated();
    QCOMPARE(f.ouvertures.size(), 2);
    QCOMPARE(f.ouvertures[0].debiteur, 2);
    QCOMPARE(f.ouvertures[0].client, u"C001"_s);
    QVERIFY(f.ouvertures[0].fichePage);
    QCOMPARE(f.ouvertures[0].onglet, int(TF_Debiteur_Banque::Versement));
    QCOMPARE(f.ouvertures[1].debiteur, 3);
    QCOMPARE(f.ouvertures[1].client, u"C002"_s);
    // N_Cheque1 is left as it was: the other bank debtor has no such cheque.
    QCOMPARE(f.d().N_Cheque1, u"B1"_s);
    f.assertHandOverCleared();
    QVERIFY(!f.d().Client.isActive());

    // This window needs its own scripted answer, since the constructor provides one for the
    // bank-debtor window alone.
    f.runner.on(u"F_Liste_P_Banque"_s, [](QDialog&) { return int(QDialog::Rejected); });
    f.click(u"Recherche_Date"_s);
    QCOMPARE(f.runner.ran().last(), u"F_Liste_P_Banque"_s);
}

void TestListesBanque::chequesByDueDate()
{
    Listes f;
    TF_Liste_P_Banque w;
    f.show(&w);
    // Empty until "Filtrer".
    QCOMPARE(w.D1->date(), QDate(3000, 1, 1));
    // The start date lies far beyond every due date in the data, so no cheque can match yet.
    QCOMPARE(w.grid()->rowCount(), 0);
    w.D1->setDate(QDate(2026, 4, 1));
    w.D2->setDate(QDate(2026, 4, 30));
    f.click(u"Filtrer"_s);
    // Every agent's cheques due in April, by due date, both bounds included.
    QCOMPARE(Listes::colonne(w, u"date_ech"_s).size(), 3);
    // A1 and B1 are both due on 5 April and their relative order is not fixed by the date, so just
    // the last row, C1 of 20 April, is compared by name.
    QCOMPARE(Listes::colonne(w, u"N_Cheque"_s).last(), u"C1"_s);
    QCOMPARE(Listes::colonne(w, u"Nom"_s).last(), u"MERAD ALI"_s);
    QCOMPARE(w.grid()->footerValue(u"Banque"_s).toInt(), 3);
    // 100 for A1, 300 for B1 and 400 for C1; A2 is due on 5 May and is left out.
    QCOMPARE(w.grid()->footerValue(u"Somme"_s).value<Money>(), m("800"));
    // The upper bound now equals the due date of A1 and B1, which must both remain while C1 drops
    // out.
    w.D2->setDate(QDate(2026, 4, 5));
    f.click(u"Filtrer"_s);
    QCOMPARE(Listes::colonne(w, u"N_Cheque"_s).size(), 2);
    // Both bounds fall exactly on a due date, C1 on the first day and A2 on the last, and a
    // settled cheque such as A2 is listed like the others.
    w.D1->setDate(QDate(2026, 4, 20));
    w.D2->setDate(QDate(2026, 5, 5));
    f.click(u"Filtrer"_s);
    QCOMPARE(Listes::colonne(w, u"N_Cheque"_s), (QStringList{u"C1"_s, u"A2"_s}));
    f.h.screenshot(u"liste_p_banque"_s);

    // "Pointage" opens the bank debtor on that cheque.
    Listes::choisir(w, u"N_Cheque"_s, u"A2"_s);
    // A2 is the second cheque of debtor 1, so the window has to be moved to it; stopping on the
    // first row would show A1.
    f.click(u"Pointage"_s);
    QCOMPARE(f.ouvertures.size(), 1);
    QCOMPARE(f.ouvertures[0].debiteur, 1);
    QCOMPARE(f.ouvertures[0].cheque, u"A2"_s);
    QVERIFY(f.ouvertures[0].fichePage);
    f.assertHandOverCleared();
    // A client whose code is gone: nothing opens.
    f.sql(u"update Client set Num_Code = 'AUTRE' where Num_Client = 2"_s);
    // The list is not filtered again after the code was changed, so its row for C1 dates from
    // before the change. The count must stay at 1, the opening made for A2.
    Listes::choisir(w, u"N_Cheque"_s, u"C1"_s);
    Q_EMIT w.grid()->rowActivated();
    QCOMPARE(f.ouvertures.size(), 1);

    // The export is named "Liste_1".
    QTemporaryDir out;
    const QString path = out.filePath(u"cheques.xlsx"_s);
    // The answers are queued before the click because the export asks its questions while the
    // click is being handled: first the file, then a confirmation, which is declined.
    f.messages.answerFile(path);
    f.messages.answerConfirm(false);
    f.click(u"Transfert_vers"_s);
    QVERIFY(QFileInfo::exists(path));
    QVERIFY(f.messages.said().last().text.contains(u"cheques.xlsx"_s));
}

void TestListesBanque::reminders()
{
    Listes f;
    TF_Rappel_Banque w;
    f.show(&w);
    // Today's reminders of the cheques agent1 created, settled or not.
    QCOMPARE(w.D1->date(), QDate(2026, 3, 15));
    // Both rows are debtor 1, for A1 and A2. B1 has the same reminder date but was created by
    // agent2, and C1 has no reminder date.
    QCOMPARE(Listes::colonne(w, u"Num_Code_Debiteur"_s), (QStringList{u"1"_s, u"1"_s}));
    QCOMPARE(Listes::colonne(w, u"Procedure0"_s).first(), u"Rappel Echeances"_s);
    QCOMPARE(Listes::colonne(w, u"Point_Vente"_s).first(), u"PV1"_s);
    QCOMPARE(w.grid()->footerValue(u"Procedure0"_s).toInt(), 2);
    f.h.screenshot(u"rappel_banque"_s);
    // Another day, nothing.
    w.D1->setDate(QDate(2026, 3, 16));
    // The range now runs from the 16th to the 31st and misses the reminders of the 15th by one
    // day.
    w.D2->setDate(QDate(2026, 3, 31));
    f.click(u"Filtrer"_s);
    QCOMPARE(w.grid()->rowCount(), 0);
    // The upper bound stays at 31 March, so moving the lower one back to the 1st is enough to take
    // in the 15th again.
    w.D1->setDate(QDate(2026, 3, 1));
    f.click(u"Filtrer"_s);
    QCOMPARE(w.grid()->rowCount(), 2);
    // Opened on the bank debtor's cheque grid.
    f.click(u"Chercher"_s);
    QCOMPARE(f.ouvertures.size(), 1);
    QCOMPARE(f.ouvertures[0].debiteur, 1);
    QCOMPARE(f.ouvertures[0].onglet, int(TF_Debiteur_Banque::Versement));
    f.assertHandOverCleared();
}

void TestListesBanque::remindersOfAdmin()
{
    Listes f;
    // The user is changed before the window is built, so its first list is already made for admin.
    f.fx->becomeUser(u"admin"_s);
    TF_Rappel_Banque w;
    f.show(&w);
    // A1, A2 and B1: admin sees the reminders of both agents, but C1 still has no reminder date.
    QCOMPARE(w.grid()->rowCount(), 3);
    QStringList agents = Listes::colonne(w, u"utilisateur"_s);
    // The three reminders share one date, so the agents are sorted to make the comparison
    // independent of row order.
    agents.sort();
    QCOMPARE(agents, (QStringList{u"agent1"_s, u"agent1"_s, u"agent2"_s}));
}

void TestListesBanque::byPurchaseDate()
{
    Listes f;
    TF_Stat_Debiteur_Banque w;
    f.show(&w);
    // Today's purchases: every client and agent, with their total.
    QCOMPARE(Listes::colonne(w, u"Num_Debiteur_Banque"_s), (QStringList{u"1"_s, u"2"_s}));
    QCOMPARE(w.grid()->footerValue(u"Num_Debiteur_Banque"_s).toInt(), 2);
    QCOMPARE(w.grid()->footerValue(u"Montant"_s).value<Money>(), m("600"));
    f.h.screenshot(u"stat_debiteur_banque"_s);
    // Equal bounds select a single day, here the purchase date of debtor 3.
    w.D1->setDate(QDate(2026, 3, 1));
    w.D2->setDate(QDate(2026, 3, 1));
    f.click(u"Filtrer"_s);
    QCOMPARE(Listes::colonne(w, u"Num_Debiteur_Banque"_s), (QStringList{u"3"_s}));
    Q_EMIT w.grid()->rowActivated();
    QCOMPARE(f.ouvertures.size(), 1);
    QCOMPARE(f.ouvertures[0].debiteur, 3);
    QCOMPARE(f.ouvertures[0].client, u"C002"_s);

    // The export writes the rows shown.
    QTemporaryDir out;
    // The chosen name has no extension on purpose: the file is expected under the same name with
    // ".xlsx" added.
    const QString path = out.filePath(u"achats"_s);
    f.messages.answerFile(path);
    f.messages.answerConfirm(false);
    f.click(u"Transfert_vers"_s);
    QVERIFY(QFileInfo::exists(path + u".xlsx"_s));
}

void TestListesBanque::dateErrors()
{
    Listes f;
    TF_Liste_P_Banque cheques;
    TF_Stat_Debiteur_Banque achats;
    // Shown while the tables still have their names, so the failure comes from "Filtrer" and not
    // from opening the window.
    f.show(&achats);
    f.sql(u"alter table Debiteur_Banque rename to Debiteur_Banque_X"_s);
    f.sql(u"alter table Debiteur_Banque_Echeance rename to Debiteur_Banque_Echeance_X"_s);
    // The purchase list stays empty without a word, the cheques say it.
    f.click(u"Filtrer"_s);
    QCOMPARE(achats.grid()->rowCount(), 0);
    // An error and an empty result look the same in the grid, so the absence of a message is
    // checked separately.
    QVERIFY(f.messages.said().isEmpty());
    achats.reject();
    f.show(&cheques);
    cheques.D1->setDate(QDate(2026, 1, 1));
    f.click(u"Filtrer"_s);
    QCOMPARE(f.messages.said().size(), 1);
    QCOMPARE(f.messages.said().first().text, u"Erreur de date"_s);
    // The loading splash must be gone after the failed query as well, not just after a successful
    // one.
    QVERIFY(!tulm::widgets::frmLoading());
    // The tables end the test under the names that the fixture's own inserts use.
    f.sql(u"alter table Debiteur_Banque_X rename to Debiteur_Banque"_s);
    f.sql(u"alter table Debiteur_Banque_Echeance_X rename to Debiteur_Banque_Echeance"_s);
}

// Supplies main() with the QApplication that the widgets need. The .moc file is included after it
// because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(TestListesBanque)
#include "tst_listes_banque.moc"
