// TULM_DATABASE_TEST: runs on SQLite and on PostgreSQL.
// The SMS templates: the list window and the picker of the record windows.
#include "support/Data1Fixture.h"
#include "support/FormHarness.h"

#include "casework/U_Client.h"
#include "casework/U_Debiteur.h"
#include "sms/U_Charger_Message.h"
#include "sms/U_Message_SMS.h"
#include "widgets/DataGrid.h"
#include "widgets/ModalRunner.h"
#include "widgets/ScriptedMessages.h"

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

#include <memory>

using namespace Qt::StringLiterals;
using data1test::Fixture;
using tulm::db::Dataset;
using tulm::widgets::ScriptedMessages;
using tulm::widgets::ScriptedModalRunner;

namespace {

const QString Confirmation = u"Confirmez la Suppression ?"_s;

// Members are built in the order written and destroyed in reverse, so messages and runner must
// stay above the scoped objects that install them.
struct Modeles {
    QTemporaryDir config;
    std::unique_ptr<Fixture> fx;
    ScriptedMessages messages;
    tulm::widgets::ScopedMessages scopedMessages{messages};
    ScriptedModalRunner runner;
    tulm::widgets::ScopedModalRunner scopedRunner{runner};

    Modeles()
    {
        // Has to come before the fixture is built. That is why fx is a pointer filled in here: a
        // plain member would be constructed before this body runs.
        data1test::isolateWorkstation(config);
        fx = std::make_unique<Fixture>();
        fx->setAllRights(true);
    }
    // Drops the fixture while the scripted messages, the runner and the temporary directory still
    // exist. Left to member order, it would go after the first two.
    ~Modeles() { fx.reset(); }
    TData1& d() { return fx->d(); }
    // Writes the row straight to the table through the setup connection, so a test can have
    // templates without going through the window under test.
    void modele(const QString& nom, const QString& fr, const QString& ar)
    {
        fx->setup().exec(u"insert into Message_SMS (Message1, Message_FR, Message_AR) values (:n, :f, :a)"_s,
                         {{u"n"_s, nom}, {u"f"_s, fr}, {u"a"_s, ar}});
    }
    qlonglong modeles() { return fx->count(u"select count(*) from Message_SMS"_s); }
};

} // namespace

class TstMessageSms : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void addTemplate();
    void postingErrorsAreSilent_data();
    void postingErrorsAreSilent();
    void deleteNeedsTwoYes_data();
    void deleteNeedsTwoYes();
    void picker_data();
    void picker();
    void pickerFromClientWithoutTemplates();
};

void TstMessageSms::addTemplate()
{
    // Declared before the form in each test, so the window is destroyed before the data module it
    // works on.
    Modeles m;
    TF_Message_SMS form;
    tulm::test::FormHarness h(&form);
    h.show();
    // Valider follows the editing state: off while browsing, on after Client_Ajoutter, off again
    // once the row is posted.
    QVERIFY(!h.command(u"Valider"_s)->isEnabled());
    h.click(u"Client_Ajoutter"_s);
    QVERIFY(h.command(u"Valider"_s)->isEnabled());
    QCOMPARE(QApplication::focusWidget(), h.field(u"Message1"_s));
    h.type(u"Message1"_s, u"Rappel"_s);
    h.type(u"Message_FR"_s, u"Merci de regler"_s);
    // Arabic cannot be typed by key events here: the editor takes it as pasted.
    qobject_cast<QPlainTextEdit*>(h.field(u"Message_AR"_s))->insertPlainText(u"يرجى الدفع"_s);
    QCOMPARE(h.field(u"Message_AR"_s)->layoutDirection(), Qt::RightToLeft);
    h.screenshot(u"sms-F_Message_SMS"_s);
    h.click(u"Valider"_s);
    QCOMPARE(m.modeles(), 1);
    QCOMPARE(m.fx->scalar(u"select Message_AR from Message_SMS"_s).toString(), u"يرجى الدفع"_s);
    QVERIFY(!h.command(u"Valider"_s)->isEnabled());
    // The list shows the lengths of both texts.
    QCOMPARE(m.d().Message_SMS.value(u"Nombre_FR"_s).toInt(), 15);
    QCOMPARE(m.d().Message_SMS.value(u"Nombre_AR"_s).toInt(), 10);
    QVERIFY(m.messages.said().isEmpty());
    form.close();
    // Closing the window also closes the shared dataset.
    QVERIFY(!m.d().Message_SMS.isActive());
}

void TstMessageSms::postingErrorsAreSilent_data()
{
    QTest::addColumn<QString>("nom");
    QTest::newRow("no name") << QString();
    QTest::newRow("name already used") << u"Rappel"_s;
}

// A refused post shows no message. What tells the user is the state left behind: the row is still
// being edited and Valider stays on, so the name can be corrected or the entry dropped with
// Anuller.
void TstMessageSms::postingErrorsAreSilent()
{
    QFETCH(QString, nom);
    Modeles m;
    // The existing row the second case collides with. It is also the one row counted after the
    // failed post.
    m.modele(u"Rappel"_s, u"a"_s, u"b"_s);
    TF_Message_SMS form;
    tulm::test::FormHarness h(&form);
    h.show();
    h.click(u"Client_Ajoutter"_s);
    if (!nom.isEmpty())
        h.type(u"Message1"_s, nom);
    h.type(u"Message_FR"_s, u"texte"_s);
    h.click(u"Valider"_s);
    QVERIFY(m.messages.said().isEmpty());
    QVERIFY(m.d().Message_SMS.isEditing());
    QVERIFY(h.command(u"Valider"_s)->isEnabled());
    QCOMPARE(m.modeles(), 1);
    h.click(u"Anuller"_s);
    QVERIFY(!m.d().Message_SMS.isEditing());
}

void TstMessageSms::deleteNeedsTwoYes_data()
{
    QTest::addColumn<QList<bool>>("answers");
    QTest::addColumn<int>("left");
    // One answer means one question expected: a first no must end the matter without asking again.
    QTest::newRow("no") << QList<bool>{false} << 1;
    QTest::newRow("yes then no") << QList<bool>{true, false} << 1;
    QTest::newRow("yes yes") << QList<bool>{true, true} << 0;
}

void TstMessageSms::deleteNeedsTwoYes()
{
    QFETCH(QList<bool>, answers);
    QFETCH(int, left);
    Modeles m;
    m.modele(u"Rappel"_s, u"a"_s, u"b"_s);
    TF_Message_SMS form;
    tulm::test::FormHarness h(&form);
    h.show();
    // Answers are queued before the click, because the questions are asked while the click is
    // being handled.
    for (bool a : answers)
        m.messages.answerConfirm(a);
    h.click(u"Client_Supprimer"_s);
    QCOMPARE(m.modeles(), left);
    // Compares the number of questions with the number of answers, so a missing or an extra
    // confirmation fails even when the row count is right.
    QCOMPARE(m.messages.said().size(), answers.size());
    for (const ScriptedMessages::Said& s : m.messages.said())
        QCOMPARE(s.text, Confirmation);
}

void TstMessageSms::picker_data()
{
    QTest::addColumn<QString>("bouton"); // empty: the picker closed by its frame
    QTest::addColumn<QString>("texte");
    QTest::newRow("Message_FR") << u"Message_FR"_s << u"Deuxième FR"_s;
    QTest::newRow("Message_AR") << u"Message_AR"_s << u"الثاني"_s;
    // Closing by the frame does not keep the old memo: the Arabic text of the current template is
    // loaded, as if Message_AR had been clicked.
    QTest::newRow("closed") << QString() << u"الثاني"_s;
}

void TstMessageSms::picker()
{
    QFETCH(QString, bouton);
    QFETCH(QString, texte);
    Modeles m;
    m.modele(u"A premier"_s, u"Premier FR"_s, u"الأول"_s);
    m.modele(u"B second"_s, u"Deuxième FR"_s, u"الثاني"_s);
    m.fx->addClientAndDebtor();
    // Runs in place of the dialog's own event loop when the window of that name is opened. QVERIFY
    // cannot be used inside, since it returns without a value, so a failed check returns -1, which
    // is neither Accepted nor Rejected.
    m.runner.on(u"F_Charger_Message"_s, [&](QDialog& dialog) {
        auto* picker = static_cast<TF_Charger_Message*>(&dialog);
        // The names are listed; the user picks the second.
        if (picker->grille->rowCount() != 2)
            return -1;
        // Moving the shared dataset to the row stands for picking it in the grid. The second row
        // is chosen so that a picker that took the first would be noticed.
        if (!m.d().Message_SMS.locate(u"Message1"_s, u"B second"_s))
            return -1;
        if (bouton.isEmpty()) {
            dialog.reject();
            return int(QDialog::Rejected);
        }
        QTest::mouseClick(dialog.findChild<QPushButton*>(bouton), Qt::LeftButton);
        return dialog.result();
    });
    TF_Debiteur form;
    tulm::test::FormHarness h(&form);
    h.show();
    // In the debtor window Message1 is the memo that receives the text, not the template's name as
    // in the template window.
    auto* memo = h.child<QPlainTextEdit>(u"Message1"_s);
    // Old text that must be replaced, not added to, in all three rows.
    memo->setPlainText(u"ancien"_s);
    h.click(u"Model_Message"_s);
    QCOMPARE(m.runner.ran(), QStringList{u"F_Charger_Message"_s});
    QCOMPARE(memo->toPlainText(), texte);
    QVERIFY(!m.d().Message_SMS.isActive());
}

// With no template to read, the button still closes the picker and the client's message becomes
// empty: the old text is not kept.
void TstMessageSms::pickerFromClientWithoutTemplates()
{
    Modeles m;
    m.fx->addClientAndDebtor();
    m.runner.on(u"F_Charger_Message"_s, [](QDialog& dialog) {
        QTest::mouseClick(dialog.findChild<QPushButton*>(u"Message_FR"_s), Qt::LeftButton);
        return dialog.result();
    });
    TF_Client form;
    tulm::test::FormHarness h(&form);
    h.show();
    form.Message->setPlainText(u"ancien"_s);
    h.click(u"Model_Message"_s);
    QCOMPARE(form.Message->toPlainText(), QString());
}

// These tests show real windows and need a full QApplication, unlike a test of the modem driver
// alone.
QTEST_MAIN(TstMessageSms)
#include "tst_message_sms.moc"
