// TULM_DATABASE_TEST: runs on SQLite and on PostgreSQL.
// The small dialogs of the debtor file: the fee dialogs that cannot be left
// with a blank or unreadable amount, the total-claim choice with its rights
// and penalty, the schedule generator's questions and the payment dialog.
#include "../core/tst_data1_fixture.h"

#include "casework/U_Ajoutter_Paiement_Avocat.h"
#include "casework/U_Creances_Total.h"
#include "casework/U_Nombre_ECH.h"
#include "casework/U_ajoutter_Frais_Depot_Dossier.h"
#include "casework/U_ajoutter_HONORAIRES.h"
#include "casework/U_ajoutter_HONORAIRES_Speciale.h"
#include "core/schema/AppSchema.h"
#include "support/FormHarness.h"
#include "widgets/FieldEditors.h"
#include "widgets/ScriptedMessages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

#include <memory>

using namespace Qt::StringLiterals;
using data1test::Fixture;
using tulm::db::Dataset;
using tulm::db::Money;
using tulm::widgets::ScriptedMessages;

namespace {

// For literals that are readable amounts: the parse result is dereferenced without testing for an
// empty one.
Money montant(const char* text)
{
    return *Money::parse(QString::fromLatin1(text));
}

// A debtor of a client, the data module connected, messages scripted.
struct Banc {
    // Declared first and so destroyed last: the directory outlives everything that may use it.
    QTemporaryDir config;
    std::unique_ptr<Fixture> fx;
    ScriptedMessages messages;
    // Holds a reference to messages and is declared after it, so it is destroyed first and never
    // outlives what it refers to.
    tulm::widgets::ScopedMessages scopedMessages{messages};

    // The order matters: isolation comes before the fixture, and the fixture must exist before its
    // clock can be set or a debtor added.
    Banc()
    {
        data1test::isolateWorkstation(config);
        fx = std::make_unique<Fixture>();
        // A fixed clock, 15 March 2026 at 10:00, keeps tests that involve today's date independent
        // of the day they run.
        fx->setClock(QDateTime(QDate(2026, 3, 15), QTime(10, 0)));
        fx->addClientAndDebtor();
    }
    // The destructor body runs before the members are destroyed, so the fixture ends while the
    // scripted messages are still installed.
    ~Banc() { fx.reset(); }

    TData1& d() { return fx->d(); }
    Dataset& debiteur() { return fx->d().Debiteur; }
};

void montrer(QDialog& dialog)
{
    // The harness is a temporary that ends with this statement; the dialog stays shown.
    tulm::test::FormHarness(&dialog).show();
}

// Replaces what a box holds the way a user does; "" empties it.
void saisir(QDialog& dialog, const QString& name, const QString& text)
{
    // A missing box fails the check and returns from this helper only; the calling test goes on,
    // already marked as failed.
    auto* edit = dialog.findChild<QLineEdit*>(name);
    QVERIFY2(edit, qPrintable(name));
    edit->setFocus();
    // With everything selected, the first key typed replaces the old content; Backspace does the
    // same for an empty text, where keyClicks would send nothing.
    edit->selectAll();
    if (text.isEmpty())
        QTest::keyClick(edit, Qt::Key_Backspace);
    else
        QTest::keyClicks(edit, text);
}

// Tries to close the dialog: by its buttons, Escape or the window frame.
void fermer(QDialog& dialog, const QString& how)
{
    // Escape goes to the widget that has the focus, as a real key would, so the box sees it before
    // the dialog does. Any word other than "Escape" and "Fenetre" is taken as the object name of a
    // push button.
    if (how == u"Escape")
        QTest::keyClick(dialog.focusWidget() ? dialog.focusWidget() : &dialog, Qt::Key_Escape);
    else if (how == u"Fenetre")
        dialog.close();
    else
        QTest::mouseClick(dialog.findChild<QPushButton*>(how), Qt::LeftButton);
}

void capturer(QWidget& dialog)
{
    // The object name ends the picture's name, so different dialogs do not overwrite one another.
    tulm::test::FormHarness(&dialog).screenshot(u"dialogues_debiteur-"_s + dialog.objectName());
}

// "Frais" and "HONORAIRES" are matched by name; any other word, such as "Speciale", gives the
// third dialog.
std::unique_ptr<QDialog> dialogueFrais(const QString& which)
{
    if (which == u"Frais")
        return std::make_unique<TF_ajoutter_Frais_Depot_Dossier>();
    if (which == u"HONORAIRES")
        return std::make_unique<TF_ajoutter_HONORAIRES>();
    return std::make_unique<TF_ajoutter_HONORAIRES_Speciale>();
}

// The boxes a fee dialog requires, in the order it checks them.
QStringList exiges(const QString& dialogue)
{
    // Must agree with dialogueFrais, including its fallback to the third dialog, because the
    // blank-field test uses both with the same word.
    if (dialogue == u"Frais")
        return {u"A1"_s, u"A2"_s};
    if (dialogue == u"HONORAIRES")
        return {u"A1"_s};
    return {u"A1"_s, u"A3"_s};
}

// "A1=12" entries typed in order.
void saisirTout(QDialog& dialog, const QStringList& entries)
{
    for (const QString& e : entries) {
        // Split at the first "=": "A1=12" puts 12 in A1, and "A2=" leaves an empty text, which
        // makes saisir empty the box.
        const qsizetype eq = e.indexOf(u'=');
        saisir(dialog, e.left(eq), e.mid(eq + 1));
    }
}

// The debtor's payments with a new one as the caller makes it: today's
// date, amount 0, "CASH".
struct Paiements {
    // The dialog gets a reference to this dataset, so a Paiements must outlive the dialog made on
    // it.
    Dataset ds;
    // Binds the dataset to the debtor, opens it and leaves a new row unposted; posting is up to
    // the test, as it is to the dialog's caller.
    explicit Paiements(Banc& b) : ds(b.d().C1, u"Debiteur_Paiement"_s)
    {
        Dataset& debiteur = b.debiteur();
        ds.setTable(tulm::core::appSchema().table(u"Debiteur_Paiement"));
        ds.setSql(u"select * from Debiteur_Paiement where Num_Client = :Num_Client "
                  "and Num_Debiteur = :Num_Debiteur"_s);
        // The two master fields have the names of the query's parameters, so the rows are those of
        // the current debtor.
        ds.setMaster(&debiteur, {u"Num_Client"_s, u"Num_Debiteur"_s});
        ds.open();
        ds.append();
        // The new row's keys are copied from the debtor by hand, so that it belongs to the same
        // client and debtor as the query selects.
        ds[u"Num_Client"_s] = debiteur.value(u"Num_Client"_s);
        ds[u"Num_Debiteur"_s] = debiteur.value(u"Num_Debiteur"_s);
        ds[u"Num_Paiement"_s] = 1;
        // The same day as the clock set in Banc.
        ds[u"Date_paiement"_s] = QDate(2026, 3, 15);
        // A zero amount and not NULL: the payment test expects the box to show "0.00", and tells
        // zero from an emptied box.
        ds[u"Montant"_s] = Money();
        ds[u"Mode_reglement"_s] = u"CASH"_s;
    }
};

} // namespace

// Each test builds its own Banc, so rows neither share a database state nor see each other's
// messages.
class TestDialoguesDebiteur : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void fraisBlankFieldKeepsTheDialogOpen_data();
    void fraisBlankFieldKeepsTheDialogOpen();
    void fraisTextThatIsNotAnAmountIsRefused_data();
    void fraisTextThatIsNotAnAmountIsRefused();
    void fraisValuesReachTheDebtorRow_data();
    void fraisValuesReachTheDebtorRow();
    void creancesTotalPresetsAndRights_data();
    void creancesTotalPresetsAndRights();
    void creancesTotalPenalty_data();
    void creancesTotalPenalty();
    void nombreEchCount_data();
    void nombreEchCount();
    void nombreEchPresetsAndFocus();
    void paiementDateRight_data();
    void paiementDateRight();
    void paiementValuesAndEmptiedAmount_data();
    void paiementValuesAndEmptiedAmount();
    void firstEditableFieldFocused_data();
    void firstEditableFieldFocused();
};

// A row with a focused box expects the dialog to stay open, and its result value is then not read.
// A row with an empty focused column expects it to close with that result.
void TestDialoguesDebiteur::fraisBlankFieldKeepsTheDialogOpen_data()
{
    QTest::addColumn<QString>("dialogue");
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("focused"); // empty: the dialog closes
    QTest::addColumn<int>("result");

    // Both boxes are blank, so the focus must go to A1, the first one checked.
    QTest::newRow("frais both blank, Annuler") << u"Frais"_s << QStringList{u"A2="_s, u"A1="_s} << u"Annuler"_s
                                               << u"A1"_s << 0;
    QTest::newRow("frais rate blank, Escape") << u"Frais"_s << QStringList{u"A1=100"_s, u"A2="_s} << u"Escape"_s
                                              << u"A2"_s << 0;
    // A2 is typed last and has the focus when the frame is closed, so the dialog itself must bring
    // the focus back to A1.
    QTest::newRow("frais amount blank, frame") << u"Frais"_s << QStringList{u"A1="_s, u"A2=19"_s} << u"Fenetre"_s
                                               << u"A1"_s << 0;
    QTest::newRow("frais filled, Valider") << u"Frais"_s << QStringList{u"A1=100"_s, u"A2=19"_s} << u"Valider"_s
                                           << QString() << int(QDialog::Accepted);
    // A2 is not typed here: the rate the dialog starts with has to count as filled for Annuler to
    // close it.
    QTest::newRow("frais filled, Annuler") << u"Frais"_s << QStringList{u"A1=100"_s} << u"Annuler"_s << QString()
                                           << int(QDialog::Rejected);
    QTest::newRow("honoraires blank, Valider") << u"HONORAIRES"_s << QStringList{u"A1="_s} << u"Valider"_s
                                               << u"A1"_s << 0;
    // Cancelling is held back just like validating while the amount is blank.
    QTest::newRow("honoraires blank, Annuler") << u"HONORAIRES"_s << QStringList{u"A1="_s} << u"Annuler"_s
                                               << u"A1"_s << 0;
    QTest::newRow("honoraires filled, Valider") << u"HONORAIRES"_s << QStringList{u"A1=5000"_s} << u"Valider"_s
                                                << QString() << int(QDialog::Accepted);
    QTest::newRow("speciale both blank, Escape") << u"Speciale"_s << QStringList{u"A3="_s, u"A1="_s}
                                                 << u"Escape"_s << u"A1"_s << 0;
    QTest::newRow("speciale rate blank, Annuler") << u"Speciale"_s << QStringList{u"A1=5000"_s, u"A3="_s}
                                                  << u"Annuler"_s << u"A3"_s << 0;
    // Only A3 is emptied; the amount already shown in A1 counts as filled, so the focus goes to
    // A3.
    QTest::newRow("speciale rate blank, frame") << u"Speciale"_s << QStringList{u"A3="_s} << u"Fenetre"_s
                                                << u"A3"_s << 0;
    QTest::newRow("speciale filled, Valider") << u"Speciale"_s << QStringList{u"A1=5000"_s, u"A3=12.5"_s}
                                              << u"Valider"_s << QString() << int(QDialog::Accepted);
}

void TestDialoguesDebiteur::fraisBlankFieldKeepsTheDialogOpen()
{
    QFETCH(QString, dialogue);
    QFETCH(QStringList, entries);
    QFETCH(QString, how);
    QFETCH(QString, focused);
    QFETCH(int, result);

    Banc b;
    // The boxes write into the debtor's row, so it is put into edit state before the dialog is
    // made.
    b.debiteur().edit();
    std::unique_ptr<QDialog> dialog = dialogueFrais(dialogue);
    montrer(*dialog);
    saisirTout(*dialog, entries);
    // -1 is neither Rejected (0) nor Accepted (1), so finding it afterwards proves that the dialog
    // has not finished.
    dialog->setResult(-1);
    fermer(*dialog, how);

    if (focused.isEmpty()) {
        QVERIFY(!dialog->isVisible());
        QCOMPARE(dialog->result(), result);
    } else {
        QVERIFY(dialog->isVisible());
        QCOMPARE(dialog->result(), -1);
        // Asks the dialog for its focus widget, so the check does not depend on which window is
        // active.
        QCOMPARE(dialog->focusWidget(), dialog->findChild<QLineEdit*>(focused));
        // Once the required fields hold amounts, the same way out closes it.
        for (const QString& name : exiges(dialogue))
            saisir(*dialog, name, u"7"_s);
        fermer(*dialog, how);
        // Of the four ways out only Valider accepts; Annuler, Escape and the frame all end as
        // Rejected.
        QCOMPARE(dialog->result(), int(how == u"Valider" ? QDialog::Accepted : QDialog::Rejected));
        QVERIFY(!dialog->isVisible());
    }
    // A blank box is refused silently, by the focus alone, in closing and non-closing rows alike.
    QVERIFY(b.messages.said().isEmpty());
}

// The text reaches its refusal by different events, a key in the box, a click on a button or the
// closing of the window, and the outcome must be the same.
void TestDialoguesDebiteur::fraisTextThatIsNotAnAmountIsRefused_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("Escape, the box still focused") << u"Escape"_s;
    QTest::newRow("Valider clicked") << u"Valider"_s;
    QTest::newRow("Annuler clicked") << u"Annuler"_s;
    QTest::newRow("window frame") << u"Fenetre"_s;
}

void TestDialoguesDebiteur::fraisTextThatIsNotAnAmountIsRefused()
{
    QFETCH(QString, how);
    Banc b;
    b.debiteur().edit();
    // Set before the dialog is made, so the box starts from a known 40 that the refused text must
    // not replace.
    b.debiteur()[u"Frais_Depot_Dossier_HT"_s] = montant("40");
    TF_ajoutter_Frais_Depot_Dossier dialog;
    montrer(dialog);
    saisir(dialog, u"A1"_s, u"12abc"_s);
    fermer(dialog, how);

    // Said once, by the field's own refusal; the field kept its value and the
    // dialog stays on the box.
    QVERIFY(dialog.isVisible());
    // Exactly one message: the dialog must not add its own complaint to that of the field.
    QCOMPARE(b.messages.said().size(), 1);
    QCOMPARE(b.messages.said().first().kind, ScriptedMessages::Warn);
    QVERIFY2(b.messages.said().first().text.contains(u"12abc"_s), qPrintable(b.messages.said().first().text));
    QCOMPARE(b.debiteur().value(u"Frais_Depot_Dossier_HT"_s).value<Money>(), montant("40"));
    // The box drops "12abc" and shows the kept value again, formatted with two decimals.
    QCOMPARE(dialog.A1->text(), u"40.00"_s);
    QCOMPARE(dialog.focusWidget(), dialog.A1);

    // The next attempt, with the value now shown, closes.
    fermer(dialog, how);
    // The box holds 40.00 again, so nothing is left to refuse, and the message count below stays
    // at one.
    QVERIFY(!dialog.isVisible());
    QCOMPARE(b.messages.said().size(), 1);
}

void TestDialoguesDebiteur::fraisValuesReachTheDebtorRow_data()
{
    QTest::addColumn<QString>("dialogue");
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QStringList>("expected"); // column=amount

    // A blank between thousands and a decimal comma are accepted: "1 500,25" must arrive as
    // 1500.25.
    QTest::newRow("frais") << u"Frais"_s << QStringList{u"A1=1 500,25"_s, u"A2=19"_s}
                           << QStringList{u"Frais_Depot_Dossier_HT=1500.25"_s, u"Frais_Depot_Dossier_Taxe_Tva=19"_s};
    // The 9 is not typed: the test puts it in the row beforehand, and it must come through the
    // dialog unchanged.
    QTest::newRow("honoraires") << u"HONORAIRES"_s << QStringList{u"A1=101"_s}
                                << QStringList{u"Montant_Creance=101"_s, u"HONORAIRES_Taxe_Tva=9"_s};
    QTest::newRow("speciale") << u"Speciale"_s << QStringList{u"A1=250000"_s, u"A3=12.5"_s}
                              << QStringList{u"Montant_Creance=250000"_s, u"Taux_HONORAIRES=12.5"_s,
                                             u"HONORAIRES_Taxe_Tva=9"_s};
}

// Checks the typed values twice: in the debtor's row after Valider, then in the database once the
// row is posted.
void TestDialoguesDebiteur::fraisValuesReachTheDebtorRow()
{
    QFETCH(QString, dialogue);
    QFETCH(QStringList, entries);
    QFETCH(QStringList, expected);

    Banc b;
    Dataset& debiteur = b.debiteur();
    debiteur.edit();
    // Given before the dialog is made, so that A2 has a rate to show as "9.00".
    debiteur[u"HONORAIRES_Taxe_Tva"_s] = montant("9");
    std::unique_ptr<QDialog> dialog = dialogueFrais(dialogue);
    montrer(*dialog);
    // The fee's VAT rate is shown and cannot be changed.
    if (dialogue != u"Frais") {
        auto* a2 = dialog->findChild<QLineEdit*>(u"A2"_s);
        QCOMPARE(a2->text(), u"9.00"_s);
        QVERIFY(!a2->isEnabled());
    }
    saisirTout(*dialog, entries);
    capturer(*dialog);
    fermer(*dialog, u"Valider"_s);
    QVERIFY(!dialog->isVisible());
    QCOMPARE(dialog->result(), int(QDialog::Accepted));

    for (const QString& e : expected) {
        const QString column = e.section(u'=', 0, 0);
        // Compared as amounts, so the way a value is written, 12.5 or 12.50, plays no part.
        QCOMPARE(debiteur.value(column).value<Money>(), *Money::parse(e.section(u'=', 1)));
    }
    // What the caller posts is what was typed.
    debiteur.post();
    // Only the first expected column is read back from the database; the others are checked in the
    // row alone.
    const QString first = expected.first().section(u'=', 0, 0);
    // The query needs no condition because Banc adds a single debtor.
    QCOMPARE(b.fx->row(u"select "_s + first + u" from Debiteur"_s, {tulm::db::Type::Money}).value(0).value<Money>(),
             *Money::parse(expected.first().section(u'=', 1)));
}

// r1, r2 and r3 are the rights to tick the claim, the fee and the filing costs, in the order of
// the boxes c1 to c3.
void TestDialoguesDebiteur::creancesTotalPresetsAndRights_data()
{
    QTest::addColumn<bool>("r1");
    QTest::addColumn<bool>("r2");
    QTest::addColumn<bool>("r3");
    QTest::newRow("all rights") << true << true << true;
    QTest::newRow("no right") << false << false << false;
    QTest::newRow("fee only") << false << true << false;
}

void TestDialoguesDebiteur::creancesTotalPresetsAndRights()
{
    QFETCH(bool, r1);
    QFETCH(bool, r2);
    QFETCH(bool, r3);
    Banc b;
    // The rights are set on the data module before the dialog is made, which takes no rights
    // through its own setters.
    b.d().Coche_Montant_Creance = r1;
    b.d().Coche_HONORAIRES_TTC = r2;
    b.d().Coche_Frais_Depot_Dossier_TTC = r3;

    TF_Creances_Total dialog;
    dialog.setMontants(montant("1000"), montant("119.5"), montant("50.25"));
    dialog.setPenalite(montant("500"));
    // Neighbouring boxes get opposite values, so a shift by one position would show.
    dialog.setCoches(true, false, true, false);
    montrer(dialog);

    QCOMPARE(dialog.objectName(), u"F_Creances_Total"_s);
    QCOMPARE(dialog.Montant_Creance->text(), u"1000.00"_s);
    QCOMPARE(dialog.HONORAIRES_TTC->text(), u"119.50"_s);
    QCOMPARE(dialog.Frais_Depot_Dossier_TTC->text(), u"50.25"_s);
    for (QLineEdit* e : {dialog.Montant_Creance, dialog.HONORAIRES_TTC, dialog.Frais_Depot_Dossier_TTC})
        QVERIFY(e->isReadOnly());
    // The penalty is reported although its box c4 is not ticked: the amount and the tick are read
    // separately.
    QCOMPARE(dialog.penalite(), std::optional<Money>(montant("500")));
    // Without a right the preset tick stays as it was given; c1 and c3 are still ticked in the "no
    // right" row. A right governs changing the box, not its value.
    QCOMPARE((QList<bool>{dialog.coche(1), dialog.coche(2), dialog.coche(3), dialog.coche(4)}),
             (QList<bool>{true, false, true, false}));

    QCOMPARE(dialog.c1->isEnabled(), r1);
    QCOMPARE(dialog.c2->isEnabled(), r2);
    QCOMPARE(dialog.c3->isEnabled(), r3);
    // The penalty's box and amount depend on none of the three rights.
    QVERIFY(dialog.c4->isEnabled());
    QVERIFY(dialog.P->isEnabled() && !dialog.P->isReadOnly());
    // One picture is enough, taken in the row where all boxes are enabled.
    if (r1 && r2 && r3)
        capturer(dialog);

    // The user's ticks are what the caller reads.
    QTest::mouseClick(dialog.c4, Qt::LeftButton);
    // c2 starts unticked and is clicked only when enabled, so in the end it is ticked exactly when
    // r2 is true.
    if (r2)
        QTest::mouseClick(dialog.c2, Qt::LeftButton);
    QCOMPARE(dialog.coche(4), true);
    QCOMPARE(dialog.coche(2), r2);
}

// The penalty is needed only when c4 is ticked and the dialog is validated; the rows cover each
// side of that rule.
void TestDialoguesDebiteur::creancesTotalPenalty_data()
{
    QTest::addColumn<bool>("c4");
    QTest::addColumn<QString>("p");
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<QString>("penalty"); // empty: none

    QTest::newRow("ticked, empty") << true << QString() << u"Valider"_s << true << QString();
    QTest::newRow("ticked, not an amount") << true << u"abc"_s << u"Valider"_s << true << QString();
    // The decimal comma is read: "250,5" gives 250.5.
    QTest::newRow("ticked, amount") << true << u"250,5"_s << u"Valider"_s << false << u"250.5"_s;
    QTest::newRow("unticked, empty") << false << QString() << u"Valider"_s << false << QString();
    // The same input that Valider refuses does not hold back Annuler.
    QTest::newRow("ticked, empty, Annuler") << true << QString() << u"Annuler"_s << false << QString();
}

void TestDialoguesDebiteur::creancesTotalPenalty()
{
    QFETCH(bool, c4);
    QFETCH(QString, p);
    QFETCH(QString, how);
    QFETCH(bool, refused);
    QFETCH(QString, penalty);

    Banc b;
    TF_Creances_Total dialog;
    dialog.setCoches(true, true, true, c4);
    montrer(dialog);
    saisir(dialog, u"P"_s, p);
    fermer(dialog, how);

    // Read after the attempt to close, and valid whether the dialog is still open or not. "abc"
    // gives no value, just like an empty box.
    QCOMPARE(dialog.penalite(), penalty.isEmpty() ? std::nullopt : Money::parse(penalty));
    QCOMPARE(dialog.isVisible(), refused);
    if (refused) {
        // The whole list is compared, so "abc" must give this one message and no second one from
        // the box itself.
        QCOMPARE(b.messages.said(), (QList<ScriptedMessages::Said>{
                                        {ScriptedMessages::Warn, u"Saisissez le montant de la pénalité."_s}}));
        QCOMPARE(dialog.focusWidget(), dialog.P);
    } else {
        QVERIFY(b.messages.said().isEmpty());
        QCOMPARE(dialog.result(), int(how == u"Valider" ? QDialog::Accepted : QDialog::Rejected));
    }
}

// A count is a whole number of at least 1; 0 in the expected column stands for "none" and is
// turned into an empty optional by the test.
void TestDialoguesDebiteur::nombreEchCount_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("expected"); // 0: not a count

    QTest::newRow("3") << u"3"_s << 3;
    // Blanks around the digits are ignored, so " 12 " counts as 12.
    QTest::newRow("blanks around") << u" 12 "_s << 12;
    QTest::newRow("1") << u"1"_s << 1;
    QTest::newRow("0") << u"0"_s << 0;
    QTest::newRow("-1") << u"-1"_s << 0;
    QTest::newRow("abc") << u"abc"_s << 0;
    // A fraction is refused, not rounded or cut to 2.
    QTest::newRow("2.5") << u"2.5"_s << 0;
    QTest::newRow("2,5") << u"2,5"_s << 0;
    QTest::newRow("empty") << QString() << 0;
    // 99999999999 is above 2147483647, the largest 32-bit int, and must be refused instead of
    // wrapping to some other number.
    QTest::newRow("beyond int") << u"99999999999"_s << 0;
}

void TestDialoguesDebiteur::nombreEchCount()
{
    QFETCH(QString, text);
    QFETCH(int, expected);

    Banc b;
    TF_Nombre_ECH dialog;
    // No row expects 6, so a getter that still returned the preset would fail.
    dialog.setNombre(6);
    montrer(dialog);
    saisir(dialog, u"NBR"_s, text);
    // Readable before any button is pressed, so the getter follows the text in the box.
    QCOMPARE(dialog.nombre(), expected ? std::optional<int>(expected) : std::nullopt);

    fermer(dialog, u"Valider"_s);
    if (expected) {
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QVERIFY(b.messages.said().isEmpty());
    } else {
        QVERIFY(dialog.isVisible());
        QCOMPARE(dialog.focusWidget(), dialog.NBR);
        // One message for every kind of bad count, whether empty, negative, fractional or too
        // large.
        QCOMPARE(b.messages.said(),
                 (QList<ScriptedMessages::Said>{
                     {ScriptedMessages::Warn,
                      u"Le nombre d'échéances doit être un nombre entier supérieur ou égal à 1."_s}}));
        // Annuler is never refused.
        fermer(dialog, u"Annuler"_s);
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
    }
}

// Checks what showing resets and what it keeps, then the way Enter moves, then that later choices
// reach the getters.
void TestDialoguesDebiteur::nombreEchPresetsAndFocus()
{
    Banc b;
    TF_Nombre_ECH dialog;
    QCOMPARE(dialog.windowTitle(), u"F_Nombre_ECH"_s);
    dialog.setNombre(4);
    dialog.setDateDebut(QDate(2024, 1, 31));
    // Whatever the lists held before, showing starts them on their first entry.
    dialog.C->setCurrentIndex(1);
    // Index 2 is the last of the three entries, so only a reset on showing can bring "CASH" back.
    dialog.mode_reglement1->setCurrentIndex(2);
    montrer(dialog);
    capturer(dialog);

    QCOMPARE(dialog.vers(), u"Client"_s);
    QCOMPARE(dialog.modeReglement(), u"CASH"_s);
    // The count and the date given by the caller survive the showing; only the two lists start
    // over.
    QCOMPARE(dialog.nombre(), std::optional<int>(4));
    QCOMPARE(dialog.dateDebut(), QDate(2024, 1, 31));
    QCOMPARE(QApplication::focusWidget(), dialog.date_debut);
    QCOMPARE(dialog.mode_reglement1->count(), 3);
    QCOMPARE(dialog.mode_reglement1->itemText(2), u"Versement BANQUE"_s);

    // Enter goes on to the next field and does not close.
    QTest::keyClick(dialog.date_debut, Qt::Key_Return);
    // The order is the date, then C, then the payment mode.
    QCOMPARE(QApplication::focusWidget(), dialog.C);
    QTest::keyClick(dialog.C, Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), dialog.mode_reglement1);
    QVERIFY(dialog.isVisible());

    // Once the dialog is shown, a choice stays and is what the getters return.
    dialog.C->setCurrentIndex(1);
    dialog.mode_reglement1->setCurrentIndex(1);
    QCOMPARE(dialog.vers(), u"Locale"_s);
    QCOMPARE(dialog.modeReglement(), u"Versement CCP"_s);
}

void TestDialoguesDebiteur::paiementDateRight_data()
{
    QTest::addColumn<bool>("right");
    QTest::newRow("with the right") << true;
    QTest::newRow("without") << false;
}

void TestDialoguesDebiteur::paiementDateRight()
{
    QFETCH(bool, right);
    Banc b;
    // Set before the dialog is made, so that it is in force from the first showing.
    b.d().Date_Paiement_Debiteur = right;
    Paiements p(b);
    Dataset& paiements = p.ds;

    TF_Ajoutter_Paiement_Avocat dialog(nullptr, paiements);
    montrer(dialog);
    QCOMPARE(dialog.Date_Paiement_Debiteur->isEnabled(), right);
    QCOMPARE(dialog.Date_Paiement_Debiteur->date(), QDate(2026, 3, 15));
    if (right) {
        dialog.Date_Paiement_Debiteur->setFocus();
        // Ctrl+A selects the whole date, so the eight digits replace it as day, month and year: 14
        // 03 2026.
        QTest::keyClick(dialog.Date_Paiement_Debiteur, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(dialog.Date_Paiement_Debiteur, u"14032026"_s); // the day before
        // The new date is already in the dataset's row, without Valider or a change of focus.
        QCOMPARE(paiements.value(u"Date_paiement"_s).toDate(), QDate(2026, 3, 14));
    }
    // The payment being posted and edited again does not give the date back.
    paiements.post();
    paiements.edit();
    // The change of dataset state passes through the bound field, which must not enable it again
    // when the right is missing.
    QCOMPARE(dialog.Date_Paiement_Debiteur->isEnabled(), right);
}

// An emptied amount is stored as NULL and a typed 0 as zero: the two must not be mixed up.
void TestDialoguesDebiteur::paiementValuesAndEmptiedAmount_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored"); // empty: NULL

    QTest::newRow("emptied") << QString() << QString();
    QTest::newRow("amount") << u"2 000,50"_s << u"2000.50"_s;
    QTest::newRow("zero") << u"0"_s << u"0"_s;
}

void TestDialoguesDebiteur::paiementValuesAndEmptiedAmount()
{
    QFETCH(QString, typed);
    QFETCH(QString, stored);

    Banc b;
    Paiements p(b);
    Dataset& paiements = p.ds;

    TF_Ajoutter_Paiement_Avocat dialog(nullptr, paiements);
    QCOMPARE(dialog.objectName(), u"F_Ajoutter_Paiement_Avocat"_s);
    QCOMPARE(dialog.windowTitle(), u"F_Ajoutter_Paiement_Avocat"_s);
    // Called before showing; the choice goes directly into the payment's row, and the box C then
    // shows it.
    dialog.setVers(u"Client"_s);
    QCOMPARE(paiements.value(u"Vers"_s).toString(), u"Client"_s);
    montrer(dialog);
    QCOMPARE(dialog.C->currentText(), u"Client"_s);
    QCOMPARE(dialog.Mode_reglement->currentText(), u"CASH"_s);
    QCOMPARE(dialog.Montant->text(), u"0.00"_s);

    // An empty typed text makes saisir clear the box, which is how the "emptied" row gets its
    // NULL.
    saisir(dialog, u"Montant"_s, typed);
    dialog.Mode_reglement->setCurrentText(u"Cheque"_s);
    dialog.C->setCurrentText(u"Locale"_s);
    // Enter inside the note is a new line, not the next field.
    dialog.Observation->setFocus();
    QTest::keyClicks(dialog.Observation, u"ligne 1"_s);
    QTest::keyClick(dialog.Observation, Qt::Key_Return);
    QTest::keyClicks(dialog.Observation, u"ligne 2"_s);
    // Return was pressed in between, and the note still has the focus.
    QCOMPARE(QApplication::focusWidget(), dialog.Observation);
    if (typed.isEmpty())
        capturer(dialog);
    fermer(dialog, u"Valider"_s);
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Accepted));

    // The amount is already NULL or set in the row before posting, so the database only repeats
    // what the dialog left.
    QCOMPARE(paiements.value(u"Montant"_s).isNull(), stored.isEmpty());
    paiements.post();
    // The types follow the order of the selected columns. The test posts a single payment, so no
    // condition is needed.
    const QVariantList row = b.fx->row(u"select Montant, Mode_reglement, Vers, Observation from Debiteur_Paiement"_s,
                                       {tulm::db::Type::Money, tulm::db::Type::Text, tulm::db::Type::Text,
                                        tulm::db::Type::Memo});
    // A failed QCOMPARE leaves the test, so the indexes 0 to 3 below are never used on a shorter
    // row.
    QCOMPARE(row.size(), 4);
    if (stored.isEmpty())
        QVERIFY(row[0].isNull());
    else
        QCOMPARE(row[0].value<Money>(), *Money::parse(stored));
    QCOMPARE(row[1].toString(), u"Cheque"_s);
    QCOMPARE(row[2].toString(), u"Locale"_s);
    // The Return typed in the note is stored as a single line feed.
    QCOMPARE(row[3].toString(), u"ligne 1\nligne 2"_s);
}

// The rights column matters only where a right decides which field can be edited; the other rows
// simply pass true.
void TestDialoguesDebiteur::firstEditableFieldFocused_data()
{
    QTest::addColumn<QString>("dialogue");
    QTest::addColumn<bool>("rights");
    QTest::addColumn<QString>("focused");

    QTest::newRow("frais") << u"Frais"_s << true << u"A1"_s;
    QTest::newRow("honoraires") << u"HONORAIRES"_s << true << u"A1"_s;
    QTest::newRow("speciale") << u"Speciale"_s << true << u"A1"_s;
    // Shown amounts and check boxes take no typing: the penalty does.
    QTest::newRow("creances total") << u"Creances_Total"_s << true << u"P"_s;
    QTest::newRow("paiement, date right") << u"Paiement"_s << true << u"Date_Paiement_Debiteur"_s;
    // With the date disabled, the focus goes on to the payment mode.
    QTest::newRow("paiement, no date right") << u"Paiement"_s << false << u"Mode_reglement"_s;
    QTest::newRow("nombre ech: the date first") << u"Nombre_ECH"_s << true << u"date_debut"_s;
}

void TestDialoguesDebiteur::firstEditableFieldFocused()
{
    QFETCH(QString, dialogue);
    QFETCH(bool, rights);
    QFETCH(QString, focused);

    Banc b;
    b.d().Date_Paiement_Debiteur = rights;
    b.d().Coche_Montant_Creance = b.d().Coche_HONORAIRES_TTC = b.d().Coche_Frais_Depot_Dossier_TTC = rights;
    // Declared before the dialog and so destroyed after it: the payment dialog refers to the
    // dataset held here.
    std::unique_ptr<Paiements> p;
    std::unique_ptr<QDialog> dialog;
    // The words not matched here go to dialogueFrais. Its argument is a comma expression that
    // first puts the debtor into edit state, which the fee boxes need, and then passes the word
    // on.
    if (dialogue == u"Creances_Total")
        dialog = std::make_unique<TF_Creances_Total>();
    else if (dialogue == u"Nombre_ECH")
        dialog = std::make_unique<TF_Nombre_ECH>();
    else if (dialogue == u"Paiement")
        dialog = std::make_unique<TF_Ajoutter_Paiement_Avocat>(nullptr, (p = std::make_unique<Paiements>(b))->ds);
    else
        dialog = dialogueFrais((b.debiteur().edit(), dialogue));
    montrer(*dialog);
    QWidget* expected = dialog->findChild<QWidget*>(focused);
    // A misspelt name would give a null pointer; it stops here instead of being compared with the
    // focus.
    QVERIFY(expected);
    // Uses the application's focus and not the dialog's own, since this is where typed keys really
    // go.
    QCOMPARE(QApplication::focusWidget(), expected);
    // What is typed first lands in that field.
    if (auto* line = qobject_cast<QLineEdit*>(expected)) {
        // The text must be exactly "12", so an amount already shown has to be replaced by the
        // first key, not added to. Rows whose field is a date or a list skip this part.
        QTest::keyClicks(QApplication::focusWidget(), u"12"_s);
        QCOMPARE(line->text(), u"12"_s);
    }
}

QTEST_MAIN(TestDialoguesDebiteur)
#include "tst_dialogues_debiteur.moc"
