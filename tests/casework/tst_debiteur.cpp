// TULM_DATABASE_TEST: runs on SQLite and on PostgreSQL.
// The debtor file: validation and the duplicate warning, confirmation, the
// whole-file deletion, fees and total claim, payments, the instalment
// schedule, ownership and closing, hand-overs and the debtor's documents.
#include "../core/tst_data1_fixture.h"

#include "casework/U_Ajoutter_Paiement_Avocat.h"
#include "casework/U_Creances_Total.h"
#include "casework/U_Debiteur.h"
#include "casework/U_Nombre_ECH.h"
#include "db/DatasetModel.h"
#include "support/FormHarness.h"
#include "widgets/DataGrid.h"
#include "widgets/FieldEditors.h"
#include "widgets/ModalRunner.h"
#include "widgets/ScriptedMessages.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTableView>
#include <QTabWidget>
#include <QtTest>

#include <memory>

using namespace Qt::StringLiterals;
using data1test::Fixture;
using tulm::db::Dataset;
using tulm::db::Money;
using tulm::widgets::DataGrid;
using tulm::widgets::ScriptedMessages;
using tulm::widgets::ScriptedModalRunner;

namespace {

// Runs the debtor window against a real test database, driving it through its buttons, editors and
// grids and then reading the tables directly to see what was stored. Each test builds its own
// Dossier, which holds the data module, scripted answers for messages and dialogs, and the window.
// The usual order is to prepare rows, open the window, register the answers a command will need,
// and click the command. Registration comes first because a click runs its dialogs and questions
// before it returns. Rows written by SQL while the window is open bypass its datasets, and several
// tests use this to play another workstation.
const QString Confirmation = u"Confirmez la Suppression ?"_s;

// Builds an exact amount from a literal, such as m("12.62"). The parse result is dereferenced
// without a test, so the text must be a well-formed number.
Money m(const char* text)
{
    return *Money::parse(QString::fromLatin1(text));
}

// The members are in dependency order. C++ builds them from top to bottom, so the scripted
// messages and the modal runner exist before the scoped objects that install them, and both are in
// place before a window can be created. Keep this order when adding a member.
struct Dossier {
    QTemporaryDir config;
    std::unique_ptr<Fixture> fx;
    ScriptedMessages messages;
    tulm::widgets::ScopedMessages scopedMessages{messages};
    ScriptedModalRunner runner;
    tulm::widgets::ScopedModalRunner scopedRunner{runner};
    std::unique_ptr<TF_Debiteur> form;
    tulm::test::FormHarness h;

    // The workstation is isolated before the Fixture is built, so that nothing the data module
    // opens comes from the real settings. The clock set to 15/03/2026 gives the 202603 found in
    // the expected codes and the date of new payments. The client posted here is number 1, which
    // the raw inserts of the tests rely on. The users "admin" and "Admin" differ only in case and
    // are treated differently by ownershipAndClosing.
    Dossier()
    {
        data1test::isolateWorkstation(config);
        fx = std::make_unique<Fixture>(QStringList{u"agent1"_s, u"agent2"_s, u"admin"_s, u"Admin"_s});
        fx->setClock(QDateTime(QDate(2026, 3, 15), QTime(10, 0)));
        fx->setAllRights(true);
        Dataset& c = d().Client;
        c.open();
        c.append();
        c[u"Societe"_s] = u"CREANCIER"_s;
        c[u"Nom"_s] = u"BENALI"_s;
        c[u"Prenom"_s] = u"KARIM"_s;
        c.post();
    }
    // The window works on the data module's datasets, so it has to be destroyed before the fixture
    // that owns them. Plain member order would give the same result here, but the explicit resets
    // keep it true if members are moved.
    ~Dossier()
    {
        form.reset();
        fx.reset();
    }
    TData1& d() { return fx->d(); }
    // A debtor of the current client, posted through the data module.
    qlonglong ajouterDebiteur(const QString& nom, const QString& prenom = u"ALI"_s)
    {
        // The debtor goes to whichever client is current, so a test that wants two clients must
        // call this before moving to the other one. The number returned is read after the post,
        // once the data module has assigned it: 1 for the first debtor, 2 for the second.
        Dataset& deb = d().Debiteur;
        deb.open();
        deb.append();
        deb[u"Societe"_s] = QString(u"SOC "_s + nom);
        deb[u"Nom"_s] = nom;
        deb[u"Prenom"_s] = prenom;
        deb[u"adresse"_s] = u"ORAN"_s;
        deb[u"tel1"_s] = u"0550000000"_s;
        deb.post();
        return deb.value(u"Num_Debiteur"_s).toLongLong();
    }
    void sql(const QString& statement, const QVariantMap& params = {}) { fx->setup().exec(statement, params); }
    // A confirmed debtor of agent1 owing `total`, with fee rate `taux`.
    qlonglong debiteurConfirme(const char* total = "1000", const char* taux = "15")
    {
        // The confirmation command is not used: the code is written straight into the table, and
        // its leading D is what makes the file a confirmed one. Debtor 1 gets D2026030001. The
        // total is set without a claim amount behind it, so a later fee command recomputes it from
        // the stored parts and the 1000 disappears.
        const qlonglong n = ajouterDebiteur(u"HADDAD"_s);
        sql(u"update Debiteur set Num_Code_Debiteur = :code, Creances_Total = :t, Taux_HONORAIRES = :r "
            "where Num_Debiteur = :n"_s,
            {{u"code"_s, QString(u"D202603000"_s + QString::number(n))},
             {u"t"_s, QVariant::fromValue(m(total))},
             {u"r"_s, QVariant::fromValue(m(taux))},
             {u"n"_s, n}});
        // The update went round the dataset, which would still hold the provisional code and the
        // old total.
        d().Debiteur.refresh();
        return n;
    }
    // Rows prepared before this call are read when the window opens. Rows inserted later by SQL
    // reach it only when a command reads the table again.
    void show()
    {
        form = std::make_unique<TF_Debiteur>();
        h.setForm(form.get());
        h.show();
    }
    QAbstractButton* command(const QString& name) const { return form->command(name); }
    template <typename W = QWidget>
    W* child(const QString& name) const
    {
        return h.child<W>(name);
    }
    // Clicking a disabled button in code does nothing and reports nothing, so the state is tested
    // first. The test uses isHidden and not isVisible because a button on a tab that is not
    // current is invisible without having been hidden. A failed check leaves this helper only; the
    // calling test records the failure and goes on.
    void click(const QString& name)
    {
        QAbstractButton* b = h.command(name);
        QVERIFY2(b, qPrintable(name));
        // Hidden or disabled commands cannot be used (those of a tab not
        // shown are neither).
        QVERIFY2(!b->isHidden() && b->isEnabled(), qPrintable(name));
        b->click();
    }
    // A name that matches no command also gives false, so a check that a command is not shown
    // depends on the name being spelled as in the window.
    bool shown(const QString& name) const
    {
        QAbstractButton* b = h.command(name);
        return b && !b->isHidden();
    }
    bool tabShown(int tab) const { return form->recordTabs()->isTabVisible(tab); }
    // Only a line edit has its text selected, so that typing replaces it; in another widget the
    // keys go in at the cursor. The final Tab moves the focus away, which is when an editor hands
    // its value over.
    void type(QWidget* w, const QString& text)
    {
        w->setFocus();
        if (auto* line = qobject_cast<QLineEdit*>(w))
            line->selectAll();
        QTest::keyClicks(w, text);
        QTest::keyClick(w, Qt::Key_Tab);
    }
    // The tab holding the editor is brought forward first, because a widget on a hidden page
    // cannot take the focus that typing needs.
    void typeField(const QString& field, const QString& text)
    {
        QWidget* w = form->editor(field);
        h.showTabOf(w);
        type(w, text);
    }
    // The dialog of `name` gets its line edits typed and answers `result`.
    void dialogue(const QString& name, const QList<std::pair<QString, QString>>& saisies,
                  int result = QDialog::Accepted)
    {
        // The answers are captured by value since the handler runs later, when a command opens the
        // dialog. It stays registered after use: feesAndClaim clicks the special fee a second time
        // and gets the same typing again. Registering the same name again replaces the handler.
        runner.on(name, [this, saisies, result](QDialog& dlg) {
            for (const auto& [champ, texte] : saisies) {
                auto* line = dlg.findChild<QLineEdit*>(champ);
                // QVERIFY returns without a value and so cannot be used in a handler that returns
                // int. A missing field stops the whole program instead, which a wrong name in a
                // test deserves.
                if (!line)
                    qFatal("no field %s", qPrintable(champ));
                type(line, texte);
            }
            return result;
        });
    }
    // Reads the stored value from the table and not from the dataset, so an edit not yet posted
    // does not show. The type tells the database layer what to convert the column to, which lets
    // the same comparison serve both engines. The column name is pasted into the statement and
    // must be a literal of the test.
    QVariant valeur(const QString& column, qlonglong debiteur, tulm::db::Type type)
    {
        return fx->row(u"select "_s + column + u" from Debiteur where Num_Debiteur = "_s + QString::number(debiteur),
                       {type})
            .value(0);
    }
    Money montant(const QString& column, qlonglong debiteur)
    {
        return valeur(column, debiteur, tulm::db::Type::Money).value<Money>();
    }
    // A cell of a grid, by the field its column shows.
    static QModelIndex cellule(DataGrid* g, int row, const QString& field)
    {
        // The column is looked up by field, so moving a grid column does not break the tests. The
        // number comes from the source model and is used on the grid's own model, which relies on
        // both numbering their columns alike.
        return g->model()->index(row, g->model()->source()->columnOf(field));
    }
    // Ticks (or unticks) the settle box of a grid row as the user does.
    void cocher(DataGrid* g, int row, bool coche)
    {
        // The tick goes to the model without passing through the view, so the flag that would stop
        // a user's click is checked first. A true answer from setData does not mean that the row
        // was settled: in incompleteSettlementRefused the tick is accepted here and then refused
        // with a message. Check regler or the remaining amount afterwards.
        const QModelIndex idx = cellule(g, row, u"regler"_s);
        QVERIFY2(reglerModifiable(g, row), "the settle box is read-only");
        QVERIFY(g->model()->setData(idx, coche ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole));
    }
    bool reglerModifiable(DataGrid* g, int row)
    {
        return g->model()->flags(cellule(g, row, u"regler"_s)) & Qt::ItemIsUserCheckable;
    }
    // The database refuses a change of a table (an insert or an update)
    // when the condition on the new row holds.
    void refuser(const QString& evenement, const QString& table, const QString& condition)
    {
        // SQLite takes the condition in the trigger itself, while PostgreSQL needs a function and
        // tests the condition inside it. There the function must return new when it lets the row
        // through, since a null from a before trigger silently skips the row. The condition may
        // name new.Column. Both objects have the fixed name refus, so a test can call this once
        // per database.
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
    // A confirmed debtor with one open instalment (due 01/04/2026, 100.00,
    // no settlement date), shown on the instalments tab.
    void uneEcheanceAffichee()
    {
        // The instalment is inserted before the window opens so that the window reads it. The
        // debtor is the only one in the database, hence the current one, and row 0 of the
        // instalment grid is this instalment. Tests that need a settlement date to be missing
        // depend on the column being left out of the insert.
        const qlonglong n = debiteurConfirme();
        sql(u"insert into Debiteur_Echeance (Num_Client, Num_Debiteur, Num, date_ech, Somme, regler, "
            "Paiement_utilisateur) values (1, :n, 1, :d, :m, :f, :f)"_s,
            {{u"n"_s, n}, {u"d"_s, QDate(2026, 4, 1)}, {u"m"_s, QVariant::fromValue(m("100"))}, {u"f"_s, false}});
        show();
        form->showRecordPage();
        form->recordTabs()->setCurrentIndex(TF_Debiteur::Versement);
        form->Onglets_Versement->setCurrentIndex(1);
    }
    void save(const QString& name)
    {
        QCoreApplication::processEvents(); // the layouts follow the texts shown
        h.screenshot(u"debiteur-F_Debiteur-"_s + name);
    }
    // Filters by kind and keeps the order, for tests that care how many errors were shown and not
    // about their text, which differs between the database engines.
    QList<ScriptedMessages::Said> said(ScriptedMessages::Kind kind) const
    {
        QList<ScriptedMessages::Said> out;
        for (const auto& s : messages.said())
            if (s.kind == kind)
                out << s;
        return out;
    }
};

} // namespace

// QtTest runs the private slots in the order declared here. A slot ending in _data is not a test:
// it supplies the rows for the slot of the same name. No state passes from one test to the next,
// so slots can be moved or run alone.
class TestDebiteur : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void addValidateAndConfirm();
    void simultaneousConfirmations();
    void confirmationAlreadyDoneElsewhere();
    void validationInOrder_data();
    void validationInOrder();
    void duplicateNameWarned();
    void deletingTheFile_data();
    void deletingTheFile();
    void feesWithoutBrackets();
    void feesAndClaim();
    void remainingFollowsEveryChange();
    void pickListsFilledBeforeTheRecord();
    void confirmStaysDisabled();
    void cancellingAFeeChangesNothing();
    void payments();
    void paymentAndStampTogether();
    void failedDialogLeavesNothing();
    void incompleteSettlementRefused();
    void schedule();
    void scheduleIsAtomic();
    void instalmentAddedAndSettled();
    void leavingTheGridPosts();
    void proposedDateKeptByEnter();
    void ownershipAndClosing();
    void handOvers();
    void debtorDocuments();
    void singleWindow();
};

// Follows one debtor from entry to confirmation. Two older debtors take numbers 1 and 2 and
// receive codes out of step with those numbers, so the test can tell whether a code comes from the
// debtor's number or from the codes in use.
void TestDebiteur::addValidateAndConfirm()
{
    Dossier f;
    // Codes already in the table: number parts 7 and 41.
    const qlonglong a = f.ajouterDebiteur(u"AAA"_s);
    const qlonglong b = f.ajouterDebiteur(u"BBB"_s);
    f.sql(u"update Debiteur set Num_Code_Debiteur = 'P202401007' where Num_Debiteur = :n"_s, {{u"n"_s, a}});
    // The number part starts after the letter, the year and the month, seven characters in all:
    // P202401 then 007 gives 7, D202312 then 0041 gives 41. The months differ from the current
    // one, so the numbering is shown not to restart with a new month.
    f.sql(u"update Debiteur set Num_Code_Debiteur = 'D2023120041' where Num_Debiteur = :n"_s, {{u"n"_s, b}});
    f.show();
    QCOMPARE(f.form->grid()->footerValue(u"Num_Debiteur"_s).toInt(), 2);
    // The client's strip shows the client the list belongs to.
    QCOMPARE(f.child<QLabel>(u"Bande_Client_Num_Code"_s)->text(), u"C202603001"_s);
    QCOMPARE(f.child<QLabel>(u"Bande_Client_Societe"_s)->text(), u"CREANCIER"_s);

    f.click(u"Debiteur_Ajoutter"_s);
    QVERIFY(f.form->isRecordPageShown());
    // Adding moves the focus to the first mandatory field, so the user can type at once.
    QCOMPARE(QApplication::focusWidget(), f.form->editor(u"Societe"_s));
    f.typeField(u"Societe"_s, u"sarl nord"_s);
    f.typeField(u"Nom"_s, u"meziane"_s);
    f.typeField(u"Prenom"_s, u"omar"_s);
    f.typeField(u"adresse"_s, u"12 rue larbi"_s);
    f.typeField(u"tel1"_s, u"0661000000"_s);
    // A new debtor has no number yet: only the tabs of a provisional file.
    QVERIFY(!f.tabShown(TF_Debiteur::Versement));
    f.click(u"Valider"_s);

    Dataset& deb = f.d().Debiteur;
    QCOMPARE(deb.state(), Dataset::Browse);
    const qlonglong n = deb.value(u"Num_Debiteur"_s).toLongLong();
    QCOMPARE(n, 3);
    // The provisional code takes the debtor's own number, 3, and ignores the 41 already in use.
    // The two zeros are put before the number and are not padding to a width: 3 gives 003 here,
    // and 42 gives 0042 after the confirmation.
    QCOMPARE(deb.value(u"Num_Code_Debiteur"_s).toString(), u"P202603003"_s);
    // The name was typed in lower case and is stored in capitals, the form in which duplicates are
    // looked for.
    QCOMPARE(deb.value(u"Nom"_s).toString(), u"MEZIANE"_s);
    for (int tab : {TF_Debiteur::ProcedureAmiable, TF_Debiteur::ProcedureJudiciaires, TF_Debiteur::Avocat,
                    TF_Debiteur::Versement, TF_Debiteur::FacturationClient, TF_Debiteur::Cloture})
        QVERIFY(!f.tabShown(tab));
    for (int tab : {TF_Debiteur::General, TF_Debiteur::FraisHonoraires, TF_Debiteur::SMS, TF_Debiteur::MessageAdmin})
        QVERIFY(f.tabShown(tab));
    QVERIFY(f.command(u"Debiteur_Confirmer"_s)->isEnabled());
    f.save(u"provisoire"_s);

    f.click(u"Debiteur_Confirmer"_s);
    // The number goes on from the largest in use, provisional and confirmed alike.
    QCOMPARE(f.valeur(u"Num_Code_Debiteur"_s, n, tulm::db::Type::Text).toString(), u"D2026030042"_s);
    // Confirming replaces the code only. Payments, instalments and the other tables refer to the
    // debtor by Num_Debiteur, which must not move.
    QCOMPARE(f.valeur(u"Num_Debiteur"_s, n, tulm::db::Type::Integer).toLongLong(), n);
    // The same window changes its tabs as soon as the code changes, without being reopened.
    for (int tab : {TF_Debiteur::ProcedureAmiable, TF_Debiteur::Versement, TF_Debiteur::FacturationClient,
                    TF_Debiteur::Cloture})
        QVERIFY(f.tabShown(tab));
    QVERIFY(!f.command(u"Debiteur_Confirmer"_s)->isEnabled());
    f.form->recordTabs()->setCurrentIndex(TF_Debiteur::Versement);
    f.save(u"confirme"_s);
}

// Two confirmations compete for the same code. The debtors hold P202603001 and P202603002, so the
// largest number is 2 and both workstations compute 3. The other one commits first with
// D202603003; this one must then read the codes again and take 4. Keeping the value computed
// before the wait would give two files the same code.
void TestDebiteur::simultaneousConfirmations()
{
    Dossier f;
    // The test needs a second connection holding a lock while this one waits, which it only sets
    // up on PostgreSQL.
    if (tulm::test::TestDatabase::engine() != tulm::db::Engine::Postgres)
        QSKIP("two workstations need the server");
    const qlonglong a = f.ajouterDebiteur(u"AAA"_s);
    const qlonglong b = f.ajouterDebiteur(u"BBB"_s);
    f.show();
    QVERIFY(f.d().Debiteur.locate(u"Num_Debiteur"_s, a));
    // Another workstation confirms B with the very code this one computes
    // and commits while this one waits on it: the code is read again.
    data1test::OtherWorkstation other(
        f.fx->database().params(),
        u"update Debiteur set Num_Code_Debiteur = 'D202603003' where Num_Debiteur = "_s + QString::number(b), {},
        [&] { f.form->Debiteur_ConfirmerClick(); });
    QVERIFY2(other.failure.isEmpty(), qPrintable(other.failure));
    // Proves that the confirmation really blocked on the other transaction. Without this check the
    // two could have run one after the other, and the codes would come out right without the wait
    // being tested.
    QVERIFY(other.sawWait);
    QCOMPARE(f.valeur(u"Num_Code_Debiteur"_s, a, tulm::db::Type::Text).toString(), u"D202603004"_s);
    QCOMPARE(f.valeur(u"Num_Code_Debiteur"_s, b, tulm::db::Type::Text).toString(), u"D202603003"_s);
    QCOMPARE(f.d().Debiteur.state(), Dataset::Browse);
}

// A confirmed file must keep its first code, since documents may already carry it. The window
// still believes the debtor is provisional when the command is clicked, so the command has to look
// at the table before writing.
void TestDebiteur::confirmationAlreadyDoneElsewhere()
{
    Dossier f;
    const qlonglong a = f.ajouterDebiteur(u"AAA"_s);
    f.show();
    QVERIFY(f.d().Debiteur.locate(u"Num_Debiteur"_s, a));
    // The button is enabled from the window's own copy of the record, which is about to become
    // stale.
    QVERIFY(f.command(u"Debiteur_Confirmer"_s)->isEnabled());
    // Another workstation confirmed the file after this window read it.
    f.sql(u"update Debiteur set Num_Code_Debiteur = 'D2026030077' where Num_Debiteur = :n"_s, {{u"n"_s, a}});
    f.click(u"Debiteur_Confirmer"_s);
    // Its code stays; this window reads it again and says so.
    QCOMPARE(f.valeur(u"Num_Code_Debiteur"_s, a, tulm::db::Type::Text).toString(), u"D2026030077"_s);
    QCOMPARE(f.messages.said(), (QList<ScriptedMessages::Said>{
                                    {ScriptedMessages::Inform, u"Ce dossier est déjà confirmé (code D2026030077)."_s}}));
    QCOMPARE(f.d().Debiteur.value(u"Num_Code_Debiteur"_s).toString(), u"D2026030077"_s);
    // The dataset is back in browse with the other workstation's code, so nothing is left pending
    // that a later post could write over it.
    QCOMPARE(f.d().Debiteur.state(), Dataset::Browse);
    QVERIFY(!f.command(u"Debiteur_Confirmer"_s)->isEnabled());

    if (tulm::test::TestDatabase::engine() != tulm::db::Engine::Postgres)
        return;
    // The same at the same moment: this workstation waits for the other's
    // confirmation of the same debtor, then finds it confirmed.
    const qlonglong b = f.ajouterDebiteur(u"BBB"_s);
    QVERIFY(f.d().Debiteur.locate(u"Num_Debiteur"_s, b));
    data1test::OtherWorkstation other(
        f.fx->database().params(),
        u"update Debiteur set Num_Code_Debiteur = 'D2026030088' where Num_Debiteur = "_s + QString::number(b), {},
        [&] { f.form->Debiteur_ConfirmerClick(); });
    QVERIFY2(other.failure.isEmpty(), qPrintable(other.failure));
    QVERIFY(other.sawWait);
    QCOMPARE(f.valeur(u"Num_Code_Debiteur"_s, b, tulm::db::Type::Text).toString(), u"D2026030088"_s);
    // The second message is the one of this confirmation: the command that waited ends the same
    // way as the one that found the file confirmed from the start.
    QCOMPARE(f.messages.said().size(), 2);
    QCOMPARE(f.d().Debiteur.value(u"Num_Code_Debiteur"_s).toString(), u"D2026030088"_s);
}

// Each row leaves one mandatory field empty and names the tab where the user must be taken. The
// telephone is the one field outside the general tab, so it shows that the window changes to the
// right tab and does not simply return to the first.
void TestDebiteur::validationInOrder_data()
{
    QTest::addColumn<QString>("manquant");
    QTest::addColumn<QString>("onglet");
    QTest::newRow("Societe") << u"Societe"_s << u"Général"_s;
    QTest::newRow("Nom") << u"Nom"_s << u"Général"_s;
    QTest::newRow("Prenom") << u"Prenom"_s << u"Général"_s;
    QTest::newRow("adresse") << u"adresse"_s << u"Général"_s;
    QTest::newRow("tel1") << u"tel1"_s << u"Contact"_s;
}

void TestDebiteur::validationInOrder()
{
    QFETCH(QString, manquant);
    QFETCH(QString, onglet);
    Dossier f;
    f.show();
    f.click(u"Debiteur_Ajoutter"_s);
    for (const QString& champ : {u"Societe"_s, u"Nom"_s, u"Prenom"_s, u"adresse"_s, u"tel1"_s})
        if (champ != manquant)
            f.typeField(champ, u"X"_s);
    // The test leaves for a tab that holds none of the mandatory fields, so that being on the
    // expected tab afterwards can only come from the validation.
    f.form->recordTabs()->setCurrentIndex(TF_Debiteur::Observation);
    f.click(u"Valider"_s);
    // Silent: the empty field is shown and focused, nothing is written.
    QCOMPARE(f.form->recordTabs()->tabText(f.form->recordTabs()->currentIndex()), onglet);
    QCOMPARE(QApplication::focusWidget(), f.form->editor(manquant));
    // The record stays in insert with what was typed, so the user completes the missing field and
    // validates again.
    QCOMPARE(f.d().Debiteur.state(), Dataset::Insert);
    QCOMPARE(f.fx->count(u"select count(*) from Debiteur"_s), 0);
    QVERIFY(f.messages.said().isEmpty());
}

// The search for the same person must cross clients. SAIDI NADIA is created under client 1, then
// client 2 becomes current and receives the same name typed in lower case.
void TestDebiteur::duplicateNameWarned()
{
    Dossier f;
    // The same person under another client.
    Dataset& c = f.d().Client;
    // Must come before the append below, because the debtor is attached to the client that is
    // current at that moment.
    f.ajouterDebiteur(u"SAIDI"_s, u"NADIA"_s);
    c.append();
    c[u"Societe"_s] = u"AUTRE"_s;
    c.post();
    f.show();
    f.click(u"Debiteur_Ajoutter"_s);
    for (const auto& [champ, texte] : {std::pair{u"Societe"_s, u"S"_s}, std::pair{u"Nom"_s, u"saidi"_s},
                                       std::pair{u"Prenom"_s, u"nadia"_s}, std::pair{u"adresse"_s, u"A"_s},
                                       std::pair{u"tel1"_s, u"1"_s}})
        f.typeField(champ, texte);
    f.click(u"Valider"_s);
    QCOMPARE(f.messages.said(), (QList<ScriptedMessages::Said>{
                                    {ScriptedMessages::Inform, u"Debiteur Existe Vous les vous Ajoutter un Autre"_s}}));
    // A warning only: the debtor is created.
    QCOMPARE(f.fx->count(u"select count(*) from Debiteur where Nom = 'SAIDI'"_s), 2);
    // Modifying an existing debtor does not warn.
    f.form->editor(u"Observation"_s)->setFocus();
    f.typeField(u"Observation"_s, u"note"_s);
    f.click(u"Valider"_s);
    // The count is still the one message from the creation. The modified record has a namesake in
    // the table, so a check that ran on each save would have spoken again.
    QCOMPARE(f.messages.said().size(), 1);
}

// Deletion asks twice. After a first no the second question is not put, which is why that row
// holds a single answer: an answer left unused would fail the check on pending answers.
void TestDebiteur::deletingTheFile_data()
{
    QTest::addColumn<QList<bool>>("reponses");
    QTest::addColumn<bool>("supprime");
    QTest::newRow("yes, yes") << QList<bool>{true, true} << true;
    QTest::newRow("no") << QList<bool>{false} << false;
    QTest::newRow("yes, no") << QList<bool>{true, false} << false;
}

// Two files get one row in each dependent table, and only the second file is deleted. The first
// shows that the deletions are limited to the debtor: a statement filtering on the client alone
// would empty its rows too, since both belong to client 1.
void TestDebiteur::deletingTheFile()
{
    QFETCH(QList<bool>, reponses);
    QFETCH(bool, supprime);
    Dossier f;
    const qlonglong garde = f.debiteurConfirme();
    const qlonglong cible = f.debiteurConfirme();
    const QDateTime t(QDate(2026, 3, 1), QTime(9, 0));
    for (qlonglong n : {garde, cible}) {
        // One map serves all the inserts that take it; each statement names only the parameters it
        // needs.
        const QVariantMap k{{u"c"_s, 1}, {u"d"_s, n}, {u"t"_s, t}, {u"j"_s, QDate(2026, 4, 1)}};
        f.sql(u"insert into Debiteur_Paiement (Num_Client, Num_Debiteur, Num_Paiement) values (:c, :d, 1)"_s, k);
        f.sql(u"insert into Debiteur_Echeance (Num_Client, Num_Debiteur, Num, date_ech) values (:c, :d, 1, :j)"_s, k);
        f.sql(u"insert into Debiteur_P_amiable (Num_Client, Num_Debiteur, Num) values (:c, :d, 1)"_s, k);
        f.sql(u"insert into Debiteur_P_judiciaires (Num_Client, Num_Debiteur, Num) values (:c, :d, 1)"_s, k);
        f.sql(u"insert into Debiteur_Avocat (Num_Client, Num_Debiteur, Num) values (:c, :d, 1)"_s, k);
        f.sql(u"insert into Debiteur_Avocat_judicaires (Num_Client, Num_Debiteur, Num, Num_judiciaires) "
              "values (:c, :d, 1, 1)"_s, k);
        // The invoice number contains the debtor's number, so the two files do not share one.
        f.sql(u"insert into Debiteur_Facture_Client (Num_Client, Num_Debiteur, Num_Facture) values (:c, :d, :f)"_s,
              {{u"c"_s, 1}, {u"d"_s, n}, {u"f"_s, QString(u"F202603-00000"_s + QString::number(n))}});
        f.sql(u"insert into Debiteur_SMS (Num_Client, Num_Debiteur, date_Envoi) values (:c, :d, :t)"_s, k);
        f.sql(u"insert into Impression_Debiteur (Num_Client, Num_Debiteur, Rapport) values (:c, :d, 'X')"_s, k);
        f.sql(u"insert into Debiteur_Message_Admin (Num_Client, Num_Debiteur, date_Envoi) values (:c, :d, :t)"_s, k);
    }
    f.show();
    QVERIFY(f.d().Debiteur.locate(u"Num_Debiteur"_s, cible));
    for (bool r : reponses)
        f.messages.answerConfirm(r);
    f.click(u"Debiteur_Supprimer"_s);
    QCOMPARE(f.messages.pendingAnswers(), 0);
    for (const auto& s : f.messages.said())
        QCOMPARE(s.text, Confirmation);

    const QStringList tables{u"Debiteur"_s, u"Debiteur_Paiement"_s, u"Debiteur_Echeance"_s,
                             u"Debiteur_P_amiable"_s, u"Debiteur_P_judiciaires"_s, u"Debiteur_Avocat"_s,
                             u"Debiteur_Avocat_judicaires"_s, u"Debiteur_Facture_Client"_s, u"Debiteur_SMS"_s,
                             u"Impression_Debiteur"_s, u"Debiteur_Message_Admin"_s};
    // When a new table refers to a debtor, add it both to the inserts above and to this list,
    // otherwise rows left behind by a deletion go unnoticed.
    for (const QString& table : tables) {
        const QString sql = u"select count(*) from "_s + table + u" where Num_Debiteur = "_s;
        QCOMPARE(f.fx->count(sql + QString::number(cible)), supprime ? 0 : 1);
        QCOMPARE(f.fx->count(sql + QString::number(garde)), 1); // another file is never touched
    }
    QCOMPARE(f.form->grid()->footerValue(u"Num_Debiteur"_s).toInt(), supprime ? 1 : 2);
}

// The command stops before opening its dialog, so no handler is registered for one. The warning
// names Taux_Taxe, to tell the user where the brackets are entered.
void TestDebiteur::feesWithoutBrackets()
{
    // No bracket yet (a new office): said so, nothing asked nor written.
    Dossier f;
    const qlonglong n = f.ajouterDebiteur(u"SANSBAREME"_s);
    f.show();
    f.form->showRecordPage();
    f.form->recordTabs()->setCurrentIndex(TF_Debiteur::FraisHonoraires);
    f.click(u"Debiteur_HONORAIRES"_s);
    QCOMPARE(f.messages.said().size(), 1);
    QCOMPARE(f.messages.said().first().kind, ScriptedMessages::Warn);
    QVERIFY(f.messages.said().first().text.contains(u"Taux_Taxe"_s));
    QCOMPARE(f.montant(u"HONORAIRES_HT"_s, n), m("0"));
    QCOMPARE(f.d().Debiteur.state(), Dataset::Browse);
}

// Follows the amounts of one debtor through successive commands. Each command stores its own part
// and recomputes the sums, so each figure below depends on the steps before it and the order
// cannot be changed.
void TestDebiteur::feesAndClaim()
{
    Dossier f;
    // The brackets share their limits: 100000 ends the first and begins the second. The lower
    // limit belongs to the bracket and the upper one does not, so 100000 is charged at 8 and not
    // at 10.
    for (const auto& [de, a, taux] : {std::tuple{"0", "100000", "10"}, std::tuple{"100000", "500000", "8"},
                                      std::tuple{"500000", "10000000", "5"}})
        f.sql(u"insert into Taux_HONORAIRES (De, A, Taux_HONORAIRES) values (:de, :a, :t)"_s,
              {{u"de"_s, QVariant::fromValue(m(de))}, {u"a"_s, QVariant::fromValue(m(a))},
               {u"t"_s, QVariant::fromValue(m(taux))}});
    const qlonglong n = f.ajouterDebiteur(u"FERHAT"_s);
    // The VAT rate of the fee comes with a new debtor; the fee dialog below is not given one.
    QCOMPARE(f.montant(u"HONORAIRES_Taxe_Tva"_s, n), m("19"));
    f.show();
    f.form->showRecordPage();
    f.form->recordTabs()->setCurrentIndex(TF_Debiteur::FraisHonoraires);

    // A claim of exactly 100 000 is in the second bracket.
    f.dialogue(u"F_ajoutter_HONORAIRES"_s, {{u"A1"_s, u"100000"_s}});
    f.click(u"Debiteur_HONORAIRES"_s);
    // 100000 at 8 % is 8000, VAT at 19 % is 1520, together 9520. With the claim itself the debt is
    // 109520, and the total is equal to it as long as there is no penalty.
    QCOMPARE(f.montant(u"Taux_HONORAIRES"_s, n), m("8"));
    QCOMPARE(f.montant(u"HONORAIRES_HT"_s, n), m("8000"));
    QCOMPARE(f.montant(u"HONORAIRES_TVA"_s, n), m("1520"));
    QCOMPARE(f.montant(u"HONORAIRES_TTC"_s, n), m("9520"));
    QCOMPARE(f.montant(u"Dette"_s, n), m("109520"));
    QCOMPARE(f.montant(u"Creances_Total"_s, n), m("109520"));
    QCOMPARE(f.d().Debiteur.state(), Dataset::Browse);

    f.dialogue(u"F_ajoutter_Frais_Depot_Dossier"_s, {{u"A1"_s, u"1000"_s}, {u"A2"_s, u"19"_s}});
    f.click(u"Debiteur_Frais_Depot_Dossier"_s);
    QCOMPARE(f.montant(u"Frais_Depot_Dossier_TVA"_s, n), m("190"));
    QCOMPARE(f.montant(u"Frais_Depot_Dossier_TTC"_s, n), m("1190"));
    // The filing costs, 1000 plus 190 of VAT, are added to the debt already there: 109520 + 1190 =
    // 110710.
    QCOMPARE(f.montant(u"Dette"_s, n), m("110710"));

    // The special rate: 101.00 at 12.5 % is 12.625, an exact half: 12.62.
    f.dialogue(u"F_ajoutter_HONORAIRES_Speciale"_s, {{u"A1"_s, u"101"_s}, {u"A3"_s, u"12.5"_s}});
    f.click(u"Debiteur_HONORAIRES_Speciale"_s);
    // The half goes to the even digit, 12.62 and not 12.63. VAT is computed on the rounded fee:
    // 12.62 at 19 % is 2.3978, rounded to 2.40, which gives 15.02.
    QCOMPARE(f.montant(u"HONORAIRES_HT"_s, n), m("12.62"));
    QCOMPARE(f.montant(u"HONORAIRES_TTC"_s, n), m("15.02"));
    // The new claim of 101 replaces the 100000 and its fee, and the filing costs remain: 101 +
    // 15.02 + 1190 = 1306.02.
    QCOMPARE(f.montant(u"Dette"_s, n), m("1306.02"));
    f.save(u"frais"_s);

    // The total claim without the fee and with a penalty of 500.
    f.runner.on(u"F_Creances_Total"_s, [](QDialog& dlg) {
        auto& t = static_cast<TF_Creances_Total&>(dlg);
        // The checks sit in an inner lambda without a result, since QVERIFY and QCOMPARE return
        // nothing on failure and the handler itself must return int. A failed check leaves the
        // inner lambda only, and the dialog is still filled in below.
        [&] {
            QVERIFY(t.c1->isChecked() && t.c2->isChecked() && t.c3->isChecked() && !t.c4->isChecked());
            QCOMPARE(t.HONORAIRES_TTC->text(), u"15.02"_s);
        }();
        t.c2->setChecked(false);
        t.c4->setChecked(true);
        t.P->setText(u"500"_s);
        return int(QDialog::Accepted);
    });
    f.click(u"Debiteur_Creances_Total"_s);
    // Without the fee the debt is 101 + 1190 = 1291. The penalty is kept apart from the debt and
    // enters only the total: 1291 + 500 = 1791.
    QCOMPARE(f.montant(u"Dette"_s, n), m("1291"));
    QCOMPARE(f.montant(u"Penalite"_s, n), m("500"));
    QCOMPARE(f.montant(u"Creances_Total"_s, n), m("1791"));
    // The choice is stored with the debtor. It is what lets the next fee command leave the fee out
    // without asking again.
    QCOMPARE(f.valeur(u"C_HONORAIRES_TTC"_s, n, tulm::db::Type::Bool).toBool(), false);
    // The next fee command keeps the fee out and the penalty in.
    f.click(u"Debiteur_HONORAIRES_Speciale"_s);
    QCOMPARE(f.montant(u"Dette"_s, n), m("1291"));
    QCOMPARE(f.montant(u"Creances_Total"_s, n), m("1791"));
    // Without the penalty flag the stored penalty becomes 0.
    f.runner.on(u"F_Creances_Total"_s, [](QDialog& dlg) {
        static_cast<TF_Creances_Total&>(dlg).c4->setChecked(false);
        return int(QDialog::Accepted);
    });
    f.click(u"Debiteur_Creances_Total"_s);
    QCOMPARE(f.montant(u"Penalite"_s, n), Money());
    QCOMPARE(f.montant(u"Creances_Total"_s, n), m("1291"));
    QVERIFY(f.messages.said().isEmpty());

    // The filing costs marked settled, with who did it.
    f.form->recordTabs()->setCurrentIndex(TF_Debiteur::FraisHonoraires);
    // The click is aimed near the left edge because a check box reacts only on its box and text;
    // the default, the centre of the widget, may fall on empty space when it is stretched.
    QTest::mouseClick(f.form->Regler1, Qt::LeftButton, {}, QPoint(5, 5));
    QCOMPARE(f.valeur(u"Regler"_s, n, tulm::db::Type::Bool).toBool(), true);
    QCOMPARE(f.valeur(u"utilisateur_Regler"_s, n, tulm::db::Type::Text).toString(), u"agent1"_s);
    // The tick was posted at once, without going through the Valider command.
    QCOMPARE(f.d().Debiteur.state(), Dataset::Browse);
}

// The remaining amount is the stored total less the settled payments. It has to be refreshed by
// each command that changes the total, not only by those that touch payments. One payment of 100
// is settled beforehand and does not change.
void TestDebiteur::remainingFollowsEveryChange()
{
    Dossier f;
    const qlonglong n = f.debiteurConfirme("1000");
    f.sql(u"insert into Debiteur_Paiement (Num_Client, Num_Debiteur, Num_Paiement, Montant, regler) "
          "values (1, :n, 1, :m, :t)"_s,
          {{u"n"_s, n}, {u"m"_s, QVariant::fromValue(m("100"))}, {u"t"_s, true}});
    f.show();
    f.form->showRecordPage();
    f.form->recordTabs()->setCurrentIndex(TF_Debiteur::Versement);
    QCOMPARE(f.form->Rest_Creance->text(), u"900.00"_s);
    // Each change of the total shows at once: the stored total less the 100 settled.
    const auto reste = [&] {
        // The expected value is worked out from the table each time, so that the window's figure
        // is compared with what was really stored. Both the computed amount and the label are
        // checked, as a label not refreshed would hide a correct amount.
        QCOMPARE(f.form->resteAPayer(), f.montant(u"Creances_Total"_s, n) - m("100"));
        QCOMPARE(f.form->Rest_Creance->text(),
                 (f.montant(u"Creances_Total"_s, n) - m("100")).toString(2));
    };
    f.dialogue(u"F_ajoutter_HONORAIRES_Speciale"_s, {{u"A1"_s, u"2000"_s}, {u"A3"_s, u"10"_s}});
    f.click(u"Debiteur_HONORAIRES_Speciale"_s);
    // The 1000 written by debiteurConfirme is gone, because the command builds the total from its
    // parts. The remaining amount becomes 2138.
    QCOMPARE(f.montant(u"Creances_Total"_s, n), m("2238")); // 2000 + 200 + 38 of VAT
    reste();
    f.dialogue(u"F_ajoutter_Frais_Depot_Dossier"_s, {{u"A1"_s, u"100"_s}, {u"A2"_s, u"19"_s}});
    f.click(u"Debiteur_Frais_Depot_Dossier"_s);
    reste();
    f.runner.on(u"F_Creances_Total"_s, [](QDialog& dlg) {
        auto& t = static_cast<TF_Creances_Total&>(dlg);
        t.c4->setChecked(true);
        t.P->setText(u"300"_s);
        return int(QDialog::Accepted);
    });
    f.click(u"Debiteur_Creances_Total"_s);
    QCOMPARE(f.montant(u"Penalite"_s, n), m("300"));
    reste();
    f.runner.on(u"F_Creances_Total"_s, [](QDialog& dlg) {
        static_cast<TF_Creances_Total&>(dlg).c1->setChecked(false);
        return int(QDialog::Accepted);
    });
    f.click(u"Debiteur_Creances_Total"_s);
    reste();
    QVERIFY(f.messages.said().isEmpty());
}

// A combo box can select only a text it already holds, so both lists must be filled before the
// record is shown. If they were filled afterwards, the user and the nature of the claim would
// appear empty or wrong, and saving could replace the stored values.
void TestDebiteur::pickListsFilledBeforeTheRecord()
{
    Dossier f;
    f.sql(u"insert into Nature_Creance (Nature_Creance) values ('Cheque Impayé'), ('Facture Impayé')"_s);
    const qlonglong n = f.ajouterDebiteur(u"HADDAD"_s);
    f.sql(u"update Debiteur set utilisateur = 'agent2', Nature_Creance = 'Cheque Impayé' where Num_Debiteur = :n"_s,
          {{u"n"_s, n}});
    // The dataset is closed so that the window opens it itself, in its normal order. The file
    // belongs to agent2, and "admin" may modify it.
    f.d().Debiteur.close();
    f.fx->becomeUser(u"admin"_s);
    f.show();
    f.click(u"Debiteur_Modifier"_s);
    QCOMPARE(f.form->Suivie_Par->currentText(), u"agent2"_s);
    QCOMPARE(f.form->Nature_Creance->currentText(), u"Cheque Impayé"_s);
    // Filling the lists and selecting their texts must not count as a change made by the user, or
    // merely opening the record would leave it in edit.
    QCOMPARE(f.d().Debiteur.state(), Dataset::Browse);
}

// Several paths recompute the state of the commands: opening, editing, cancelling and returning to
// the list. Each must take the confirmed code into account, not just enable the button along with
// the others.
void TestDebiteur::confirmStaysDisabled()
{
    Dossier f;
    f.debiteurConfirme();
    f.show();
    QAbstractButton* confirmer = f.command(u"Debiteur_Confirmer"_s);
    QVERIFY(!confirmer->isHidden());
    QVERIFY(!confirmer->isEnabled());
    // Modifier, an edit and its Annuler, a return to the list: still disabled.
    f.click(u"Debiteur_Modifier"_s);
    QVERIFY(!confirmer->isEnabled());
    f.typeField(u"Observation"_s, u"note"_s);
    QCOMPARE(f.d().Debiteur.state(), Dataset::Edit);
    f.click(u"Anuller"_s);
    QVERIFY(!f.form->isRecordPageShown());
    QVERIFY(!confirmer->isEnabled());
    f.click(u"Debiteur_Modifier"_s);
    // This return goes through the page itself and not through a command, so it follows a
    // different path from the cancellation above.
    f.form->pages()->setCurrentIndex(0);
    QVERIFY(!confirmer->isEnabled());
    // A provisional debtor of the list can be confirmed.
    f.ajouterDebiteur(u"NOUVEAU"_s);
    // The new debtor became the current one without a click; the button follows the current
    // record.
    QVERIFY(confirmer->isEnabled());
}

// Amounts are typed and the dialog is then refused. The table and the dataset are both checked,
// because a value left in the dataset would be written by the next post.
void TestDebiteur::cancellingAFeeChangesNothing()
{
    Dossier f;
    const qlonglong n = f.ajouterDebiteur(u"FERHAT"_s);
    f.show();
    f.dialogue(u"F_ajoutter_HONORAIRES_Speciale"_s, {{u"A1"_s, u"5000"_s}, {u"A3"_s, u"10"_s}},
               QDialog::Rejected);
    f.form->showRecordPage();
    f.form->recordTabs()->setCurrentIndex(TF_Debiteur::FraisHonoraires);
    f.click(u"Debiteur_HONORAIRES_Speciale"_s);
    QCOMPARE(f.d().Debiteur.state(), Dataset::Browse);
    QCOMPARE(f.montant(u"Montant_Creance"_s, n), Money());
    QCOMPARE(f.d().Debiteur.value(u"Montant_Creance"_s).value<Money>(), Money());
}

// Covers the life of payments: numbering, commission, deletion, settlement and reopening. The
// user's rate is a share of the fee rate: 10 % of 15 gives the 1.5 stored on each payment.
void TestDebiteur::payments()
{
    Dossier f;
    f.sql(u"update t_configuration set Taux_utilisateur = :t"_s, {{u"t"_s, QVariant::fromValue(m("10"))}});
    const qlonglong n = f.debiteurConfirme("1000", "15");
    f.d().Date_Paiement_Debiteur = false;
    f.show();
    f.form->showRecordPage();
    f.form->recordTabs()->setCurrentIndex(TF_Debiteur::Versement);
    QCOMPARE(f.form->Rest_Creance->text(), u"1000.00"_s);

    // Starts at true, so the false expected later must have been read from the dialog.
    bool dateModifiable = true;
    const auto payer = [&](const QString& montant) {
        f.runner.on(u"F_Ajoutter_Paiement_Avocat"_s, [&f, &dateModifiable, montant](QDialog& dlg) {
            auto& p = static_cast<TF_Ajoutter_Paiement_Avocat&>(dlg);
            dateModifiable = p.Date_Paiement_Debiteur->isEnabled();
            // A null text asks for an emptied amount. The type helper cannot do that: with no key
            // to press, the selected text would stay as it is.
            if (montant.isNull()) {
                p.Montant->setFocus();
                p.Montant->selectAll();
                QTest::keyClick(p.Montant, Qt::Key_Delete);
                QTest::keyClick(p.Montant, Qt::Key_Tab);
            } else {
                f.type(p.Montant, montant);
            }
            return int(QDialog::Accepted);
        });
        f.click(u"Debiteur_Paiement_Cree"_s);
    };
    payer(u"300"_s);
    payer(u"50"_s);
    payer(u"200"_s);
    QVERIFY(!dateModifiable);
    const auto rows = [&] {
        return f.fx->count(u"select count(*) from Debiteur_Paiement where Num_Debiteur = "_s + QString::number(n));
    };
    QCOMPARE(rows(), 3);
    const QVariantList premier = f.fx->row(
        u"select Num_Paiement, Date_paiement, Mode_reglement, Vers, regler, utilisateur, Taux_utilisateur "
        "from Debiteur_Paiement where Num_Paiement = 1"_s,
        {tulm::db::Type::Integer, tulm::db::Type::Date, tulm::db::Type::Text, tulm::db::Type::Text,
         tulm::db::Type::Bool, tulm::db::Type::Text, tulm::db::Type::Money});
    // The date is the one of the fixture's clock. With the right to change it withdrawn, the
    // dialog shows the date disabled and this proposal is what gets stored.
    QCOMPARE(premier[1].toDate(), QDate(2026, 3, 15));
    QCOMPARE(premier[2].toString(), u"CASH"_s);
    QCOMPARE(premier[3].toString(), u"Client"_s);
    QCOMPARE(premier[4].toBool(), false);
    QCOMPARE(premier[5].toString(), u"agent1"_s);
    QCOMPARE(premier[6].value<Money>(), m("1.5"));

    // Deleting payment 2 of 1, 2, 3: the next is 4, and it carries its commission.
    Dataset& p = f.form->Debiteur_Paiement;
    QVERIFY(p.locate(u"Num_Paiement"_s, 2));
    f.messages.answerConfirm(true);
    f.messages.answerConfirm(true);
    f.click(u"Debiteur_Paiement_Supprimer"_s);
    payer(u"2000"_s);
    // The next number is the largest plus one, not the number of rows plus one: with payments 1
    // and 3 left, counting would give 3 again.
    QCOMPARE(f.fx->scalar(u"select max(Num_Paiement) from Debiteur_Paiement"_s).toLongLong(), 4);
    QCOMPARE(f.fx->row(u"select Somme_utilisateur from Debiteur_Paiement where Num_Paiement = 4"_s,
                       {tulm::db::Type::Money})[0].value<Money>(),
             m("30"));
    // An emptied amount records nothing.
    payer(QString());
    QCOMPARE(rows(), 3);

    // Settling counts at once against the claim.
    QCOMPARE(f.form->Rest_Creance->text(), u"1000.00"_s);
    QVERIFY(p.locate(u"Num_Paiement"_s, 1));
    // The record number is used directly as a grid row; both count from zero and follow the same
    // order.
    f.cocher(f.form->G_Debiteur_Paiement, p.recNo(), true);
    QCOMPARE(f.form->resteAPayer(), m("700"));
    QCOMPARE(f.form->Rest_Creance->text(), u"700.00"_s);
    QVERIFY(p.locate(u"Num_Paiement"_s, 3));
    f.cocher(f.form->G_Debiteur_Paiement, p.recNo(), true);
    // Payments 1 and 3 are settled, 300 and 200, which leaves 500 of the 1000.
    QCOMPARE(f.form->resteAPayer(), m("500"));
    QCOMPARE(f.fx->row(u"select utilisateur_regler from Debiteur_Paiement where Num_Paiement = 3"_s,
                       {tulm::db::Type::Text})[0].toString(),
             u"agent1"_s);
    f.save(u"paiements"_s);

    // A settled payment can be neither deleted nor changed.
    f.click(u"Debiteur_Paiement_Supprimer"_s);
    QCOMPARE(f.messages.said().last().text, u"Paiement regler"_s);
    QCOMPARE(rows(), 3);
    // The command says nothing for a settled payment, so the test counts the dialogs opened to
    // show that none was added.
    const qsizetype dialogues = f.runner.ran().size();
    f.click(u"Debiteur_Paiement_Modifier"_s);
    QCOMPARE(f.runner.ran().size(), dialogues);
    // Without the right to reopen, the box of a settled payment is read-only.
    f.d().Debiteur_Paiement_Regler_Devalider = false;
    // The grid asks for the right each time the cell's flags are read, so the change takes effect
    // without reopening the window.
    QVERIFY(!f.reglerModifiable(f.form->G_Debiteur_Paiement, p.recNo()));
    f.d().Debiteur_Paiement_Regler_Devalider = true;
    QVERIFY(f.reglerModifiable(f.form->G_Debiteur_Paiement, p.recNo()));
    f.cocher(f.form->G_Debiteur_Paiement, p.recNo(), false);
    // Reopening payment 3 gives its 200 back to the remaining amount.
    QCOMPARE(f.form->resteAPayer(), m("700"));
}

// Recording a payment writes two tables, the payment and then the stamps of its debtor. The
// failure is placed on the second write, so the payment disappears only if both are in one
// transaction. The window's own list and the remaining amount must go back as well, or the user
// would see a payment that does not exist.
void TestDebiteur::paymentAndStampTogether()
{
    Dossier f;
    f.debiteurConfirme();
    // The database refuses any change of a debtor: the stamps of the
    // debtor cannot be written, so the payment must not be either.
    f.refuser(u"update"_s, u"Debiteur"_s, u"true"_s);
    f.show();
    f.fx->setClock(QDateTime(QDate(2026, 3, 16), QTime(9, 30))); // new stamps to write
    f.runner.on(u"F_Ajoutter_Paiement_Avocat"_s, [&f](QDialog& dlg) {
        f.type(static_cast<TF_Ajoutter_Paiement_Avocat&>(dlg).Montant, u"100"_s);
        return int(QDialog::Accepted);
    });
    f.click(u"Debiteur_Paiement_Cree"_s);
    QCOMPARE(f.said(ScriptedMessages::Error).size(), 1);
    QCOMPARE(f.fx->count(u"select count(*) from Debiteur_Paiement"_s), 0);
    QCOMPARE(f.form->Debiteur_Paiement.recordCount(), 0);
    QCOMPARE(f.d().Debiteur.state(), Dataset::Browse);
    QCOMPARE(f.form->resteAPayer(), m("1000"));
}

// An exception from a dialog must end as an error message, with the datasets returned to browse. A
// record left in insert would be posted by the next command with the 500 typed here.
void TestDebiteur::failedDialogLeavesNothing()
{
    Dossier f;
    const qlonglong n = f.debiteurConfirme();
    f.show();
    f.form->showRecordPage();
    // The dialogs fail half-way, after something was typed.
    f.runner.on(u"F_Ajoutter_Paiement_Avocat"_s, [&f](QDialog& dlg) -> int {
        f.type(static_cast<TF_Ajoutter_Paiement_Avocat&>(dlg).Montant, u"500"_s);
        throw std::runtime_error("échec du dialogue");
    });
    // The result type is written out because a lambda that ends by throwing has no return
    // statement from which int could be deduced.
    f.runner.on(u"F_ajoutter_HONORAIRES_Speciale"_s, [&f](QDialog& dlg) -> int {
        f.type(dlg.findChild<QLineEdit*>(u"A1"_s), u"777"_s);
        throw std::runtime_error("échec du dialogue");
    });
    f.click(u"Debiteur_Paiement_Cree"_s);
    f.form->recordTabs()->setCurrentIndex(TF_Debiteur::FraisHonoraires);
    f.click(u"Debiteur_HONORAIRES_Speciale"_s);
    QCOMPARE(f.said(ScriptedMessages::Error).size(), 2);
    QCOMPARE(f.form->Debiteur_Paiement.state(), Dataset::Browse);
    QCOMPARE(f.form->Debiteur_Paiement.recordCount(), 0);
    QCOMPARE(f.d().Debiteur.state(), Dataset::Browse);
    QCOMPARE(f.d().Debiteur.value(u"Montant_Creance"_s).value<Money>(), Money());

    // The next payment is the one typed then, and the only one.
    f.dialogue(u"F_Ajoutter_Paiement_Avocat"_s, {{u"Montant"_s, u"100"_s}});
    f.form->recordTabs()->setCurrentIndex(TF_Debiteur::Versement);
    f.click(u"Debiteur_Paiement_Cree"_s);
    QCOMPARE(f.fx->count(u"select count(*) from Debiteur_Paiement"_s), 1);
    // The number is 1: the failed attempt used none up, and its amount did not carry over.
    QCOMPARE(f.fx->row(u"select Num_Paiement, Montant from Debiteur_Paiement"_s,
                       {tulm::db::Type::Integer, tulm::db::Type::Money}),
             (QVariantList{1, QVariant::fromValue(m("100"))}));
    QCOMPARE(f.montant(u"Montant_Creance"_s, n), Money());
}

// Each row lacks one thing that settling requires: the payment has no destination and the
// instalment has no settlement date. A message names what is missing, and the tick must be undone
// both in the dataset and on the screen.
void TestDebiteur::incompleteSettlementRefused()
{
    Dossier f;
    const qlonglong n = f.debiteurConfirme();
    f.sql(u"insert into Debiteur_Paiement (Num_Client, Num_Debiteur, Num_Paiement, Date_paiement, "
          "Mode_reglement, Montant, regler, Paiement_utilisateur) values (1, :n, 1, :d, 'CASH', :m, :f, :f)"_s,
          {{u"n"_s, n}, {u"d"_s, QDate(2026, 3, 1)}, {u"m"_s, QVariant::fromValue(m("100"))}, {u"f"_s, false}});
    f.sql(u"insert into Debiteur_Echeance (Num_Client, Num_Debiteur, Num, date_ech, Somme, Mode_reglement, Vers, "
          "regler, Paiement_utilisateur) values (1, :n, 1, :d, :m, 'CASH', 'Client', :f, :f)"_s,
          {{u"n"_s, n}, {u"d"_s, QDate(2026, 4, 1)}, {u"m"_s, QVariant::fromValue(m("100"))}, {u"f"_s, false}});
    f.show();
    // No destination on the payment, no settlement date on the instalment.
    f.cocher(f.form->G_Debiteur_Paiement, 0, true);
    f.cocher(f.form->G_ECHENCE, 0, true);
    QCOMPARE(f.messages.said(), (QList<ScriptedMessages::Said>{
                                    {ScriptedMessages::Inform, u"Charger Vers"_s},
                                    {ScriptedMessages::Inform, u"Charger date de reglement"_s}}));
    QCOMPARE(f.fx->count(u"select count(*) from Debiteur_Paiement where regler = true"_s), 0);
    QCOMPARE(f.fx->count(u"select count(*) from Debiteur_Echeance where regler = true"_s), 0);
    QCOMPARE(f.form->Debiteur_Paiement.value(u"regler"_s).toBool(), false);
    QCOMPARE(f.form->Debiteur_Echeance.value(u"regler"_s).toBool(), false);
    // The refused tick leaves no edit open, so moving to another row does not try to post it
    // again.
    QCOMPARE(f.form->Debiteur_Paiement.state(), Dataset::Browse);
    QCOMPARE(f.form->resteAPayer(), m("1000"));
}

// The amount left to pay is divided into equal parts at monthly intervals. A new schedule replaces
// the old one: after three and then six instalments, six remain and not nine.
void TestDebiteur::schedule()
{
    Dossier f;
    const qlonglong n = f.debiteurConfirme("1000");
    f.show();
    f.form->showRecordPage();
    f.form->recordTabs()->setCurrentIndex(TF_Debiteur::Versement);
    f.form->Onglets_Versement->setCurrentIndex(1);
    const auto generer = [&](const QString& nombre, const QDate& debut, int result = QDialog::Accepted) {
        f.runner.on(u"F_Nombre_ECH"_s, [&f, nombre, debut, result](QDialog& dlg) {
            auto& e = static_cast<TF_Nombre_ECH&>(dlg);
            e.date_debut->setDate(debut);
            f.type(e.NBR, nombre);
            e.C->setCurrentText(u"Locale"_s);
            return result;
        });
        f.click(u"Debiteur_Echeances_Cree"_s);
    };
    // Reads the table in the order of the numbers, independently of the window's dataset.
    const auto sommes = [&] {
        QList<std::pair<QDate, Money>> out;
        tulm::db::Query q(f.fx->setup(), u"select date_ech, Somme from Debiteur_Echeance where Num_Debiteur = "_s
                                              + QString::number(n) + u" order by Num"_s);
        q.exec();
        while (q.next())
            out.push_back({q.value(0, tulm::db::Type::Date).toDate(), q.value(1, tulm::db::Type::Money).value<Money>()});
        return out;
    };
    generer(u"3"_s, QDate(2024, 1, 31));
    using L = QList<std::pair<QDate, Money>>;
    // 1000 in three parts is 333.33, and the last takes the missing cent so that the sum is exact.
    // Each date is counted from the first: 31 January, 29 February, then 31 March. Adding a month
    // to the previous date would have given 29 March.
    QCOMPARE(sommes(), (L{{QDate(2024, 1, 31), m("333.33")}, {QDate(2024, 2, 29), m("333.33")},
                          {QDate(2024, 3, 31), m("333.34")}}));
    QCOMPARE(f.fx->count(u"select count(*) from Debiteur_Echeance where Vers = 'Locale' and Mode_reglement = 'CASH'"_s), 3);
    QCOMPARE(f.form->G_ECHENCE->footerValue(u"Somme"_s).value<Money>(), m("1000"));
    f.save(u"echeances"_s);

    // A cancelled dialog keeps the schedule.
    generer(u"5"_s, QDate(2024, 1, 31), QDialog::Rejected);
    QCOMPARE(sommes().size(), 3);

    // What was settled is left out: 600 in six instalments of 100.
    f.sql(u"insert into Debiteur_Paiement (Num_Client, Num_Debiteur, Num_Paiement, Montant, regler) "
          "values (1, :n, 1, :m, :t)"_s,
          {{u"n"_s, n}, {u"m"_s, QVariant::fromValue(m("400"))}, {u"t"_s, true}});
    // The payment was inserted behind the window, which has not read it, so the command must take
    // the settled sum from the database: 1000 - 400 = 600.
    generer(u"6"_s, QDate(2026, 5, 10));
    const L six = sommes();
    QCOMPARE(six.size(), 6);
    for (const auto& [date, somme] : six)
        QCOMPARE(somme, m("100"));
    QCOMPARE(six.last().first, QDate(2026, 10, 10));
}

// Rebuilding deletes the old schedule and inserts the new one. The insert of the third row out of
// four fails, when the deletion and two inserts are already done, so only a single transaction can
// bring the old row back.
void TestDebiteur::scheduleIsAtomic()
{
    Dossier f;
    const qlonglong n = f.debiteurConfirme("900");
    f.sql(u"insert into Debiteur_Echeance (Num_Client, Num_Debiteur, Num, date_ech, Somme) values (1, :n, 1, :d, :m)"_s,
          {{u"n"_s, n}, {u"d"_s, QDate(2026, 4, 1)}, {u"m"_s, QVariant::fromValue(m("900"))}});
    // The database refuses the third instalment of any new schedule.
    f.refuser(u"insert"_s, u"Debiteur_Echeance"_s, u"new.Num = 3"_s);
    f.show();
    f.runner.on(u"F_Nombre_ECH"_s, [&f](QDialog& dlg) {
        f.type(static_cast<TF_Nombre_ECH&>(dlg).NBR, u"4"_s);
        return int(QDialog::Accepted);
    });
    f.click(u"Debiteur_Echeances_Cree"_s);
    // The error is shown and the old schedule is whole.
    QCOMPARE(f.said(ScriptedMessages::Error).size(), 1);
    QCOMPARE(f.fx->count(u"select count(*) from Debiteur_Echeance"_s), 1);
    // The amount identifies the row: a first instalment of the new schedule would also be number
    // 1, but would hold 900 / 4 = 225.
    QCOMPARE(f.fx->row(u"select Somme from Debiteur_Echeance where Num = 1"_s, {tulm::db::Type::Money})[0].value<Money>(),
             m("900"));
    QCOMPARE(f.form->Debiteur_Echeance.recordCount(), 1);
    QCOMPARE(f.form->Debiteur_Echeance.state(), Dataset::Browse);
}

// An added instalment continues from the one with the highest number. Here number 7 has an earlier
// date than number 2 and was inserted first, so neither the latest date nor the last row inserted
// gives the same answer by accident.
void TestDebiteur::instalmentAddedAndSettled()
{
    Dossier f;
    f.sql(u"update t_configuration set Taux_utilisateur = :t"_s, {{u"t"_s, QVariant::fromValue(m("10"))}});
    const qlonglong n = f.debiteurConfirme("1000", "20");
    // Numbers out of order in the table: the last instalment is number 7.
    for (const auto& [num, date] : {std::pair{7, QDate(2026, 9, 30)}, std::pair{2, QDate(2026, 12, 31)}})
        f.sql(u"insert into Debiteur_Echeance (Num_Client, Num_Debiteur, Num, date_ech, Somme, Mode_reglement, "
              "regler, Paiement_utilisateur, Taux_utilisateur) values (1, :n, :num, :d, :m, 'Cheque', :f, :f, :t)"_s,
              {{u"n"_s, n}, {u"num"_s, num}, {u"d"_s, date}, {u"m"_s, QVariant::fromValue(m("50"))}, {u"f"_s, false},
               {u"t"_s, QVariant::fromValue(m("2"))}});
    f.show();
    Dataset& e = f.form->Debiteur_Echeance;
    f.click(u"Debiteur_Echeances_Ajoutter"_s);
    const QVariantList ajoutee = f.fx->row(
        u"select date_ech, Mode_reglement, Taux_utilisateur, utilisateur from Debiteur_Echeance where Num = 8"_s,
        {tulm::db::Type::Date, tulm::db::Type::Text, tulm::db::Type::Money, tulm::db::Type::Text});
    // One month after number 7, due 30/09/2026; starting from number 2 would have led to January
    // 2027.
    QCOMPARE(ajoutee.value(0).toDate(), QDate(2026, 10, 30));
    QCOMPARE(ajoutee.value(1).toString(), u"Cheque"_s);
    QCOMPARE(ajoutee.value(2).value<Money>(), m("2"));
    QCOMPARE(ajoutee.value(3).toString(), u"agent1"_s);

    // Settling needs the date, the mode and the destination.
    QVERIFY(e.locate(u"Num"_s, 7));
    e.edit();
    e[u"date_reglement"_s] = QDate(2026, 3, 14);
    e[u"Vers"_s] = u"Locale"_s;
    e.post();
    f.cocher(f.form->G_ECHENCE, e.recNo(), true);
    QVERIFY(f.messages.said().isEmpty());
    const QVariantList reglee = f.fx->row(
        u"select regler, utilisateur_regler, Somme_utilisateur from Debiteur_Echeance where Num = 7"_s,
        {tulm::db::Type::Bool, tulm::db::Type::Text, tulm::db::Type::Money});
    QCOMPARE(reglee.value(0).toBool(), true);
    QCOMPARE(reglee.value(1).toString(), u"agent1"_s);
    // 50 at a rate of 2 % is 1, computed when the instalment is settled.
    QCOMPARE(reglee.value(2).value<Money>(), m("1"));
    QCOMPARE(f.form->G_ECHENCE->footerValue(u"Somme_Regler"_s).value<Money>(), m("50"));
    // A schedule with a settled instalment is never rebuilt; adding goes on.
    const qsizetype dialogues = f.runner.ran().size();
    f.click(u"Debiteur_Echeances_Cree"_s);
    QCOMPARE(f.runner.ran().size(), dialogues);
    f.click(u"Debiteur_Echeances_Ajoutter"_s);
    QCOMPARE(f.fx->count(u"select count(*) from Debiteur_Echeance"_s), 4);
    // Adding twice went on from 7 to 8 and 9, and the refused rebuild removed nothing: the two
    // first rows and the two added make four.
    QCOMPARE(f.fx->scalar(u"select max(Num) from Debiteur_Echeance"_s).toLongLong(), 9);
    // Without the right to reopen, a settled row is read-only.
    f.d().Debiteur_Echeances_Regler_Devalider = false;
    QVERIFY(e.locate(u"Num"_s, 7));
    QVERIFY(!f.reglerModifiable(f.form->G_ECHENCE, e.recNo()));
}

// Editing a cell only puts the dataset in edit; the post happens when the focus goes to a widget
// outside the grid. Without it, an amount typed just before using another part of the window would
// not be stored.
void TestDebiteur::leavingTheGridPosts()
{
    Dossier f;
    f.uneEcheanceAffichee();
    tulm::widgets::GridModel* model = f.form->G_ECHENCE->model();
    const auto somme = [&] {
        return f.fx->row(u"select Somme from Debiteur_Echeance"_s, {tulm::db::Type::Money})[0].value<Money>();
    };
    // An amount typed in place is stored when the focus leaves the grid.
    f.form->G_ECHENCE->view()->setFocus();
    // The value is set through the model, which leaves the focus on the view. It can then be moved
    // away as a separate step, with the state checked in between.
    QVERIFY(model->setData(Dossier::cellule(f.form->G_ECHENCE, 0, u"Somme"_s), u"125.50"_s, Qt::EditRole));
    QCOMPARE(f.form->Debiteur_Echeance.state(), Dataset::Edit);
    f.form->editor(u"Mot_de_Passe"_s)->setFocus();
    QCOMPARE(f.form->Debiteur_Echeance.state(), Dataset::Browse);
    QCOMPARE(somme(), m("125.5"));
    // A refused row is said, and stays in edit for the user to correct.
    f.form->G_ECHENCE->view()->setFocus();
    f.form->Debiteur_Echeance.edit();
    f.form->Debiteur_Echeance[u"date_ech"_s] = QVariant(); // a due date is required
    f.form->editor(u"Mot_de_Passe"_s)->setFocus();
    QCOMPARE(f.said(ScriptedMessages::Error).size(), 1);
    // Cancelling the edit instead would lose what the user typed. The table still holds the old
    // due date.
    QCOMPARE(f.form->Debiteur_Echeance.state(), Dataset::Edit);
    QCOMPARE(f.fx->row(u"select date_ech from Debiteur_Echeance"_s, {tulm::db::Type::Date})[0].toDate(),
             QDate(2026, 4, 1));
}

// The date offered by the editor was not typed, so an editor that hands over only changed text
// would leave the column empty although the user saw a date and accepted it.
void TestDebiteur::proposedDateKeptByEnter()
{
    Dossier f;
    f.uneEcheanceAffichee();
    QTableView* view = f.form->G_ECHENCE->view();
    const QModelIndex cellule = Dossier::cellule(f.form->G_ECHENCE, 0, u"date_reglement"_s);
    // An empty settlement date: the editor offers today's date.
    view->setFocus();
    view->setCurrentIndex(cellule);
    view->edit(cellule);
    auto* editeur = qobject_cast<tulm::widgets::DateEdit*>(QApplication::focusWidget());
    QVERIFY(editeur);
    // The editor proposes the computer's own date, not the 15/03/2026 of the fixture's clock,
    // hence the comparison with the real current date here and below.
    QCOMPARE(editeur->date(), QDate::currentDate());
    // Enter takes the date shown.
    QTest::keyClick(editeur, Qt::Key_Return);
    // The cell editor is removed by the event loop after the key, so the test waits for it to go
    // before reading the dataset.
    QTRY_VERIFY(!view->indexWidget(cellule) && !qobject_cast<tulm::widgets::DateEdit*>(QApplication::focusWidget()));
    QCOMPARE(f.form->Debiteur_Echeance.value(u"date_reglement"_s).toDate(), QDate::currentDate());
    f.form->Debiteur_Echeance.post();
    QCOMPARE(f.fx->row(u"select date_reglement from Debiteur_Echeance"_s, {tulm::db::Type::Date})[0].toDate(),
             QDate::currentDate());
}

// The file was created by agent1. The window is reopened as different users to see which commands
// each one gets, first on an open file and then on a closed one.
void TestDebiteur::ownershipAndClosing()
{
    Dossier f;
    const qlonglong n = f.debiteurConfirme();
    // The user is changed between two windows because ownership is looked at when the window is
    // filled. The locate then makes the file current again for the new user.
    const auto voir = [&](const QString& user) {
        if (f.form)
            f.form->reject(); // closes the debtors: the next window reads them afresh
        f.form.reset();
        f.fx->becomeUser(user);
        f.show();
        QVERIFY(f.d().Debiteur.locate(u"Num_Debiteur"_s, n));
    };
    const QStringList commandesDuProprietaire{u"Debiteur_Modifier"_s, u"Debiteur_Supprimer"_s,
                                              u"Debiteur_HONORAIRES"_s, u"Debiteur_Creances_Total"_s,
                                              u"Debiteur_Echeances_Cree"_s, u"Debiteur_Paiement_Modifier"_s};
    // "Admin" with a capital is handled as an ordinary colleague; only the lower-case "admin" has
    // the owner's commands. A comparison that ignored case would give both the same rights.
    for (const QString& user : {u"agent2"_s, u"Admin"_s}) {
        voir(user);
        for (const QString& c : commandesDuProprietaire)
            QVERIFY2(!f.shown(c), qPrintable(user + u" "_s + c));
        // Someone who does not own the file can still record a payment and see its documents.
        QVERIFY(f.shown(u"Debiteur_Paiement_Cree"_s));
        QVERIFY(f.shown(u"Debiteur_Documents"_s));
        QVERIFY(!f.child<QWidget>(u"Groupe_Identite"_s)->isEnabled());
    }
    voir(u"admin"_s);
    for (const QString& c : commandesDuProprietaire)
        QVERIFY2(f.shown(c), qPrintable(c));
    QVERIFY(f.child<QWidget>(u"Groupe_Identite"_s)->isEnabled());
    f.save(u"liste"_s);

    // A closed file is read-only for everyone, but for its closing group.
    f.sql(u"update Debiteur set Cloture = :t where Num_Debiteur = :n"_s, {{u"t"_s, true}, {u"n"_s, n}});
    voir(u"admin"_s);
    for (const QString& c : commandesDuProprietaire)
        QVERIFY2(!f.shown(c), qPrintable(c));
    QVERIFY(!f.shown(u"Debiteur_Paiement_Cree"_s));
    // The closing group must stay usable on a closed file, otherwise nobody could reopen it from
    // the window.
    QVERIFY(f.child<QWidget>(u"Groupe_Cloture"_s)->isEnabled());
    // Reopened by a user with the closing right.
    f.form->showRecordPage();
    f.form->recordTabs()->setCurrentIndex(TF_Debiteur::Cloture);
    QTest::mouseClick(qobject_cast<QCheckBox*>(f.form->editor(u"Cloture"_s)), Qt::LeftButton,
                      {}, QPoint(5, 5));
    f.click(u"Valider"_s);
    QCOMPARE(f.valeur(u"Cloture"_s, n, tulm::db::Type::Bool).toBool(), false);
    // Saving the unticked box brings the commands back in the same window.
    QVERIFY(f.shown(u"Debiteur_Modifier"_s));
}

// Other screens open this window by leaving values in the data module: a flag with a debtor code,
// and the name of a section with a date. The window uses them while it opens. The debtor sought is
// the second of two, so staying on the first one would be noticed.
void TestDebiteur::handOvers()
{
    Dossier f;
    f.debiteurConfirme();
    const qlonglong n = f.debiteurConfirme();
    const QString code = f.valeur(u"Num_Code_Debiteur"_s, n, tulm::db::Type::Text).toString();
    for (const auto& [num, date] : {std::pair{1, QDate(2026, 4, 1)}, std::pair{2, QDate(2026, 5, 1)}})
        f.sql(u"insert into Debiteur_Echeance (Num_Client, Num_Debiteur, Num, date_ech) values (1, :n, :num, :d)"_s,
              {{u"n"_s, n}, {u"num"_s, num}, {u"d"_s, date}});
    f.d().Debiteur.close();
    // A debtor list hands over a code and the reminders agenda an instalment.
    f.d().Rech_Debiteur = true;
    f.d().Num_Debiteur_Rech = code;
    f.d().Look_debiteur = u"Echeance"_s;
    f.d().Look_date_rapel = QDateTime(QDate(2026, 5, 1), QTime(0, 0));
    f.show();
    QCOMPARE(f.d().Debiteur.value(u"Num_Debiteur"_s).toLongLong(), n);
    // The flag is cleared once used, otherwise the next opening would search for the same debtor
    // again.
    QVERIFY(!f.d().Rech_Debiteur);
    QVERIFY(f.form->isRecordPageShown());
    QCOMPARE(f.form->recordTabs()->currentIndex(), int(TF_Debiteur::Versement));
    QCOMPARE(f.form->Onglets_Versement->currentIndex(), 1);
    // Of the two instalments, number 2 is due on the date handed over. The date comes with a time
    // of midnight, whereas the column holds a date alone.
    QCOMPARE(f.form->Debiteur_Echeance.value(u"Num"_s).toInt(), 2);

    // A code that matches nobody leaves the first debtor current, on the list.
    f.form->reject();
    f.d().Look_debiteur.clear();
    f.d().Rech_Debiteur = true;
    f.d().Num_Debiteur_Rech = u"D2099010099"_s;
    f.show();
    // Record numbers start at zero, so this is the first debtor.
    QCOMPARE(f.d().Debiteur.recNo(), 0);
    QVERIFY(!f.form->isRecordPageShown());
}

// The folder is made of the base, a fixed level, then the name, first name and code joined by
// underscores. The separators are removed from the first name and the dots stay: ALI/../X becomes
// ALI..X, which is a plain part of one folder name.
void TestDebiteur::debtorDocuments()
{
    Dossier f;
    f.d().BASE = u"RECOUVREMENT"_s;
    const qlonglong n = f.ajouterDebiteur(u"HADDAD"_s, u"ALI/../X"_s);
    f.show();
    QStringList dossiers;
    // The path is noted at the moment the dialog opens, since the command sets it for that dialog
    // and the next command replaces it.
    f.runner.on(u"F_Client_Documents"_s, [&f, &dossiers](QDialog&) {
        dossiers << f.d().Chemin_FTP;
        return int(QDialog::Rejected);
    });
    f.form->showRecordPage();
    f.click(u"Debiteur_Documents"_s);
    f.click(u"Debiteur_Confirmer"_s);
    f.click(u"Debiteur_Documents"_s);
    // The folder carries the code as it is: documents filed before the
    // confirmation stay under the provisional name. A name cannot add a level.
    const QString code = f.valeur(u"Num_Code_Debiteur"_s, n, tulm::db::Type::Text).toString();
    QVERIFY(code.startsWith(u'D'));
    // Two entries are expected, one per opening: the first with the code beginning with P, the
    // second with the code given by the confirmation in between.
    QCOMPARE(dossiers, (QStringList{u"RECOUVREMENT\\Debiteur\\HADDAD_ALI..X_P20260300"_s + QString::number(n),
                                    u"RECOUVREMENT\\Debiteur\\HADDAD_ALI..X_"_s + code}));
    // Without the right the command is hidden, whatever the file.
    f.d().Debiteur_Documents = false;
    f.form->reject();
    f.show();
    QVERIFY(!f.shown(u"Debiteur_Documents"_s));
}

// The global pointer lets other screens find the open window. It follows showing and closing, not
// construction alone, and destroying a window that is still shown must clear it too, or it would
// point to a deleted object.
void TestDebiteur::singleWindow()
{
    Dossier f;
    QCOMPARE(F_Debiteur, nullptr);
    f.show();
    QCOMPARE(F_Debiteur, f.form.get());
    // Closed, the window is no longer reachable; shown again, it is.
    f.form->reject();
    QCOMPARE(F_Debiteur, nullptr);
    f.form->show();
    QCOMPARE(F_Debiteur, f.form.get());
    f.form.reset();
    QCOMPARE(F_Debiteur, nullptr);
}

// Creates the application object that widgets need and runs the slots. The class is declared in
// this source file and uses Q_OBJECT, so the generated moc code has to be included after its
// definition.
QTEST_MAIN(TestDebiteur)
#include "tst_debiteur.moc"
