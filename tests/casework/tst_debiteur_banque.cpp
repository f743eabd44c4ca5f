// TULM_DATABASE_TEST: runs on SQLite and on PostgreSQL.
// The bank-debtor window: validation order and the duplicate-account
// warning, the cheque plan in one transaction, the cheque rules, ownership,
// deletion with the cheques, the hand-over from the lists, the documents
// folder and the two prints.
#include "FenetreTest.h"

#include "casework/NoteRiche.h"
#include "casework/U_Debiteur_Banque.h"
#include "casework/U_Nombre_ECH_Banque.h"
#include "core/ReportFolders.h"
#include "db/DatasetModel.h"
#include "report/ReportLayout.h"
#include "report/ReportTemplate.h"
#include "support/FormHarness.h"
#include "widgets/DataGrid.h"
#include "widgets/GridModel.h"
#include "widgets/ModalRunner.h"
#include "widgets/ScriptedMessages.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableView>
#include <QTextEdit>
#include <QtTest>

#include <memory>

using namespace Qt::StringLiterals;
using data1test::Fixture;
using tulm::db::Dataset;
using tulm::db::Money;
using tulm::db::Type;
using tulm::widgets::DataGrid;
using tulm::widgets::ScriptedMessages;
using tulm::widgets::ScriptedModalRunner;

namespace {

// Dereferences the parse result unchecked, so it is only for literals that are well-formed
// amounts. Comparing Money with Money keeps binary rounding out of checks such as 333.33.
Money m(const char* text)
{
    return *Money::parse(QString::fromLatin1(text));
}

// The fixture each test builds for itself: one client, the window under test, and helpers that
// either drive the window or read the database directly. Reading the database matters because the
// window's own datasets could show something that was never stored.
struct Banque : FenetreTest {
    std::unique_ptr<TF_Debiteur_Banque> form;

    // Three users are set up so that ownership can switch between them. The clock is fixed at 15
    // March 2026 and the client is posted here because the debtors added later belong to the
    // current client.
    Banque() : FenetreTest(QStringList{u"agent1"_s, u"agent2"_s, u"admin"_s})
    {
        tulm::core::ReportFolders::setLocalFolder(QStringLiteral(TULM_SHIPPED_TEMPLATES_DIR));
        fx->setClock(QDateTime(QDate(2026, 3, 15), QTime(10, 0)));
        fx->setAllRights(true);
        Dataset& c = d().Client;
        c.open();
        c.append();
        c[u"Societe"_s] = u"MAGASIN"_s;
        c[u"Num_Code"_s] = u"C2026001"_s;
        c.post();
    }
    ~Banque()
    {
        // The window goes first, while the data module it works on still exists. The templates
        // folder is a static setting, so it is put back to empty rather than left to the next
        // test.
        form.reset();
        tulm::core::ReportFolders::setLocalFolder(QString());
    }

    // A bank debtor of the current client, followed by `agent`, bought on `achat`.
    qlonglong ajouter(const QString& nom, const QString& compte, const QString& agent = u"agent1"_s,
                      const QDate& achat = QDate(2026, 1, 31))
    {
        Dataset& b = d().Debiteur_Banque;
        b.open();
        b.append();
        b[u"Societe"_s] = QString(u"SOC "_s + nom);
        b[u"Nom"_s] = nom;
        b[u"Prenom"_s] = u"ALI"_s;
        b[u"compte_Bancaire"_s] = compte;
        b[u"utilisateur"_s] = agent;
        b[u"Date_Contrat"_s] = achat;
        b.post();
        // Read only after post(): nothing here sets the number, and callers use the returned value
        // to find the debtor again.
        return b.value(u"Num_Debiteur_Banque"_s).toLongLong();
    }
    void show()
    {
        // The new window is constructed before the assignment destroys the previous one. Tests
        // that show a second window therefore call reject() on the first beforehand.
        form = std::make_unique<TF_Debiteur_Banque>();
        h.setForm(form.get());
        h.show();
    }
    // The record page on its cheque grid.
    void surCheques()
    {
        form->showRecordPage();
        form->recordTabs()->setCurrentIndex(TF_Debiteur_Banque::Versement);
    }
    // A bank debtor shown on the cheques of a plan of `nombre` cheques.
    void avecCheques(const QString& total, const QString& nombre)
    {
        // The debtor is added before the window is built, and the cheque tab is brought up before
        // the plan button is clicked; plan() needs both to be in place.
        ajouter(u"HADDAD"_s, u"1"_s);
        show();
        surCheques();
        plan(total, nombre);
    }
    void click(const QString& name)
    {
        QAbstractButton* b = h.command(name);
        QVERIFY2(b, qPrintable(name));
        // Uses isHidden() and not isVisible(), so a button sitting on a page that is not current
        // still passes as long as it was not hidden itself. A failed check returns from this
        // helper only: the failure is recorded and the calling test goes on.
        QVERIFY2(!b->isHidden() && b->isEnabled(), qPrintable(name));
        b->click();
    }
    bool shown(const QString& name) const
    {
        // A command that does not exist counts as not shown, so a misspelt name would satisfy a
        // test expecting a hidden button.
        QAbstractButton* b = h.command(name);
        return b && !b->isHidden();
    }
    // The plan dialog answers with a total and a number.
    void plan(const QString& total, const QString& nombre, int result = QDialog::Accepted)
    {
        // The answer is registered before the click because the dialog opens and closes inside it.
        // The fields are filled even when the result is Rejected, which lets a test prove that a
        // cancelled dialog's values are ignored.
        runner.on(u"F_Nombre_ECH_Banque"_s, [total, nombre, result](QDialog& dlg) {
            auto& e = static_cast<TF_Nombre_ECH_Banque&>(dlg);
            e.M1->setText(total);
            e.NBR->setText(nombre);
            return result;
        });
        click(u"Debiteur_Echeances_Cree"_s);
    }
    // The cheques in the database: due date and amount, in order.
    QList<std::pair<QDate, Money>> cheques()
    {
        QList<std::pair<QDate, Money>> out;
        // No filter on the debtor: the result is one plan only as long as a single debtor has
        // cheques. Ordering by Num makes the list comparable with a literal Plan.
        tulm::db::Query q(fx->setup(), u"select date_ech, Somme from Debiteur_Banque_Echeance order by Num"_s);
        q.exec();
        while (q.next())
            out.append({q.value(0, Type::Date).toDate(), q.value(1, Type::Money).value<Money>()});
        // Ends the select so that it does not stay active on the connection while the test goes on
        // writing.
        q.sql().finish();
        return out;
    }
    Money montant(qlonglong n)
    {
        // Reads the stored total, which can differ from both the amount in the window's dataset
        // and the sum of the cheques.
        return fx->row(u"select Montant from Debiteur_Banque where Num_Debiteur_Banque = "_s + QString::number(n),
                       {Type::Money})
            .value(0)
            .value<Money>();
    }
    void refuser(const QString& evenement, const QString& table, const QString& condition)
    {
        // Makes the database itself reject a write, to test what the window does when a statement
        // fails halfway. SQLite takes the condition in the trigger's WHEN clause, whereas
        // PostgreSQL needs a separate trigger function. The names are fixed, so it can be called
        // once per database.
        if (tulm::test::TestDatabase::engine() == tulm::db::Engine::Sqlite) {
            sql(u"create trigger refus before "_s + evenement + u" on "_s + table + u" when "_s + condition
                + u" begin select raise(abort, 'refus'); end"_s);
        } else {
            sql(u"create function refus() returns trigger as $$ begin if "_s + condition
                + u" then raise exception 'refus'; end if; return new; end $$ language plpgsql"_s);
            sql(u"create trigger refus before "_s + evenement + u" on "_s + table
                + u" for each row execute function refus()"_s);
        }
    }
    QModelIndex cellule(int row, const QString& field) const
    {
        DataGrid* g = form->G_ECHENCE;
        // The column is looked up by field name in the source dataset, so the tests do not depend
        // on the order of the grid's columns.
        return g->model()->index(row, g->model()->source()->columnOf(field));
    }
    bool modifiable(int row, const QString& field) const
    {
        // Check boxes are toggled through the check state and not through an editor, so a
        // checkable cell counts as modifiable even without the editable flag.
        return form->G_ECHENCE->model()->flags(cellule(row, field)) & (Qt::ItemIsEditable | Qt::ItemIsUserCheckable);
    }
};

using Plan = QList<std::pair<QDate, Money>>;

} // namespace

// Qt Test runs the private slots in the order declared. Each one creates its own Banque, so none
// relies on rows left by another.
class TestDebiteurBanque : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void requiredOrderAndDuplicateAccount();
    void planBuiltAndPrinted();
    void planRefusals();
    void planIsOneTransaction();
    void chequeRules();
    void chequeNoteIsRichText();
    void ownership();
    void deleteTakesTheCheques();
    void handOver();
    void documentsFolder();
};

void TestDebiteurBanque::requiredOrderAndDuplicateAccount()
{
    Banque f;
    // This debtor already holds the account number that the form will be given below, which is
    // what makes the second one a duplicate.
    f.ajouter(u"HADDAD"_s, u"00799999000123"_s);
    f.show();
    f.click(u"Debiteur_Ajoutter"_s);
    QCOMPARE(f.d().Debiteur_Banque.state(), Dataset::Insert);
    // The expected list is the order in which the window must ask for its fields. Each refusal
    // must leave the dataset in Insert, and the value supplied for compte_Bancaire is the account
    // already in use.
    tulm::test::checkRequiredInOrder(
        f.h, u"Valider"_s,
        {u"Societe"_s, u"Nom"_s, u"Prenom"_s, u"adresse"_s, u"point_vente"_s, u"tel1"_s, u"compte_Bancaire"_s,
         u"Banque"_s},
        [&f] { return f.d().Debiteur_Banque.state() == Dataset::Insert; },
        [](const QString& field) { return field == u"compte_Bancaire"_s ? u"00799999000123"_s : u"X"_s; });
    // The missing fields come before the duplicate check: no notice may appear while the record is
    // still being refused as incomplete.
    QVERIFY(f.said(ScriptedMessages::Inform).isEmpty());
    f.h.screenshot(u"debiteur_banque_record"_s);
    f.click(u"Valider"_s);
    // Warned, and saved all the same, numbered after the other one.
    QCOMPARE(f.said(ScriptedMessages::Inform).size(), 1);
    QCOMPARE(f.said(ScriptedMessages::Inform).first().text, u"Debiteur Existe Vous les vous Ajoutter un Autre"_s);
    QCOMPARE(f.fx->count(u"select count(*) from Debiteur_Banque where compte_Bancaire = '00799999000123'"_s), 2);
    QCOMPARE(f.fx->count(u"select max(Num_Debiteur_Banque) from Debiteur_Banque"_s), 2);
    // The test never fills in utilisateur, so agent1 here shows that the new debtor was given to
    // the user who added it.
    QCOMPARE(f.fx->scalar(u"select utilisateur from Debiteur_Banque where Num_Debiteur_Banque = 2"_s).toString(),
             u"agent1"_s);
    // Editing does not warn.
    f.form->showRecordPage();
    // The account is still shared with the first debtor at this point, so a check that ran on
    // every save would raise a second notice.
    f.h.type(u"tel2"_s, u"0661"_s);
    f.click(u"Valider"_s);
    QCOMPARE(f.said(ScriptedMessages::Inform).size(), 1);
}

void TestDebiteurBanque::planBuiltAndPrinted()
{
    Banque f;
    const qlonglong n = f.ajouter(u"HADDAD"_s, u"1"_s, u"agent1"_s, QDate(2026, 1, 31));
    f.show();
    f.surCheques();
    f.plan(u"1000"_s, u"3"_s);
    // 1000 over 3 gives 333.33 a cheque, and the cent left over is put on none of them. The
    // purchase of 31 January gives a first due date of 5 February, then the 5th of each following
    // month.
    QCOMPARE(f.cheques(), (Plan{{QDate(2026, 2, 5), m("333.33")},
                                {QDate(2026, 3, 5), m("333.33")},
                                {QDate(2026, 4, 5), m("333.33")}}));
    // The bank debtor keeps the total as typed, not the sum of the cheques.
    QCOMPARE(f.montant(n), m("1000"));
    QCOMPARE(f.form->G_ECHENCE->footerValue(u"Num"_s).toInt(), 3);
    // The footer adds up the cheques, 3 × 333.33 = 999.99, and so stays one cent below the 1000
    // kept in Montant.
    QCOMPARE(f.form->G_ECHENCE->footerValue(u"Somme"_s).value<Money>(), m("999.99"));
    // The boolean is bound as a parameter because SQLite and PostgreSQL do not store it the same
    // way.
    QCOMPARE(f.fx->count(u"select count(*) from Debiteur_Banque_Echeance where utilisateur = 'agent1' "
                         "and regler = :f and date_Rappel is null"_s,
                         {{u"f"_s, false}}),
             3);
    f.h.screenshot(u"debiteur_banque_cheques"_s);

    // Rebuilt with the number proposed from the plan in place.
    int propose = -1;
    QDate debut;
    // The proposed values have to be read before the new ones are typed over them: the number
    // should be 3, the size of the plan in place.
    f.runner.on(u"F_Nombre_ECH_Banque"_s, [&propose, &debut](QDialog& dlg) {
        auto& e = static_cast<TF_Nombre_ECH_Banque&>(dlg);
        propose = e.NBR->text().toInt();
        debut = e.dateDebut();
        e.grab().save(tulm::test::screenshotFolder() + u"/nombre_ech_banque.png"_s);
        e.M1->setText(u"1200"_s);
        e.NBR->setText(u"2"_s);
        return int(QDialog::Accepted);
    });
    f.click(u"Debiteur_Echeances_Cree"_s);
    QCOMPARE(propose, 3);
    // The purchase was on 31 January, and a month later is 28 February, the last day of that
    // shorter month. The cheques themselves still fall on the 5th.
    QCOMPARE(debut, QDate(2026, 2, 28));
    // 1200 over 2 gives 600 each. Only two rows remain, so the rebuild replaced the three earlier
    // cheques instead of adding to them.
    QCOMPARE(f.cheques(), (Plan{{QDate(2026, 2, 5), m("600")}, {QDate(2026, 3, 5), m("600")}}));
    QCOMPARE(f.montant(n), m("1200"));

    // Both prints lay out over the bank debtor and its cheques.
    QStringList textes;
    // Grabbing the preview forces it to paint, so the pages are really drawn before the dialog is
    // dismissed.
    f.runner.on(u"ReportPreview"_s, [](QDialog& dlg) {
        dlg.grab();
        return int(QDialog::Rejected);
    });
    f.click(u"Imprimer_Echence"_s);
    f.click(u"Imprimer_Paiement_Echence"_s);
    QCOMPARE(f.runner.ran().count(u"ReportPreview"_s), 2);
    QVERIFY2(f.said(ScriptedMessages::Error).isEmpty(), "a print failed");
    // The preview only shows that the prints open. Here the same templates are laid out again as
    // text so that their content can be checked.
    for (const QString& modele : {TF_Debiteur_Banque::ModeleEcheances, TF_Debiteur_Banque::ModeleRemise}) {
        tulm::report::ReportDataRegistry r;
        // The debtor and the client are limited to their current row, whereas the cheques go in
        // whole. The names given here are the ones under which the layout finds its data.
        r.add(tulm::report::ReportDataset::fromDataset(u"B_Debiteur_Banque"_s, f.d().Debiteur_Banque,
                                                       tulm::report::RowRange::CurrentRow));
        r.add(tulm::report::ReportDataset::fromDataset(u"B_Debiteur_Banque_Echeance"_s,
                                                       f.form->Debiteur_Banque_Echeance));
        r.add(tulm::report::ReportDataset::fromDataset(u"B_Client"_s, f.d().Client,
                                                       tulm::report::RowRange::CurrentRow));
        f.d().societe.open();
        r.add(tulm::report::ReportDataset::fromDataset(u"B_societe"_s, f.d().societe));
        const auto tpl = tulm::report::ReportTemplate::load(
            tulm::core::ReportFolders::templatePath(modele + tulm::core::ReportFolders::Extension));
        const QString dump = tulm::report::ReportLayout::dumpText(tulm::report::ReportLayout::layout(tpl, r));
        QVERIFY2(dump.contains(u"HADDAD"_s), qPrintable(modele));
        // Either decimal separator is accepted, since the format can depend on the locale. Two
        // hits are needed, one per cheque; the total 1200.00 does not contain 600.00 and cannot
        // stand in for one.
        QVERIFY2(dump.count(u"600.00"_s) + dump.count(u"600,00"_s) >= 2, qPrintable(dump));
        QVERIFY2(dump.contains(u"05/02/2026"_s) && dump.contains(u"05/03/2026"_s), qPrintable(modele));
    }
}

void TestDebiteurBanque::planRefusals()
{
    Banque f;
    const qlonglong n = f.ajouter(u"HADDAD"_s, u"1"_s);
    f.show();
    f.surCheques();
    f.plan(u"900"_s, u"3"_s);
    // Kept as the reference for the whole test: after every refusal below, the stored plan must
    // equal these three cheques of 300.
    const Plan avant = f.cheques();
    QCOMPARE(avant.size(), 3);

    struct Cas {
        const char* nom;
        QString total, nombre;
        int result;
        int avertissements;
    };
    // The last column is the number of new warnings expected. Cancelling is a choice and gives
    // none, while an unusable number or a missing total gives exactly one.
    const Cas cas[] = {{"cancelled", u"500"_s, u"2"_s, QDialog::Rejected, 0},
                       {"zero cheques", u"500"_s, u"0"_s, QDialog::Accepted, 1},
                       {"negative", u"500"_s, u"-2"_s, QDialog::Accepted, 1},
                       {"not a number", u"500"_s, u"deux"_s, QDialog::Accepted, 1},
                       {"decimal", u"500"_s, u"2.5"_s, QDialog::Accepted, 1},
                       {"no total", QString(), u"2"_s, QDialog::Accepted, 1}};
    for (const Cas& c : cas) {
        const qsizetype warnings = f.said(ScriptedMessages::Warn).size();
        f.plan(c.total, c.nombre, c.result);
        // Cheques and total are both checked, because a refusal that came too late could have
        // changed one without the other.
        QVERIFY2(f.cheques() == avant, c.nom);
        QVERIFY2(f.montant(n) == m("900"), c.nom);
        QVERIFY2(f.said(ScriptedMessages::Warn).size() == warnings + c.avertissements, c.nom);
    }

    // One settled cheque: the plan stays and the dialog is not even shown.
    f.form->G_ECHENCE->model()->setData(f.cellule(1, u"regler"_s), Qt::Checked, Qt::CheckStateRole);
    QCOMPARE(f.fx->count(u"select count(*) from Debiteur_Banque_Echeance where regler = :t"_s, {{u"t"_s, true}}), 1);
    const int shown = int(f.runner.ran().count(u"F_Nombre_ECH_Banque"_s));
    f.click(u"Debiteur_Echeances_Cree"_s);
    QCOMPARE(int(f.runner.ran().count(u"F_Nombre_ECH_Banque"_s)), shown);
    QCOMPARE(f.cheques(), avant);

    // Settled on another workstation after this one read the plan: checked
    // again inside the transaction, the plan stays.
    f.sql(u"update Debiteur_Banque_Echeance set regler = :f"_s, {{u"f"_s, false}});
    f.form->Debiteur_Banque_Echeance.refresh();
    f.runner.on(u"F_Nombre_ECH_Banque"_s, [&f](QDialog& dlg) {
        auto& e = static_cast<TF_Nombre_ECH_Banque&>(dlg);
        e.M1->setText(u"100"_s);
        e.NBR->setText(u"1"_s);
        // Runs while the dialog is open, so after the window's first check and before it writes
        // anything. Only a second look at the database can notice this settled cheque.
        f.sql(u"update Debiteur_Banque_Echeance set regler = :t where Num = 3"_s, {{u"t"_s, true}});
        return int(QDialog::Accepted);
    });
    f.click(u"Debiteur_Echeances_Cree"_s);
    QCOMPARE(f.cheques(), avant);
    QCOMPARE(f.montant(n), m("900"));
    // The late refusal is an expected outcome and must not surface as a database error.
    QVERIFY(f.said(ScriptedMessages::Error).isEmpty());
}

void TestDebiteurBanque::planIsOneTransaction()
{
    Banque f;
    const qlonglong n = f.ajouter(u"HADDAD"_s, u"1"_s);
    f.show();
    f.surCheques();
    f.plan(u"900"_s, u"3"_s);
    const Plan avant = f.cheques();
    // The bank debtor's total cannot be stored: the cheques are already
    // written when that fails, and go back with it.
    f.refuser(u"update"_s, u"Debiteur_Banque"_s, u"new.Montant <> old.Montant"_s);
    f.plan(u"1000"_s, u"4"_s);
    QCOMPARE(f.said(ScriptedMessages::Error).size(), 1);
    QCOMPARE(f.cheques(), avant);
    QCOMPARE(f.montant(n), m("900"));
    // A rollback in the database is not enough: the window must show the three old cheques again,
    // with neither dataset left in an edit and the old total back in memory.
    QCOMPARE(f.form->Debiteur_Banque_Echeance.recordCount(), 3);
    QCOMPARE(f.form->Debiteur_Banque_Echeance.state(), Dataset::Browse);
    QCOMPARE(f.d().Debiteur_Banque.state(), Dataset::Browse);
    QCOMPARE(f.d().Debiteur_Banque.value(u"Montant"_s).value<Money>(), m("900"));
}

void TestDebiteurBanque::chequeRules()
{
    Banque f;
    f.avecCheques(u"300"_s, u"3"_s);
    Dataset& e = f.form->Debiteur_Banque_Echeance;
    QVERIFY(f.form->G_ECHENCE->enterMovesToNextCell());
    // Only the cheque number, the settled box, the remittance and the note are typed.
    for (const QString& c : {u"N_Cheque"_s, u"regler"_s, u"date_Remise"_s, u"Obesrvation"_s})
        QVERIFY2(f.modifiable(0, c), qPrintable(c));
    for (const QString& c : {u"Num"_s, u"date_ech"_s, u"Somme"_s, u"date_Rappel"_s, u"utilisateur"_s})
        QVERIFY2(!f.modifiable(0, c), qPrintable(c));

    // A remittance on 10 May is recalled on 17 May; clearing it clears the reminder.
    e.moveTo(0);
    // Edited through the dataset and not the grid, so the reminder has to be worked out by the
    // dataset's own handling of the change: 10 May plus seven days is 17 May.
    e.edit();
    e[u"N_Cheque"_s] = u"4501"_s;
    e[u"date_Remise"_s] = QDate(2026, 5, 10);
    e.post();
    QCOMPARE(f.fx->scalar(u"select N_Cheque from Debiteur_Banque_Echeance where Num = 1"_s).toString(), u"4501"_s);
    QCOMPARE(f.fx->row(u"select date_Rappel from Debiteur_Banque_Echeance where Num = 1"_s, {Type::Date})[0].toDate(),
             QDate(2026, 5, 17));
    e.edit();
    e[u"date_Remise"_s] = QVariant();
    e.post();
    QVERIFY(f.fx->row(u"select date_Rappel from Debiteur_Banque_Echeance where Num = 1"_s, {Type::Date})[0].isNull());

    // Ticking "Regler" posts at once, unticking too.
    QVERIFY(f.form->G_ECHENCE->model()->setData(f.cellule(2, u"regler"_s), Qt::Checked, Qt::CheckStateRole));
    // Browse right after the tick means no edit is pending, so the user need not leave the row for
    // the cheque to be saved.
    QCOMPARE(e.state(), Dataset::Browse);
    QCOMPARE(f.fx->count(u"select count(*) from Debiteur_Banque_Echeance where Num = 3 and regler = :t"_s,
                         {{u"t"_s, true}}),
             1);
    QVERIFY(f.form->G_ECHENCE->model()->setData(f.cellule(2, u"regler"_s), Qt::Unchecked, Qt::CheckStateRole));
    QCOMPARE(f.fx->count(u"select count(*) from Debiteur_Banque_Echeance where regler = :t"_s, {{u"t"_s, true}}), 0);
}

// The cheque's note is edited as rich text and stored as HTML; a note
// written before, in plain text, reads and shows as it was typed.
void TestDebiteurBanque::chequeNoteIsRichText()
{
    Banque f;
    f.avecCheques(u"200"_s, u"2"_s);
    // Written by SQL to bypass the editor. The angle brackets are the trap: read as HTML, <à>
    // would be taken for markup and the word could vanish.
    f.sql(u"update Debiteur_Banque_Echeance set Obesrvation = 'remis <à> la banque' where Num = 2"_s);
    Dataset& e = f.form->Debiteur_Banque_Echeance;
    e.refresh();
    QTableView* v = f.form->G_ECHENCE->view();
    const QModelIndex note = f.cellule(0, u"Obesrvation"_s);
    QAbstractItemDelegate* delegue = v->itemDelegateForIndex(note);
    // Opens the cell's editor by the same delegate calls a view makes, without starting an edit in
    // the view. The caller must delete the editor, and the result is null if it is not a
    // QTextEdit.
    const auto ouvrir = [&](const QModelIndex& index) {
        QWidget* editeur = delegue->createEditor(v->viewport(), QStyleOptionViewItem(), index);
        delegue->setEditorData(editeur, index);
        return qobject_cast<QTextEdit*>(editeur);
    };

    // Typed with Ctrl+B around a word, stored with its bold word.
    QTextEdit* editeur = ouvrir(note);
    QVERIFY(editeur);
    QTest::keyClicks(editeur, u"Cheque "_s);
    QTest::keyClick(editeur, Qt::Key_B, Qt::ControlModifier);
    QTest::keyClicks(editeur, u"sans provision"_s);
    delegue->setModelData(editeur, v->model(), note);
    delete editeur;
    // setModelData() leaves the row in edit, so the note reaches the database only with this post.
    e.post();
    const QString stockee =
        f.fx->scalar(u"select Obesrvation from Debiteur_Banque_Echeance where Num = 1"_s).toString();
    QVERIFY2(Qt::mightBeRichText(stockee), qPrintable(stockee));
    QCOMPARE(tulm::casework::texteNote(stockee), u"Cheque sans provision"_s);

    // Read back: the same words, the second one still bold; the cell shows the text.
    e.refresh();
    editeur = ouvrir(note);
    QCOMPARE(editeur->toPlainText(), u"Cheque sans provision"_s);
    QTextCursor c(editeur->document());
    // charFormat() describes the character before the cursor. Position 2 is thus the "h" of
    // "Cheque", and position 10 the first "n" of "sans", inside the bold part.
    c.setPosition(2);
    QCOMPARE(c.charFormat().fontWeight(), int(QFont::Normal));
    c.setPosition(10);
    QCOMPARE(c.charFormat().fontWeight(), int(QFont::Bold));
    // Closed unchanged, it writes nothing.
    delegue->setModelData(editeur, v->model(), note);
    delete editeur;
    QCOMPARE(e.state(), Dataset::Browse);
    auto* styled = static_cast<QStyledItemDelegate*>(delegue);
    QCOMPARE(styled->displayText(note.data(Qt::EditRole), QLocale()), u"Cheque sans provision"_s);

    // The old plain note: shown and edited as the text it is.
    const QModelIndex ancienne = f.cellule(1, u"Obesrvation"_s);
    QCOMPARE(styled->displayText(ancienne.data(Qt::EditRole), QLocale()), u"remis <à> la banque"_s);
    editeur = ouvrir(ancienne);
    QCOMPARE(editeur->toPlainText(), u"remis <à> la banque"_s);
    delete editeur;
}

void TestDebiteurBanque::ownership()
{
    Banque f;
    f.ajouter(u"AUTRE"_s, u"2"_s, u"agent2"_s);
    // Inserted by SQL because the first user shown, agent1, cannot build a plan for agent2's
    // debtor. The literal 1s rely on a fresh database, where the client and this debtor are both
    // number 1.
    f.sql(u"insert into Debiteur_Banque_Echeance (Num_Client, Num_Debiteur_Banque, Num, date_ech, regler, utilisateur) "
          "values (1, 1, 1, :d, :f, 'agent2')"_s,
          {{u"d"_s, QDate(2026, 2, 5)}, {u"f"_s, false}});
    const QStringList caches{u"Debiteur_Modifier"_s, u"Debiteur_Supprimer"_s, u"Debiteur_Echeances_Cree"_s,
                             u"Debiteur_Echeances_Ajoutter"_s, u"Imprimer_Paiement_Echence"_s,
                             u"Imprimer_Echence"_s};
    for (const QString& user : {u"agent1"_s, u"admin"_s}) {
        // The user is switched before the window is built, so that it opens under the new user.
        f.fx->becomeUser(user);
        f.show();
        // The debtor is followed by agent2, yet admin must get the same access as the owner. Only
        // agent1 is held to reading.
        const bool proprietaire = user == u"admin"_s;
        for (const QString& c : caches)
            QVERIFY2(f.shown(c) == proprietaire, qPrintable(user + u' ' + c));
        // Adding a debtor and opening the documents do not depend on who follows the current one.
        QVERIFY(f.shown(u"Debiteur_Ajoutter"_s) && f.shown(u"Debiteur_Documents"_s));
        for (const QString& g : {u"G1"_s, u"G02"_s, u"G3"_s, u"G4"_s, u"G5"_s, u"G6"_s, u"G9"_s})
            QVERIFY2(f.h.child(g)->isEnabled() == proprietaire, qPrintable(user + u' ' + g));
        QCOMPARE(f.form->Suivie_Par->isEnabled(), proprietaire);
        QCOMPARE(f.form->editor(u"Date_Contrat"_s)->isEnabled(), proprietaire);
        // Checked on the cheque inserted above; without a row there would be no cell whose flags
        // could be read.
        QCOMPARE(f.modifiable(0, u"N_Cheque"_s), proprietaire);
        QCOMPARE(f.modifiable(0, u"regler"_s), proprietaire);
        if (!proprietaire) {
            f.form->showRecordPage();
            f.h.screenshot(u"debiteur_banque_lecture_seule"_s);
        }
        f.form->reject();
    }
    // The list paints the user's own bank debtors.
    f.fx->becomeUser(u"agent1"_s);
    f.ajouter(u"MIEN"_s, u"3"_s, u"agent1"_s);
    f.show();
    f.h.screenshot(u"debiteur_banque_liste"_s);
}

void TestDebiteurBanque::deleteTakesTheCheques()
{
    Banque f;
    f.ajouter(u"PREMIER"_s, u"1"_s);
    const qlonglong deux = f.ajouter(u"SECOND"_s, u"2"_s);
    f.show();
    f.surCheques();
    f.plan(u"200"_s, u"2"_s);
    f.form->showListPage();
    // Two yes delete it, with its cheques; a no keeps everything.
    f.messages.answerConfirm(true);
    f.messages.answerConfirm(false);
    f.click(u"Debiteur_Supprimer"_s);
    QCOMPARE(f.fx->count(u"select count(*) from Debiteur_Banque_Echeance"_s), 2);
    f.messages.answerConfirm(true);
    f.messages.answerConfirm(true);
    f.click(u"Debiteur_Supprimer"_s);
    QCOMPARE(f.fx->count(u"select count(*) from Debiteur_Banque"_s), 1);
    QCOMPARE(f.fx->count(u"select count(*) from Debiteur_Banque_Echeance"_s), 0);
    // The next bank debtor takes the number back and starts with no cheque.
    QCOMPARE(f.ajouter(u"TROISIEME"_s, u"3"_s), deux);
    QCOMPARE(f.fx->count(u"select count(*) from Debiteur_Banque_Echeance"_s), 0);

    // A cheque that cannot go keeps the bank debtor too.
    f.form->reject();
    f.show();
    f.d().Debiteur_Banque.locate(u"Num_Debiteur_Banque"_s, deux);
    f.surCheques();
    f.plan(u"200"_s, u"2"_s);
    f.form->showListPage();
    // Set up only after the plan exists. The condition is always true, so every deletion of a
    // cheque fails, and the debtor's own deletion has to be undone with it.
    f.refuser(u"delete"_s, u"Debiteur_Banque_Echeance"_s, u"1 = 1"_s);
    f.messages.answerConfirm(true);
    f.messages.answerConfirm(true);
    f.click(u"Debiteur_Supprimer"_s);
    QCOMPARE(f.said(ScriptedMessages::Error).size(), 1);
    // PREMIER and TROISIEME are both still there.
    QCOMPARE(f.fx->count(u"select count(*) from Debiteur_Banque"_s), 2);
}

void TestDebiteurBanque::handOver()
{
    Banque f;
    f.ajouter(u"PREMIER"_s, u"1"_s);
    const qlonglong n = f.ajouter(u"SECOND"_s, u"2"_s);
    f.sql(u"insert into Debiteur_Banque_Echeance (Num_Client, Num_Debiteur_Banque, Num, date_ech, N_Cheque) "
          "values (1, :n, 1, :d1, 'A1'), (1, :n, 2, :d2, 'A2'), (1, :n, 3, :d3, 'A3')"_s,
          {{u"n"_s, n}, {u"d1"_s, QDate(2026, 2, 5)}, {u"d2"_s, QDate(2026, 3, 5)}, {u"d3"_s, QDate(2026, 4, 5)}});
    // Moves away from the debtor to be found, so that landing on it can only come from the
    // hand-over.
    f.d().Debiteur_Banque.first();
    // The request is passed through the shared data module and has to be complete before show(),
    // since the window acts on it when it opens.
    f.d().Rech_Debiteur_Banque = true;
    f.d().Num_Debiteur_Banque_Rech = QString::number(n);
    // The middle cheque of three is asked for: a window that simply stayed on the first or last
    // row would fail.
    f.d().N_Cheque1 = u"A2"_s;
    f.show();
    QVERIFY(f.form->isRecordPageShown());
    QCOMPARE(f.form->recordTabs()->currentIndex(), int(TF_Debiteur_Banque::Versement));
    QCOMPARE(f.d().Debiteur_Banque.value(u"Num_Debiteur_Banque"_s).toLongLong(), n);
    QCOMPARE(f.form->Debiteur_Banque_Echeance.value(u"N_Cheque"_s).toString(), u"A2"_s);
    // The hand-over is the caller's to clear.
    QVERIFY(f.d().Rech_Debiteur_Banque);
    f.h.screenshot(u"debiteur_banque_passation"_s);
    f.form->reject();

    // A bank debtor that is not found leaves the window on its list.
    f.d().Num_Debiteur_Banque_Rech = u"99"_s;
    f.show();
    QVERIFY(!f.form->isRecordPageShown());
}

void TestDebiteurBanque::documentsFolder()
{
    Banque f;
    f.d().BASE = u"RECOUVREMENT"_s;
    const qlonglong n = f.ajouter(u"HADDAD"_s, u"0079/../1"_s);
    f.show();
    QString dossier;
    f.runner.on(u"F_Client_Documents"_s, [&f, &dossier](QDialog&) {
        // The folder is captured while the documents dialog is open, which shows that the path is
        // set before the dialog runs.
        dossier = f.d().Chemin_FTP;
        return int(QDialog::Rejected);
    });
    f.click(u"Debiteur_Documents"_s);
    // The slashes are dropped from the account, so 0079/../1 becomes 0079..1 and adds no folder
    // level. The debtor's number at the end keeps two debtors with the same name and account
    // apart.
    QCOMPARE(dossier, u"RECOUVREMENT\\Debiteur_BANQUE\\HADDAD_ALI_0079..1_"_s + QString::number(n));
}

// Supplies main() with a Qt application object. The .moc include after it is required because the
// Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestDebiteurBanque)
#include "tst_debiteur_banque.moc"
