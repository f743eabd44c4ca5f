// TULM_DATABASE_TEST: runs on SQLite and on PostgreSQL.
// The cheque remittance register: remittance numbers and reminders over a
// change of month, the required fields in order, the colour of overdue
// cheques, ownership and rights, the settling user, the account's logo, and
// the shipped remittance form printed to PDF.
#include "backoffice/PosteDeTest.h"

#include "backoffice/RegleCheque.h"
#include "backoffice/U_REMISE_DE_CHEQUE_NATIXIS.h"
#include "core/ReportFolders.h"
#include "report/ReportPreview.h"
#include "widgets/DataGrid.h"
#include "widgets/ModalRunner.h"
#include "widgets/ScriptedMessages.h"

#include <QBuffer>
#include <QCheckBox>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QTableView>
#include <QtTest>

#include <memory>

using namespace Qt::StringLiterals;
using namespace tulm::backoffice;
using tulm::db::Dataset;
using tulm::db::Money;
using tulm::widgets::ScriptedMessages;
using tulm::widgets::ScriptedModalRunner;

namespace {

// Test bench for the register window. The window does not exist until show(), so a test first sets
// the day, the rights and the rows, and then builds it. To see the register as another user or on
// another day, a test drops the form, changes the setting and calls show() again.
struct Registre : bureautest::Poste {
    std::unique_ptr<TF_REMISE_DE_CHEQUE_NATIXIS> form;

    // The first name listed is the user the test starts as: a cheque added with no becomeUser()
    // before it carries agent1.
    Registre() : Poste(QDateTime(QDate(2026, 3, 1), QTime(11, 0)), {u"agent1"_s, u"agent2"_s, u"admin"_s}) {}
    ~Registre() { form.reset(); }
    // Moves the clock without touching an open window. A new cheque's number follows the move at
    // once, while the overdue colours keep the day the window was shown.
    void jour(const QDate& date) { fx->setClock(QDateTime(date, QTime(11, 0))); }
    void show()
    {
        form = std::make_unique<TF_REMISE_DE_CHEQUE_NATIXIS>();
        h.setForm(form.get());
        h.show();
    }
    Dataset& cheques() { return form->cheques(); }
    // A cheque typed in the window.
    void ajouter(const QString& tireur, const QString& montant, const QDate& remise = {})
    {
        h.click(u"REMISE_DE_CHEQUE_Ajoutter"_s);
        // Typed in lower case on purpose: numbersAndRemindersOverMonths() expects to read BNA back
        // from the table.
        h.type(u"Etabissement_payeur"_s, u"bna"_s);
        h.type(u"Lieu_de_paiement"_s, u"alger"_s);
        h.type(u"N_de_cheque"_s, u"123456"_s);
        h.type(u"Nom_du_tireur"_s, tireur);
        // Without a valid date the field is left alone, so the cheque keeps the date the window
        // proposes, which is today.
        if (remise.isValid())
            cheques()[u"date_reglement"_s] = remise;
        h.type(u"Montant"_s, montant);
        h.click(u"Valider"_s);
    }
    // Reads the table and not the window's dataset, so a test sees what was really posted. The
    // column name is pasted into the statement, so it must be a literal from the test.
    QVariant valeur(const QString& col, int num)
    {
        return fx->scalar(u"select "_s + col + u" from REMISE_DE_CHEQUE_NATIXIS where Num = "_s + QString::number(num));
    }
    // Looks at the first cell of a grid row, counted from 0, and wants this exact colour. A cell
    // with no background gives an invalid QColor, which differs, so the answer is false.
    bool colore(int row)
    {
        const QTableView* v = form->grid()->view();
        return v->model()->index(row, 0).data(Qt::BackgroundRole).value<QColor>() == QColor(255, 223, 223);
    }
};

} // namespace

// The two data-driven tests call the rule functions directly, without a window. The others each
// build their own Registre, so no cheque or right passes from one test to the next.
class TestCheques : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void rules_data();
    void rules();
    void ownership_data();
    void ownership();
    void numbersAndRemindersOverMonths();
    void requiredInOrder();
    void overdueColour();
    void registerRights();
    void settlingUser();
    void logoOfTheChequesAccount();
    void printsTheShippedForm();
};

void TestCheques::rules_data()
{
    QTest::addColumn<QDate>("serveur");
    QTest::addColumn<int>("num");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QDate>("remise");
    QTest::addColumn<QDate>("rappel");
    // The code is year and month, then "00", then the number without padding to a fixed width:
    // 202603 + 00 + 17. The reminder falls ten days after the remittance, so 1 March gives 11
    // March.
    QTest::newRow("March, 17") << QDate(2026, 3, 9) << 17 << u"2026030017"_s << QDate(2026, 3, 1) << QDate(2026, 3, 11);
    QTest::newRow("December, 5") << QDate(2026, 12, 31) << 5 << u"202612005"_s << QDate(2026, 12, 25)
                                 << QDate(2027, 1, 4);
    // 2028 is a leap year: 25 February plus four days is the 29th, and six more make 6 March. The
    // four-digit number shows that the "00" stays in front whatever the length.
    QTest::newRow("over February") << QDate(2028, 2, 29) << 1234 << u"202802001234"_s << QDate(2028, 2, 25)
                                   << QDate(2028, 3, 6);
}

void TestCheques::rules()
{
    QFETCH(QDate, serveur);
    QFETCH(int, num);
    QFETCH(QString, code);
    QFETCH(QDate, remise);
    QFETCH(QDate, rappel);
    QCOMPARE(numCodeCheque(serveur, num), code);
    QCOMPARE(dateRappelCheque(remise), rappel);
    // The reminder day itself already counts as late and the day before does not. A settled cheque
    // is not late even five days after its reminder.
    QVERIFY(!chequeEnRetard(rappel, false, rappel.addDays(-1)));
    QVERIFY(chequeEnRetard(rappel, false, rappel));
    QVERIFY(!chequeEnRetard(rappel, true, rappel.addDays(5)));
}

void TestCheques::ownership_data()
{
    QTest::addColumn<QString>("utilisateur");
    QTest::addColumn<QString>("auteur");
    QTest::addColumn<bool>("regle");
    QTest::addColumn<bool>("tousLesDroits");
    QTest::addColumn<bool>("siens");     // Modifier, Supprimer, Imprimer and editing
    QTest::addColumn<bool>("reglerActif");
    // Modifying, deleting, printing and editing need the right and also that the user is the
    // author or admin. Settling does not ask for the author.
    QTest::newRow("author, all rights") << u"agent1"_s << u"agent1"_s << false << true << true << true;
    QTest::newRow("author, no right") << u"agent1"_s << u"agent1"_s << false << false << false << false;
    QTest::newRow("other user, all rights") << u"agent2"_s << u"agent1"_s << false << true << false << true;
    // "Agent1" is not "agent1", so this user is treated as a stranger to the cheque and keeps only
    // what any holder of the rights has.
    QTest::newRow("name compared exactly") << u"Agent1"_s << u"agent1"_s << false << true << false << true;
    // The cheque is already settled here, and admin may act on the mark with every right off. The
    // four other commands still need their right, even for admin.
    QTest::newRow("admin, no right") << u"admin"_s << u"agent1"_s << true << false << false << true;
    QTest::newRow("admin, all rights") << u"admin"_s << u"agent1"_s << false << true << true << true;
}

void TestCheques::ownership()
{
    QFETCH(QString, utilisateur);
    QFETCH(QString, auteur);
    QFETCH(bool, regle);
    QFETCH(bool, tousLesDroits);
    QFETCH(bool, siens);
    QFETCH(bool, reglerActif);
    const bool t = tousLesDroits;
    // All six rights take the same value here. Rights that differ from each other are tried
    // through the window in registerRights().
    const CommandesCheque c = commandesCheque({t, t, t, t, t, t}, utilisateur, auteur, regle);
    QCOMPARE(c.ajouterVisible, t);
    QCOMPARE(c.modifierVisible, siens);
    QCOMPARE(c.editionActive, siens);
    QCOMPARE(c.supprimerVisible, siens);
    QCOMPARE(c.imprimerVisible, siens);
    QCOMPARE(c.reglerActif, reglerActif);
}

void TestCheques::numbersAndRemindersOverMonths()
{
    Registre r;
    // The clock is set before the window opens. The cheque is numbered in February, and its
    // remittance of 25 February plus ten days gives a reminder on 7 March.
    r.jour(QDate(2026, 2, 20));
    r.show();
    r.ajouter(u"TIREUR UN"_s, u"1000"_s, QDate(2026, 2, 25));
    QCOMPARE(r.valeur(u"Num_Code"_s, 1).toString(), u"202602001"_s);
    // The date type is asked for explicitly because SQLite has no date type of its own, and the
    // same comparison must hold on both engines.
    QCOMPARE(r.fx->row(u"select Date_Rappel from REMISE_DE_CHEQUE_NATIXIS where Num = 1"_s, {tulm::db::Type::Date})
                 .value(0)
                 .toDate(),
             QDate(2026, 3, 7));
    QCOMPARE(r.valeur(u"utilisateur"_s, 1).toString(), u"agent1"_s);
    QCOMPARE(r.valeur(u"Etabissement_payeur"_s, 1).toString(), u"BNA"_s); // typed in capitals
    // In March: the number goes on, the prefix changes.
    r.jour(QDate(2026, 3, 2));
    // The window has stayed open since February, so the 202603 prefix proves that the month is
    // read when the cheque is added, not when the window is shown.
    r.ajouter(u"TIREUR DEUX"_s, u"50"_s);
    QCOMPARE(r.valeur(u"Num_Code"_s, 2).toString(), u"202603002"_s);
    // A later change of the remittance date moves the reminder; the number stays.
    QVERIFY(r.cheques().locate(u"Num"_s, 1));
    // The click on Modifier comes first, as a user would do it; the date is then written straight
    // to the dataset and posted with Valider.
    r.h.click(u"REMISE_DE_CHEQUE_Modifier"_s);
    r.cheques().edit();
    r.cheques()[u"date_reglement"_s] = QDate(2026, 3, 1);
    r.h.click(u"Valider"_s);
    QCOMPARE(r.fx->row(u"select Date_Rappel from REMISE_DE_CHEQUE_NATIXIS where Num = 1"_s, {tulm::db::Type::Date})
                 .value(0)
                 .toDate(),
             QDate(2026, 3, 11));
    // The remittance date moved from February to March, yet the code keeps the month in which the
    // cheque was numbered.
    QCOMPARE(r.valeur(u"Num_Code"_s, 1).toString(), u"202602001"_s);
    // The footer counts and sums the listed cheques.
    QCOMPARE(r.form->grid()->footerValue(u"Montant"_s).value<Money>(), Money::fromUnits(1050));
}

void TestCheques::requiredInOrder()
{
    Registre r;
    r.show();
    r.h.click(u"REMISE_DE_CHEQUE_Ajoutter"_s);
    r.h.screenshot(u"backoffice-F_REMISE_DE_CHEQUE_NATIXIS-record"_s);
    // A blank-only drawer stops the post as an empty one does, silently.
    tulm::test::checkRequiredInOrder(
        r.h, u"Valider"_s,
        {u"Etabissement_payeur"_s, u"Lieu_de_paiement"_s, u"N_de_cheque"_s, u"Nom_du_tireur"_s},
        [&] { return r.cheques().isEditing(); });
    // The remittance date starts at today; an empty amount stops the post.
    r.h.click(u"Valider"_s);
    QCOMPARE(QApplication::focusWidget(), r.h.field(u"Montant"_s));
    r.h.type(u"Montant"_s, u"10"_s);
    r.h.click(u"Valider"_s);
    // Leaving edit mode is the sign that the post went through. The single row counted next shows
    // that the refused attempts before it wrote nothing.
    QVERIFY(!r.cheques().isEditing());
    QCOMPARE(r.fx->count(u"select count(*) from REMISE_DE_CHEQUE_NATIXIS"_s), 1);
    // A refused post only moves the focus to the missing field; no message is expected for any of
    // the attempts above.
    QVERIFY(r.messages.said().isEmpty());
}

void TestCheques::overdueColour()
{
    Registre r;
    // Rows go straight into the table because the window would number and date them itself. The
    // reminder comes from dateRappelCheque(), so the rows follow the same rule as typed cheques.
    auto cheque = [&](int num, const QDate& remise, bool regle) {
        r.fx->setup().exec(u"insert into REMISE_DE_CHEQUE_NATIXIS (Num, Num_Code, date_reglement, Date_Rappel, regler, "
                           "utilisateur, Montant) values (:n, :c, :d, :r, :g, 'agent1', 0)"_s,
                           {{u"n"_s, num},
                            {u"c"_s, QString::number(num)},
                            {u"d"_s, remise},
                            {u"r"_s, dateRappelCheque(remise)},
                            {u"g"_s, regle}});
    };
    cheque(1, QDate(2026, 2, 25), false); // reminder 07/03
    // Same dates as cheque 1 but settled, so any difference in colour between the two rows can
    // come only from the settled mark.
    cheque(2, QDate(2026, 2, 25), true);
    cheque(3, QDate(2026, 3, 1), false);  // reminder 11/03
    // The day before the reminder, across the month's end.
    r.jour(QDate(2026, 3, 6));
    r.show();
    QVERIFY(!r.colore(0) && !r.colore(1) && !r.colore(2));
    // The window has to be rebuilt for the new day to count. Moving the clock under an open window
    // would leave the colours as they were.
    r.form.reset();
    r.jour(QDate(2026, 3, 7));
    r.show();
    QVERIFY(r.colore(0));
    QVERIFY(!r.colore(1));
    QVERIFY(!r.colore(2));
    r.h.screenshot(u"backoffice-F_REMISE_DE_CHEQUE_NATIXIS-list"_s);
    // Settled: no longer coloured.
    QVERIFY(r.cheques().locate(u"Num"_s, 1));
    r.h.click(u"REMISE_DE_CHEQUE_Modifier"_s);
    r.form->REMISE_DE_CHEQUE_Regler->click();
    r.h.click(u"Valider"_s);
    QVERIFY(!r.colore(0));
    // Today is the day the window was shown.
    r.jour(QDate(2026, 3, 20));
    // Cheque 3 was due for its reminder on 11 March. On the 20th it would be coloured if the grid
    // asked the clock again, but the window still reckons with 7 March.
    QVERIFY(!r.colore(2));
}

void TestCheques::registerRights()
{
    Registre r;
    r.fx->setup().exec(u"insert into REMISE_DE_CHEQUE_NATIXIS (Num, Num_Code, date_reglement, regler, utilisateur, "
                       "Montant) values (1, 'A', :d, :f, 'agent1', 0)"_s,
                       {{u"d"_s, QDate(2026, 3, 1)}, {u"f"_s, false}});
    // Another user holding every right: read-only, but may settle.
    r.fx->becomeUser(u"agent2"_s);
    r.show();
    for (const QString& c : {u"REMISE_DE_CHEQUE_Modifier"_s, u"REMISE_DE_CHEQUE_Supprimer"_s,
                             u"Imprimer_REMISE_DE_CHEQUE"_s})
        QVERIFY2(!r.h.command(c)->isVisible(), qPrintable(c));
    QVERIFY(r.h.command(u"REMISE_DE_CHEQUE_Ajoutter"_s)->isVisible());
    QVERIFY(!r.form->Groupe_Cheque->isEnabled());
    // Qt disables the children of a disabled widget, so this box must stay outside Groupe_Cheque
    // to remain usable while the fields are locked.
    QVERIFY(r.form->REMISE_DE_CHEQUE_Regler->isEnabled());
    r.form.reset();

    // Adding without the right to modify: the new cheque cannot be filled in.
    r.fx->becomeUser(u"agent1"_s);
    // Rights are changed while no window is open and are seen by the next show().
    r.d().REMISE_DE_CHEQUE_Modifier = false;
    r.show();
    QVERIFY(!r.h.command(u"REMISE_DE_CHEQUE_Modifier"_s)->isVisible());
    r.h.click(u"REMISE_DE_CHEQUE_Ajoutter"_s);
    QVERIFY(!r.form->Groupe_Cheque->isEnabled());
    // Cancels the cheque just begun, so the window is not destroyed in the middle of an insert.
    r.h.click(u"Anuller"_s);
    r.form.reset();

    // Un-settling needs its own right.
    r.fx->setup().exec(u"update REMISE_DE_CHEQUE_NATIXIS set regler = :t"_s, {{u"t"_s, true}});
    r.d().REMISE_DE_CHEQUE_Modifier = true;
    // The cheque is now settled, so its box depends on the un-settling right. Without it even the
    // author finds the box disabled.
    r.d().REMISE_DE_CHEQUE_Regler_Devalider = false;
    r.show();
    QVERIFY(!r.form->REMISE_DE_CHEQUE_Regler->isEnabled());
    r.form.reset();
    r.d().REMISE_DE_CHEQUE_Regler_Devalider = true;
    // The opposite case: the settling right is gone, but the box stays enabled because on a
    // settled cheque only the un-settling right is asked.
    r.d().REMISE_DE_CHEQUE_Regler = false;
    r.show();
    QVERIFY(r.form->REMISE_DE_CHEQUE_Regler->isEnabled());
}

void TestCheques::settlingUser()
{
    Registre r;
    r.show();
    r.ajouter(u"TIREUR"_s, u"10"_s);
    QVERIFY(r.valeur(u"utilisateur_regler"_s, 1).isNull());
    r.form.reset();
    // Another user settles it, then admin un-settles it.
    r.fx->becomeUser(u"agent2"_s);
    r.show();
    // agent2 did not write this cheque, so the box is clicked directly, without Modifier, and
    // Valider posts the change.
    r.form->REMISE_DE_CHEQUE_Regler->click();
    r.h.click(u"Valider"_s);
    QVERIFY(r.valeur(u"regler"_s, 1).toBool());
    QCOMPARE(r.valeur(u"utilisateur_regler"_s, 1).toString(), u"agent2"_s);
    r.form.reset();
    r.fx->becomeUser(u"admin"_s);
    r.show();
    r.form->REMISE_DE_CHEQUE_Regler->click();
    r.h.click(u"Valider"_s);
    QVERIFY(!r.valeur(u"regler"_s, 1).toBool());
    // The column names the last user who changed the mark in either direction: un-settling writes
    // admin over agent2 and does not empty it.
    QCOMPARE(r.valeur(u"utilisateur_regler"_s, 1).toString(), u"admin"_s);
}

void TestCheques::logoOfTheChequesAccount()
{
    Registre r;
    // Adds an account whose logo is a plain PNG of the given size, encoded in memory. The size is
    // what later tells one account's logo from the other's.
    auto compte = [&](const QString& libelle, QSize taille) {
        QImage image(taille, QImage::Format_ARGB32);
        image.fill(Qt::green);
        QByteArray png;
        QBuffer b(&png);
        b.open(QIODevice::WriteOnly);
        image.save(&b, "PNG");
        r.fx->setup().exec(u"insert into Compte (LIBELE_COMPTE, lOGO) values (:l, :g)"_s, {{u"l"_s, libelle}, {u"g"_s, png}});
    };
    compte(u"A"_s, QSize(160, 80));
    compte(u"B"_s, QSize(80, 80));
    r.fx->setup().exec(u"insert into REMISE_DE_CHEQUE_NATIXIS (Num, date_reglement, utilisateur, LIBELE_COMPTE) "
                       "values (1, :d, 'agent1', 'B')"_s,
                       {{u"d"_s, QDate(2026, 3, 1)}});
    r.show();
    // The data module's accounts stand on A: the cheque still shows B's logo.
    QCOMPARE(r.d().Compte.value(u"LIBELE_COMPTE"_s).toString(), u"A"_s);
    // A square logo can only be B's, since A's is twice as wide as it is high.
    QCOMPARE(r.form->Logo->pixmap().size(), QSize(80, 80));
}

void TestCheques::printsTheShippedForm()
{
    Registre r;
    tulm::core::ReportFolders::setLocalFolder(QStringLiteral(TULM_SHIPPED_TEMPLATES_DIR));
    // The template folder is a global setting. A failed QVERIFY returns from the test at once, so
    // the reset sits in a destructor, which runs on that path too.
    struct Restore {
        ~Restore() { tulm::core::ReportFolders::setLocalFolder({}); }
    } restore;
    QVERIFY(!TF_REMISE_DE_CHEQUE_NATIXIS::cheminModele().isEmpty());
    r.show();
    // No date is given, so both cheques take the bench's day, 1 March 2026, and the first is
    // numbered 202603001.
    r.ajouter(u"TIREUR UN"_s, u"1234.5"_s);
    r.ajouter(u"TIREUR DEUX"_s, u"100"_s);
    QTemporaryDir dossier;
    const QString pdf = dossier.filePath(u"remise.pdf"_s);
    // Has to come before the click, because the preview runs and ends inside that click.
    r.apercuEnPdf(pdf);
    r.h.click(u"Imprimer_REMISE_DE_CHEQUE"_s);
    const QString lu = bureautest::texteDuPdf(pdf, true);
    // Looks for the title, the first code, both drawers, and the figures: 1 234.50 for the first
    // cheque, 1 334.50 for the total with the second cheque's 100, and the count of two.
    for (const QString& attendu : {u"REMISE DE CHEQUES"_s, u"202603001"_s, u"TIREUR UN"_s, u"TIREUR DEUX"_s,
                                   u"1 234.50"_s, u"1 334.50"_s, u"2 cheque(s)"_s})
        QVERIFY2(lu.contains(attendu), qPrintable(attendu + u" not in:\n"_s + lu));
    // The company dataset is open only for the print and must be closed again afterwards.
    QVERIFY(!r.d().societe.isActive());

    // Without the template: said, nothing shown.
    tulm::core::ReportFolders::setLocalFolder(dossier.path());
    r.h.click(u"Imprimer_REMISE_DE_CHEQUE"_s);
    // The only dialog run so far is the preview of the first print, so the second click opened
    // none.
    QCOMPARE(r.runner.ran().size(), 1);
    QVERIFY(r.messages.said().last().text.contains(u"REMISE DE CHEQUE"_s));
}

QTEST_MAIN(TestCheques)
#include "tst_cheques.moc"
