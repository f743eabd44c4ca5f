/*
 * Checks what becomes of an exception that escapes a user action, whether it starts in a click
 * handler, in runGuarded() or in an event on a worker thread. Each test puts a ScriptedMessages in
 * place through ScopedMessages, lets the action throw, then compares the recorded messages with
 * the expected ones. The main function at the end creates the Application before the tests run,
 * since the click and worker tests leave their exceptions to it.
 */
#include "widgets/Abort.h"
#include "widgets/Application.h"
#include "widgets/Messages.h"
#include "widgets/ScriptedMessages.h"

#include <QPushButton>
#include <QThread>
#include <QtTest>

#include <stdexcept>

using namespace tulm::widgets;
using Said = ScriptedMessages::Said;

namespace {

enum class Throws { Nothing, Abort, Runtime, Logic, Blank, Other };

[[noreturn]] void raise(Throws what)
{
    switch (what) {
    case Throws::Abort:
        throw Abort{};
    case Throws::Runtime:
        throw std::runtime_error("Le fichier est introuvable : « liste.xlsx »");
    case Throws::Logic:
        throw std::logic_error("Compte invalide");
    // The text is not empty but holds only white space, which must count as no text.
    case Throws::Blank:
        throw std::runtime_error(" \n");
    default:
        throw 42;
    }
}

// The counter tells how far the action got: it grows by 1 if the action throws and by 2 if it
// completes.
void act(Throws what, int& steps)
{
    ++steps;
    if (what != Throws::Nothing)
        raise(what);
    ++steps;
}

} // namespace

class TestApplication : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void policy_data()
    {
        QTest::addColumn<Throws>("what");
        QTest::addColumn<QString>("shown"); // empty: nothing shown
        QTest::newRow("no exception") << Throws::Nothing << QString();
        QTest::newRow("Abort is silent") << Throws::Abort << QString();
        QTest::newRow("runtime_error") << Throws::Runtime << QStringLiteral("Le fichier est introuvable : « liste.xlsx »");
        QTest::newRow("logic_error") << Throws::Logic << QStringLiteral("Compte invalide");
        QTest::newRow("not a std::exception") << Throws::Other << QStringLiteral("Erreur inattendue");
        // The error box is never empty.
        QTest::newRow("without text")
            << Throws::Blank
            << QStringLiteral("Erreur inattendue : l'opération n'a pas pu être faite, et aucune raison n'en a été donnée.");
    }

    // An exception escaping a click handler ends that action only: the
    // button works again at the next click.
    void policy()
    {
        QFETCH(Throws, what);
        QFETCH(QString, shown);
        ScriptedMessages messages;
        // Declared after messages, scope is destroyed first, so the recorder outlives its use.
        ScopedMessages scope(messages);
        QPushButton button(QStringLiteral("Valider"));
        int steps = 0;
        connect(&button, &QPushButton::clicked, [&] { act(what, steps); });
        button.show();
        QVERIFY(QTest::qWaitForWindowExposed(&button));

        QTest::mouseClick(&button, Qt::LeftButton);
        // The second click shows that the first exception left the button and the event loop
        // working.
        QTest::mouseClick(&button, Qt::LeftButton);

        const bool completes = what == Throws::Nothing;
        // Two clicks give 2 × 2 = 4 steps when the action completes and 2 × 1 = 2 when it throws.
        QCOMPARE(steps, completes ? 4 : 2);
        QList<Said> expected;
        if (!shown.isEmpty())
            expected = {{ScriptedMessages::Error, shown}, {ScriptedMessages::Error, shown}};
        QCOMPARE(messages.said(), expected);
        QVERIFY(!button.isDown());
    }

    // The same rows serve both tests, so the two ways in must follow the same policy.
    void policyOutsideEvents_data() { policy_data(); }
    void policyOutsideEvents()
    {
        QFETCH(Throws, what);
        QFETCH(QString, shown);
        ScriptedMessages messages;
        ScopedMessages scope(messages);
        int steps = 0;
        // The return value tells the caller whether the action completed; a silent Abort gives
        // false too.
        QCOMPARE(runGuarded([&] { act(what, steps); }), what == Throws::Nothing);
        QCOMPARE(steps, what == Throws::Nothing ? 2 : 1);
        QList<Said> expected;
        if (!shown.isEmpty())
            expected = {{ScriptedMessages::Error, shown}};
        QCOMPARE(messages.said(), expected);
    }

    // A test that forgot to script a question sees it in what was said.
    void unscriptedQuestionInAHandler()
    {
        ScriptedMessages messages;
        ScopedMessages scope(messages);
        QPushButton button(QStringLiteral("Supprimer"));
        bool deleted = false;
        connect(&button, &QPushButton::clicked, [&] {
            // Without a scripted answer the question returns false, so the handler takes the
            // refusal path. The Abort adds no message, which leaves two entries: the question and
            // the error that quotes it.
            if (!Messages::question(QStringLiteral("Confirmez la Suppression ?")))
                throw Abort{};
            deleted = true;
        });
        button.show();
        QTest::mouseClick(&button, Qt::LeftButton);
        QVERIFY(!deleted);
        QCOMPARE(messages.said().size(), 2);
        QCOMPARE(messages.said().at(0), (Said{ScriptedMessages::Confirm, QStringLiteral("Confirmez la Suppression ?")}));
        QCOMPARE(messages.said().at(1).kind, ScriptedMessages::Error);
        QVERIFY(messages.said().at(1).text.contains(QStringLiteral("Confirmez la Suppression ?")));
    }

    // An event handled on a worker thread shows its error on the
    // user-interface thread.
    void errorOnAnotherThread()
    {
        ScriptedMessages messages;
        ScopedMessages scope(messages);
        QThread worker;
        QObject target;
        target.moveToThread(&worker);
        worker.start();
        // The queued call runs in the worker's event loop, so the exception is thrown there and
        // never passes through this function.
        QMetaObject::invokeMethod(&target, [] { throw std::runtime_error("Connexion perdue"); }, Qt::QueuedConnection);
        // The macro keeps processing events while it waits, which lets the error reach this
        // thread. A plain comparison could run before the worker had thrown.
        QTRY_COMPARE(messages.said(), (QList<Said>{{ScriptedMessages::Error, QStringLiteral("Connexion perdue")}}));
        worker.quit();
        // The thread must have ended before worker is destroyed, because Qt aborts the program
        // when a running QThread is deleted.
        QVERIFY(worker.wait());
    }
};

int main(int argc, char** argv)
{
    // Written by hand because the usual test macro would create a plain QApplication. The object
    // must exist before the first widget is built.
    Application app(argc, argv);
    TestApplication test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_application.moc"
