// TULM_DATABASE_TEST: runs on SQLite and on PostgreSQL.
// The client register over the data module: adding with the required fields
// in order, modifying, deleting, rights, the black-list credit and the
// beneficiary it leaves behind.
#include "support/Data1Fixture.h"
#include "support/FormHarness.h"

#include "casework/FormesCommunes.h"
#include "casework/U_Client.h"
#include "casework/U_Cree_Client_Paiement_Liste_Noir.h"
#include "core/U_PRINCIPAL.h"
#include "core/Codes.h"
#include "core/ReportFolders.h"
#include "core/U_Appel_Rapport.h"
#include "report/ReportLayout.h"
#include "report/ReportPreview.h"
#include "report/ReportTemplate.h"
#include "core/U_Data1.h"
#include "db/Connection.h"
#include "db/Error.h"
#include "widgets/DataGrid.h"
#include "widgets/ModalRunner.h"
#include "widgets/ScriptedMessages.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QListWidget>
#include <QPushButton>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QtTest>

#include <memory>

using namespace Qt::StringLiterals;
using data1test::Fixture;
using tulm::db::Money;
using tulm::widgets::ScriptedMessages;
using tulm::widgets::ScriptedModalRunner;

namespace {

// The question asked by both steps of a deletion. It is compared letter for letter, so it has to
// change together with the text in the window.
const QString Confirmation = u"Confirmez la Suppression ?"_s;

// Everything one test needs: a database fixture, scripted answers to messages and modal dialogs,
// and the client window. A test first adds rows and settings, then calls show, then drives the
// window through the harness. The scripted objects are declared before the guards that receive
// them, so they exist when the guards are built and outlive them.
struct Register {
    QTemporaryDir config;
    std::unique_ptr<Fixture> fx;
    ScriptedMessages messages;
    tulm::widgets::ScopedMessages scopedMessages{messages};
    ScriptedModalRunner runner;
    tulm::widgets::ScopedModalRunner scopedRunner{runner};
    std::unique_ptr<TF_Client> form;
    tulm::test::FormHarness h;
    bool dialogReachable = false; // the credit dialog was F_Cree_Client_Paiement_Liste_Noir while open

    explicit Register(bool rights = true)
    {
        // Comes before the fixture is created, so that the fixture is already built under the
        // temporary configuration.
        data1test::isolateWorkstation(config);
        fx = std::make_unique<Fixture>();
        // A fixed clock makes derived values predictable: the tests expect the client code
        // C202603001 and a contract date of 15 March 2026.
        fx->setClock(QDateTime(QDate(2026, 3, 15), QTime(10, 0)));
        fx->setAllRights(rights);
    }
    // The window goes first because it works on datasets owned by the fixture. Both go while the
    // message and dialog guards are still in place, and before the temporary folder is removed.
    ~Register()
    {
        form.reset();
        fx.reset();
    }

    TData1& d() { return fx->d(); }
    // A client written before the register opens.
    void addClient(const QString& nom, const QString& prenom, const QString& compte = {})
    {
        // Posting through the module's own dataset lets it number the rows. The tests rely on the
        // result: the first client added is 1, the second 2.
        tulm::db::Dataset& c = d().Client;
        c.open();
        c.append();
        c[u"Societe"_s] = QString(u"SOC "_s + nom);
        c[u"Nom"_s] = nom;
        c[u"Prenom"_s] = prenom;
        c[u"adresse"_s] = u"ALGER"_s;
        c[u"tel1"_s] = u"0555000000"_s;
        c[u"compte_Bancaire"_s] = compte;
        c.post();
    }
    void show()
    {
        // The window is built here and not in the constructor, so that a test can prepare rows,
        // rights and the value of a point before it opens.
        form = std::make_unique<TF_Client>();
        h.setForm(form.get());
        h.show();
    }
    // Only finds the button. Tests use it to look at the visible or enabled state of commands that
    // a user could not click.
    QAbstractButton* command(const QString& name) const { return form->command(name); }
    QString currentTab() const { return h.currentTab(form->recordTabs()); }
    qlonglong count(const QString& sql) { return fx->count(sql); }
    qlonglong points(int client)
    {
        // Read by SQL and not from the window's dataset, so that a test can tell what is stored
        // from what the window shows.
        return fx->scalar(u"select Point_List_Noir from Client where Num_Client = :n"_s, {{u"n"_s, client}})
            .toLongLong();
    }
    void setMontantPoint(qint64 units)
    {
        // The value of one point in whole currency units: with 1000 here, a credit of 1999.99
        // earns one point. No row is singled out, so the whole configuration table gets the value.
        fx->setup().exec(u"update t_configuration set Montant_Point = :m"_s,
                         {{u"m"_s, QVariant::fromValue(Money::fromUnits(units))}});
    }
    // The credit dialog types the amount and answers OK.
    void creditOf(const QString& amount)
    {
        // The script has to be registered before the click, since the dialog is modal and the
        // click returns only once it has closed. If the window refuses earlier, the script simply
        // does not run.
        runner.on(u"F_Cree_Client_Paiement_Liste_Noir"_s, [this, amount](QDialog& dialog) {
            // The global pointer can only be checked from inside the dialog; the test reads the
            // flag afterwards.
            dialogReachable = F_Cree_Client_Paiement_Liste_Noir == &dialog;
            auto* montant = dialog.findChild<QLineEdit*>(u"Montant"_s);
            montant->setFocus();
            // Selecting everything first makes the typed amount replace a preset one instead of
            // extending it.
            montant->selectAll();
            QTest::keyClicks(montant, amount);
            // Leaving the field ends the input, so the amount is complete before the dialog is
            // accepted.
            QTest::keyClick(montant, Qt::Key_Tab);
            return int(QDialog::Accepted);
        });
        h.click(u"Debiteur_Procedure_judiciaires_Cree"_s);
    }
    // The panel's "Supprimer", the questions answered in turn.
    void removeCredit(const QList<bool>& answers)
    {
        // The answers are queued before the click because the questions come up during it. One
        // false is enough to give up, as the second question then never comes.
        for (bool a : answers)
            messages.answerConfirm(a);
        h.click(u"Debiteur_Procedure_judiciaires_Supprimer"_s);
    }
    // The database refuses (or accepts again) any change of a client's points.
    void refusePointChanges(bool refuse)
    {
        // The trigger has to be written twice, since the two engines share neither its syntax nor
        // its way of raising an error.
        const bool postgres = tulm::test::TestDatabase::engine() == tulm::db::Engine::Postgres;
        tulm::db::Connection& c = fx->setup();
        if (!refuse) {
            // PostgreSQL ties a trigger name to its table and wants the table named; SQLite drops
            // it by name alone.
            c.exec(postgres ? u"drop trigger refus_points on Client"_s : u"drop trigger refus_points"_s);
            return;
        }
        // Limited to a real change of the points, so updates of other client columns still pass
        // while the trigger is there.
        const QString condition = u"new.Point_List_Noir <> old.Point_List_Noir"_s;
        if (postgres) {
            // On PostgreSQL the trigger calls a function, which must exist first. Dropping the
            // trigger leaves the function behind, so it is created with "or replace" to allow a
            // second call.
            c.exec(u"create or replace function refus_points() returns trigger language plpgsql as $$ begin "
                   "if %1 then raise exception 'refus de test'; end if; return new; end $$"_s.arg(condition));
            c.exec(u"create trigger refus_points before update on Client for each row execute function refus_points()"_s);
        } else {
            // In SQLite, raise(abort) undoes only the failing statement and keeps the transaction
            // open. A credit row posted just before it disappears only if the window rolls back.
            c.exec(u"create trigger refus_points before update on Client when %1 "
                   "begin select raise(abort, 'refus de test'); end"_s.arg(condition));
        }
    }
    void save(const QString& name) { h.screenshot(u"client-F_Client-"_s + name); }
};

} // namespace

// Each test builds its own Register, and the data-driven ones build a new one per row, so no
// client, message or setting passes from one to the next. Many checks use absolute counts and
// client numbers and depend on this.
class TestClient : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void addsThroughTheRecordPage();
    void requiredFieldsInOrder();
    void duplicateNameIsAQuestion_data();
    void duplicateNameIsAQuestion();
    void modifies();
    void deletesAfterTwoYes_data();
    void deletesAfterTwoYes();
    void rightsHideAndDisable();
    void creditRefusedWithoutMontantPoint();
    void creditAddsAndRemovesPoints();
    void creditIsOneTransaction();
    void creditsFromTwoWorkstationsAddUp();
    void printsTheCurrentClient();
    void closingLeavesTheBeneficiary_data();
    void closingLeavesTheBeneficiary();
};

void TestClient::addsThroughTheRecordPage()
{
    Register r;
    r.show();
    QVERIFY(!r.form->isRecordPageShown());
    // The global form pointer must lead to the open window, as other code reaches it that way.
    QCOMPARE(F_Client, r.form.get());

    r.h.click(u"Client_Ajoutter"_s);
    QVERIFY(r.form->isRecordPageShown());
    QCOMPARE(r.currentTab(), u"Général"_s);
    QCOMPARE(QApplication::focusWidget(), r.h.field(u"Societe"_s));
    QVERIFY(r.h.child<QRadioButton>(u"Persone_Physique"_s)->isChecked());

    // Identity fields are typed in capitals; the Arabic ones right to left.
    r.h.type(u"Societe"_s, u"acme sarl"_s);
    r.h.type(u"Nom"_s, u"benali"_s);
    r.h.type(u"Prenom"_s, u"karim"_s);
    r.h.type(u"adresse"_s, u"12 rue didouche"_s);
    QCOMPARE(qobject_cast<QLineEdit*>(r.h.field(u"Societe"_s))->text(), u"ACME SARL"_s);
    QCOMPARE(r.h.field(u"Nom_AR"_s)->layoutDirection(), Qt::RightToLeft);
    QTest::mouseClick(r.h.child<QRadioButton>(u"Persone_Moral"_s), Qt::LeftButton);
    r.h.type(u"tel1"_s, u"0555123456"_s);
    // The telephone field is on the Contact tab; this returns to the first tab for the picture.
    r.form->recordTabs()->setCurrentIndex(0);
    r.save(u"record"_s);
    r.h.click(u"Valider"_s);

    QVERIFY(!r.form->isRecordPageShown());
    QCOMPARE(r.count(u"select count(*) from Client"_s), 1);
    // The types are given column by column because SQLite has no boolean or date type of its own.
    // The list must keep the order and length of the select.
    const QVariantList row = r.fx->row(u"select Num_Client, Num_Code, Mot_de_Passe, Societe, Nom, Nature, "
                                       "utilisateur, Point_List_Noir, Acces_Liste_Noir, Date_Contrat from Client"_s,
                                       {tulm::db::Type::Integer, tulm::db::Type::Text, tulm::db::Type::Text,
                                        tulm::db::Type::Text, tulm::db::Type::Text, tulm::db::Type::Text,
                                        tulm::db::Type::Text, tulm::db::Type::Integer, tulm::db::Type::Bool,
                                        tulm::db::Type::Date});
    QCOMPARE(row[0].toInt(), 1);
    // The code carries the year and month of the fixture's clock, 202603, followed by 001 for this
    // first client.
    QCOMPARE(row[1].toString(), u"C202603001"_s);
    QCOMPARE(row[2].toString(), r.d().pass1(u"C202603001"_s));
    // Without this check, two empty texts would satisfy the comparison above.
    QVERIFY(!row[2].toString().isEmpty());
    QCOMPARE(row[3].toString(), u"ACME SARL"_s);
    QCOMPARE(row[4].toString(), u"BENALI"_s);
    QCOMPARE(row[5].toString(), u"Persone Moral"_s);
    QCOMPARE(row[6].toString(), u"agent1"_s);
    QCOMPARE(row[7].toInt(), 0);
    QCOMPARE(row[8].toBool(), false);
    QCOMPARE(row[9].toDate(), QDate(2026, 3, 15));
    // The footer under the client number shows how many rows the list has.
    QCOMPARE(r.form->grid()->footerValue(u"Num_Client"_s).toInt(), 1);
    // Back on the list the top bar is usable again.
    for (const QString& c : {u"Client_Ajoutter"_s, u"Client_Debiteur"_s, u"Client_Debiteur_Banque"_s,
                             u"Client_Documents"_s})
        QVERIFY2(r.command(c)->isEnabled(), qPrintable(c));
    r.save(u"list"_s);
}

void TestClient::requiredFieldsInOrder()
{
    Register r;
    r.show();
    r.h.click(u"Client_Ajoutter"_s);
    const QStringList required{u"Societe"_s, u"Nom"_s, u"Prenom"_s, u"adresse"_s, u"tel1"_s};
    // The helper gets a function to ask whether the record is still being edited, which tells a
    // refused Valider from one that posted.
    tulm::test::checkRequiredInOrder(r.h, u"Valider"_s, required, [&r] { return r.d().Client.isEditing(); });
    // Each one missing alone stops there, its tab shown from another tab.
    for (const QString& f : required) {
        // Three blanks replace the content and must count as missing, just like an empty field.
        r.h.type(f, u"   "_s, true);
        // Starting from another tab proves that Valider brings the tab of the missing field
        // forward before giving it the focus.
        r.form->recordTabs()->setCurrentIndex(4);
        r.h.click(u"Valider"_s);
        QCOMPARE(r.currentTab(), f == u"tel1"_s ? u"Contact"_s : u"Général"_s);
        QCOMPARE(QApplication::focusWidget(), r.h.field(f));
        QVERIFY(r.d().Client.isEditing());
        // Filled again before the next turn, so that exactly one field is missing each time.
        r.h.type(f, u"X"_s, true);
    }
    QCOMPARE(r.count(u"select count(*) from Client"_s), 0);
    // A missing field is shown by the focus alone, without a message.
    QVERIFY(r.messages.said().isEmpty());
    // With all five fields filled the same button posts, which shows that nothing else held the
    // record back.
    r.h.click(u"Valider"_s);
    QCOMPARE(r.count(u"select count(*) from Client"_s), 1);
}

void TestClient::duplicateNameIsAQuestion_data()
{
    QTest::addColumn<bool>("yes");
    QTest::addColumn<int>("clients");
    QTest::newRow("another") << true << 3;
    QTest::newRow("existing") << false << 2;
}

// Company, address and telephone differ from the stored client's, so only the equal name and first
// name can raise the question. Yes adds a third client; no gives up the new record.
void TestClient::duplicateNameIsAQuestion()
{
    QFETCH(bool, yes);
    QFETCH(int, clients);
    Register r;
    r.addClient(u"BENALI"_s, u"KARIM"_s);
    r.addClient(u"ZITOUNI"_s, u"SAMIR"_s);
    r.show();
    r.h.click(u"Client_Ajoutter"_s);
    for (const auto& [f, v] : {std::pair{u"Societe"_s, u"AUTRE"_s}, std::pair{u"Nom"_s, u"BENALI"_s},
                               std::pair{u"Prenom"_s, u"KARIM"_s}, std::pair{u"adresse"_s, u"ORAN"_s},
                               std::pair{u"tel1"_s, u"0555"_s}})
        r.h.type(f, v);
    // Has to be queued before Valider, which asks the question while the click is still being
    // handled.
    r.messages.answerConfirm(yes);
    r.h.click(u"Valider"_s);
    QCOMPARE(r.messages.said(),
             (QList<ScriptedMessages::Said>{{ScriptedMessages::Confirm, u"Client Existe Vous les vous Ajoutter un Autre"_s}}));
    QCOMPARE(r.count(u"select count(*) from Client"_s), clients);
    QVERIFY(!r.d().Client.isEditing());
    // After a no the window stands on the client that already had the name, number 1, and not on
    // the last one shown.
    if (!yes)
        QCOMPARE(r.d().Client.value(u"Num_Client"_s).toInt(), 1);
}

void TestClient::modifies()
{
    Register r;
    r.addClient(u"BENALI"_s, u"KARIM"_s);
    r.addClient(u"ZITOUNI"_s, u"SAMIR"_s);
    r.fx->setup().exec(u"update Client set wilaya = 'ORAN'"_s);
    // The update above went past the dataset, so it has to be read again before the window shows
    // it.
    r.d().Client.refresh();
    r.show();
    QVERIFY(r.d().Client.locate(u"Num_Client"_s, 2));
    r.h.click(u"Client_Modifier"_s);
    QVERIFY(r.form->isRecordPageShown());
    QCOMPARE(QApplication::focusWidget(), r.h.field(u"Societe"_s));
    // The wilaya suggestions are read on entry, without starting an edit.
    r.fx->setup().exec(u"update Client set wilaya = 'BLIDA' where Num_Client = 1"_s);
    r.form->wilaya->setFocus();
    // Both stored values are listed, BLIDA from client 1 and ORAN from client 2. BLIDA was written
    // after the window opened, so the list must come from a new query and not from the loaded
    // rows.
    QCOMPARE(r.form->wilaya->count(), 2);
    QCOMPARE(r.form->wilaya->itemText(0), u"BLIDA"_s);
    QCOMPARE(r.form->wilaya->currentText(), u"ORAN"_s);
    // Filling the list must not touch the field, or merely entering it would lock the other
    // commands as an edit does.
    QVERIFY(!r.d().Client.isEditing());
    // The harness adds to the existing text: SAMIR followed by " ali" is stored as SAMIR ALI, in
    // capitals.
    r.h.type(u"Prenom"_s, u" ali"_s);
    QVERIFY(!r.command(u"Client_Ajoutter"_s)->isEnabled());
    QVERIFY(r.command(u"Valider"_s)->isEnabled());
    // Editing never asks about duplicates.
    r.h.click(u"Valider"_s);
    QVERIFY(r.messages.said().isEmpty());
    QCOMPARE(r.fx->scalar(u"select Prenom from Client where Num_Client = 2"_s).toString(), u"SAMIR ALI"_s);
    QCOMPARE(r.count(u"select count(*) from Client"_s), 2);
}

// Only two yeses delete, leaving one client of two. A no at either question keeps both.
void TestClient::deletesAfterTwoYes_data()
{
    QTest::addColumn<QList<bool>>("answers");
    QTest::addColumn<int>("left");
    QTest::newRow("yes yes") << QList<bool>{true, true} << 1;
    QTest::newRow("yes no") << QList<bool>{true, false} << 2;
    QTest::newRow("no") << QList<bool>{false} << 2;
}

void TestClient::deletesAfterTwoYes()
{
    QFETCH(QList<bool>, answers);
    QFETCH(int, left);
    Register r;
    r.addClient(u"BENALI"_s, u"KARIM"_s);
    r.addClient(u"ZITOUNI"_s, u"SAMIR"_s);
    r.show();
    QVERIFY(r.d().Client.locate(u"Num_Client"_s, 2));
    for (bool a : answers)
        r.messages.answerConfirm(a);
    r.h.click(u"Client_Supprimer"_s);
    // As many questions as answers: after a first no, the second question must not be asked.
    QCOMPARE(r.messages.said().size(), answers.size());
    for (const auto& s : r.messages.said())
        QCOMPARE(s, (ScriptedMessages::Said{ScriptedMessages::Confirm, Confirmation}));
    QCOMPARE(r.count(u"select count(*) from Client"_s), left);
    // Client 1 survives every case, so the deletion touches only the current client.
    QCOMPARE(r.count(u"select count(*) from Client where Num_Client = 1"_s), 1);
}

// Runs the same checks without and with rights. The name looked up in the exception check,
// Client_Ajouter, has one t, unlike the real command Client_Ajoutter, so it must throw even for a
// user with all rights.
void TestClient::rightsHideAndDisable()
{
    for (bool rights : {false, true}) {
        Register r(rights);
        r.addClient(u"BENALI"_s, u"KARIM"_s);
        r.show();
        for (const QString& c : {u"Client_Ajoutter"_s, u"Client_Modifier"_s, u"Client_Supprimer"_s, u"Client_Debiteur"_s,
                                 u"Client_Debiteur_Banque"_s, u"Client_Documents"_s})
            QVERIFY2(r.command(c)->isVisible() == rights, qPrintable(c));
        for (const QString& c : {u"Client_Debiteur"_s, u"Client_Debiteur_Banque"_s, u"Client_Documents"_s})
            QCOMPARE(r.command(c)->isEnabled(), rights);
        // Leaving and searching depend on no right and stay visible in both runs.
        QVERIFY(r.command(u"Quitter"_s)->isVisible() && r.command(u"Recherche"_s)->isVisible());
        QCOMPARE(r.form->Imprimer->isEnabled(), rights);
        QCOMPARE(r.form->Panel_Liste_Noir->isEnabled(), rights);
        QCOMPARE(r.form->Prospecteur->isEnabled(), rights);
        QCOMPARE(r.form->groupesEdition.size(), 7);
        for (QGroupBox* g : r.form->groupesEdition)
            QCOMPARE(g->isEnabled(), rights);
        QCOMPARE(r.h.field(u"Observation"_s)->isEnabled(), rights);

        // A right the catalogue does not have is a fault of the code, not a hidden command.
        QVERIFY_THROWS_EXCEPTION(std::logic_error, tulm::casework::droitUtilisateur(u"Client_Ajouter"_s));

        // A double click shows the record page even without the right to modify.
        QTableView* view = r.form->grid()->view();
        // The position comes from the laid-out view, so the window has to be shown by now. The
        // events go to the viewport, where item views receive the mouse.
        const QRect cell = view->visualRect(view->model()->index(0, 1));
        // The single click makes the cell current before the double click acts on it.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, cell.center());
        QVERIFY(r.form->isRecordPageShown());

        // Commands that are not allowed never run, even when clicked by code.
        if (!rights) {
            // The double click left the record page open; the command belongs to the list.
            r.form->showListPage();
            // click() also works on a hidden button that is enabled, so hiding it is not enough.
            // No answer is queued, and no question may appear.
            r.command(u"Client_Supprimer"_s)->click();
            QCOMPARE(r.count(u"select count(*) from Client"_s), 1);
            QCOMPARE(r.messages.said().size(), 0);
        }
    }
}

// setMontantPoint is not called here, so no value of a point is there to convert the amount with.
void TestClient::creditRefusedWithoutMontantPoint()
{
    Register r;
    r.addClient(u"BENALI"_s, u"KARIM"_s);
    r.show();
    r.creditOf(u"2500"_s);
    QCOMPARE(r.messages.said().size(), 1);
    QCOMPARE(r.messages.said().first().kind, ScriptedMessages::Warn);
    QVERIFY(r.messages.said().first().text.contains(u"Montant_Point"_s));
    // The refusal comes before the dialog opens; the user is not asked for an amount that cannot
    // be used.
    QVERIFY(r.runner.ran().isEmpty());
    QCOMPARE(r.count(u"select count(*) from Client_Paiement_Liste_Noir"_s), 0);
    QCOMPARE(r.points(1), 0);
    // No half-made credit row may stay pending in the dataset after the refusal.
    QVERIFY(!r.d().Client_Paiement_Liste_Noir.isEditing());
}

void TestClient::creditAddsAndRemovesPoints()
{
    Register r;
    r.addClient(u"BENALI"_s, u"KARIM"_s);
    r.setMontantPoint(1000);
    r.show();
    // Nothing to remove yet; while the client is edited its credit cannot change.
    QAbstractButton* cree = r.command(u"Debiteur_Procedure_judiciaires_Cree"_s);
    QAbstractButton* retire = r.command(u"Debiteur_Procedure_judiciaires_Supprimer"_s);
    QVERIFY(cree->isEnabled() && !retire->isEnabled());
    // An edit locks the credit button until it is posted or cancelled; Anuller drops the typed X
    // and releases the button.
    r.h.click(u"Client_Modifier"_s);
    r.h.type(u"Nom"_s, u"X"_s);
    QVERIFY(!cree->isEnabled());
    r.h.click(u"Anuller"_s);
    QVERIFY(cree->isEnabled());
    // Just under twice the point: one point; under one point: none, still recorded.
    r.creditOf(u"1999.99"_s);
    // Points are the whole part of the amount divided by the value of a point: 1999.99 / 1000
    // gives 1, not 2.
    QCOMPARE(r.points(1), 1);
    r.creditOf(u"999"_s);
    QCOMPARE(r.points(1), 1);
    r.creditOf(u"5000"_s);
    // 5000 / 1000 adds 5 to the 1 already held; the 999 before it added none.
    QCOMPARE(r.points(1), 6);
    QVERIFY(r.messages.said().isEmpty());
    QVERIFY(r.dialogReachable);
    // The pointer must be cleared when the dialog goes, or later code would follow it to a
    // destroyed window.
    QCOMPARE(F_Cree_Client_Paiement_Liste_Noir, nullptr);
    QCOMPARE(r.count(u"select count(*) from Client_Paiement_Liste_Noir where Num_Client = 1"_s), 3);
    QVERIFY(retire->isEnabled());
    QCOMPARE(r.count(u"select sum(Point) from Client_Paiement_Liste_Noir"_s), 6);
    // The footers show the number of rows under the date, and sums under the points and the
    // amount: 1999.99 + 999 + 5000 = 7998.99.
    QCOMPARE(r.form->G_Paiement_Liste_Noir->footerValue(u"Datep"_s).toInt(), 3);
    QCOMPARE(r.form->G_Paiement_Liste_Noir->footerValue(u"Point"_s).toLongLong(), 6);
    QCOMPARE(r.form->G_Paiement_Liste_Noir->footerValue(u"Montant"_s).value<Money>(),
             *Money::parse(u"7998.99"_s));

    // Removing takes away exactly the row's points, whatever a point is worth now.
    r.setMontantPoint(7);
    tulm::db::Dataset& credits = r.d().Client_Paiement_Liste_Noir;
    // The removal works on the current credit, so the row of 5 points is selected first. Worked
    // out again at 7 per point, 5000 would take away 714 points; the stored 5 leaves 6 - 5 = 1.
    QVERIFY(credits.locate(u"Point"_s, 5));
    r.removeCredit({true, true});
    QCOMPARE(r.points(1), 1);
    QCOMPARE(r.count(u"select count(*) from Client_Paiement_Liste_Noir"_s), 2);
    QCOMPARE(r.h.child<QLabel>(u"Credit_En_Cours"_s)->text(), u"1"_s);

    // A single no keeps both.
    r.removeCredit({false});
    QCOMPARE(r.points(1), 1);
    QCOMPARE(r.count(u"select count(*) from Client_Paiement_Liste_Noir"_s), 2);

    // Cancelling the dialog records nothing.
    r.runner.on(u"F_Cree_Client_Paiement_Liste_Noir"_s, [](QDialog&) { return int(QDialog::Rejected); });
    QTest::mouseClick(r.h.child<QAbstractButton>(u"Debiteur_Procedure_judiciaires_Cree"_s), Qt::LeftButton);
    QCOMPARE(r.count(u"select count(*) from Client_Paiement_Liste_Noir"_s), 2);
    // The dialog's row must be cancelled and not left pending, where a later post could still
    // write it.
    QVERIFY(!credits.isEditing());
    QCOMPARE(credits.recordCount(), 2);
    r.form->showRecordPage();
    r.form->recordTabs()->setCurrentWidget(r.form->Panel_Liste_Noir);
    r.save(u"liste-noir"_s);
}

// Uses the refusing trigger to make the second half of a credit and of a removal fail. After each
// failure the database and the window's loaded rows must both be as before.
void TestClient::creditIsOneTransaction()
{
    Register r;
    r.addClient(u"BENALI"_s, u"KARIM"_s);
    r.setMontantPoint(100);
    r.show();
    r.creditOf(u"300"_s);
    QCOMPARE(r.points(1), 3);

    // The change of the client's points fails: neither the credit nor the
    // points change, and the user is told.
    r.refusePointChanges(true);
    r.creditOf(u"500"_s);
    QCOMPARE(r.messages.said().size(), 1);
    QCOMPARE(r.messages.said().first().kind, ScriptedMessages::Error);
    // The second credit has to be rolled back together with the refused points, which leaves the
    // first one alone.
    QCOMPARE(r.count(u"select count(*) from Client_Paiement_Liste_Noir"_s), 1);
    QCOMPARE(r.points(1), 3);
    QCOMPARE(r.d().Client_Paiement_Liste_Noir.recordCount(), 1);
    QVERIFY(!r.d().Client.isEditing());
    // The loaded client has to agree as well, or the window would show 8 points that were never
    // stored.
    QCOMPARE(r.d().Client.value(u"Point_List_Noir"_s).toInt(), 3);

    // Same on removal: the credit stays and so do the points.
    r.removeCredit({true, true});
    // One error from the refused credit, two confirmations and the error of this removal make
    // four.
    QCOMPARE(r.messages.said().size(), 4);
    QCOMPARE(r.messages.said().last().kind, ScriptedMessages::Error);
    QCOMPARE(r.count(u"select count(*) from Client_Paiement_Liste_Noir"_s), 1);
    QCOMPARE(r.points(1), 3);
    QCOMPARE(r.d().Client_Paiement_Liste_Noir.recordCount(), 1);
    QCOMPARE(r.d().Client.value(u"Point_List_Noir"_s).toInt(), 3);

    r.refusePointChanges(false);
    // With the trigger gone the same removal succeeds, 3 - 3 = 0, so the earlier failures left
    // nothing blocked.
    r.removeCredit({true, true});
    QCOMPARE(r.count(u"select count(*) from Client_Paiement_Liste_Noir"_s), 0);
    QCOMPARE(r.points(1), 0);
}

// Checks that points are raised in the database and not computed from what a window read earlier,
// which would lose a credit given elsewhere in the meantime.
void TestClient::creditsFromTwoWorkstationsAddUp()
{
    Register r;
    r.addClient(u"BENALI"_s, u"KARIM"_s);
    r.setMontantPoint(100);
    r.show();
    // Shows that the window holds 0 before the other connection writes, the outdated value the
    // test needs.
    QCOMPARE(r.d().Client.value(u"Point_List_Noir"_s).toInt(), 0);

    // Another workstation, on its own connection, with the client window's
    // datasets of its own: it credits as the window does (the credit posted
    // under the insert lock, the points raised by an increment, together).
    auto other = r.fx->database().openAnother(u"poste2"_s);
    tulm::db::Dataset clients(*other, u"Client"_s);
    tulm::core::defineDataset(clients, nullptr, {}, u"Num_Client"_s);
    tulm::db::Dataset credits(*other, u"Client_Paiement_Liste_Noir"_s);
    // Credits follow the client through Num_Client, so an appended row takes the number of the
    // current client, here the only one. That is why the function below sets no number.
    tulm::core::defineDataset(credits, &clients, {u"Num_Client"_s});
    clients.open();
    credits.open();
    const auto crediterAilleurs = [&](int points) {
        // Row and increment are committed together, so the window can never see one without the
        // other.
        tulm::db::Transaction tx(*other);
        credits.append();
        credits[u"Datep"_s] = QDate(2026, 3, 15);
        // 100 is the value of a point set above, so amount and points agree.
        credits[u"Montant"_s] = Money::fromUnits(100 * points);
        credits[u"Point"_s] = points;
        credits.post();
        tulm::db::Query(*other, u"update Client set Point_List_Noir = Point_List_Noir + :p where Num_Client = 1"_s)
            .bind(u"p"_s, points)
            .exec();
        tx.commit();
    };

    // It credits 3 points to the client this window shows; this one then
    // credits 2 from what it read before: both credits count.
    crediterAilleurs(3);
    r.creditOf(u"200"_s);
    QVERIFY(r.messages.said().isEmpty());
    // 3 stored elsewhere plus 2 here. Writing back the 0 read at the start plus 2 would give 2.
    QCOMPARE(r.points(1), 5);
    // Read again (by COPY on PostgreSQL), credited elsewhere, credited here.
    r.d().Client.refresh();
    crediterAilleurs(4);
    r.creditOf(u"100"_s);
    QVERIFY(r.messages.said().isEmpty());
    // The refresh reads 5, the other connection makes it 9, and 100 / 100 adds 1 for a total of
    // 10.
    QCOMPARE(r.points(1), 10);
    QCOMPARE(r.count(u"select count(*) from Client_Paiement_Liste_Noir where Num_Client = 1"_s), 4);
    // The points of the four credits, 3 + 2 + 4 + 1, must equal the total kept on the client.
    QCOMPARE(r.count(u"select sum(Point) from Client_Paiement_Liste_Noir where Num_Client = 1"_s), 10);
    // The window shows what is stored.
    QCOMPARE(r.d().Client.value(u"Point_List_Noir"_s).toInt(), 10);
    QCOMPARE(r.h.child<QLabel>(u"Credit_En_Cours"_s)->text(), u"10"_s);
    QVERIFY(!r.d().Client.isEditing());
    // A depth of 0 means that no transaction was left open, which could keep locks and block the
    // other workstation.
    QCOMPARE(r.d().C1.transactionDepth(), 0);
}

void TestClient::printsTheCurrentClient()
{
    Register r;
    r.addClient(u"BENALI"_s, u"KARIM"_s);
    r.addClient(u"ZITOUNI"_s, u"SAMIR"_s);
    QTemporaryDir folder;
    tulm::core::ReportFolders::setLocalFolder(folder.path());
    // The report folder is a global setting. A destructor puts it back even when a failed check
    // leaves the test early, and being declared after the folder, it runs before the folder is
    // deleted.
    struct Restore {
        ~Restore() { tulm::core::ReportFolders::setLocalFolder({}); }
    } restore;
    // One line per client row the report sees, and the agency's name.
    tulm::report::ReportTemplate tpl;
    tulm::report::ReportBand band;
    band.name = u"Clients"_s;
    band.dataset = u"B_Client"_s;
    tulm::report::ReportItem item;
    item.geometryMm = QRectF(0, 0, 150, 8);
    // The two fields come from different datasets, so the report needs both the current client and
    // the agency record.
    item.text = u"[B_Client.\"Nom\"] / [B_societe.\"societe\"]"_s;
    band.items.push_back(item);
    tpl.bands.push_back(band);
    // The base name of the file is what the preview title is expected to start with.
    tpl.save(folder.filePath(u"Fiche.trep"_s));

    r.show();
    // With two clients stored, moving to the second keeps the test from passing merely because the
    // first one is current.
    QVERIFY(r.d().Client.locate(u"Num_Client"_s, 2));
    r.runner.on(u"F_Appel_Rapport"_s, [](QDialog& d) {
        auto& picker = static_cast<TF_Appel_Rapport&>(d);
        // The folder holds a single template, so the first row is the one just saved.
        picker.ListBox->setCurrentRow(0);
        return int(QDialog::Accepted);
    });
    QString shown;
    r.runner.on(u"ReportPreview"_s, [&shown](QDialog& d) {
        // Title and page count are copied while the preview is open, as the dialog cannot be
        // counted on afterwards.
        shown = static_cast<tulm::report::ReportPreview&>(d).windowTitle() + u"|"_s
                + QString::number(static_cast<tulm::report::ReportPreview&>(d).pageCount());
        return int(QDialog::Accepted);
    });
    r.form->Imprimer->trigger();
    QCOMPARE(r.runner.ran(), (QStringList{u"F_Appel_Rapport"_s, u"ReportPreview"_s}));
    QVERIFY(r.messages.said().isEmpty());
    QVERIFY2(shown.startsWith(u"Fiche"_s) && shown.endsWith(u"|1"_s), qPrintable(shown));
    // The agency's dataset is needed only while printing and must be closed again afterwards.
    QVERIFY(!r.d().societe.isActive());

    // Given up in the picker: no preview.
    r.runner.on(u"F_Appel_Rapport"_s, [](QDialog&) { return int(QDialog::Rejected); });
    r.form->Imprimer->trigger();
    // Only the picker ran this time, which brings the two dialogs of the first print to three.
    QCOMPARE(r.runner.ran().size(), 3);
    QVERIFY(!r.d().societe.isActive());
}

void TestClient::closingLeavesTheBeneficiary_data()
{
    QTest::addColumn<bool>("withClient");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("account");
    QTest::newRow("client") << true << u"BENALI KARIM"_s << u"00400123"_s;
    // With no client, both values become empty; those of an earlier choice must not survive.
    QTest::newRow("none") << false << QString() << QString();
}

void TestClient::closingLeavesTheBeneficiary()
{
    QFETCH(bool, withClient);
    QFETCH(QString, name);
    QFETCH(QString, account);
    Register r;
    if (withClient)
        r.addClient(u"BENALI"_s, u"KARIM"_s, u"00400123"_s);
    // An old value is set first, so the empty case proves that closing overwrites it.
    r.d().BENEFICIAIRE = u"ANCIEN"_s;
    r.show();
    // A pending edit is given up, not handed over.
    if (withClient) {
        // The edit turns the name into BENALIZZ. Closing must cancel it before the name is handed
        // over, so the beneficiary stays BENALI KARIM and the last count finds no such row.
        r.h.click(u"Client_Modifier"_s);
        r.h.type(u"Nom"_s, u"ZZ"_s);
    }
    r.form->close();
    QCOMPARE(r.d().BENEFICIAIRE, name);
    QCOMPARE(r.d().Num_COMPTE_BENEFICIAIRE, account);
    // Both datasets belong to the shared module and outlive the window, so the window has to close
    // them itself.
    QVERIFY(!r.d().Client.isActive());
    QVERIFY(!r.d().Client_Paiement_Liste_Noir.isActive());
    QCOMPARE(r.count(u"select count(*) from Client where Nom = 'BENALIZZ'"_s), 0);
}

// The window and its controls need a full widget application.
QTEST_MAIN(TestClient)
#include "tst_client.moc"
