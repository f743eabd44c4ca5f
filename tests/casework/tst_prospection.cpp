// TULM_DATABASE_TEST: runs on SQLite and on PostgreSQL.
// Prospectors: points earned from confirmed files (twelve a point),
// settled and remaining; settlements added, cancelled, refused silently and
// deleted; a renamed prospector leaves his clients' name as it was.
#include "FenetreTest.h"

#include "casework/ProspectionStore.h"
#include "casework/U_Prospection.h"
#include "support/FormHarness.h"
#include "widgets/DataGrid.h"
#include "widgets/FieldEditors.h"
#include "widgets/GridNavigator.h"
#include "widgets/ModalRunner.h"
#include "widgets/ScriptedMessages.h"

#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QtTest>

#include <memory>

using namespace Qt::StringLiterals;
using data1test::Fixture;
using tulm::casework::ProspectionStore::Calcul;
using tulm::db::Dataset;
using tulm::widgets::ScriptedMessages;
using tulm::widgets::ScriptedModalRunner;

namespace {

// Fixture for the form tests: the constructor fills the base before a form exists, then show()
// builds the form over it, so rows a test wants in the first display must be inserted before
// show(). With these rows AHMED has 25 counted files and BRAHIM 11, one below the twelve a point
// takes.
struct Prospecteurs : FenetreTest {
    std::unique_ptr<TF_Prospection> form;
    // Last file number given out. It runs on across clients, so client 1 gets 1 to 20, client 2
    // gets 21 to 26 and client 3 gets 27 to 37; the row inserted by hand takes 999 to stay clear
    // of them.
    int numero = 0;

    // AHMED brought clients 1 and 2: 25 confirmed files between them, plus
    // a provisional one and a confirmed one without a company; BRAHIM
    // brought client 3 with 11 confirmed files.
    Prospecteurs()
        : FenetreTest(QStringList{u"agent1"_s})
    {
        fx->setClock(QDateTime(QDate(2026, 3, 15), QTime(10, 0)));
        sql(u"insert into Prospection (Prospecteur) values ('AHMED'), ('BRAHIM')"_s);
        sql(u"insert into Client (Num_Client, Prospecteur) values (1, 'AHMED'), (2, 'AHMED'), (3, 'BRAHIM')"_s);
        dossiers(1, 20, u"D"_s);
        dossiers(2, 5, u"D"_s);
        dossiers(2, 1, u"P"_s);
        sql(u"insert into Debiteur (Num_Client, Num_Debiteur, Num_Code_Debiteur) values (2, 999, 'D999')"_s);
        dossiers(3, 11, u"D"_s);
    }
    // Adds n files with a company to one client. The prefix is the letter of the file code, D for
    // confirmed and P for provisional, so a call with "P" at number 26 stores P26.
    void dossiers(int client, int n, const QString& prefixe)
    {
        for (int i = 0; i < n; ++i) {
            ++numero;
            sql(u"insert into Debiteur (Num_Client, Num_Debiteur, Societe, Num_Code_Debiteur) values (:c, :n, 'S', :code)"_s,
                {{u"c"_s, client}, {u"n"_s, numero}, {u"code"_s, QString(prefixe + QString::number(numero))}});
        }
    }
    void show()
    {
        form = std::make_unique<TF_Prospection>();
        h.setForm(form.get());
        h.show();
    }
    // Files, points earned, points settled and points remaining, in that order. The settled text
    // is empty, not "0", when there is no settlement.
    QStringList figures() const
    {
        return {form->Nombre_Debiteur->text(), form->Nbr_P->text(), form->P_Regler->text(), form->Nbr_Rest->text()};
    }
    // Checks the button first, because click() on a disabled QPushButton does nothing and the test
    // would then go on as if the command had run.
    void click(QPushButton* b)
    {
        QVERIFY(b->isEnabled());
        b->click();
    }
    // Starts a settlement and leaves it pending: the caller must follow with Valider or Anuller.
    void regler(int points)
    {
        click(form->Avocat_Ajoutter);
        auto* spin = form->findChild<QSpinBox*>(u"Nbr_P_Regle"_s);
        spin->setFocus();
        // Selecting the old content makes the typed digits replace it; otherwise typing 3 could
        // add to the number already there.
        spin->selectAll();
        QTest::keyClicks(spin, QString::number(points));
        QTest::keyClick(spin, Qt::Key_Tab);
    }
};

} // namespace

// Qt Test runs the slots in declared order, with points() run once per row of points_data(). The
// form tests build their own Prospecteurs, so none relies on rows left by another.
class TestProspection : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void points_data();
    void points();
    void figuresAndSettlements();
    void refusedSettlementIsDropped();
    void renameDoesNotCascade();
};

void TestProspection::points_data()
{
    QTest::addColumn<int>("dossiers");
    // A QVariant rather than an int, so that a row can say "no settlement at all" (null) as
    // distinct from a sum of zero.
    QTest::addColumn<QVariant>("regles");
    QTest::addColumn<int>("gagnes");
    QTest::addColumn<int>("reste");
    // The three unsettled rows fix the rounding: 11 files are short of a point, 12 reach it
    // exactly, and 25 give 2 with the odd file ignored.
    QTest::newRow("11 files") << 11 << QVariant() << 0 << 0;
    QTest::newRow("12 files") << 12 << QVariant() << 1 << 1;
    QTest::newRow("25 files") << 25 << QVariant() << 2 << 2;
    QTest::newRow("some settled") << 25 << QVariant(1) << 2 << 1;
    // The remainder is not held at zero: 24 files earn 2, 3 are settled, and -1 is left.
    QTest::newRow("3 settled, 2 earned") << 24 << QVariant(3) << 2 << -1;
}

void TestProspection::points()
{
    QFETCH(int, dossiers);
    QFETCH(QVariant, regles);
    QFETCH(int, gagnes);
    QFETCH(int, reste);
    const Calcul c = tulm::casework::ProspectionStore::points(dossiers, regles);
    QCOMPARE(c.Nbr_P, gagnes);
    QCOMPARE(c.Nbr_R, reste);
    // The null must come through the calculation unchanged, since the form shows it as an empty
    // figure.
    QCOMPARE(c.P_Regler.isNull(), regles.isNull());
}

void TestProspection::figuresAndSettlements()
{
    Prospecteurs f;
    f.show();
    // AHMED: 25 confirmed files with a company (the "P" file and the one
    // without a company do not count), 2 points, none settled.
    QCOMPARE(f.fx->d().Prospection.value(u"Prospecteur"_s).toString(), u"AHMED"_s);
    // The parentheses around the QStringList are needed: the preprocessor would otherwise split
    // the QCOMPARE arguments at the commas inside the braces.
    QCOMPARE(f.figures(), (QStringList{u"25"_s, u"2"_s, QString(), u"2"_s}));
    QVERIFY(!f.form->Valider->isEnabled() && !f.form->Anuller->isEnabled());

    // Three points settled: the rest goes below zero.
    f.regler(3);
    // Read while the row is still pending: the date is proposed on adding, from the fixed clock,
    // not on saving.
    QCOMPARE(f.fx->d().Prospection_Reglement.value(u"Date_r"_s).toDate(), QDate(2026, 3, 15));
    f.click(f.form->Valider);
    QCOMPARE(f.figures(), (QStringList{u"25"_s, u"2"_s, u"3"_s, u"-1"_s}));
    QCOMPARE(f.form->G_Reglement->footerValue(u"Nbr_P"_s).toLongLong(), 3);
    f.h.screenshot(u"prospection"_s);

    // Cancelled: nothing changes.
    f.regler(1);
    // Had this point been kept, 4 would be settled and the rest would read -2 instead of -1.
    f.click(f.form->Anuller);
    QCOMPARE(f.fx->count(u"select count(*) from Prospection_Reglement"_s), 1);
    QCOMPARE(f.figures().last(), u"-1"_s);

    // BRAHIM: 11 files, no point.
    QVERIFY(f.fx->d().Prospection.locate(u"Prospecteur"_s, u"BRAHIM"_s));
    QCOMPARE(f.figures(), (QStringList{u"11"_s, u"0"_s, QString(), u"0"_s}));
    QCOMPARE(f.form->G_Reglement->rowCount(), 0);

    // Deleted after two yes.
    QVERIFY(f.fx->d().Prospection.locate(u"Prospecteur"_s, u"AHMED"_s));
    // Answers are queued before the click because the questions are asked while it runs.
    f.messages.answerConfirm(true);
    f.messages.answerConfirm(true);
    f.click(f.form->Avocat_Supprimer);
    QCOMPARE(f.fx->count(u"select count(*) from Prospection_Reglement"_s), 0);
    // With its last row gone the settled figure goes back to empty, and the 25 files show that
    // AHMED himself was not deleted.
    QCOMPARE(f.figures(), (QStringList{u"25"_s, u"2"_s, QString(), u"2"_s}));
}

void TestProspection::refusedSettlementIsDropped()
{
    Prospecteurs f;
    f.show();
    f.regler(1);
    // Emptying the proposed date is what makes the settlement unacceptable; its point count stays
    // valid.
    f.fx->d().Prospection_Reglement.setValue(u"Date_r"_s, QVariant());
    f.click(f.form->Valider);
    QVERIFY(f.messages.said().isEmpty());
    // Back in Browse, the dataset holds no half-entered row that a later move or save could pick
    // up.
    QCOMPARE(f.fx->d().Prospection_Reglement.state(), Dataset::Browse);
    QCOMPARE(f.fx->count(u"select count(*) from Prospection_Reglement"_s), 0);
}

void TestProspection::renameDoesNotCascade()
{
    Prospecteurs f;
    f.show();
    Dataset& p = f.fx->d().Prospection;
    QVERIFY(p.locate(u"Prospecteur"_s, u"BRAHIM"_s));
    // Edited straight on the dataset, so the result depends on the data layer and not on a form
    // command.
    p.edit();
    p[u"Prospecteur"_s] = u"BRAHIM B"_s;
    p.post();
    QCOMPARE(f.fx->count(u"select count(*) from Prospection where Prospecteur = 'BRAHIM B'"_s), 1);
    QCOMPARE(f.fx->count(u"select count(*) from Client where Prospecteur = 'BRAHIM'"_s), 1);
    // Files are found through the prospector name held by the client. Client 3 still says BRAHIM,
    // so BRAHIM B drops from 11 files to 0.
    QCOMPARE(f.figures().first(), u"0"_s);
}

QTEST_MAIN(TestProspection)
#include "tst_prospection.moc"
