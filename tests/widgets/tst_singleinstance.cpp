// The pointer to a window's open instance: set while the window is open,
// cleared when it closes or is destroyed.
#include "widgets/SingleInstance.h"

#include <QDialog>
#include <QtTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

class TF_Essai;
TF_Essai* F_Essai = nullptr;

// Records what the pointer says while the window's children are destroyed.
struct Witness : QObject {
    explicit Witness(QObject* parent, QList<void*>& seen) : QObject(parent), m_seen(seen) {}
    ~Witness() override { m_seen << static_cast<void*>(F_Essai); }
    QList<void*>& m_seen;
};

class TF_Essai : public QDialog {
public:
    explicit TF_Essai(QList<void*>& seen) { new Witness(this, seen); }

private:
    tulm::widgets::SingleInstance<TF_Essai> m_instance{this, F_Essai};
};

} // namespace

class TestSingleInstance : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void followsTheWindow();
    void destroyedWhileOpen();
};

void TestSingleInstance::followsTheWindow()
{
    QList<void*> seen;
    auto first = std::make_unique<TF_Essai>(seen);
    QCOMPARE(F_Essai, first.get()); // from its construction
    first->show();
    QVERIFY(QTest::qWaitForWindowExposed(first.get()));
    QCOMPARE(F_Essai, first.get());
    first->accept();
    QCOMPARE(F_Essai, nullptr); // closed
    first->show();
    QCOMPARE(F_Essai, first.get()); // open again
    first->reject();
    QCOMPARE(F_Essai, nullptr);

    // Another instance: the pointer follows the newest; the older one
    // closing or going leaves it alone.
    first->show();
    auto second = std::make_unique<TF_Essai>(seen);
    QCOMPARE(F_Essai, second.get());
    first->close();
    QCOMPARE(F_Essai, second.get());
    first.reset();
    QCOMPARE(F_Essai, second.get());
    QCOMPARE(seen, QList<void*>{second.get()});
    second.reset();
    QCOMPARE(F_Essai, nullptr);
}

void TestSingleInstance::destroyedWhileOpen()
{
    QList<void*> seen;
    auto window = std::make_unique<TF_Essai>(seen);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    window.reset();
    QCOMPARE(F_Essai, nullptr);
    // Already cleared while the window's children were being destroyed.
    QCOMPARE(seen, QList<void*>{nullptr});
}

QTEST_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"
