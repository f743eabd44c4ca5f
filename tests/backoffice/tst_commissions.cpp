// TULM_DATABASE_TEST: runs on SQLite and on PostgreSQL.
// The agents' commissions: who sees which payments, the period filter, the
// payout of a selection (exact sum, one transaction, nothing paid twice
// between workstations), taking the paid mark off, and the print of exactly
// the rows the grid shows, its filter sent to the server as bound values.
#include "backoffice/PosteDeTest.h"

#include "backoffice/CommissionStore.h"
#include "backoffice/U_Paiement_utilisateur.h"
#include "backoffice/U_Paiement_utilisateur_cree.h"
#include "core/ReportFolders.h"
#include "core/U_Appel_Rapport.h"
#include "support/PrivateCluster.h"
#include "widgets/Application.h"
#include "widgets/DataGrid.h"
#include "widgets/FieldEditors.h"
#include "widgets/GridFilter.h"
#include "widgets/LoadingSplash.h"

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableView>
#include <QScopeGuard>
#include <QToolButton>
#include <QtTest>

#include <memory>

using namespace Qt::StringLiterals;
using tulm::db::Dataset;
using tulm::db::Money;
using tulm::widgets::FilterCondition;
using tulm::widgets::GridFilter;
using tulm::widgets::ScriptedMessages;
using Said = ScriptedMessages::Said;
using Op = FilterCondition::Op;

namespace {

// The fixed time of every test here. Its date, 15 March 2026, is what a payout must propose and
// write, so tests compare with it and not with the computer's clock.
const QDateTime Maintenant(QDate(2026, 3, 15), QTime(10, 30));

// The result of the parse is dereferenced at once, so the text must be a valid amount. Amounts are
// written as text to keep all their decimals: "100.1234" has no exact double.
Money m(const char* text)
{
    return *Money::parse(QString::fromLatin1(text));
}

// Debtor files of client 1 and their owners (debtor 5 has none).
struct Dossier {
    int num;
    const char* code;
    // A null pointer is stored as NULL: a file without an owner, which is not the same as an empty
    // name.
    const char* proprietaire;
};
const Dossier Dossiers[] = {
    {1, "D001", "agent1"}, {2, "D002", "agent1"}, {3, "D003", "agent2"}, {4, "D004", "O'Brien"}, {5, "D005", nullptr}};

// The payments: who recorded them is not always the file's owner.
struct Paiement {
    int debiteur;
    int n;
    QDate date;
    const char* montant;
    bool regle;
    // Goes to the payment's own user column. It differs from the file's owner in several rows, so
    // that a test fails if the two are confused.
    const char* enregistre;
    const char* commission;
    QVariant paye; // NULL for a payment recorded before the mark existed
    // Left invalid, it is stored as NULL.
    QDate datePaye;
};
// For agent1 only 1/1 and 1/2 are due, together 150.13: 1/3 is already paid and 2/1 is not
// settled. The seven amounts add up to 2950 and the commissions to 295.13. Tests state these
// figures literally, so a change here must be carried over to them.
const Paiement Paiements[] = {
    {1, 1, QDate(2026, 1, 10), "1000", true, "agent1", "100.1234", false, {}},
    {1, 2, QDate(2026, 2, 10), "500", true, "agent2", "50.0066", false, {}},
    {1, 3, QDate(2026, 2, 20), "300", true, "agent1", "30", true, QDate(2026, 2, 28)},
    {2, 1, QDate(2026, 3, 1), "200", false, "agent1", "20", false, {}},
    {3, 1, QDate(2026, 1, 15), "800", true, "agent1", "80", false, {}},
    {4, 1, QDate(2026, 2, 1), "100", true, "agent1", "10", false, {}},
    {5, 1, QDate(2026, 2, 5), "50", true, "admin", "5", QVariant(), {}},
};

// Test bench for the commissions window: one client, the files and payments above, and a template
// folder of its own. Rows are in place once it is constructed; the window comes with show(), which
// leaves a test room to change rights or add templates first.
struct Commissions : bureautest::Poste {
    QTemporaryDir base; // the local template folder
    std::unique_ptr<TF_Paiement_utilisateur> form;

    // The chosen user is put first in the list of accounts, which makes him the one the window
    // opens for; the others follow so that each owner has an account.
    explicit Commissions(const QString& utilisateur = u"admin"_s)
        : Poste(Maintenant, QStringList{utilisateur} + autres(utilisateur))
    {
        // The folder starts empty, so the report chooser can offer only the templates a test saves
        // into it.
        tulm::core::ReportFolders::setLocalFolder(base.path());
        sql(u"insert into Client (Num_Client, Societe) values (1, 'CREANCIER')"_s);
        for (const Dossier& d : Dossiers)
            sql(u"insert into Debiteur (Num_Client, Num_Debiteur, Num_Code_Debiteur, Nom, utilisateur) "
                "values (1, :n, :c, 'NOM', :u)"_s,
                {{u"n"_s, d.num},
                 {u"c"_s, QString::fromLatin1(d.code)},
                 {u"u"_s, d.proprietaire ? QVariant(QString::fromLatin1(d.proprietaire)) : QVariant()}});
        for (const Paiement& p : Paiements)
            sql(u"insert into Debiteur_Paiement (Num_Client, Num_Debiteur, Num_Paiement, Date_paiement, Montant, regler, "
                "utilisateur, Taux_utilisateur, Somme_utilisateur, Paiement_utilisateur, Date_Paiement_utilisateur) "
                "values (1, :d, :n, :dp, :m, :r, :u, :t, :s, :p, :dpu)"_s,
                {{u"d"_s, p.debiteur},
                 {u"n"_s, p.n},
                 {u"dp"_s, p.date},
                 {u"m"_s, QVariant::fromValue(m(p.montant))},
                 {u"r"_s, p.regle},
                 {u"u"_s, QString::fromLatin1(p.enregistre)},
                 {u"t"_s, QVariant::fromValue(m("10"))},
                 {u"s"_s, QVariant::fromValue(m(p.commission))},
                 {u"p"_s, p.paye},
                 {u"dpu"_s, p.datePaye.isValid() ? QVariant(p.datePaye) : QVariant()}});
    }
    // The window goes first, then the global folder setting is cleared. The temporary directory is
    // deleted only after this body, so the setting never points at a folder that is gone.
    ~Commissions()
    {
        form.reset();
        tulm::core::ReportFolders::setLocalFolder({});
    }
    // The user is removed from this list because the constructor already puts him in front;
    // otherwise he would be there twice.
    static QStringList autres(const QString& utilisateur)
    {
        QStringList tous{u"admin"_s, u"agent1"_s, u"agent2"_s, u"O'Brien"_s};
        tous.removeAll(utilisateur);
        return tous;
    }
    // Writes beside the window, like another workstation: an open list does not show the change
    // until it is read again.
    void sql(const QString& text, const QVariantMap& params = {}) { fx->setup().exec(text, params); }

    void show()
    {
        form = std::make_unique<TF_Paiement_utilisateur>();
        h.setForm(form.get());
        h.show();
    }
    Dataset& liste() { return form->Paiement_utilisateur; }

    // "debtor/payment" of the rows a grid shows, in grid order.
    static QStringList lignes(const tulm::widgets::DataGrid& g)
    {
        QStringList out;
        const Dataset& d = *g.dataset();
        // A filter or a sort makes grid rows and dataset rows differ, so each grid row is
        // translated with datasetRow() before its key is read.
        for (int r = 0; r < g.rowCount(); ++r)
            out << cle(d, g.datasetRow(r));
        return out;
    }
    // Every row of a dataset in its own order, with no grid in between. It is used on P_Print to
    // list what a print would contain.
    static QStringList lignes(const Dataset& d)
    {
        QStringList out;
        for (int r = 0; r < d.recordCount(); ++r)
            out << cle(d, r);
        return out;
    }
    // Debtor 1 with payment 2 gives "1/2". Client 1 is the only client, so these two numbers are
    // enough to identify a payment.
    static QString cle(const Dataset& d, int row)
    {
        return d.value(row, d.fieldIndex(u"Num_Debiteur")).toString() + u'/'
               + d.value(row, d.fieldIndex(u"N")).toString();
    }
    // The current row of the list on that payment.
    void surLigne(int debiteur, int n)
    {
        // When the row is missing, QVERIFY marks the test as failed but returns only from this
        // helper; the test itself goes on.
        QVERIFY(liste().locate({u"Num_Debiteur"_s, u"N"_s}, {debiteur, n}));
    }
    // Paiement_utilisateur and Date_Paiement_utilisateur of a payment.
    QVariantList marque(int debiteur, int n)
    {
        using tulm::db::Type;
        // Asks the table and not the list. The types are given so that both engines answer with a
        // Boolean and a date.
        return fx->row(u"select Paiement_utilisateur, Date_Paiement_utilisateur from Debiteur_Paiement "
                       "where Num_Client = 1 and Num_Debiteur = "_s
                           + QString::number(debiteur) + u" and Num_Paiement = "_s + QString::number(n),
                       {Type::Bool, Type::Date});
    }
    // Counts marks that are true, so a NULL mark is left out. A fresh bench gives 1, for payment
    // 1/3.
    qlonglong payes() { return fx->count(u"select count(*) from Debiteur_Paiement where Paiement_utilisateur = :v"_s, {{u"v"_s, true}}); }
    void save(const QString& name) { h.screenshot(u"backoffice-"_s + name); }
};

// A filter of the given conditions.
GridFilter filtre(const QList<FilterCondition>& conditions)
{
    GridFilter f;
    f.conditions = conditions;
    f.description = u"filtre"_s;
    return f;
}

// A template listing the debtor code of every commission row.
void modeleListe(const QString& chemin)
{
    tulm::report::ReportTemplate tpl;
    tulm::report::ReportBand band;
    band.name = u"Lignes"_s;
    // The band is tied to its rows by this dataset name, and the item's text uses the same name to
    // reach the fields.
    band.dataset = u"B_Paiement_utilisateur"_s;
    band.range = tulm::report::RowRange::AllRows;
    band.heightMm = 8;
    tulm::report::ReportItem item;
    item.geometryMm = QRectF(0, 0, 150, 6);
    // Prints for instance "Ligne D001-2". printedPdf() finds its rows by the leading word, so the
    // two must change together.
    item.text = u"Ligne [B_Paiement_utilisateur.\"Num_Code_Debiteur\"]-[B_Paiement_utilisateur.\"N\"]"_s;
    band.items.push_back(item);
    tpl.bands.push_back(band);
    tpl.save(chemin);
}

} // namespace

// Each test builds its own Commissions. Dialogs are answered by handlers registered on the runner
// under the dialog's name, and a handler must be registered before the click that opens its
// dialog.
class TestCommissions : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void whoSeesWhat_data();
    void whoSeesWhat();
    void periodFilter();
    void payout_data();
    void payout();
    void payoutOfAnotherWorkstation();
    void refusedRowUndoesThePayout();
    void concurrentPayout();
    void payoutAfterServerRestart();
    void uncheck();
    void printIsTheGrid_data();
    void printIsTheGrid();
    void printedPdf();
    void filterRefusesWhatItCannotKeep_data();
    void filterRefusesWhatItCannotKeep();
};

void TestCommissions::whoSeesWhat_data()
{
    QTest::addColumn<QString>("utilisateur");
    QTest::addColumn<QStringList>("lignes");
    QTest::addColumn<QString>("montants");
    QTest::addColumn<QString>("commissions");
    // agent1 sees the payment agent2 recorded on his file, not the one he
    // recorded on agent2's file.
    QTest::newRow("admin") << u"admin"_s << QStringList{u"1/1"_s, u"1/2"_s, u"1/3"_s, u"2/1"_s, u"3/1"_s, u"4/1"_s, u"5/1"_s}
                           << u"2950.00"_s << u"295.13"_s;
    // 1000 + 500 + 300 + 200 makes 2000, and 100.1234 + 50.0066 + 30 + 20 makes exactly 200.13.
    QTest::newRow("agent1") << u"agent1"_s << QStringList{u"1/1"_s, u"1/2"_s, u"1/3"_s, u"2/1"_s} << u"2000.00"_s
                            << u"200.13"_s;
    // agent2 recorded 1/2 but does not see it, since that file is agent1's; he sees 3/1, which
    // agent1 recorded on his file.
    QTest::newRow("agent2") << u"agent2"_s << QStringList{u"3/1"_s} << u"800.00"_s << u"80.00"_s;
    // The quote would end a text literal early if the user's name were pasted into the statement.
    QTest::newRow("a name with a quote") << u"O'Brien"_s << QStringList{u"4/1"_s} << u"100.00"_s << u"10.00"_s;
}

void TestCommissions::whoSeesWhat()
{
    QFETCH(QString, utilisateur);
    QFETCH(QStringList, lignes);
    QFETCH(QString, montants);
    QFETCH(QString, commissions);
    Commissions f(utilisateur);
    // All rights are turned off and one is given back, so the two buttons checked at the end must
    // differ.
    f.fx->setAllRights(false);
    f.d().Paiement_utilisateur_Decocher = true;
    // The loading splash is up while the list is read.
    QString chargement;
    // The form is built here and not by show(), because afterOpen() has to be attached before the
    // window opens its list.
    f.form = std::make_unique<TF_Paiement_utilisateur>();
    f.liste().afterOpen([&chargement](Dataset&) {
        // There is a splash only while something is loading, hence the null test. The text is
        // gathered inside the callback because the splash is gone once show() returns.
        if (auto* s = tulm::widgets::frmLoading())
            for (auto* l : s->findChildren<QLabel*>())
                chargement += l->text();
    });
    f.h.setForm(f.form.get());
    f.h.show();
    QVERIFY2(chargement.contains(u"Chargement.."_s), qPrintable(chargement));
    QVERIFY(!tulm::widgets::frmLoading());

    QCOMPARE(Commissions::lignes(*f.form->Grid), lignes);
    // Under the user column the footer gives the number of rows, not a sum.
    QCOMPARE(f.form->Grid->footerValue(u"utilisateur"_s).toInt(), lignes.size());
    QCOMPARE(f.form->Grid->footerValue(u"Montant"_s).value<Money>().toString(), montants);
    QCOMPARE(f.form->Grid->footerValue(u"Somme_utilisateur"_s).value<Money>().toString(), commissions);
    // The owner of the file, the debtor's code and the constant text.
    QVERIFY(f.liste().locate({u"Num_Debiteur"_s, u"N"_s}, {lignes.first().section(u'/', 0, 0).toInt(), 1}));
    QCOMPARE(f.liste().value(u"Procedure0"_s).toString(), u"Paiement"_s);
    QVERIFY(f.liste().value(u"Num_Code_Debiteur"_s).toString().startsWith(u"D00"_s));
    // The buttons follow the rights.
    QVERIFY(!f.form->Paiement_utilisateur_Cree->isEnabled());
    QVERIFY(f.form->Paiement_utilisateur_Decocher->isEnabled());
    if (utilisateur == u"admin"_s)
        f.save(u"F_Paiement_utilisateur"_s);
}

void TestCommissions::periodFilter()
{
    Commissions f;
    f.show();
    QCOMPARE(f.form->windowTitle(), u"F_Paiement_utilisateur"_s);
    // Types a period, presses the filter button and returns the rows left in the grid, so each
    // check below is one full use of the filter.
    auto filtrer = [&f](QDate du, QDate au) {
        f.form->D1->setDate(du);
        f.form->D2->setDate(au);
        f.h.click(u"B_Filter"_s);
        return Commissions::lignes(*f.form->Grid);
    };
    // Both bounds are included; a second period replaces the first.
    QCOMPARE(filtrer(QDate(2026, 1, 10), QDate(2026, 1, 15)), (QStringList{u"1/1"_s, u"3/1"_s}));
    // Were the second period added to the first, no row could satisfy both and the grid would be
    // empty.
    QCOMPARE(filtrer(QDate(2026, 2, 10), QDate(2026, 2, 20)), (QStringList{u"1/2"_s, u"1/3"_s}));
    // The footer follows the filter: 500 + 300 of the two rows shown, not the total of the list.
    QCOMPARE(f.form->Grid->footerValue(u"Montant"_s).value<Money>(), m("800"));
    // Nothing is read again: a payment added meanwhile is not listed.
    f.sql(u"insert into Debiteur_Paiement (Num_Client, Num_Debiteur, Num_Paiement, Date_paiement, Montant, regler) "
          "values (1, 1, 9, '2026-02-15', 10, :r)"_s,
          {{u"r"_s, true}});
    // Payment 1/9 is dated 15 February, inside the period, so it would appear here if the button
    // read the table again.
    QCOMPARE(filtrer(QDate(2026, 2, 10), QDate(2026, 2, 20)), (QStringList{u"1/2"_s, u"1/3"_s}));
    // "Effacer" shows every row again.
    f.form->Grid->findChild<QToolButton*>(u"ClearFilter"_s)->click();
    // Seven is the number of rows read when the window opened; 1/9 is still not among them.
    QCOMPARE(f.form->Grid->rowCount(), 7);
}

void TestCommissions::payout_data()
{
    QTest::addColumn<QString>("cocher");      // "tous", "premier", "aucun"
    QTest::addColumn<bool>("sansDate");
    QTest::addColumn<bool>("valider");
    QTest::addColumn<QString>("somme");       // "Somme de la Selection:" before closing
    QTest::addColumn<QStringList>("payees");  // payments marked paid afterwards
    QTest::addColumn<QString>("message");
    // The sum is 100.1234 + 50.0066 = 150.13.
    QTest::newRow("every due commission") << u"tous"_s << false << true << u"150.13"_s
                                          << QStringList{u"1/1"_s, u"1/2"_s} << QString();
    // 100.1234 is shown with two decimals as 100.12.
    QTest::newRow("one of them") << u"premier"_s << false << true << u"100.12"_s << QStringList{u"1/1"_s} << QString();
    // Accepting with no row ticked is no error: nothing is paid and nothing is said.
    QTest::newRow("nothing selected") << u"aucun"_s << false << true << u"0.00"_s << QStringList() << QString();
    // The rows are ticked and the dialog accepted, but without a date the payout ends in an error
    // and no payment is marked.
    QTest::newRow("no date") << u"tous"_s << true << true << u"150.13"_s << QStringList() << u"error"_s;
    QTest::newRow("cancelled") << u"tous"_s << false << false << u"150.13"_s << QStringList() << QString();
}

void TestCommissions::payout()
{
    QFETCH(QString, cocher);
    QFETCH(bool, sansDate);
    QFETCH(bool, valider);
    QFETCH(QString, somme);
    QFETCH(QStringList, payees);
    QFETCH(QString, message);
    Commissions f;
    f.show();
    f.surLigne(2, 1); // a row of agent1's, not itself due
    QStringList candidats;
    QString lu;
    QString auDebut;
    QDate jour;
    // Runs while the dialog is up, in place of a user. What it reads goes into locals of the test,
    // to be checked once the click has returned.
    f.runner.on(u"F_Paiement_utilisateur_cree"_s, [&](QDialog& d) {
        auto& dlg = static_cast<TF_Paiement_utilisateur_cree&>(d);
        jour = dlg.D->date();
        candidats = Commissions::lignes(*dlg.G);
        auDebut = dlg.somme_select->text();
        if (cocher == u"tous"_s) {
            // The header's box ticks every row.
            dlg.G->model()->setHeaderData(0, Qt::Horizontal, Qt::Checked, Qt::CheckStateRole);
        } else if (cocher == u"premier"_s) {
            // Ticks both rows and takes one off again, so the sum must also go down: from 150.13
            // back to 100.12.
            dlg.G->setTicked(0, true);
            dlg.G->setTicked(1, true);
            dlg.G->setTicked(1, false);
            // The ticks are kept by key when the candidates are read again.
            dlg.Q.refresh();
        }
        // Read after the refresh, so for "premier" it also proves that the tick and its sum
        // survived the new reading.
        lu = dlg.somme_select->text();
        if (sansDate)
            dlg.D->setDate(QDate());
        if (cocher == u"tous"_s && !sansDate && valider) {
            // The screenshot helper works on one form at a time. It is lent to the dialog and then
            // given back to the main window, which the rest of the test uses.
            f.h.setForm(&dlg);
            f.save(u"F_Paiement_utilisateur_cree"_s);
            f.h.setForm(f.form.get());
        }
        return int(valider ? QDialog::Accepted : QDialog::Rejected);
    });
    f.h.click(u"Paiement_utilisateur_Cree"_s);
    // Today's date from the server; agent1's settled, unpaid payments only.
    QCOMPARE(jour, Maintenant.date());
    // The agent is the owner of the file on the current row, 2/1. That row is not settled and so
    // is not offered itself, and neither is 1/3, which is already paid.
    QCOMPARE(candidats, (QStringList{u"1/1"_s, u"1/2"_s}));
    QCOMPARE(auDebut, u"0.00"_s);
    QCOMPARE(lu, somme);
    QStringList marquees;
    // Goes through both candidates in a fixed order, so the marked ones can be compared directly
    // with the expected list. "1/2" is split at the slash into debtor 1 and payment 2.
    for (const QString& k : QStringList{u"1/1"_s, u"1/2"_s}) {
        const QVariantList v = f.marque(k.section(u'/', 0, 0).toInt(), k.section(u'/', 1).toInt());
        if (v.at(0).toBool()) {
            marquees << k;
            QCOMPARE(v.at(1).toDate(), Maintenant.date());
        }
    }
    QCOMPARE(marquees, payees);
    QCOMPARE(f.payes(), 1 + payees.size()); // 1/3 was paid before
    QCOMPARE(f.messages.said(), (message.isEmpty() ? QList<Said>() : QList<Said>{{ScriptedMessages::Error, message}}));
    // The list is read again after a payout.
    if (valider && !payees.isEmpty()) {
        QVERIFY(f.liste().locate({u"Num_Debiteur"_s, u"N"_s}, {1, 1}));
        QVERIFY(f.liste().value(u"Paiement_utilisateur"_s).toBool());
    }
}

void TestCommissions::payoutOfAnotherWorkstation()
{
    Commissions f;
    f.show();
    f.surLigne(1, 1);
    // While the dialog is open another workstation pays 1/2: the payout of
    // both is refused whole, and 1/2 keeps the other's date.
    f.runner.on(u"F_Paiement_utilisateur_cree"_s, [&](QDialog& d) {
        auto& dlg = static_cast<TF_Paiement_utilisateur_cree&>(d);
        dlg.G->model()->setHeaderData(0, Qt::Horizontal, Qt::Checked, Qt::CheckStateRole);
        // Comes after the dialog has read its candidates and ticked them, so the payout starts
        // from a choice that is out of date.
        f.sql(u"update Debiteur_Paiement set Paiement_utilisateur = :v, Date_Paiement_utilisateur = '2026-03-14' "
              "where Num_Debiteur = 1 and Num_Paiement = 2"_s,
              {{u"v"_s, true}});
        return int(QDialog::Accepted);
    });
    f.h.click(u"Paiement_utilisateur_Cree"_s);
    QCOMPARE(f.messages.said(), (QList<Said>{{ScriptedMessages::Error, u"error"_s}}));
    // 1/1 was still due, but it shares the payout with 1/2 and so must stay unpaid.
    QCOMPARE(f.marque(1, 1).at(0).toBool(), false);
    QCOMPARE(f.marque(1, 2).at(1).toDate(), QDate(2026, 3, 14));

    // A payment no longer settled is not paid either.
    f.sql(u"update Debiteur_Paiement set regler = :v where Num_Debiteur = 4"_s, {{u"v"_s, false}});
    // Calls the store without the dialog, which would not offer 4/1 at all. Each key is client,
    // debtor, payment, and one row that is not due makes the whole call throw.
    QVERIFY_THROWS_EXCEPTION(std::exception, tulm::backoffice::CommissionStore::payer(
                                                 f.d().C1, {{1, 1, 1}, {1, 4, 1}}, Maintenant.date()));
    QCOMPARE(f.marque(1, 1).at(0).toBool(), false);
}

void TestCommissions::refusedRowUndoesThePayout()
{
    Commissions f;
    const bool pg = tulm::test::TestDatabase::engine() == tulm::db::Engine::Postgres;
    if (pg) {
        // A trigger stands in for a failure in the middle of the payout. PostgreSQL needs a
        // function for it, while SQLite takes the condition and the abort in the trigger itself.
        f.sql(u"create function refus_commission() returns trigger as $$ begin "
              "if new.Num_Debiteur = 3 then raise exception 'refus'; end if; return new; end $$ language plpgsql"_s);
        f.sql(u"create trigger refus before update on Debiteur_Paiement for each row execute function refus_commission()"_s);
    } else {
        f.sql(u"create trigger refus before update on Debiteur_Paiement when new.Num_Debiteur = 3 "
              "begin select raise(abort, 'refus'); end"_s);
    }
    // agent2's file 3 is refused after 1/1 and 1/2 were marked: none stays.
    QVERIFY_THROWS_EXCEPTION(std::exception, tulm::backoffice::CommissionStore::payer(
                                                 f.d().C1, {{1, 1, 1}, {1, 1, 2}, {1, 3, 1}}, Maintenant.date()));
    // The one left is 1/3, paid from the start; the marks set before the refusal are gone.
    QCOMPARE(f.payes(), 1);
    // A depth of 0 means that the failed payout left no transaction open on the connection the
    // window goes on using.
    QCOMPARE(f.d().C1.transactionDepth(), 0);
    // The connection goes on working.
    tulm::backoffice::CommissionStore::payer(f.d().C1, {{1, 1, 1}}, Maintenant.date());
    // 1/3 and now 1/1. File 1 is not concerned by the trigger, so the payout that follows goes
    // through.
    QCOMPARE(f.payes(), 2);
}

void TestCommissions::concurrentPayout()
{
    Commissions f;
    // Needs two sessions and a row lock that one waits for, so it runs on PostgreSQL only.
    if (tulm::test::TestDatabase::engine() != tulm::db::Engine::Postgres)
        QSKIP("two workstations at once need the server");
    f.show();
    f.surLigne(1, 1);
    // The other workstation pays 1/2 in a transaction still open when this
    // one pays 1/1 and 1/2: this one waits for it, then finds 1/2 paid.
    f.runner.on(u"F_Paiement_utilisateur_cree"_s, [&](QDialog& d) {
        static_cast<TF_Paiement_utilisateur_cree&>(d).G->model()->setHeaderData(0, Qt::Horizontal, Qt::Checked,
                                                                                Qt::CheckStateRole);
        return int(QDialog::Accepted);
    });
    // The other side's update carries the same conditions as a payout: settled and not yet paid,
    // with NULL counted as not paid. The click is handed over as a function, so that it runs while
    // that transaction is still open.
    data1test::OtherWorkstation other(
        f.fx->database().params(),
        u"update Debiteur_Paiement set Paiement_utilisateur = true, Date_Paiement_utilisateur = '2026-03-14' "
        "where Num_Client = 1 and Num_Debiteur = 1 and Num_Paiement = 2 and regler = true "
        "and (Paiement_utilisateur is null or Paiement_utilisateur <> true)"_s,
        {}, [&] { f.h.click(u"Paiement_utilisateur_Cree"_s); });
    QVERIFY2(other.failure.isEmpty(), qPrintable(other.failure));
    // Without a wait actually seen, the two payouts might simply have run one after the other, and
    // the checks below would prove nothing about concurrency.
    QVERIFY(other.sawWait);
    QCOMPARE(f.messages.said(), (QList<Said>{{ScriptedMessages::Error, u"error"_s}}));
    QCOMPARE(f.marque(1, 1).at(0).toBool(), false);
    // The row keeps the other workstation's date, 14 March, and not this one's 15 March.
    QCOMPARE(f.marque(1, 2), (QVariantList{true, QDate(2026, 3, 14)}));
}

// The office server restarts while the window is open. The payout under
// way is told in French that the connection was lost and that nothing was
// recorded; the window's next payout opens the session again with the same
// account and pays. Run on a cluster of the test's own: stopping the
// suite's shared cluster would break the tests running beside this one.
void TestCommissions::payoutAfterServerRestart()
{
    if (tulm::test::TestDatabase::engine() != tulm::db::Engine::Postgres)
        QSKIP("an embedded database has no server to lose");
    tulm::test::PrivateCluster cluster;
    const QByteArray sharedPort = qgetenv("TULM_PG_PORT");
    // Puts the port back however the test ends, a failed check included, so that later tests reach
    // the shared cluster again.
    const auto restorePort = qScopeGuard([&] { qputenv("TULM_PG_PORT", sharedPort); });
    // Must be set before the bench is built, since that is when its connections are opened. The
    // cluster is declared before the bench and is therefore destroyed after it.
    qputenv("TULM_PG_PORT", QByteArray::number(cluster.serverParams().port));
    Commissions f;
    f.show();
    f.surLigne(1, 1);
    const QString user = f.d().currentUser();

    // The server is running again before the payout is tried. What is lost is the sessions opened
    // earlier, not the server.
    cluster.crash();
    cluster.resume();
    // runGuarded() turns the exception into a message and returns false, as it does for an action
    // of the window.
    QVERIFY(!tulm::widgets::runGuarded(
        [&] { tulm::backoffice::CommissionStore::payer(f.d().C1, {{1, 1, 1}}, Maintenant.date()); }));
    const QString lost = u"La connexion au serveur de la base de données a été perdue. Elle sera rétablie à la "
                         "prochaine action. L'opération en cours n'a pas été enregistrée : refaites-la."_s;
    QCOMPARE(f.messages.said(), (QList<Said>{{ScriptedMessages::Error, lost}}));
    // The test's own connection was cut too: its first statement says so.
    QVERIFY_THROWS_EXCEPTION(tulm::db::Error, f.payes());
    // The second statement works on a reopened session. The count is still 1, so the interrupted
    // payout recorded nothing.
    QCOMPARE(f.payes(), 1);

    f.runner.on(u"F_Paiement_utilisateur_cree"_s, [&](QDialog& d) {
        static_cast<TF_Paiement_utilisateur_cree&>(d).G->model()->setHeaderData(0, Qt::Horizontal, Qt::Checked,
                                                                                Qt::CheckStateRole);
        return int(QDialog::Accepted);
    });
    f.h.click(u"Paiement_utilisateur_Cree"_s);
    QCOMPARE(f.messages.said().size(), 1); // nothing more said
    // 1/3 from the start, then 1/1 and 1/2 from this payout. Had the interrupted attempt paid 1/1,
    // it would not have been a candidate here.
    QCOMPARE(f.payes(), 3);
    QCOMPARE(f.marque(1, 2), (QVariantList{true, Maintenant.date()}));
    QCOMPARE(f.d().currentUser(), user);
    QVERIFY(f.liste().locate({u"Num_Debiteur"_s, u"N"_s}, {1, 2}));
    QVERIFY(f.liste().value(u"Paiement_utilisateur"_s).toBool());
}

void TestCommissions::uncheck()
{
    Commissions f;
    f.show();
    f.surLigne(1, 3);
    // First the user declines, and the payment must stay marked; then the same click is confirmed.
    f.messages.answerConfirm(false);
    f.h.click(u"Paiement_utilisateur_Decocher"_s);
    QCOMPARE(f.marque(1, 3).at(0).toBool(), true);
    f.surLigne(1, 3);
    f.messages.answerConfirm(true);
    f.h.click(u"Paiement_utilisateur_Decocher"_s);
    QCOMPARE(f.messages.said(), (QList<Said>{{ScriptedMessages::Confirm, u"Confirmez a Decocher ?"_s},
                                             {ScriptedMessages::Confirm, u"Confirmez a Decocher ?"_s}}));
    // Unpaid again, its payout date kept; the list shows it.
    QCOMPARE(f.marque(1, 3), (QVariantList{false, QDate(2026, 2, 28)}));
    // The row is looked up again because the check must read 1/3 in the list and not whichever row
    // is current after the change.
    f.surLigne(1, 3);
    QCOMPARE(f.liste().value(u"Paiement_utilisateur"_s).toBool(), false);
    // It is due again at the agent's next payout.
    QStringList candidats;
    f.runner.on(u"F_Paiement_utilisateur_cree"_s, [&](QDialog& d) {
        candidats = Commissions::lignes(*static_cast<TF_Paiement_utilisateur_cree&>(d).G);
        // Rejected, so looking at the candidates pays nothing.
        return int(QDialog::Rejected);
    });
    f.h.click(u"Paiement_utilisateur_Cree"_s);
    QCOMPARE(candidats, (QStringList{u"1/1"_s, u"1/2"_s, u"1/3"_s}));

    // An agent with nothing due gets an empty dialog whose sum reads 0.
    f.sql(u"update Debiteur_Paiement set Paiement_utilisateur = :v where Num_Debiteur = 3"_s, {{u"v"_s, true}});
    // The update went round the window, so the list is read again before the row is chosen. 3/1
    // was the only commission on agent2's files, and nothing is now due to him.
    f.liste().refresh();
    f.surLigne(3, 1);
    // Starts as a value the dialog cannot show, so that "0.00" at the end proves the handler ran.
    QString somme = u"?"_s;
    f.runner.on(u"F_Paiement_utilisateur_cree"_s, [&](QDialog& d) {
        auto& dlg = static_cast<TF_Paiement_utilisateur_cree&>(d);
        candidats = Commissions::lignes(*dlg.G);
        // Ticking the header of an empty grid must leave the sum at zero and do no harm.
        dlg.G->model()->setHeaderData(0, Qt::Horizontal, Qt::Checked, Qt::CheckStateRole);
        somme = dlg.somme_select->text();
        return int(QDialog::Accepted);
    });
    f.h.click(u"Paiement_utilisateur_Cree"_s);
    QVERIFY(candidats.isEmpty());
    QCOMPARE(somme, u"0.00"_s);
}

void TestCommissions::printIsTheGrid_data()
{
    QTest::addColumn<QString>("utilisateur");
    QTest::addColumn<GridFilter>("filtre");
    QTest::addColumn<QStringList>("lignes");
    const QString agent1 = u"agent1"_s;
    QTest::newRow("admin") << u"admin"_s << GridFilter{} << QStringList{u"1/1"_s, u"1/2"_s, u"1/3"_s, u"2/1"_s, u"3/1"_s, u"4/1"_s, u"5/1"_s};
    QTest::newRow("an agent") << agent1 << GridFilter{} << QStringList{u"1/1"_s, u"1/2"_s, u"1/3"_s, u"2/1"_s};
    // The owner of the file, not who recorded the payment (agent2 recorded 1/2).
    QTest::newRow("owner of the file")
        << u"admin"_s << filtre({{u"utilisateur_Debiteur"_s, Op::Equal, {u"agent2"_s}}}) << QStringList{u"3/1"_s};
    QTest::newRow("a quote in a value")
        << u"admin"_s << filtre({{u"utilisateur_Debiteur"_s, Op::Equal, {u"O'Brien"_s}}}) << QStringList{u"4/1"_s};
    // The filter narrows what the user may see and cannot widen it: agent1 asks for agent2's files
    // and gets no row.
    QTest::newRow("an agent filtering another's files")
        << agent1 << filtre({{u"utilisateur_Debiteur"_s, Op::Equal, {u"agent2"_s}}}) << QStringList();
    // Conditions are joined by "and": 4/1 belongs to O'Brien but its 100 is not above 300, and 1/3
    // with exactly 300 is left out as well.
    QTest::newRow("a list and an amount")
        << u"admin"_s
        << filtre({{u"utilisateur_Debiteur"_s, Op::In, {u"O'Brien"_s, u"agent1"_s}},
                   {u"Montant"_s, Op::Greater, {QVariant::fromValue(m("300"))}}})
        << QStringList{u"1/1"_s, u"1/2"_s};
    // A NULL mark is neither true nor false, here and on the server.
    QTest::newRow("Booleans") << u"admin"_s
                              << filtre({{u"regler"_s, Op::Equal, {true}}, {u"Paiement_utilisateur"_s, Op::Equal, {false}}})
                              << QStringList{u"1/1"_s, u"1/2"_s, u"3/1"_s, u"4/1"_s};
    // Here the quote is part of the text searched for, inside a pattern, not of a whole value.
    QTest::newRow("text containing a quote")
        << u"admin"_s << filtre({{u"utilisateur_Debiteur"_s, Op::Contains, {u"'B"_s}}}) << QStringList{u"4/1"_s};
    // File 5 has no owner. In SQL a comparison with NULL is not true, so "not agent1" leaves 5/1
    // out, and the grid must do the same.
    QTest::newRow("not equal skips files without owner")
        << u"admin"_s << filtre({{u"utilisateur_Debiteur"_s, Op::NotEqual, {u"agent1"_s}}})
        << QStringList{u"3/1"_s, u"4/1"_s};
    // Both bounds are hit exactly: 1/3 is dated 20 February and "less" drops it, while the
    // commission of 1/1 is 100.1234 and "less or equal" keeps it.
    QTest::newRow("dates and the payout date")
        << agent1
        << filtre({{u"date_reglement"_s, Op::Less, {QDate(2026, 2, 20)}},
                   {u"Somme_utilisateur"_s, Op::LessOrEqual, {u"100.1234"_s}}})
        << QStringList{u"1/1"_s, u"1/2"_s};
}

void TestCommissions::printIsTheGrid()
{
    QFETCH(QString, utilisateur);
    QFETCH(GridFilter, filtre);
    QFETCH(QStringList, lignes);
    Commissions f(utilisateur);
    // The chooser needs at least one template, because the handler below picks its first row.
    modeleListe(f.base.filePath(u"Commissions.trep"_s));
    f.show();
    tulm::widgets::setGridFilter(*f.form->Grid, filtre);
    QCOMPARE(Commissions::lignes(*f.form->Grid), lignes);
    f.runner.on(u"F_Appel_Rapport"_s, [](QDialog& d) {
        static_cast<TF_Appel_Rapport&>(d).ListBox->setCurrentRow(0);
        return int(QDialog::Accepted);
    });
    // Not an empty list, because one case expects no row at all: a preview that never opened would
    // then pass unnoticed.
    QStringList imprimees{u"?"_s};
    f.runner.on(u"ReportPreview"_s, [&](QDialog&) {
        // The print's dataset is read while the preview is up; once the print is over it is
        // closed, as checked below.
        imprimees = Commissions::lignes(f.form->P_Print);
        return int(QDialog::Accepted);
    });
    f.form->Imprimer->trigger();
    // The order counts too: the same rows in the same sequence as the grid.
    QCOMPARE(imprimees, lignes);
    QVERIFY(!f.form->P_Print.isActive());
    QVERIFY(f.messages.said().isEmpty());
}

void TestCommissions::printedPdf()
{
    // An agent's print under the period filter, through the template.
    Commissions f(u"agent1"_s);
    modeleListe(f.base.filePath(u"Commissions.trep"_s));
    f.show();
    f.form->D1->setDate(QDate(2026, 2, 1));
    // The last day of the period is the date of 2/1, which must be printed. 1/1, of 10 January,
    // falls outside.
    f.form->D2->setDate(QDate(2026, 3, 1));
    f.h.click(u"B_Filter"_s);
    f.runner.on(u"F_Appel_Rapport"_s, [](QDialog& d) {
        static_cast<TF_Appel_Rapport&>(d).ListBox->setCurrentRow(0);
        return int(QDialog::Accepted);
    });
    const QString pdf = f.base.filePath(u"commissions.pdf"_s);
    // Prepared before the print is triggered, since the preview opens and closes within that call.
    f.apercuEnPdf(pdf);
    f.form->Imprimer->trigger();
    const QString texte = bureautest::texteDuPdf(pdf);
    QStringList imprimees;
    // Keeps only the lines the template wrote and cuts off the first six characters, "Ligne " with
    // its space, leaving for instance "D001-2".
    for (const QString& l : texte.split(u'\n'))
        if (l.startsWith(u"Ligne "_s))
            imprimees << l.mid(6).trimmed();
    QCOMPARE(imprimees, (QStringList{u"D001-2"_s, u"D001-3"_s, u"D002-1"_s}));
}

// Each row is a condition that setGridFilter() must turn down with std::invalid_argument, whatever
// rows the grid holds.
void TestCommissions::filterRefusesWhatItCannotKeep_data()
{
    QTest::addColumn<GridFilter>("filtre");
    QTest::newRow("ordering texts") << filtre({{u"utilisateur"_s, Op::Less, {u"b"_s}}});
    QTest::newRow("a date containing a text") << filtre({{u"date_reglement"_s, Op::Contains, {u"2026"_s}}});
    QTest::newRow("an unknown field") << filtre({{u"Nom"_s, Op::Equal, {u"X"_s}}});
    QTest::newRow("a NULL value") << filtre({{u"Montant"_s, Op::Equal, {QVariant()}}});
    // 0.1 has no exact binary form, so a double is refused for an amount, while the text
    // "100.1234" is accepted in printIsTheGrid_data().
    QTest::newRow("an amount as a double") << filtre({{u"Montant"_s, Op::Equal, {0.1}}});
    QTest::newRow("two values to one comparison") << filtre({{u"N"_s, Op::Equal, {1, 2}}});
}

void TestCommissions::filterRefusesWhatItCannotKeep()
{
    QFETCH(GridFilter, filtre);
    Commissions f;
    f.show();
    // The leading :: is needed because QFETCH has just declared a local named filtre, which hides
    // the function. A valid filter is set first, so there is something to lose.
    tulm::widgets::setGridFilter(*f.form->Grid, ::filtre({{u"N"_s, Op::Equal, {2}}}));
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, tulm::widgets::setGridFilter(*f.form->Grid, filtre));
    // The grid keeps the filter it had, and so does its print.
    QCOMPARE(Commissions::lignes(*f.form->Grid), QStringList{u"1/2"_s});
    // The one condition left is N = 2 from before: the refused filter neither replaced it nor was
    // added to it.
    QCOMPARE(tulm::widgets::gridFilter(*f.form->Grid)->conditions.size(), 1);
}

QTEST_MAIN(TestCommissions)
#include "tst_commissions.moc"
