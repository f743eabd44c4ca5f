// TULM_DATABASE_TEST: runs on SQLite and on PostgreSQL.
// The agency's bank accounts and the transfer orders: failed posts given up
// silently, the order number kept or moved on, the beneficiary taken from
// its register with its bank when the account allows, the amount in words,
// the period and the printed order.
#include "backoffice/PosteDeTest.h"

#include "backoffice/RegleVirement.h"
#include "backoffice/U_Compte.h"
#include "backoffice/U_Order_Virement.h"
#include "core/CURRTODAFR.h"
#include "core/ReportFolders.h"
#include "core/U_Appel_Rapport.h"
#include "core/U_PRINCIPAL.h"
#include "report/ReportPreview.h"
#include "report/ReportTemplate.h"
#include "widgets/DataGrid.h"
#include "widgets/FieldEditors.h"
#include "widgets/ModalRunner.h"
#include "widgets/ScriptedMessages.h"

#include <QBuffer>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QtTest>

#include <memory>

using namespace Qt::StringLiterals;
using tulm::db::Dataset;
using tulm::db::Money;
using tulm::widgets::ScriptedMessages;
using tulm::widgets::ScriptedModalRunner;

namespace {

// Workstation whose clock stands at 15/03/2026 09:00, the date a new order is expected to carry in
// Datep. A test declares it before its window, so C++ destroys the window first and the
// workstation with its database last.
struct Bureau : bureautest::Poste {
    Bureau() : Poste(QDateTime(QDate(2026, 3, 15), QTime(9, 0))) {}
    // Writes an order straight into the table through the setup connection, past the window and
    // its dataset, as another workstation would. The beneficiary is "B" plus the number, so order
    // 2 can be recognised later by "B2".
    void ordre(int num, const QDate& jour)
    {
        fx->setup().exec(u"insert into Order_Virement (Num, Datep, BENEFICIAIRE) values (:n, :d, :b)"_s,
                         {{u"n"_s, num}, {u"d"_s, jour}, {u"b"_s, QString(u"B"_s + QString::number(num))}});
    }
    // Also makes w the harness's current form, so later clicks and typing go to it.
    void save(QWidget* w, const QString& name)
    {
        h.setForm(w);
        h.screenshot(u"backoffice-"_s + name);
    }
};

} // namespace

// Qt Test runs the slots in declaration order and feeds each test that has a _data slot once per
// row. The tests that touch the database build their own Bureau, so none relies on rows left by
// another.
class TestVirement : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void bankOfTheAccount_data();
    void bankOfTheAccount();
    void accountsRegister();
    void numberKeptOrMovedOn();
    void beneficiaryFromTheRegister_data();
    void beneficiaryFromTheRegister();
    void amountInWords();
    void period();
    void printsTheOrder();
};

// The refused rows are variations on the valid account: a digit dropped or added at the end, 38
// turned into 39, the leading 001 turned into 009, or two digits turned into letters. No bank is
// written as a null QString, which compares equal to an empty one, so the test does not tell the
// two apart.
void TestVirement::bankOfTheAccount_data()
{
    QTest::addColumn<QString>("compte");
    QTest::addColumn<QString>("banque");
    QTest::newRow("valid") << u"00100123012345678938"_s << u"BNA"_s;
    QTest::newRow("19 characters") << u"0010012301234567893"_s << QString();
    QTest::newRow("21 characters") << u"001001230123456789380"_s << QString();
    QTest::newRow("wrong key") << u"00100123012345678939"_s << QString();
    QTest::newRow("unknown bank") << u"00900123012345678938"_s << QString();
    QTest::newRow("letters in the account") << u"0010012301234567AB38"_s << QString();
    QTest::newRow("empty") << QString() << QString();
}

void TestVirement::bankOfTheAccount()
{
    QFETCH(QString, compte);
    QFETCH(QString, banque);
    QCOMPARE(tulm::backoffice::banqueBeneficiaire(compte), banque);
}

// Follows one account through the register: added with its logo, then two additions given up, then
// a deletion refused and one carried out. The later counts build on the single row stored first.
void TestVirement::accountsRegister()
{
    Bureau b;
    TF_Compte w;
    b.h.setForm(&w);
    b.h.show();
    QCOMPARE(w.findChild<QLabel*>(u"Titre"_s)->text(), u"Liste des Comptes  "_s);
    Dataset& c = b.d().Compte;
    // Added with its logo.
    QTemporaryDir dossier;
    // Width and height differ on purpose, so the size read back from the blob would show a logo
    // that had been turned or rescaled.
    QImage logo(40, 20, QImage::Format_ARGB32);
    logo.fill(Qt::blue);
    const QString png = dossier.filePath(u"logo.png"_s);
    QVERIFY(logo.save(png, "PNG"));
    b.h.click(u"REMISE_DE_CHEQUE_Ajoutter"_s);
    QCOMPARE(QApplication::focusWidget(), b.h.field(u"LIBELE_COMPTE"_s));
    b.h.type(u"LIBELE_COMPTE"_s, u"BNA AGENCE"_s);
    b.h.type(u"NUM_COMPTE"_s, u"00100123012345678938"_s);
    // The answer has to be queued before the click, because the file is asked for while the click
    // is being handled.
    b.messages.answerFile(png);
    QTest::mouseClick(w.Logo->Charger, Qt::LeftButton);
    QVERIFY(!w.Logo->Image->pixmap().isNull());
    b.save(&w, u"F_Compte"_s);
    b.h.click(u"Valider"_s);
    QCOMPARE(b.fx->count(u"select count(*) from Compte"_s), 1);
    QImage lu;
    QVERIFY(lu.loadFromData(b.fx->row(u"select lOGO from Compte"_s, {tulm::db::Type::Blob}).value(0).toByteArray()));
    QCOMPARE(lu.size(), QSize(40, 20));

    // An empty or a repeated label: the edit is given up without a word.
    for (const QString& libelle : {QString(), u"BNA AGENCE"_s}) {
        b.h.click(u"REMISE_DE_CHEQUE_Ajoutter"_s);
        // On the first pass the label is left untouched; on the second it repeats the stored one.
        // BANQUE is typed both times, so there is an entry to lose when Valider gives the edit up.
        if (!libelle.isEmpty())
            b.h.type(u"LIBELE_COMPTE"_s, libelle);
        b.h.type(u"BANQUE"_s, u"X"_s);
        b.h.click(u"Valider"_s);
        QVERIFY(!c.isEditing());
        QCOMPARE(b.fx->count(u"select count(*) from Compte"_s), 1);
    }
    QCOMPARE(b.messages.said().size(), 1); // the file choice only

    // Deleting asks twice; the orders keep the label.
    b.ordre(1, QDate(2026, 3, 1));
    b.fx->setup().exec(u"update Order_Virement set LIBELE_COMPTE = 'BNA AGENCE'"_s);
    // Answers are used in the order they are queued: yes to the first question, no to the second,
    // and the account stays. The next attempt needs two yeses.
    b.messages.answerConfirm(true);
    b.messages.answerConfirm(false);
    b.h.click(u"Compte_Supprimer"_s);
    QCOMPARE(b.fx->count(u"select count(*) from Compte"_s), 1);
    b.messages.answerConfirm(true);
    b.messages.answerConfirm(true);
    b.h.click(u"Compte_Supprimer"_s);
    QCOMPARE(b.fx->count(u"select count(*) from Compte"_s), 0);
    // The order refers to the account by its label text, which must survive the deletion of the
    // account row.
    QCOMPARE(b.fx->count(u"select count(*) from Order_Virement where LIBELE_COMPTE = 'BNA AGENCE'"_s), 1);
    w.close();
    QVERIFY(!c.isActive());
}

// The number is proposed when the order is added but only settled when it is posted. This covers
// both outcomes: number 1 still free and kept, number 2 taken meanwhile and replaced.
void TestVirement::numberKeptOrMovedOn()
{
    Bureau b;
    TF_Order_Virement w;
    b.h.setForm(&w);
    b.h.show();
    QCOMPARE(w.findChild<QLabel*>(u"Titre"_s)->text(), u"Liste des Virements  "_s);
    Dataset& o = b.d().Order_Virement;
    // The first order of an empty table is number 1, shown at "Ajouter".
    b.h.click(u"Virement_Ajoutter"_s);
    QCOMPARE(o.value(u"Num"_s).toInt(), 1);
    QCOMPARE(o.value(u"utilisateur"_s).toString(), u"agent1"_s);
    QCOMPARE(o.value(u"Datep"_s).toDate(), QDate(2026, 3, 15));
    b.h.click(u"Valider"_s);
    // The boolean is bound rather than written into the SQL, since PostgreSQL does not compare a
    // boolean column with 0 as SQLite would.
    QCOMPARE(b.fx->count(u"select count(*) from Order_Virement where Num = 1 and Execute1 = :f"_s, {{u"f"_s, false}}),
             1);
    // Another workstation takes number 2 while this one shows it: this
    // order becomes number 3.
    b.h.click(u"Virement_Ajoutter"_s);
    QCOMPARE(o.value(u"Num"_s).toInt(), 2);
    // Inserted while the window still holds its unposted order 2, so Valider runs into a number
    // already in the table.
    b.ordre(2, QDate(2026, 3, 15));
    b.h.click(u"Valider"_s);
    QVERIFY(!o.isEditing());
    QVERIFY(b.messages.said().isEmpty());
    QCOMPARE(b.fx->count(u"select count(*) from Order_Virement"_s), 3);
    // The other workstation's row must keep number 2 and its beneficiary; only the order being
    // posted may move.
    QCOMPARE(b.fx->scalar(u"select BENEFICIAIRE from Order_Virement where Num = 2"_s).toString(), u"B2"_s);
    QCOMPARE(b.fx->count(u"select count(*) from Order_Virement where Num = 3 and utilisateur = 'agent1'"_s), 1);
}

// bouton serves twice: as the name of the button to click and as the text expected in
// TITRE_BENEFICIAIRE. The third account has the right length, so it is copied, but its letters
// leave the bank empty.
void TestVirement::beneficiaryFromTheRegister_data()
{
    QTest::addColumn<QString>("bouton");
    QTest::addColumn<QString>("classe");
    QTest::addColumn<QString>("compte");
    QTest::addColumn<QString>("banque");
    QTest::newRow("client, valid account") << u"Client"_s << u"TF_Client"_s << u"00100123012345678938"_s << u"BNA"_s;
    QTest::newRow("staff, 21 characters") << u"Personnel"_s << u"TF_Personnel"_s << u"001001230123456789380"_s
                                          << QString();
    QTest::newRow("lawyer, letters in the account") << u"Avocat"_s << u"TF_Avocat"_s << u"0010012301234567AB38"_s
                                                    << QString();
}

void TestVirement::beneficiaryFromTheRegister()
{
    QFETCH(QString, bouton);
    QFETCH(QString, classe);
    QFETCH(QString, compte);
    QFETCH(QString, banque);
    Bureau b;
    // The register, closed without choosing, leaves what it showed last.
    TF_PRINCIPAL::registerForm(classe, [](QWidget* owner) {
        auto d = std::make_unique<QDialog>(owner);
        d->setObjectName(u"Registre"_s);
        return d;
    });
    // The registration is held by the class, not by this Bureau, and would outlive the test. A
    // destructor undoes it even when a failing QCOMPARE returns early.
    struct Unregister {
        QString c;
        ~Unregister() { TF_PRINCIPAL::unregisterForm(c); }
    } unregister{classe};
    // Fills the two data module fields the order reads, then answers Rejected: the beneficiary
    // must be taken over whatever the dialog's result.
    b.runner.on(u"Registre"_s, [&](QDialog&) {
        b.d().BENEFICIAIRE = u"BENALI KARIM"_s;
        b.d().Num_COMPTE_BENEFICIAIRE = compte;
        return int(QDialog::Rejected);
    });
    TF_Order_Virement w;
    b.h.setForm(&w);
    b.h.show();
    QVERIFY(w.findChild<QPushButton*>(bouton)->isEnabled());
    b.h.click(u"Virement_Ajoutter"_s);
    b.h.click(bouton);
    Dataset& o = b.d().Order_Virement;
    QVERIFY(o.isEditing());
    QCOMPARE(o.value(u"TITRE_BENEFICIAIRE"_s).toString(), bouton);
    QCOMPARE(o.value(u"BENEFICIAIRE"_s).toString(), u"BENALI KARIM"_s);
    QCOMPARE(o.value(u"BANQUE_BENEFICIAIRE"_s).toString(), banque);
    if (compte.size() <= 20) {
        // Copied, whatever its key; no error box.
        QCOMPARE(o.value(u"Num_COMPTE_BENEFICIAIRE"_s).toString(), compte);
        QVERIFY(b.messages.said().isEmpty());
    } else {
        // Too long for the column: refused and said, never cut.
        QVERIFY(o.value(u"Num_COMPTE_BENEFICIAIRE"_s).isNull());
        QCOMPARE(b.messages.said().size(), 1);
        QVERIFY(b.messages.said().first().text.contains(u"20 caractères"_s));
    }
}

// The expected words come from MontantEnLettres itself, so this checks that Valider stores its
// result for the order's amount, not the wording beyond the " Dinars" ending.
void TestVirement::amountInWords()
{
    Bureau b;
    TF_Order_Virement w;
    b.h.setForm(&w);
    b.h.show();
    b.h.click(u"Virement_Ajoutter"_s);
    b.h.type(u"MONTANT"_s, u"1500"_s);
    b.h.click(u"Valider"_s);
    QString mots;
    tulm::core::MontantEnLettres(u" Dinars"_s, mots, Money::fromUnits(1500));
    QVERIFY(mots.endsWith(u" Dinars"_s));
    QCOMPARE(b.fx->scalar(u"select M_Letre from Order_Virement where Num = 1"_s).toString(), mots);
    // Without an amount: the words of 0.
    b.h.click(u"Virement_Ajoutter"_s);
    b.h.click(u"Valider"_s);
    QString zero;
    // A default Money is zero, which is how an order with no amount is expected to be worded.
    tulm::core::MontantEnLettres(u" Dinars"_s, zero, Money());
    QCOMPARE(b.fx->scalar(u"select M_Letre from Order_Virement where Num = 2"_s).toString(), zero);
    b.save(&w, u"F_Order_Virement"_s);
}

// The orders sit right at the edges of February 2026: one on the day before it, one on its last
// day, one on the day after. A bound off by a single day would change the count.
void TestVirement::period()
{
    Bureau b;
    b.ordre(1, QDate(2026, 1, 31));
    b.ordre(2, QDate(2026, 2, 28));
    b.ordre(3, QDate(2026, 3, 1));
    TF_Order_Virement w;
    b.h.setForm(&w);
    b.h.show();
    QCOMPARE(w.findChild<QLabel*>(u"Titre"_s)->text(), u"Liste des Virements  "_s);
    Dataset& o = b.d().Order_Virement;
    // The initial period lists every order.
    QCOMPARE(o.recordCount(), 3);
    // Both ends included.
    w.D1->setDate(QDate(2026, 2, 1));
    w.D2->setDate(QDate(2026, 2, 28));
    b.h.click(u"B_Filter"_s);
    QCOMPARE(o.recordCount(), 1);
    QCOMPARE(o.value(u"Num"_s).toInt(), 2);
    // Both bounds now fall on an order's own date, so leaving out either end would give 2 instead
    // of 3.
    w.D1->setDate(QDate(2026, 1, 31));
    w.D2->setDate(QDate(2026, 3, 1));
    b.h.click(u"B_Filter"_s);
    QCOMPARE(o.recordCount(), 3);
    b.save(&w, u"F_Order_Virement-list"_s);
}

void TestVirement::printsTheOrder()
{
    Bureau b;
    QTemporaryDir folder;
    tulm::core::ReportFolders::setLocalFolder(folder.path());
    // The report folder is a static setting, so it is put back even if a check fails. Declared
    // after folder, this runs before the temporary directory is removed.
    struct Restore {
        ~Restore() { tulm::core::ReportFolders::setLocalFolder({}); }
    } restore;
    // The template prints the beneficiary, " : " and the amount in words, the very string looked
    // for in the PDF at the end.
    bureautest::modeleOrdre(folder.filePath(u"Ordre.trep"_s),
                            u"[B_Order_Virement.\"BENEFICIAIRE\"] : [B_Order_Virement.\"M_Letre\"]"_s);

    b.fx->setup().exec(u"insert into Personnel (Nom, Prenom, Compte_Banque) values ('SAIDI', 'AMINE', "
                       "'00100123012345678938')"_s);
    TF_Order_Virement w;
    b.h.setForm(&w);
    b.h.show();
    b.h.click(u"Virement_Ajoutter"_s);
    b.d().Order_Virement[u"BENEFICIAIRE"_s] = u"SAIDI AMINE"_s;
    b.h.type(u"MONTANT"_s, u"250"_s);
    b.h.click(u"Valider"_s);
    // The report choice and the PDF output are both set up before the print click, which opens the
    // dialogs and must have produced the file by the time it returns.
    b.runner.on(u"F_Appel_Rapport"_s, [](QDialog& d) {
        static_cast<TF_Appel_Rapport&>(d).ListBox->setCurrentRow(0);
        return int(QDialog::Accepted);
    });
    const QString pdf = folder.filePath(u"ordre.pdf"_s);
    b.apercuEnPdf(pdf);
    b.h.click(u"Imprimer_Virement"_s);
    // Text taken from a PDF may break or space lines differently, so whitespace is collapsed here
    // and in the expected words alike.
    const QString lu = bureautest::texteDuPdf(pdf).simplified();
    QString mots;
    tulm::core::MontantEnLettres(u" Dinars"_s, mots, Money::fromUnits(250));
    QVERIFY2(lu.contains(u"SAIDI AMINE : "_s + mots.simplified()), qPrintable(lu));
    QVERIFY(!b.d().societe.isActive());
}

// The test class is declared in a .cpp, so the moc output included below is what supplies its
// meta-object code.
QTEST_MAIN(TestVirement)
#include "tst_virement.moc"
