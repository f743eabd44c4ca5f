// TULM_DATABASE_TEST: runs on SQLite and on PostgreSQL.
// Remittances to a client: the figures (collected at the agency, remitted,
// rest), remittances numbered per client as they are posted, the dialog
// posted or cancelled, modification and deletion with their rights, and
// the choice of the client.
#include "FenetreTest.h"

#include "casework/RegleVersement.h"
#include "casework/U_Ajoutter_Paiement_Client.h"
#include "casework/U_Versement_Client_Local.h"
#include "support/FormHarness.h"
#include "widgets/DataGrid.h"
#include "widgets/FieldEditors.h"
#include "widgets/ModalRunner.h"
#include "widgets/ScriptedMessages.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

#include <memory>

using namespace Qt::StringLiterals;
using data1test::Fixture;
using tulm::casework::ChiffresVersement;
using tulm::casework::PaiementRecu;
using tulm::db::Money;
using tulm::widgets::ScriptedMessages;
using tulm::widgets::ScriptedModalRunner;

namespace {

// The parse result is dereferenced without a check, so pass only literals that are valid amounts.
Money m(const char* text)
{
    return *Money::parse(QString::fromLatin1(text));
}

// Seeds the three clients before any window exists. The form is built only by show(), so
// chiffres(), choisir() and direct uses of form need show() first. The base supplies the database
// fixture, the form harness, the modal runner and the scripted messages.
struct Versements : FenetreTest {
    // Null until show(). As a member of the derived struct it is destroyed before the base's
    // members, so the window goes while the fixture's database is still there.
    std::unique_ptr<TF_Versement_Client_Local> form;

    // Client 1: settled "Locale" payments of 20,000 and 10,000, an unsettled
    // "Locale" one of 5,000 and a settled "Client" one of 7,000. Client 2:
    // remittances 1 and 2 already. Client 3: nothing.
    Versements(bool droits = true)
        : FenetreTest(QStringList{u"agent1"_s})
    {
        // A fixed clock makes "today" predictable: remittances() expects 15 March 2026 as the date
        // of a posted remittance.
        fx->setClock(QDateTime(QDate(2026, 3, 15), QTime(10, 0)));
        fx->setAllRights(droits);
        for (int c = 1; c <= 3; ++c) {
            sql(u"insert into Client (Num_Client, Societe, Num_Code) values (:c, :s, :code)"_s,
                {{u"c"_s, c}, {u"s"_s, QString(u"CLIENT "_s + QString::number(c))},
                 {u"code"_s, QString(u"C00"_s + QString::number(c))}});
            // The debtor takes the number of its client, so client 1 has debtor 1, the one the
            // payments below refer to.
            sql(u"insert into Debiteur (Num_Client, Num_Debiteur, Num_Code_Debiteur) values (:c, :c, :d)"_s,
                {{u"c"_s, c}, {u"d"_s, QString(u"D00"_s + QString::number(c))}});
        }
        // Adds a payment for client 1, debtor 1. The payment number also serves as the day in
        // March, so it has to stay between 1 and 31.
        const auto paiement = [this](int num, const char* montant, bool regler, const QString& vers) {
            sql(u"insert into Debiteur_Paiement (Num_Client, Num_Debiteur, Num_Paiement, Date_paiement, Montant, "
                "regler, Vers) values (1, 1, :n, :d, :m, :r, :v)"_s,
                {{u"n"_s, num}, {u"d"_s, QDate(2026, 3, num)}, {u"m"_s, QVariant::fromValue(m(montant))},
                 {u"r"_s, regler}, {u"v"_s, vers}});
        };
        paiement(1, "20000", true, u"Locale"_s);
        paiement(2, "10000", true, u"Locale"_s);
        paiement(3, "5000", false, u"Locale"_s);
        paiement(4, "7000", true, u"Client"_s);
        // Both rows share the bound amount, so client 2 starts with 100 + 100 = 200 remitted and
        // nothing collected.
        sql(u"insert into Versement_Client (Num_Client, Num, Montant) values (2, 1, :m), (2, 2, :m)"_s,
            {{u"m"_s, QVariant::fromValue(m("100"))}});
    }
    // Builds the window after the constructor has written the rows and set the rights, so it opens
    // on the complete data.
    void show()
    {
        form = std::make_unique<TF_Versement_Client_Local>();
        h.setForm(form.get());
        h.show();
    }
    // A failed QVERIFY returns from this helper only: the button is then not clicked and the
    // failure is recorded, but the calling test goes on.
    void click(QPushButton* b)
    {
        QVERIFY(b->isVisible() && b->isEnabled());
        b->click();
    }
    // The dialog: an amount typed, a note typed and left with Enter (the
    // widget that then has the focus noted), then answered.
    QString apresObservation;
    // Only registers the answer; the dialog runs later, when a button is clicked, so call this
    // before click(). The arguments are captured by value because the handler outlives this call.
    void dialogue(const QString& montant, int result = QDialog::Accepted, const QString& observation = {})
    {
        runner.on(u"F_Ajoutter_Paiement_Client"_s, [this, montant, result, observation](QDialog& dlg) {
            auto& d = static_cast<TF_Ajoutter_Paiement_Client&>(dlg);
            d.Montant->setFocus();
            // With the old content selected, the typed digits replace it. Otherwise modifying 5000
            // by typing 25000 would mix the two numbers.
            d.Montant->selectAll();
            QTest::keyClicks(d.Montant, montant);
            if (!observation.isEmpty()) {
                // The dialog is shown for the note so that Enter is tried in a visible window,
                // where the move of focus can be observed.
                d.show();
                d.Observation->setFocus();
                QTest::keyClicks(d.Observation, observation);
                QTest::keyClick(d.Observation, Qt::Key_Return);
                // Stays empty when nothing has the focus, so the comparison with "Valider" fails
                // cleanly instead of following a null pointer.
                apresObservation = d.focusWidget() ? d.focusWidget()->objectName() : QString();
            }
            d.Mode_reglement->setCurrentText(u"Versement CCP"_s);
            d.Mode_reglement->setFocus();
            // The file name is fixed, so each dialog run overwrites the previous picture.
            d.grab().save(tulm::test::screenshotFolder() + u"/ajoutter_paiement_client.png"_s);
            return result;
        });
    }
    ChiffresVersement chiffres() const { return form->chiffres(); }
    // Selects by client number, not by position. setCurrentIndex() does not emit activated(),
    // which Qt keeps for a user's choice, so the signal is sent by hand.
    void choisir(int numClient)
    {
        const int i = form->Client_Choix->findData(numClient);
        QVERIFY(i >= 0);
        form->Client_Choix->setCurrentIndex(i);
        Q_EMIT form->Client_Choix->activated(i);
    }
};

// The rest is given as its own literal rather than computed, so the comparison also checks the
// subtraction made by the code under test.
ChiffresVersement chiffres(const char* somme, const char* versement, const char* reste)
{
    return {m(somme), m(versement), m(reste)};
}

} // namespace

// Declares the list to Qt's meta-type system, through which addColumn and QFETCH pass it from the
// data function to the test.
Q_DECLARE_METATYPE(QList<PaiementRecu>)

class TestVersementClient : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void figures_data();
    void figures();
    void remittances();
    void noCurrentRow();
    void rightsDisableCommands();
    void anotherClient();
};

void TestVersementClient::figures_data()
{
    QTest::addColumn<QList<PaiementRecu>>("paiements");
    QTest::addColumn<QList<Money>>("versements");
    QTest::addColumn<ChiffresVersement>("attendu");
    using P = QList<PaiementRecu>;
    // 20,000 + 10,000 collected, less 10,000 remitted, leaves 20,000.
    QTest::newRow("30,000 collected, 10,000 remitted")
        << P{{m("20000"), true, u"Locale"_s}, {m("10000"), true, u"Locale"_s}} << QList<Money>{m("10000")}
        << chiffres("30000", "10000", "20000");
    // Each of the first two payments fails one condition: 5,000 is not settled, 7,000 is not for
    // "Locale". Only 1.5 meets both.
    QTest::newRow("unsettled and other destinations do not count")
        << P{{m("5000"), false, u"Locale"_s}, {m("7000"), true, u"Client"_s}, {m("1.5"), true, u"Locale"_s}}
        << QList<Money>{} << chiffres("1.5", "0", "1.5");
    // 60 + 60.01 = 120.01 against 100 collected: the rest goes to -20.01 and is not held at zero.
    QTest::newRow("more remitted than collected") << P{{m("100"), true, u"Locale"_s}}
                                                  << QList<Money>{m("60"), m("60.01")}
                                                  << chiffres("100", "120.01", "-20.01");
    QTest::newRow("nothing") << P{} << QList<Money>{} << chiffres("0", "0", "0");
}

// Calls the calculation directly on lists, with no window or database, so a failure here points to
// the arithmetic and not to the form.
void TestVersementClient::figures()
{
    QFETCH(QList<PaiementRecu>, paiements);
    QFETCH(QList<Money>, versements);
    QFETCH(ChiffresVersement, attendu);
    QCOMPARE(tulm::casework::chiffresVersement(paiements, versements), attendu);
}

// One continuous story on client 1: each step starts from the rows left by the step before, so the
// steps can't be reordered without new figures.
void TestVersementClient::remittances()
{
    Versements f;
    f.show();
    // The first client is current and named in the pick list.
    QCOMPARE(f.form->Client_Choix->currentData().toInt(), 1);
    QVERIFY(f.form->Client_Choix->currentText().contains(u"CLIENT 1"_s));
    // Settled payments whatever their destination; only those at the agency count.
    QCOMPARE(f.form->G_Paiement->rowCount(), 3);
    // 20,000 + 10,000 + 7,000: the footer adds up what the grid lists, including the "Client"
    // payment that the 30,000 below leaves out.
    QCOMPARE(f.form->G_Paiement->footerValue(u"Montant"_s).value<Money>(), m("37000"));
    QCOMPARE(f.chiffres(), chiffres("30000", "0", "30000"));

    f.dialogue(u"10000"_s, QDialog::Accepted, u"Remis en main propre"_s);
    f.click(f.form->Debiteur_Ajoutter);
    QCOMPARE(f.chiffres(), chiffres("30000", "10000", "20000"));
    // Enter leaves the note, as it leaves every field: no second line.
    QCOMPARE(f.apresObservation, u"Valider"_s);
    QCOMPARE(f.fx->scalar(u"select Observation from Versement_Client where Num_Client = 1"_s).toString(),
             u"Remis en main propre"_s);
    QCOMPARE(f.form->Reste->text(), m("20000").toString());
    // Numbered 1 for this client, whatever other clients hold; dated today.
    QCOMPARE(f.fx->count(u"select Num from Versement_Client where Num_Client = 1"_s), 1);
    // The types are named because SQLite has no date type of its own; the date has to come back as
    // a QDate on both engines to compare equal.
    QCOMPARE(f.fx->row(u"select Date_Versement, Mode_reglement from Versement_Client where Num_Client = 1"_s,
                       {tulm::db::Type::Date, tulm::db::Type::Text}),
             (QVariantList{QDate(2026, 3, 15), u"Versement CCP"_s}));
    f.h.screenshot(u"versement_client_local"_s);

    // Cancelled: no row, the same figures.
    f.dialogue(u"500"_s, QDialog::Rejected);
    f.click(f.form->Debiteur_Ajoutter);
    // The first remittance is still the only one, and the next one posted gets number 2, so a
    // cancelled dialog uses up no number.
    QCOMPARE(f.fx->count(u"select count(*) from Versement_Client where Num_Client = 1"_s), 1);
    QCOMPARE(f.chiffres(), chiffres("30000", "10000", "20000"));

    f.dialogue(u"5000"_s);
    f.click(f.form->Debiteur_Ajoutter);
    QCOMPARE(f.fx->count(u"select max(Num) from Versement_Client where Num_Client = 1"_s), 2);

    // Modified: more remitted than collected.
    f.dialogue(u"25000"_s);
    // The remittance just posted is the current row: its 5,000 becomes 25,000, and 10,000 + 25,000
    // = 35,000. Had the first row been changed, the total would be 30,000.
    f.click(f.form->Versement_Modifier);
    QCOMPARE(f.chiffres(), chiffres("30000", "35000", "-5000"));

    // Deleted after two yes.
    f.messages.answerConfirm(true);
    // Answers are queued before the click, one for each of the two questions the deletion asks.
    f.messages.answerConfirm(true);
    f.click(f.form->Versement_Supprimer);
    QCOMPARE(f.fx->count(u"select count(*) from Versement_Client where Num_Client = 1"_s), 1);
    // 10,000 remitted again means that the 25,000 row was the one deleted.
    QCOMPARE(f.chiffres(), chiffres("30000", "10000", "20000"));
}

// The buttons stay enabled without a row, as click() checks, so the handlers themselves have to do
// nothing: no dialog, no message, no edit begun.
void TestVersementClient::noCurrentRow()
{
    Versements f;
    f.show();
    // Client 1 has no remittance yet: nothing to modify or delete.
    f.click(f.form->Versement_Modifier);
    f.click(f.form->Versement_Supprimer);
    QVERIFY(f.runner.ran().isEmpty());
    QVERIFY(f.messages.said().isEmpty());
    QCOMPARE(f.form->Versement_Client.state(), tulm::db::Dataset::Browse);
    // The two rows left are those the constructor gave to client 2.
    QCOMPARE(f.fx->count(u"select count(*) from Versement_Client"_s), 2);
}

// Without rights the user may still add a remittance; only modifying and deleting are closed.
void TestVersementClient::rightsDisableCommands()
{
    Versements f(false);
    f.show();
    QVERIFY(f.form->Debiteur_Ajoutter->isVisible() && f.form->Debiteur_Ajoutter->isEnabled());
    // Shown, greyed.
    for (QPushButton* b : {f.form->Versement_Modifier, f.form->Versement_Supprimer})
        QVERIFY2(b->isVisible() && !b->isEnabled(), qPrintable(b->objectName()));
}

void TestVersementClient::anotherClient()
{
    Versements f;
    f.show();
    f.choisir(2);
    QCOMPARE(f.form->Client.value(u"Num_Client"_s).toInt(), 2);
    // Every seeded payment belongs to client 1, so the grid empties.
    QCOMPARE(f.form->G_Paiement->rowCount(), 0);
    // Nothing collected, 200 remitted: 0 - 200 = -200.
    QCOMPARE(f.chiffres(), chiffres("0", "200", "-200"));
    f.dialogue(u"1"_s);
    f.click(f.form->Debiteur_Ajoutter);
    // Client 2 already holds 1 and 2, so the next number is 3.
    QCOMPARE(f.fx->count(u"select max(Num) from Versement_Client where Num_Client = 2"_s), 3);
    f.choisir(1);
    // The remittance of 1 posted for client 2 must not show in the figures of client 1.
    QCOMPARE(f.chiffres(), chiffres("30000", "0", "30000"));
}

QTEST_MAIN(TestVersementClient)
#include "tst_versement_client.moc"
