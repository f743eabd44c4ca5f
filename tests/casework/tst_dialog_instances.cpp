// The debtor file's small dialogs and the black-list credit dialog are
// reachable through their F_ pointers while they are open, and only then.
#include "support/Data1Fixture.h"

#include "casework/U_Ajoutter_Paiement_Avocat.h"
#include "casework/U_Creances_Total.h"
#include "casework/U_Cree_Client_Paiement_Liste_Noir.h"
#include "casework/U_Nombre_ECH.h"
#include "casework/U_ajoutter_Frais_Depot_Dossier.h"
#include "casework/U_ajoutter_HONORAIRES.h"
#include "casework/U_ajoutter_HONORAIRES_Speciale.h"

#include <QtTest>

#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Makes one dialog and tells what its pointer holds.
struct Kind {
    // Both members are closures, so a data row can be built before its dialog exists: one makes
    // the dialog, the other reads the pointer afresh at each call.
    std::function<QDialog*()> make;
    std::function<QDialog*()> pointer;
};

// Takes the pointer by reference and captures that reference, because its value changes after the
// row is built; a captured copy would stay at its first value. Callers name T themselves, since it
// cannot be deduced from a lambda passed as std::function.
template <typename T>
Kind kind(T*& pointer, std::function<T*()> make)
{
    return {[make] { return make(); }, [&pointer] { return static_cast<QDialog*>(pointer); }};
}

} // namespace

// QTest stores column values in its data table by metatype, so Kind has to be declared as one
// before addColumn and QFETCH use it.
Q_DECLARE_METATYPE(Kind)

class TestDialogInstances : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void pointerFollowsTheDialog_data();
    void pointerFollowsTheDialog();

private:
    QTemporaryDir m_config;
    // One fixture serves all rows; the tests only open and close dialogs on it.
    std::unique_ptr<data1test::Fixture> m_fx;
};

void TestDialogInstances::initTestCase()
{
    // The workstation is isolated before the fixture is built, so that the fixture already starts
    // on the temporary configuration.
    data1test::isolateWorkstation(m_config);
    m_fx = std::make_unique<data1test::Fixture>();
    m_fx->addClientAndDebtor();
}

void TestDialogInstances::cleanupTestCase()
{
    // Ends the fixture within the test run instead of leaving it to the destructor of the test
    // object.
    m_fx.reset();
}

// No dialog is made here: the rows only store the lambdas, and the test calls them one at a time.
void TestDialogInstances::pointerFollowsTheDialog_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::newRow("HONORAIRES") << kind<TF_ajoutter_HONORAIRES>(F_ajoutter_HONORAIRES, [] {
        return new TF_ajoutter_HONORAIRES;
    });
    QTest::newRow("HONORAIRES_Speciale") << kind<TF_ajoutter_HONORAIRES_Speciale>(
        F_ajoutter_HONORAIRES_Speciale, [] { return new TF_ajoutter_HONORAIRES_Speciale; });
    QTest::newRow("Frais_Depot_Dossier") << kind<TF_ajoutter_Frais_Depot_Dossier>(
        F_ajoutter_Frais_Depot_Dossier, [] { return new TF_ajoutter_Frais_Depot_Dossier; });
    QTest::newRow("Nombre_ECH") << kind<TF_Nombre_ECH>(F_Nombre_ECH, [] { return new TF_Nombre_ECH; });
    QTest::newRow("Creances_Total") << kind<TF_Creances_Total>(F_Creances_Total,
                                                               [] { return new TF_Creances_Total; });
    QTest::newRow("Paiement_Avocat") << kind<TF_Ajoutter_Paiement_Avocat>(F_Ajoutter_Paiement_Avocat, [] {
        // Data1 is read when the lambda runs, by which time initTestCase has built the fixture.
        return new TF_Ajoutter_Paiement_Avocat(nullptr, Data1->Debiteur_Paiement);
    });
    QTest::newRow("Paiement_Liste_Noir") << kind<TF_Cree_Client_Paiement_Liste_Noir>(
        F_Cree_Client_Paiement_Liste_Noir, [] { return new TF_Cree_Client_Paiement_Liste_Noir; });
}

// Follows one dialog through making, showing, hiding, showing again and destruction, and compares
// the pointer after each step.
void TestDialogInstances::pointerFollowsTheDialog()
{
    QFETCH(Kind, kind);
    QCOMPARE(kind.pointer(), nullptr);
    std::unique_ptr<QDialog> dialog(kind.make());
    // The pointer is set by construction alone, before the dialog is first shown.
    QCOMPARE(kind.pointer(), dialog.get());
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    QCOMPARE(kind.pointer(), dialog.get());
    dialog->hide();
    // Hiding clears the pointer although the object still lives, so the pointer means "open" and
    // not merely "exists".
    QCOMPARE(kind.pointer(), nullptr);
    dialog->show();
    // The same object shown again has to register itself again.
    QCOMPARE(kind.pointer(), dialog.get());
    // Destroyed while visible, with no hide beforehand: the pointer must not be left dangling.
    dialog.reset();
    QCOMPARE(kind.pointer(), nullptr);
}

QTEST_MAIN(TestDialogInstances)
#include "tst_dialog_instances.moc"
