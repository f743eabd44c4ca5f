// TULM_DATABASE_TEST: runs on SQLite and on PostgreSQL.
// Complaints: a new complaint and its stamps, steps added only to a saved
// complaint, the step dialog posted or cancelled, deletion, closing, and
// the text commands waiting for the SMS gateway.
#include "FenetreTest.h"

#include "casework/U_Cree_Procedure_Reclamation.h"
#include "casework/U_Reclamation.h"
#include "core/U_PRINCIPAL.h"
#include "support/FormHarness.h"
#include "widgets/DataGrid.h"
#include "widgets/FieldEditors.h"
#include "widgets/ModalRunner.h"
#include "widgets/ScriptedMessages.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QtTest>

#include <memory>

using namespace Qt::StringLiterals;
using data1test::Fixture;
using tulm::db::Dataset;
using tulm::widgets::ScriptedMessages;
using tulm::widgets::ScriptedModalRunner;

namespace {

// The seconds are not zero on purpose of comparison: a stamp cut to the minute would not equal
// this value.
const QDateTime Maintenant(QDate(2026, 3, 15), QTime(10, 30, 15));

// Fixture for the complaint form. Commands are reached by name through click(), which needs show()
// first. A command that opens the step dialog also needs etape() beforehand, since the dialog is
// answered by the handler registered there.
struct Reclamations : FenetreTest {
    std::unique_ptr<TF_Reclamation> form;

    Reclamations()
        : FenetreTest(QStringList{u"agent1"_s})
    {
        fx->setClock(Maintenant);
    }
    void show()
    {
        form = std::make_unique<TF_Reclamation>();
        h.setForm(form.get());
        h.show();
    }
    void click(const QString& name)
    {
        // isHidden() tells whether the button itself was hidden, so one on a tab that is not in
        // front still passes; showTabOf() then brings that tab forward before the click. The name
        // in the failure text tells which command was refused.
        QAbstractButton* b = form->command(name);
        QVERIFY2(b && !b->isHidden() && b->isEnabled(), qPrintable(name));
        h.showTabOf(b);
        b->click();
    }
    // A saved complaint from `nom`.
    void ajouter(const QString& nom)
    {
        click(u"Client_Ajoutter"_s);
        h.type(u"Nom"_s, nom);
        click(u"Valider"_s);
    }
    // The step dialog: its state and text noted, then typed, answered.
    QString etatPropose;
    // Registers the answer to the next step dialog and opens nothing: the following click does.
    // The fields are filled even when result is Rejected, so a cancelled dialog has real input to
    // discard.
    void etape(const QString& texte, const QString& etat, int result = QDialog::Accepted)
    {
        // Texts and result are captured by value, as the handler runs after etape() has returned
        // and its parameters are gone.
        runner.on(u"F_Cree_Procedure_Reclamation"_s, [this, texte, etat, result](QDialog& dlg) {
            auto& e = static_cast<TF_Cree_Procedure_Reclamation&>(dlg);
            // Read before the handler sets its own state, or the test would see its own choice
            // instead of the proposed one.
            etatPropose = e.Etat->currentText();
            e.grab().save(tulm::test::screenshotFolder() + u"/cree_procedure_reclamation.png"_s);
            e.Procedure1->setFocus();
            e.Procedure1->setPlainText(texte);
            e.Etat->setCurrentText(etat);
            e.Date_Rappel->setFocus();
            e.Date_Rappel->setDate(QDate(2026, 3, 20));
            // Taking the focus off the date ends its editing before the dialog closes. Valider is
            // not clicked: the returned result decides whether the step is kept.
            e.Valider->setFocus();
            return result;
        });
    }
    qlonglong count(const QString& sql) { return fx->count(sql); }
};

} // namespace

class TestReclamation : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void newComplaint();
    void steps();
    void deleteKeepsSteps();
    void closing();
    void texts();
};

void TestReclamation::newComplaint()
{
    Reclamations f;
    f.show();
    f.click(u"Client_Ajoutter"_s);
    QVERIFY(f.form->isRecordPageShown());
    QCOMPARE(QApplication::focusWidget(), f.form->editor(u"Nom"_s));
    // The stamps at once, the number once saved.
    QCOMPARE(f.d().Reclamation.value(u"Date_Heur"_s).toDateTime(), Maintenant);
    QCOMPARE(f.d().Reclamation.value(u"utilisateur"_s).toString(), u"agent1"_s);
    QVERIFY(f.d().Reclamation.value(u"Num"_s).isNull());
    // The top bar waits for the complaint.
    for (const QString& c : {u"Quitter"_s, u"Client_Modifier"_s, u"Client_Supprimer"_s, u"Recherche"_s})
        QVERIFY2(!f.form->command(c)->isEnabled(), qPrintable(c));
    // No step for a complaint not saved yet.
    f.click(u"Debiteur_Procedure_amiable_Cree"_s);
    QCOMPARE(f.messages.said().size(), 1);
    QCOMPARE(f.messages.said().first().text, u"Enregistrez d'abord la réclamation."_s);
    QVERIFY(f.runner.ran().isEmpty());
    QCOMPARE(f.d().Reclamation_Procedure.recordCount(), 0);
    // The refused click brought the steps tab forward, so the general tab has to come back before
    // its fields are typed in.
    f.form->recordTabs()->setCurrentIndex(TF_Reclamation::General);
    f.h.type(u"Nom"_s, u"benali"_s);
    f.h.type(u"Tel"_s, u"0550"_s);
    // The address: one line in capitals, Enter moves on to the name.
    f.h.type(u"Adresse"_s, u"12 rue d'oran"_s);
    QTest::keyClick(f.h.field(u"Adresse"_s), Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), f.form->editor(u"Nom"_s));
    QCOMPARE(f.d().Reclamation.value(u"Adresse"_s).toString(), u"12 RUE D'ORAN"_s);
    f.h.screenshot(u"reclamation_fiche"_s);
    // Saved without any check.
    f.click(u"Valider"_s);
    // Typed as "benali" and stored as BENALI: the name is put in capitals like the address.
    QCOMPARE(f.count(u"select count(*) from Reclamation where Nom = 'BENALI' and utilisateur = 'agent1'"_s), 1);
    QVERIFY(!f.d().Reclamation.value(u"Num"_s).isNull());
    QVERIFY(f.form->command(u"Quitter"_s)->isEnabled());
    // Nothing is typed this time: a complaint without even a name is saved and counted as the
    // second row.
    f.click(u"Client_Ajoutter"_s);
    f.click(u"Valider"_s);
    QCOMPARE(f.count(u"select count(*) from Reclamation"_s), 2);
    f.h.screenshot(u"reclamation_liste"_s);
}

void TestReclamation::steps()
{
    Reclamations f;
    f.show();
    f.ajouter(u"BENALI"_s);
    // A new step starts "En Cours" with the server's time.
    f.etape(u"Appel du client"_s, u"En Cours"_s);
    f.click(u"Debiteur_Procedure_amiable_Cree"_s);
    QCOMPARE(f.etatPropose, u"En Cours"_s);
    // The condition on utilisateur shows that the step is stamped with the signed-in agent, though
    // the dialog handler never fills it in.
    QCOMPARE(f.count(u"select count(*) from Reclamation_Procedure where Etat = 'En Cours' and utilisateur = 'agent1'"_s),
             1);
    Dataset& e = f.d().Reclamation_Procedure;
    QCOMPARE(e.value(u"Date_Creation"_s).toDateTime(), Maintenant);
    QCOMPARE(e.value(u"Procedure1"_s).toString(), u"Appel du client"_s);
    QCOMPARE(e.value(u"Date_Rappel"_s).toDate(), QDate(2026, 3, 20));
    f.h.screenshot(u"reclamation_procedure"_s);
    // Cancelled: no row.
    f.fx->setClock(Maintenant.addSecs(60));
    f.etape(u"Autre"_s, u"En Cours"_s, QDialog::Rejected);
    f.click(u"Debiteur_Procedure_amiable_Cree"_s);
    QCOMPARE(f.count(u"select count(*) from Reclamation_Procedure"_s), 1);
    // The table and the open dataset are checked separately: a cancelled insert could leave a row
    // on screen that is absent from the base.
    QCOMPARE(e.recordCount(), 1);
    // Modified to "Terminer"; a cancelled modification changes nothing.
    f.etape(u"Appel du client, rappel fait"_s, u"Terminer"_s);
    f.click(u"Debiteur_Procedure_amiable_Modifier"_s);
    // On a modification the dialog opens with the stored state, still "En Cours" here because the
    // new one is chosen afterwards.
    QCOMPARE(f.etatPropose, u"En Cours"_s);
    f.etape(u"Perdu"_s, u"En Cours"_s, QDialog::Rejected);
    f.click(u"Debiteur_Procedure_amiable_Modifier"_s);
    QCOMPARE(f.count(u"select count(*) from Reclamation_Procedure where Etat = 'Terminer'"_s), 1);
    // The text "Perdu" was typed in the cancelled dialog and must not have reached the row.
    QCOMPARE(e.value(u"Procedure1"_s).toString(), u"Appel du client, rappel fait"_s);
    // Deleted after two yes.
    f.messages.answerConfirm(true);
    // Answers are used in order: yes to the first question and no to the second keeps the step.
    // The next pair, yes twice, removes it.
    f.messages.answerConfirm(false);
    f.click(u"Debiteur_Procedure_amiable_Supprimer"_s);
    QCOMPARE(f.count(u"select count(*) from Reclamation_Procedure"_s), 1);
    f.messages.answerConfirm(true);
    f.messages.answerConfirm(true);
    f.click(u"Debiteur_Procedure_amiable_Supprimer"_s);
    QCOMPARE(f.count(u"select count(*) from Reclamation_Procedure"_s), 0);
}

void TestReclamation::deleteKeepsSteps()
{
    Reclamations f;
    f.show();
    f.ajouter(u"BENALI"_s);
    f.etape(u"Appel"_s, u"En Cours"_s);
    f.click(u"Debiteur_Procedure_amiable_Cree"_s);
    // Saving the step leaves the record page in front; the complaint is deleted from the list.
    f.form->showListPage();
    f.messages.answerConfirm(true);
    f.messages.answerConfirm(true);
    f.click(u"Client_Supprimer"_s);
    QCOMPARE(f.count(u"select count(*) from Reclamation"_s), 0);
    // Deleting a complaint does not cascade: its step stays in Reclamation_Procedure with no
    // complaint to belong to.
    QCOMPARE(f.count(u"select count(*) from Reclamation_Procedure"_s), 1);
}

void TestReclamation::closing()
{
    Reclamations f;
    f.show();
    f.ajouter(u"BENALI"_s);
    f.form->recordTabs()->setCurrentIndex(TF_Reclamation::Cloture);
    // On a complaint Etat is a yes/no closed mark edited by a check box, unlike the Etat of a
    // step, which holds a text such as "Terminer".
    auto* cloture = qobject_cast<QCheckBox*>(f.form->editor(u"Etat"_s));
    QVERIFY(cloture);
    cloture->click();
    auto* date = qobject_cast<tulm::widgets::DateEdit*>(f.form->editor(u"Cloture_Date"_s));
    date->setFocus();
    date->setDate(QDate(2026, 3, 16));
    f.h.type(u"Observation"_s, u"Rembourse"_s);
    f.h.screenshot(u"reclamation_cloture"_s);
    f.click(u"Valider"_s);
    // The boolean is bound as a parameter because SQLite and PostgreSQL do not write it the same
    // way in SQL text.
    QCOMPARE(f.fx->count(u"select count(*) from Reclamation where Etat = :t and Observation = 'Rembourse'"_s,
                         {{u"t"_s, true}}),
             1);
    // A closed complaint stays editable.
    f.form->showRecordPage();
    f.h.type(u"Tel"_s, u"0661"_s);
    f.click(u"Valider"_s);
    QCOMPARE(f.count(u"select count(*) from Reclamation where Tel = '0661'"_s), 1);
}

// A text to the complainant goes through the office's sender with the
// complaint's own phone (Tel) and message; without a gateway nothing is sent.
void TestReclamation::texts()
{
    // The sending checks come in a fixed order, phone, then message, then gateway, and the test
    // clears them one by one so that each attempt meets the next refusal.
    Reclamations f;
    f.show();
    f.click(u"Client_Ajoutter"_s);
    f.h.type(u"Nom"_s, u"BENALI"_s);
    // Nine digits, one short of the ten in the number used further on, so this phone is refused.
    f.h.type(u"Tel"_s, u"066123456"_s);
    f.click(u"Valider"_s);
    // Filled in already, so that the first refusal can come from the phone alone.
    f.form->Message1->setPlainText(u"Votre dossier est traité"_s);
    // Gives the last message said, or an empty text if there was none, so a silent command shows
    // up as a failed comparison rather than a read from an empty list.
    const auto envoyer = [&f] {
        f.click(u"B_Sens_Message_SMS"_s);
        return f.messages.said().isEmpty() ? QString() : f.messages.said().last().text;
    };
    QCOMPARE(envoyer(), u"Charger le Mobil de Client"_s);
    f.form->showRecordPage();
    f.h.type(u"Tel"_s, u"0661234567"_s);
    f.click(u"Valider"_s);
    // Spaces and a line break count as no message at all.
    f.form->Message1->setPlainText(u" \n "_s);
    QCOMPARE(envoyer(), u"Charger le Message"_s);
    f.form->Message1->setPlainText(u"Votre dossier est traité"_s);
    // Phone and message are now both accepted, which leaves the missing gateway as the reason for
    // refusal.
    QCOMPARE(envoyer(), u"Pas De Serveur  \"Telephone\""_s);
    f.h.screenshot(u"reclamation_sms"_s);
    QCOMPARE(f.d().rc, u"Reclamation"_s);
    // None of the three attempts may leave a trace in the table of texts.
    QCOMPARE(f.count(u"select count(*) from Reclamation_SMS"_s), 0);
    QVERIFY(f.form->command(u"Model_Message"_s)->isEnabled());
}

QTEST_MAIN(TestReclamation)
#include "tst_reclamation.moc"
