/*
 * Runs dialogs through ModalRunner::run() with a ScriptedModalRunner in place, so that a handler
 * registered under the dialog's object name plays the user. The tests make the runner, put it in
 * place with a ScopedModalRunner, register the handlers, then run a dialog and check its answer,
 * its state afterwards and the names listed by ran(). The runner is declared before the scope that
 * refers to it, so it outlives it. When a script fails, run() throws to the caller and leaves the
 * dialog hidden.
 */
#include "widgets/ModalRunner.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtTest>

#include <stdexcept>

using namespace tulm::widgets;

namespace {

// A small form: a user name and OK / Cancel; OK refuses an empty name.
class UserDialog : public QDialog {
public:
    UserDialog()
    {
        // The key between dialog and script: handlers are registered under this name and ran()
        // reports it.
        setObjectName(QStringLiteral("F_User"));
        auto* layout = new QVBoxLayout(this);
        name = new QLineEdit(this);
        name->setObjectName(QStringLiteral("utilisateur"));
        layout->addWidget(name);
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
        ok = buttons->button(QDialogButtonBox::Ok);
        ok->setObjectName(QStringLiteral("Valider"));
        layout->addWidget(buttons);
        // Not connected straight to accept(): with an empty name the click leaves the dialog open,
        // so a script has to fill in the name before it presses OK.
        connect(buttons, &QDialogButtonBox::accepted, this, [this] {
            if (!name->text().isEmpty())
                accept();
        });
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    }
    QLineEdit* name;
    QPushButton* ok;
};

} // namespace

class TestModalRunner : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void handlerDrivesTheRealDialog()
    {
        ScriptedModalRunner runner;
        ScopedModalRunner scope(runner);
        bool shownModal = false;
        runner.on(QStringLiteral("F_User"), [&](QDialog& d) {
            // Noted inside the handler, because the dialog is hidden and no longer modal once
            // run() returns.
            shownModal = d.isVisible() && d.isModal();
            QTest::keyClicks(d.findChild<QLineEdit*>(QStringLiteral("utilisateur")), QStringLiteral("admin"));
            QTest::mouseClick(d.findChild<QPushButton*>(QStringLiteral("Valider")), Qt::LeftButton);
            // The click above has already accepted the dialog; the returned answer has to agree
            // with that.
            return int(QDialog::Accepted);
        });
        UserDialog dialog;
        QSignalSpy accepted(&dialog, &QDialog::accepted);
        QCOMPARE(ModalRunner::run(dialog), int(QDialog::Accepted));
        QVERIFY(shownModal);
        QVERIFY(!dialog.isVisible());
        QVERIFY(!dialog.isModal()); // as before the run
        QCOMPARE(dialog.name->text(), QStringLiteral("admin"));
        // One signal only: the click gave it, and the returned answer must not accept the dialog a
        // second time.
        QCOMPARE(accepted.count(), 1);
        QCOMPARE(runner.ran(), QStringList{QStringLiteral("F_User")});
    }

    // A handler that leaves the dialog open closes it with its answer,
    // with the signals exec() would have given.
    void openDialogIsClosedWithTheAnswer_data()
    {
        QTest::addColumn<int>("answer");
        QTest::newRow("rejected") << int(QDialog::Rejected);
        QTest::newRow("accepted") << int(QDialog::Accepted);
    }
    void openDialogIsClosedWithTheAnswer()
    {
        QFETCH(int, answer);
        ScriptedModalRunner runner;
        ScopedModalRunner scope(runner);
        runner.on(QStringLiteral("F_User"), [&](QDialog&) { return answer; });
        UserDialog dialog;
        QSignalSpy finished(&dialog, &QDialog::finished);
        QCOMPARE(ModalRunner::run(dialog), answer);
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.result(), answer);
        QCOMPARE(finished.count(), 1);
    }

    // The form accepted, the script answers Cancel: the script is wrong.
    void answerMustMatchAClosedDialog()
    {
        ScriptedModalRunner runner;
        ScopedModalRunner scope(runner);
        runner.on(QStringLiteral("F_User"), [](QDialog& d) {
            // UserDialog has no Q_OBJECT, so qobject_cast cannot be used; the static_cast holds
            // because the only dialog run here is a UserDialog.
            static_cast<UserDialog&>(d).name->setText(QStringLiteral("x"));
            // click() works at once: the dialog is already accepted when Rejected is returned.
            static_cast<UserDialog&>(d).ok->click();
            return int(QDialog::Rejected);
        });
        UserDialog dialog;
        QVERIFY_THROWS_EXCEPTION(std::logic_error, ModalRunner::run(dialog));
        QVERIFY(!dialog.isVisible());
    }

    void unexpectedDialogThrows()
    {
        ScriptedModalRunner runner;
        ScopedModalRunner scope(runner);
        runner.on(QStringLiteral("F_Categorie"), [](QDialog&) { return int(QDialog::Accepted); });
        UserDialog dialog;
        try {
            ModalRunner::run(dialog);
            QFAIL("a dialog without handler must throw");
        } catch (const std::logic_error& e) {
            QVERIFY(QString::fromUtf8(e.what()).contains(QStringLiteral("F_User")));
        }
        QVERIFY(!dialog.isVisible());
        // The name is listed although no handler was found for it.
        QCOMPARE(runner.ran(), QStringList{QStringLiteral("F_User")});
    }

    void failingHandlerLeavesNoDialogOpen()
    {
        ScriptedModalRunner runner;
        ScopedModalRunner scope(runner);
        // The return type is spelled out because a body that only throws would be deduced as void.
        runner.on(QStringLiteral("F_User"), [](QDialog&) -> int { throw std::runtime_error("échec du script"); });
        UserDialog dialog;
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, ModalRunner::run(dialog));
        QVERIFY(!dialog.isVisible());
        QVERIFY(!dialog.isModal());
    }

    // A dialog opened from a dialog, and the runner put back afterwards.
    void nestedDialogsAndScope()
    {
        ModalRunner& interactive = ModalRunner::instance();
        {
            ScriptedModalRunner runner;
            ScopedModalRunner scope(runner);
            QDialog picker;
            picker.setObjectName(QStringLiteral("F_Categorie"));
            runner.on(QStringLiteral("F_Categorie"), [](QDialog& d) {
                d.accept();
                return int(QDialog::Accepted);
            });
            // Calls run() again while the outer dialog is still open; the picker's Accepted
            // becomes the outer dialog's answer.
            runner.on(QStringLiteral("F_User"), [&](QDialog&) { return ModalRunner::run(picker); });
            UserDialog dialog;
            QCOMPARE(ModalRunner::run(dialog), int(QDialog::Accepted));
            // Listed in the order the dialogs start, the outer one first.
            QCOMPARE(runner.ran(), (QStringList{QStringLiteral("F_User"), QStringLiteral("F_Categorie")}));
        }
        // Compares addresses: the very same runner has to be back, not just one like it.
        QCOMPARE(&ModalRunner::instance(), &interactive);
    }
};

QTEST_MAIN(TestModalRunner)
#include "tst_modalrunner.moc"
