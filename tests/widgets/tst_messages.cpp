/*
 * Checks the messages and questions shown to the user, both through a scripted double that records
 * what is said and replays queued answers, and through the real Qt boxes and file dialogs.
 * Scripted cases queue their answers first, make the calls, then compare the record and the number
 * of answers left. Cases with real dialogs must post their handler before the call, because the
 * call blocks until the dialog closes; the handler copies what it sees into locals of the test and
 * closes the dialog. The installed Messages object is global to the program, so these cases first
 * install null to get the interactive one.
 */
#include "widgets/Messages.h"
#include "widgets/ScriptedMessages.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <stdexcept>

using namespace tulm::widgets;
using Said = ScriptedMessages::Said;

namespace {

// Handles the next message box once it is open: the real dialogs run their
// own event loop, so the check and the click happen from inside it.
void onNextBox(std::function<void(QMessageBox&)> handle)
{
    // The timer can only fire once an event loop runs, which is the one inside the box. The
    // handler is captured by value because onNextBox has returned by then.
    QTimer::singleShot(0, [handle] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            // A message box may exist without being shown, so only a visible one counts as open.
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
                // The handler runs for one box and is not posted again: a test that opens two
                // boxes needs two calls to onNextBox.
                handle(*box);
                return;
            }
        }
        // No box is open yet, so the search is posted again for the next turn of the event loop.
        onNextBox(handle);
    });
}

// Finds a button by its exact text, so a label with a mnemonic such as "&Oui" does not match
// "Oui". Returns null when no button matches; the box keeps ownership of the one returned.
QAbstractButton* buttonLabelled(QMessageBox& box, const QString& text)
{
    for (QAbstractButton* b : box.buttons()) {
        if (b->text() == text)
            return b;
    }
    return nullptr;
}

} // namespace

class TestMessages : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Answers are used up in the order they were queued, separately for confirmations and for file
    // choices. The three choosers share the file answers, whichever kind of dialog asks.
    void scriptedRecordsAndAnswers()
    {
        ScriptedMessages messages;
        messages.answerConfirm(true);
        messages.answerConfirm(false);
        messages.answerFile(QStringLiteral("/tmp/a.xlsx"));
        // An empty path is an answer like the others and stands for a cancelled dialog: it is
        // counted below and handed to chooseSaveFile.
        messages.answerFile(QString());
        messages.answerFile(QStringLiteral("/tmp"));
        QCOMPARE(messages.pendingAnswers(), 5);

        messages.inform(QStringLiteral("Opération terminée"));
        QVERIFY(messages.confirm(QStringLiteral("Confirmez la Suppression ?")));
        QVERIFY(!messages.confirm(QStringLiteral("Confirmez la Suppression ?")));
        messages.warn(QStringLiteral("Paiement regler"));
        QCOMPARE(messages.chooseOpenFile(QStringLiteral("Importer"), QString(), QStringLiteral("*.xlsx")),
                 QStringLiteral("/tmp/a.xlsx"));
        QCOMPARE(messages.chooseSaveFile(QStringLiteral("Exporter"), QStringLiteral("Liste.xlsx"), QString()), QString());
        QCOMPARE(messages.chooseFolder(QStringLiteral("Dossier"), QString()), QStringLiteral("/tmp"));
        messages.error(QStringLiteral("Échec"));

        // One entry for each call, in call order. A file choice is recorded by its caption, not by
        // the suggested name, the filter or the path answered.
        const QList<Said> expected{
            {ScriptedMessages::Inform, QStringLiteral("Opération terminée")},
            {ScriptedMessages::Confirm, QStringLiteral("Confirmez la Suppression ?")},
            {ScriptedMessages::Confirm, QStringLiteral("Confirmez la Suppression ?")},
            {ScriptedMessages::Warn, QStringLiteral("Paiement regler")},
            {ScriptedMessages::OpenFile, QStringLiteral("Importer")},
            {ScriptedMessages::SaveFile, QStringLiteral("Exporter")},
            {ScriptedMessages::Folder, QStringLiteral("Dossier")},
            {ScriptedMessages::Error, QStringLiteral("Échec")},
        };
        QCOMPARE(messages.said(), expected);
        // The two confirmations and three file choices took the five answers; inform, warn and
        // error took none.
        QCOMPARE(messages.pendingAnswers(), 0);
    }

    void unscriptedQuestionsFailLoudly()
    {
        ScriptedMessages messages;
        const QString question = QStringLiteral("Client Existe Vous les vous Ajoutter un Autre");
        try {
            messages.confirm(question);
            // Reached only if confirm returned instead of throwing.
            QFAIL("an unscripted question must throw");
        } catch (const std::logic_error& e) {
            // The exception quotes the question, so a failing test shows which answer was missing.
            QVERIFY(QString::fromUtf8(e.what()).contains(question));
        }
        QVERIFY_THROWS_EXCEPTION(std::logic_error, messages.chooseOpenFile(QStringLiteral("Importer"), {}, {}));
        // A confirm answer does not answer a file choice, nor the reverse.
        messages.answerConfirm(true);
        QVERIFY_THROWS_EXCEPTION(std::logic_error, messages.chooseFolder(QStringLiteral("Dossier"), {}));
        messages.answerFile(QStringLiteral("/tmp"));
        QVERIFY(messages.confirm(question));
        // The confirmation, the open file choice, the folder choice and the last confirmation: a
        // question is recorded even when it throws for want of an answer.
        QCOMPARE(messages.said().size(), 4);
        // The refused folder choice left the confirm answer in place, and the last confirm used
        // it, so only the "/tmp" file answer remains.
        QCOMPARE(messages.pendingAnswers(), 1);
    }

    // Each ScopedMessages installs its object and puts the previous one back when its block ends.
    // The static calls go to whichever object is installed at that moment, so "dedans" reaches
    // inner and everything after the inner block reaches outer.
    void scopedInstallRestoresThePrevious()
    {
        // Taken before anything is installed, to compare addresses once both scopes have ended.
        Messages& interactive = Messages::instance();
        ScriptedMessages outer;
        ScriptedMessages inner;
        {
            ScopedMessages a(outer);
            {
                ScopedMessages b(inner);
                Messages::information(QStringLiteral("dedans"));
            }
            Messages::warning(QStringLiteral("dehors"));
            Messages::critical(QStringLiteral("erreur"));
            outer.answerConfirm(false);
            QVERIFY(!Messages::question(QStringLiteral("Sûr ?")));
        }
        QCOMPARE(&Messages::instance(), &interactive);
        QCOMPARE(inner.said(), (QList<Said>{{ScriptedMessages::Inform, QStringLiteral("dedans")}}));
        QCOMPARE(outer.said(), (QList<Said>{{ScriptedMessages::Warn, QStringLiteral("dehors")},
                                            {ScriptedMessages::Error, QStringLiteral("erreur")},
                                            {ScriptedMessages::Confirm, QStringLiteral("Sûr ?")}}));
    }

    // The real boxes, opened and closed from inside their own event loop.
    void interactiveBoxes_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("icon");
        QTest::newRow("inform") << int(ScriptedMessages::Inform) << "Information" << int(QMessageBox::Information);
        QTest::newRow("warn") << int(ScriptedMessages::Warn) << "Attention" << int(QMessageBox::Warning);
        QTest::newRow("error") << int(ScriptedMessages::Error) << "Erreur" << int(QMessageBox::Critical);
    }
    void interactiveBoxes()
    {
        QFETCH(int, kind);
        QFETCH(QString, title);
        QFETCH(int, icon);
        Messages::install(nullptr);
        QString seenTitle, seenText;
        // No QMessageBox icon has the value -1, so a handler that never ran cannot pass for a
        // match.
        int seenIcon = -1;
        // Capturing the locals by reference works because the message call below does not return
        // until the box is closed, and the handler is what closes it.
        onNextBox([&](QMessageBox& box) {
            seenTitle = box.windowTitle();
            seenText = box.text();
            seenIcon = box.icon();
            box.button(QMessageBox::Ok)->click();
        });
        // The trailing space is part of the check: the text must reach the box unchanged.
        const QString text = QStringLiteral("Valeur incorrecte ");
        if (kind == ScriptedMessages::Inform)
            Messages::information(text);
        else if (kind == ScriptedMessages::Warn)
            Messages::warning(text);
        else
            Messages::critical(text);
        QCOMPARE(seenTitle, title);
        QCOMPARE(seenText, text);
        QCOMPARE(seenIcon, icon);
    }

    void interactiveConfirm_data()
    {
        QTest::addColumn<QString>("click");
        QTest::addColumn<bool>("expected");
        QTest::newRow("Oui") << "Oui" << true;
        QTest::newRow("Non") << "Non" << false;
    }
    void interactiveConfirm()
    {
        QFETCH(QString, click);
        QFETCH(bool, expected);
        Messages::install(nullptr);
        QString seenTitle;
        QStringList labels;
        onNextBox([&](QMessageBox& box) {
            seenTitle = box.windowTitle();
            for (QAbstractButton* b : box.buttons())
                labels.append(b->text());
            // Without the expected button the box is still closed, so the test goes on to its
            // comparisons instead of waiting in the dialog. For the "Non" row a rejected box gives
            // the expected false as well, and the label check at the end is what tells the two
            // apart.
            if (QAbstractButton* b = buttonLabelled(box, click))
                b->click();
            else
                box.reject();
        });
        QCOMPARE(Messages::question(QStringLiteral("Confirmez la Suppression ?")), expected);
        QCOMPARE(seenTitle, QStringLiteral("Confirmation"));
        // The order of the buttons depends on how the box lays them out, so only the set of labels
        // is compared.
        labels.sort();
        QCOMPARE(labels, (QStringList{QStringLiteral("Non"), QStringLiteral("Oui")}));
    }

    // A question in an information box under a title of the caller's: the
    // real box, and what the scripted one records.
    void informationQuestion()
    {
        Messages::install(nullptr);
        QString seenTitle, seenText;
        int seenIcon = -1;
        QStringList labels;
        onNextBox([&](QMessageBox& box) {
            seenTitle = box.windowTitle();
            seenText = box.text();
            seenIcon = box.icon();
            for (QAbstractButton* b : box.buttons())
                labels.append(b->text());
            buttonLabelled(box, QStringLiteral("Oui"))->click();
        });
        const QString text = QStringLiteral("Open file /tmp/Liste.xlsx?");
        QVERIFY(Messages::instance().confirmInformation(QStringLiteral("Confirm"), text));
        QCOMPARE(seenTitle, QStringLiteral("Confirm"));
        QCOMPARE(seenText, text);
        QCOMPARE(seenIcon, int(QMessageBox::Information));
        labels.sort();
        QCOMPARE(labels, (QStringList{QStringLiteral("Non"), QStringLiteral("Oui")}));

        ScriptedMessages scripted;
        scripted.answerConfirm(false);
        QVERIFY(!scripted.confirmInformation(QStringLiteral("Confirm"), text));
        // The call takes the title first and the text second, but the record holds the text second
        // and the title third. The other kinds leave that third field at its default.
        QCOMPARE(scripted.said(), (QList<Said>{{ScriptedMessages::InfoConfirm, text, QStringLiteral("Confirm")}}));
    }

    // The real file dialogs start in the user's documents folder unless
    // the caller names a folder.
    void interactiveFileDialogsStartInDocuments_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("given"); // "<elsewhere>" stands for a folder of the test
        QTest::addColumn<QString>("expected"); // "<documents>" or "<elsewhere>"
        const int open = ScriptedMessages::OpenFile, save = ScriptedMessages::SaveFile;
        const int folder = ScriptedMessages::Folder;
        QTest::newRow("open, no folder") << open << "" << "<documents>";
        QTest::newRow("save, a bare file name") << save << "Liste.xlsx" << "<documents>";
        QTest::newRow("folder, none given") << folder << "" << "<documents>";
        QTest::newRow("open, the caller's folder") << open << "<elsewhere>" << "<elsewhere>";
        QTest::newRow("folder, the caller's folder") << folder << "<elsewhere>" << "<elsewhere>";
    }
    void interactiveFileDialogsStartInDocuments()
    {
        QFETCH(int, kind);
        QFETCH(QString, given);
        QFETCH(QString, expected);
        QTemporaryDir home, elsewhere;
        const QByteArray oldHome = qgetenv("HOME");
        // On Unix the standard folders are worked out from HOME, so the documents folder moves
        // into a temporary one and the user's own is left out of the test.
        qputenv("HOME", home.path().toUtf8());
        const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        QVERIFY(documents.startsWith(home.path()));
        // The folder has to exist for a dialog to open in it, and the temporary home starts empty.
        QVERIFY(QDir().mkpath(documents));
        // The rows are built before the temporary folders exist, so they hold placeholders that
        // are replaced here. "Liste.xlsx" contains none and goes to the dialog as it is, while its
        // expected "<documents>" becomes the real path.
        const auto place = [&](QString s) {
            return s.replace(QStringLiteral("<documents>"), documents).replace(QStringLiteral("<elsewhere>"),
                                                                             elsewhere.path());
        };

        Messages::install(nullptr);
        QString seen;
        std::function<void()> onDialog;
        // A named std::function, so that the lambda can post itself again: it looks every 10 ms
        // until the active modal widget is a file dialog. It is captured by reference and must
        // outlive the chooser call, which returns only after the reject.
        onDialog = [&] {
            if (auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
                // The folder shown, without any file name, so the save row is compared by folder
                // like the others.
                seen = d->directory().absolutePath();
                d->reject();
            } else {
                QTimer::singleShot(10, onDialog);
            }
        };
        QTimer::singleShot(0, onDialog);
        const QString path = place(given);
        if (kind == ScriptedMessages::OpenFile)
            QCOMPARE(Messages::instance().chooseOpenFile(QStringLiteral("Importer"), path, {}), QString());
        else if (kind == ScriptedMessages::SaveFile)
            QCOMPARE(Messages::instance().chooseSaveFile(QStringLiteral("Exporter"), path, {}), QString());
        else
            QCOMPARE(Messages::instance().chooseFolder(QStringLiteral("Dossier"), path), QString());
        // Put back before the last comparison, since a failing QCOMPARE returns from the slot at
        // once.
        qputenv("HOME", oldHome);
        QCOMPARE(seen, QDir(place(expected)).absolutePath());
    }

    void interactiveConfirmClosedIsNo()
    {
        Messages::install(nullptr);
        // Escape closes the box without a click on either button, and that must count as a
        // refusal.
        onNextBox([](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Escape); });
        QVERIFY(!Messages::question(QStringLiteral("Confirmez la Suppression ?")));
    }
};

QTEST_MAIN(TestMessages)
#include "tst_messages.moc"
