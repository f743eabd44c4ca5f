// TULM_DATABASE_TEST: runs on SQLite and on PostgreSQL.
// The debtor transfer between agents: the counts shown, the files moved
// (the giving agent's lowest-numbered, the next ones when another
// workstation takes the first at the same time), what the user is told when
// fewer moved than asked, refusals before anything moves, and the users
// window's command.
#include "FenetreTest.h"

#include "casework/TransfertStore.h"
#include "casework/U_Transfert_Debiteur.h"
#include "core/U_PRINCIPAL.h"
#include "core/U_Utilisateur.h"
#include "support/FormHarness.h"
#include "widgets/ModalRunner.h"
#include "widgets/ScriptedMessages.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include <memory>

using namespace Qt::StringLiterals;
using data1test::Fixture;
using tulm::widgets::ScriptedMessages;
using tulm::widgets::ScriptedModalRunner;

namespace {

// Each test builds its own set of files, so it can count on the same start: 12 for agent1, 3 for
// agent2 and none for admin. Debtor numbers run on from one agent to the next, which lets a test
// tell moved files from those already there.
struct Transfert : FenetreTest {

    // agent1 follows 12 files (numbers 1 to 12), agent2 3 (13 to 15); one
    // bank debtor each.
    Transfert()
        : FenetreTest(QStringList{u"admin"_s, u"agent1"_s, u"agent2"_s})
    {
        sql(u"insert into Client (Num_Client, Societe) values (1, 'C')"_s);
        for (int i = 1; i <= 15; ++i)
            sql(u"insert into Debiteur (Num_Client, Num_Debiteur, Nom, utilisateur) values (1, :n, :nom, :u)"_s,
                {{u"n"_s, i}, {u"nom"_s, QString(u"D"_s + QString::number(i))},
                 {u"u"_s, i <= 12 ? u"agent1"_s : u"agent2"_s}});
        // The bank debtors are there to show that a transfer leaves them with their agent.
        sql(u"insert into Debiteur_Banque (Num_Client, Num_Debiteur_Banque, utilisateur) values "
            "(1, 1, 'agent1'), (1, 2, 'agent2')"_s);
    }
    // Counts in the database and not in the dialog's labels, so a test sees what was really moved.
    qlonglong fichiers(const QString& agent)
    {
        return fx->count(u"select count(*) from Debiteur where utilisateur = :u"_s, {{u"u"_s, agent}});
    }
    // Lists the agent's file numbers in ascending order, so that a comparison shows which files
    // moved and not merely how many.
    QStringList numeros(const QString& agent)
    {
        QStringList out;
        tulm::db::Query q(fx->setup(), u"select Num_Debiteur from Debiteur where utilisateur = :u order by Num_Debiteur"_s);
        q.bind(u"u"_s, agent);
        q.exec();
        while (q.next())
            out << q.value(0).toString();
        // Ends the select before returning, so that no open result is left on the connection the
        // test goes on using.
        q.sql().finish();
        return out;
    }
};

} // namespace

class TestTransfertDebiteur : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void countTyped_data();
    void countTyped();
    void dialogCountsAndMove();
    void counts_data();
    void counts();
    void refusedBeforeAnythingMoves();
    void anotherWorkstationTookTheFirstFiles();
    void concurrentTransfers();
    void fromTheUsersWindow();
};

// Zero is a valid number of files here, so a refusal is shown as -1, which no accepted text can
// give.
void TestTransfertDebiteur::countTyped_data()
{
    QTest::addColumn<QString>("texte");
    QTest::addColumn<int>("attendu"); // -1: refused
    QTest::newRow("5") << u"5"_s << 5;
    QTest::newRow("0") << u"0"_s << 0;
    QTest::newRow("blanks") << u" 7 "_s << 7;
    QTest::newRow("negative") << u"-1"_s << -1;
    QTest::newRow("decimal") << u"1.5"_s << -1;
    QTest::newRow("letters") << u"cinq"_s << -1;
    QTest::newRow("empty") << QString() << -1;
    // All digits, but above 2147483647, the largest 32-bit int: refused like a text that is no
    // number.
    QTest::newRow("beyond an int") << u"99999999999"_s << -1;
}

void TestTransfertDebiteur::countTyped()
{
    QFETCH(QString, texte);
    QFETCH(int, attendu);
    QCOMPARE(tulm::casework::TransfertStore::nombreTransfert(texte).value_or(-1), attendu);
}

// The dialog is given the receiving agent, and the giving one is chosen in its list. The test
// follows both counts on screen, then checks the files in the database after the transfer.
void TestTransfertDebiteur::dialogCountsAndMove()
{
    Transfert f;
    TF_Transfert_Debiteur w(nullptr, u"agent2"_s);
    f.h.setForm(&w);
    f.h.show();
    // The first user gives by default; every file of his is proposed.
    QCOMPARE(w.utilisateur->currentText(), u"admin"_s);
    QCOMPARE(w.Nombre_Depuis->text(), u"0"_s);
    QCOMPARE(w.Transfert_Vers->text(), u"agent2"_s);
    QCOMPARE(w.Nombre_Vers->text(), u"3"_s);
    QCOMPARE(w.N->text(), u"0"_s);
    QCOMPARE(w.utilisateur->findText(u"agent1"_s) >= 0, true);
    // Another giving agent: his count, the label from the number then typed.
    w.N->setText(u"5"_s);
    // The number is already typed when the agent changes, so this change alone has to refresh both
    // the count and the total.
    w.utilisateur->setCurrentText(u"agent1"_s);
    QCOMPARE(w.Nombre_Depuis->text(), u"12"_s);
    // 12 files of the giving agent plus the 5 typed.
    QCOMPARE(w.Total->text(), u"17"_s);
    f.h.screenshot(u"transfert_debiteur"_s);
    QTest::mouseClick(w.Valider, Qt::LeftButton);
    QCOMPARE(f.messages.said().size(), 1);
    QCOMPARE(f.messages.said().first().text, u"Transfert TERMINER"_s);
    QCOMPARE(w.result(), int(QDialog::Accepted));
    // The five lowest-numbered files moved; the bank debtors stay.
    QCOMPARE(f.fichiers(u"agent1"_s), 7);
    // Files 1 to 5 have joined agent2's own 13 to 15. The order of the list comes from the query,
    // not from the order of transfer.
    QCOMPARE(f.numeros(u"agent2"_s),
             (QStringList{u"1"_s, u"2"_s, u"3"_s, u"4"_s, u"5"_s, u"13"_s, u"14"_s, u"15"_s}));
    QCOMPARE(f.fx->count(u"select count(*) from Debiteur_Banque where utilisateur = 'agent1'"_s), 1);
}

// In every row the two expected counts add up to 15: files change hands between agent1 and agent2
// but none is lost, and admin has none to give.
void TestTransfertDebiteur::counts_data()
{
    QTest::addColumn<QString>("depuis");
    QTest::addColumn<QString>("vers");
    QTest::addColumn<QString>("n");
    QTest::addColumn<int>("restent");   // files left with agent1
    QTest::addColumn<int>("recus");     // files agent2 then has
    QTest::addColumn<QString>("message");
    const QString termine = u"Transfert TERMINER"_s;
    // Asking for 0 counts as a complete transfer: nothing moves and the ordinary message is shown.
    QTest::newRow("0 moves nothing") << u"agent1"_s << u"agent2"_s << u"0"_s << 12 << 3 << termine;
    // The number asked is an upper limit and not a condition: of 40 asked, the 12 that exist move,
    // and the message states both figures.
    QTest::newRow("more than he has")
        << u"agent1"_s << u"agent2"_s << u"40"_s << 0 << 15
        << u"Transfert incomplet : 12 débiteurs transférés sur 40 demandés ; « agent1 » n'en avait pas davantage "
           "(un autre poste a pu en transférer entre-temps)."_s;
    QTest::newRow("one more than he has")
        << u"agent2"_s << u"agent1"_s << u"4"_s << 15 << 0
        << u"Transfert incomplet : 3 débiteurs transférés sur 4 demandés ; « agent2 » n'en avait pas davantage "
           "(un autre poste a pu en transférer entre-temps)."_s;
    QTest::newRow("the other way") << u"agent2"_s << u"agent1"_s << u"2"_s << 14 << 1 << termine;
    // With 0 moved and 1 asked, the French message uses the singular for both figures, unlike the
    // rows above.
    QTest::newRow("none to give")
        << u"admin"_s << u"agent2"_s << u"1"_s << 12 << 3
        << u"Transfert incomplet : 0 débiteur transféré sur 1 demandé ; « admin » n'en avait pas davantage "
           "(un autre poste a pu en transférer entre-temps)."_s;
}

void TestTransfertDebiteur::counts()
{
    QFETCH(QString, depuis);
    QFETCH(QString, vers);
    QFETCH(QString, n);
    QFETCH(int, restent);
    QFETCH(int, recus);
    QFETCH(QString, message);
    Transfert f;
    TF_Transfert_Debiteur w(nullptr, vers);
    f.h.setForm(&w);
    f.h.show();
    w.utilisateur->setCurrentText(depuis);
    w.N->setText(n);
    QTest::mouseClick(w.Valider, Qt::LeftButton);
    // The whole list is compared, so exactly one message must appear: information for a complete
    // transfer, a warning for any other text.
    QCOMPARE(f.messages.said(),
             (QList<ScriptedMessages::Said>{
                 {message == u"Transfert TERMINER"_s ? ScriptedMessages::Inform : ScriptedMessages::Warn, message}}));
    // The dialog closes as accepted even when fewer files moved than asked, because the shortfall
    // is told and not treated as a refusal.
    QCOMPARE(w.result(), int(QDialog::Accepted));
    QCOMPARE(f.fichiers(u"agent1"_s), restent);
    QCOMPARE(f.fichiers(u"agent2"_s), recus);
}

// A refused entry gives one warning, leaves the dialog open and moves nothing. The warnings add up
// over the whole test, so they are counted once near the end.
void TestTransfertDebiteur::refusedBeforeAnythingMoves()
{
    Transfert f;
    TF_Transfert_Debiteur w(nullptr, u"agent2"_s);
    f.h.setForm(&w);
    f.h.show();
    w.utilisateur->setCurrentText(u"agent1"_s);
    // The same dialog is used for all five texts, which also shows that a refusal leaves it ready
    // for another try.
    for (const QString& n : {u"-1"_s, u"-12"_s, u"cinq"_s, u"2.5"_s, QString()}) {
        w.N->setText(n);
        QTest::mouseClick(w.Valider, Qt::LeftButton);
        QVERIFY2(w.isVisible(), qPrintable(n));
        QCOMPARE(f.fichiers(u"agent1"_s), 12);
        QCOMPARE(f.fichiers(u"agent2"_s), 3);
    }
    // Giving and receiving agent the same: said, the files stay where they are.
    TF_Transfert_Debiteur meme(nullptr, u"agent1"_s);
    // The harness now works on the second dialog. It is handed back to the first one below, while
    // both still exist.
    f.h.setForm(&meme);
    f.h.show();
    meme.utilisateur->setCurrentText(u"agent1"_s);
    meme.N->setText(u"5"_s);
    QTest::mouseClick(meme.Valider, Qt::LeftButton);
    QVERIFY(meme.isVisible());
    QCOMPARE(f.messages.said().last().text,
             u"« agent1 » est à la fois celui qui donne et celui qui reçoit : choisissez un autre agent dans "
             "« Transfert Depuis ». Aucun débiteur n'a été transféré."_s);
    QCOMPARE(f.fichiers(u"agent1"_s), 12);
    // Five refused texts and one refusal for the same agent on both sides make six.
    QCOMPARE(f.messages.said().size(), 6);
    for (const auto& s : f.messages.said())
        QCOMPARE(s.kind, ScriptedMessages::Warn);
    f.h.setForm(&w);
    // The store itself moves nothing for a negative count either.
    QCOMPARE(tulm::casework::TransfertStore::transferer(f.fx->d().C1, u"agent1"_s, u"agent2"_s, -1), 0);
    QCOMPARE(f.fichiers(u"agent1"_s), 12);
    // "Annuler" moves nothing.
    QTest::mouseClick(w.Annuler, Qt::LeftButton);
    // The dialog was still open after all the refusals, and cancelling it is what gives this
    // result.
    QCOMPARE(w.result(), int(QDialog::Rejected));
    QCOMPARE(f.fichiers(u"agent2"_s), 3);
}

// The count on screen dates from when the agent was chosen, while the files are picked when the
// user confirms. A transfer made in between therefore shifts the choice to the next files and
// causes no error.
void TestTransfertDebiteur::anotherWorkstationTookTheFirstFiles()
{
    Transfert f;
    // Two dialogs opened at once, both showing agent1's 12 files.
    TF_Transfert_Debiteur w(nullptr, u"admin"_s);
    TF_Transfert_Debiteur w2(nullptr, u"admin"_s);
    // Both dialogs are filled in before anything moves, so each still shows 12 when it is
    // confirmed later.
    for (TF_Transfert_Debiteur* d : {&w, &w2}) {
        f.h.setForm(d);
        f.h.show();
        d->utilisateur->setCurrentText(u"agent1"_s);
        d->N->setText(u"5"_s);
        QCOMPARE(d->Nombre_Depuis->text(), u"12"_s);
    }
    // Meanwhile another workstation gives agent1's five lowest files to
    // agent2: this transfer takes the next five.
    QCOMPARE(tulm::casework::TransfertStore::transferer(f.fx->setup(), u"agent1"_s, u"agent2"_s, 5), 5);
    // Files 1 to 5 have gone to agent2, so the lowest still with agent1 are 6 to 10. Five were
    // asked and five moved: the message is the ordinary one.
    QTest::mouseClick(w.Valider, Qt::LeftButton);
    QCOMPARE(f.messages.said(), (QList<ScriptedMessages::Said>{{ScriptedMessages::Inform, u"Transfert TERMINER"_s}}));
    QCOMPARE(f.numeros(u"admin"_s), (QStringList{u"6"_s, u"7"_s, u"8"_s, u"9"_s, u"10"_s}));
    QCOMPARE(f.numeros(u"agent2"_s),
             (QStringList{u"1"_s, u"2"_s, u"3"_s, u"4"_s, u"5"_s, u"13"_s, u"14"_s, u"15"_s}));
    // Only two are left for the second dialog's five: they move, and its
    // user is told how many of how many.
    QTest::mouseClick(w2.Valider, Qt::LeftButton);
    // One message for each dialog: the transfer made directly through the store says nothing to
    // the user.
    QCOMPARE(f.messages.said().size(), 2);
    QCOMPARE(f.messages.said().last(),
             (ScriptedMessages::Said{ScriptedMessages::Warn,
                                     u"Transfert incomplet : 2 débiteurs transférés sur 5 demandés ; « agent1 » n'en "
                                     "avait pas davantage (un autre poste a pu en transférer entre-temps)."_s}));
    QCOMPARE(f.fichiers(u"agent1"_s), 0);
    // Five from the first dialog and two from the second: 12 - 5 - 5 leaves only files 11 and 12
    // for the latter.
    QCOMPARE(f.fichiers(u"admin"_s), 7);
}

// Unlike the test before, the two transfers overlap here: the other one has changed its rows but
// not yet committed when this one starts.
void TestTransfertDebiteur::concurrentTransfers()
{
    Transfert f;
    // SQLite locks the whole database for a write and not single rows, so this kind of wait is
    // tried on PostgreSQL alone.
    if (tulm::test::TestDatabase::engine() != tulm::db::Engine::Postgres)
        QSKIP("two workstations at once need the server");
    TF_Transfert_Debiteur w(nullptr, u"admin"_s);
    f.h.setForm(&w);
    f.h.show();
    w.utilisateur->setCurrentText(u"agent1"_s);
    w.N->setText(u"5"_s);
    // The other workstation moves agent1's five lowest files in a transaction
    // still open when this one asks for five: this one waits for it, then
    // takes the next five, so that both get what they asked.
    data1test::OtherWorkstation other(
        f.fx->database().params(),
        u"update Debiteur set utilisateur = 'agent2' where utilisateur = 'agent1' and Num_Debiteur <= 5"_s, {},
        [&] { QTest::mouseClick(w.Valider, Qt::LeftButton); });
    QVERIFY2(other.failure.isEmpty(), qPrintable(other.failure));
    // Proves that the click really waited for the other transaction. The file lists alone would
    // look the same if the two had simply run one after the other.
    QVERIFY(other.sawWait);
    QCOMPARE(f.messages.said(), (QList<ScriptedMessages::Said>{{ScriptedMessages::Inform, u"Transfert TERMINER"_s}}));
    QCOMPARE(f.numeros(u"admin"_s), (QStringList{u"6"_s, u"7"_s, u"8"_s, u"9"_s, u"10"_s}));
    // 12 files less five for each workstation leaves two. Had both picked the same rows, more
    // would remain here.
    QCOMPARE(f.numeros(u"agent1"_s), (QStringList{u"11"_s, u"12"_s}));
}

// The registered factory passes only the owner, not a receiving agent. The name read in the dialog
// must therefore come from the row selected in the users window.
void TestTransfertDebiteur::fromTheUsersWindow()
{
    Transfert f;
    TF_PRINCIPAL::registerForm(u"TF_Transfert_Debiteur"_s,
                               [](QWidget* owner) { return std::make_unique<TF_Transfert_Debiteur>(owner); });
    {
        TF_Utilisateur users;
        f.h.setForm(&users);
        f.h.show();
        QVERIFY(users.utilisateur.locate(u"utilisateur"_s, u"agent2"_s));
        QString receveur;
        // Only reads the receiving agent and then cancels, so no file moves.
        f.runner.on(u"F_Transfert_Debiteur"_s, [&receveur](QDialog& dlg) {
            receveur = static_cast<TF_Transfert_Debiteur&>(dlg).Transfert_Vers->text();
            return int(QDialog::Rejected);
        });
        QVERIFY(users.Transfert_Debiteur->isEnabled());
        QTest::mouseClick(users.Transfert_Debiteur, Qt::LeftButton);
        // The string starts empty and only the handler fills it, so this also proves that the
        // button opened the dialog.
        QCOMPARE(receveur, u"agent2"_s);
    }
    // Comes after the inner block, so the users window is already destroyed when its dialog's
    // factory is withdrawn.
    TF_PRINCIPAL::unregisterForm(u"TF_Transfert_Debiteur"_s);
}

QTEST_MAIN(TestTransfertDebiteur)
#include "tst_transfert_debiteur.moc"
