// TULM_DATABASE_TEST: runs on SQLite and on PostgreSQL.
// The road of one payment from the main window, with the rights a login
// gives: ribbon "Client" → client register → "Debiteur" → payment "Créé" →
// "Regler" ticked → what remains to be paid.
#include "../core/tst_data1_fixture.h"

#include "casework/U_Ajoutter_Paiement_Avocat.h"
#include "casework/U_Client.h"
#include "casework/U_Debiteur.h"
#include "core/Passwords.h"
#include "core/U_PRINCIPAL.h"
#include "core/U_User.h"
#include "widgets/DataGrid.h"
#include "db/DatasetModel.h"
#include "widgets/GridModel.h"
#include "widgets/ModalRunner.h"
#include "widgets/Ribbon.h"
#include "widgets/ScriptedMessages.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QToolButton>
#include <QtTest>

using namespace Qt::StringLiterals;
using data1test::Fixture;
using tulm::db::Money;
using tulm::widgets::ScriptedMessages;
using tulm::widgets::ScriptedModalRunner;

class TestRoutePaiement : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void fromTheRibbonToTheRemainingClaim();
};

// The dialogs are nested: the ribbon click opens the client register, whose handler opens the
// debtor, whose handler opens the payment. All three handlers must therefore be registered before
// that click, and everything has been closed again when it returns.
void TestRoutePaiement::fromTheRibbonToTheRemainingClaim()
{
    QTemporaryDir config;
    data1test::isolateWorkstation(config);
    Fixture f({u"agent1"_s});
    f.setClock(QDateTime(QDate(2026, 3, 15), QTime(10, 0)));
    // The agent gets these four rights and no others, which are the ones the path needs.
    for (const QString& tache : {u"B_Client"_s, u"Client_Debiteur"_s, u"Debiteur_Paiement_Cree"_s,
                                 u"Debiteur_Paiement_Regler"_s})
        f.setup().exec(u"insert into utilisateur_tache (utilisateur, tache, valide) values ('agent1', :t, :v)"_s,
                       {{u"t"_s, tache}, {u"v"_s, true}});
    // A client and a confirmed debtor owing 1 000.00, filed by another agent.
    f.setup().exec(u"insert into Client (Num_Client, Societe, Nom, Prenom, Num_Code) "
                   "values (1, 'CREANCIER', 'BENALI', 'KARIM', 'C202603001')"_s);
    f.setup().exec(u"insert into Debiteur (Num_Client, Num_Debiteur, Num_Code_Debiteur, Nom, Prenom, Societe, "
                   "utilisateur, Creances_Total, Cloture) values (1, 1, 'D2026030001', 'HADDAD', 'ALI', 'SOC', "
                   "'agent2', :t, :c)"_s,
                   {{u"t"_s, QVariant::fromValue(Money::fromUnits(1000))}, {u"c"_s, false}});

    // The factory is registered on the class and not on the main window, so it would outlast this
    // test if it were not removed at the end.
    TF_PRINCIPAL::registerForm(u"TF_Client"_s, [](QWidget* owner) { return std::make_unique<TF_Client>(owner); });
    ScriptedMessages messages;
    tulm::widgets::ScopedMessages scopedMessages{messages};
    ScriptedModalRunner runner;
    tulm::widgets::ScopedModalRunner scopedRunner{runner};
    TF_User user;
    // The global points at a local object, so it has to be cleared before this function returns.
    F_User = &user;
    TF_PRINCIPAL main;
    f.becomeUser(u"agent1"_s);
    // The user and the login flag are set before the main window is shown, in place of a real
    // login dialog.
    f.d().Login_Fait = true;
    main.FormShow();

    Money reste;
    runner.on(u"F_Client"_s, [](QDialog& dlg) {
        auto& client = static_cast<TF_Client&>(dlg);
        QAbstractButton* debiteur = client.command(u"Client_Debiteur"_s);
        // QVERIFY contains a plain return, which does not compile in a handler returning int. The
        // inner lambda returns void and gives it a function to leave.
        [&] { QVERIFY(debiteur && !debiteur->isHidden() && debiteur->isEnabled()); }();
        debiteur->click();
        return int(QDialog::Rejected);
    });
    runner.on(u"F_Debiteur"_s, [&reste](QDialog& dlg) {
        auto& deb = static_cast<TF_Debiteur&>(dlg);
        // A failed check leaves only this inner lambda, so the handler still returns a result and
        // the nested dialogs can close.
        [&] {
            // Someone else's file: read-only, but a payment may be recorded.
            QVERIFY(deb.command(u"Debiteur_Modifier"_s)->isHidden());
            auto* cree = deb.findChild<QAbstractButton*>(u"Debiteur_Paiement_Cree"_s);
            QVERIFY(!cree->isHidden());
            cree->click();
            QCOMPARE(deb.Debiteur_Paiement.recordCount(), 1);
            tulm::widgets::GridModel* model = deb.G_Debiteur_Paiement->model();
            // Ticks the box through the model with the check-state role, so the grid's own editing
            // rules apply as they would to a user's click.
            QVERIFY(model->setData(model->index(0, model->source()->columnOf(u"regler")), Qt::Checked,
                                   Qt::CheckStateRole));
            reste = deb.resteAPayer();
        }();
        return int(QDialog::Rejected);
    });
    runner.on(u"F_Ajoutter_Paiement_Avocat"_s, [](QDialog& dlg) {
        auto& p = static_cast<TF_Ajoutter_Paiement_Avocat&>(dlg);
        // Selecting the whole text makes the typed 400 replace the proposed amount, and Tab then
        // leaves the field so that the entry is completed.
        p.Montant->setFocus();
        p.Montant->selectAll();
        QTest::keyClicks(p.Montant, u"400"_s);
        QTest::keyClick(p.Montant, Qt::Key_Tab);
        return int(QDialog::Accepted);
    });

    QToolButton* bouton = main.dxRibbon1->button(u"B_Client"_s);
    QVERIFY(bouton && bouton->isEnabled());
    bouton->click();
    // The list is in order of opening. The dialogs finish the other way round, the payment first.
    QCOMPARE(runner.ran(), (QStringList{u"F_Client"_s, u"F_Debiteur"_s, u"F_Ajoutter_Paiement_Avocat"_s}));
    QVERIFY2(messages.said().isEmpty(), messages.said().isEmpty() ? "" : qPrintable(messages.said().first().text));
    // 1000 owed less the 400 just settled. The value was read while the debtor window was still
    // open.
    QCOMPARE(reste, Money::fromUnits(600));
    // Read after the debtor window has closed as Rejected: the payment and its settlement are
    // stored all the same, both under the connected agent.
    QCOMPARE(f.count(u"select count(*) from Debiteur_Paiement where regler = true and utilisateur = 'agent1' "
                     "and utilisateur_regler = 'agent1'"_s),
             1);
    F_User = nullptr;
    TF_PRINCIPAL::unregisterForm(u"TF_Client"_s);
}

QTEST_MAIN(TestRoutePaiement)
#include "tst_route_paiement.moc"
