// TULM_DATABASE_TEST: runs on SQLite and on PostgreSQL.
// The cash book, its categories and the accounts window over the data
// module: validation and the cash-box check, reopening, deleting, the
// category list, the filter and its footer, receipts, closing in the middle
// of an edit, and the balances of the accounts.
#include "backoffice/PosteDeTest.h"

#include "backoffice/CaisseStore.h"
#include "backoffice/Commun.h"
#include "backoffice/U_Categorie.h"
#include "backoffice/U_Comptes.h"
#include "backoffice/U_Encaissement_decaissement.h"
#include "core/ReportFolders.h"
#include "sys/Settings.h"
#include "widgets/DataGrid.h"
#include "widgets/FieldEditors.h"
#include "widgets/ModalRunner.h"
#include "widgets/ScriptedMessages.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QComboBox>
#include <QToolButton>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QtTest>

#include <memory>

using namespace Qt::StringLiterals;
using tulm::db::Dataset;
using tulm::db::Money;
using tulm::widgets::ScriptedMessages;
using tulm::widgets::ScriptedModalRunner;
using Said = ScriptedMessages::Said;

namespace {

// The time given to the fixture's clock; the tests compare the stamp of a validated movement with
// it.
const QDateTime Maintenant(QDate(2026, 3, 15), QTime(10, 30));

// The text must be a valid amount, since the parsed result is dereferenced at once.
Money m(const char* text)
{
    return *Money::parse(QString::fromLatin1(text));
}

// A workstation with the cash book on top. Rows prepared by categorie(), compte() and mouvement()
// are written through the fixture's setup session, not through the window, so tests add them
// before show() or refresh afterwards. ligne() reads back what is stored, while mv() gives the
// dataset the window is editing.
struct Caisse : bureautest::Poste {
    QTemporaryDir base;    // the program's BASE folder (templates only)
    QTemporaryDir donnees; // the data folder, where receipts go without a share
    std::unique_ptr<TF_Categorie> categories; // made once, as at start-up
    std::unique_ptr<TF_Encaissement_decaissement> form;

    // Poste has already isolated the settings when this body runs, so the folder written here
    // stays within the test. The two categories, one for each direction, are the starting count
    // that categoryList() builds on.
    Caisse() : Poste(Maintenant)
    {
        tulm::core::ReportFolders::setLocalFolder(base.path());
        // Pictures go to the data folder, never beside the program.
        tulm::sys::Settings().setValue(tulm::sys::keys::Data_Folder, donnees.path());
        categories = std::make_unique<TF_Categorie>();
        categorie(u"Achat"_s, false);
        categorie(u"Vente"_s, true);
    }
    // The windows go first, while the data module they use still exists; Poste drops the fixture
    // afterwards. The local folder is set through a static function and would outlive this object,
    // so it is put back to empty.
    ~Caisse()
    {
        form.reset();
        categories.reset();
        tulm::core::ReportFolders::setLocalFolder({});
    }
    Dataset& mv() { return d().Encaissement_Decaissement; }

    // entree is true for a category of money in and false for money out.
    void categorie(const QString& nom, bool entree)
    {
        fx->setup().exec(u"insert into Categorie (Categorie, Encaissement) values (:c, :e)"_s,
                         {{u"c"_s, nom}, {u"e"_s, entree}});
    }
    // Adds an account besides CAISSE, which the tests expect to find in the database without
    // creating it.
    void compte(const QString& nom)
    {
        fx->setup().exec(u"insert into Comptes (Compte1, Type1) values (:c, :t)"_s, {{u"c"_s, nom}, {u"t"_s, u"Espéce"_s}});
    }
    // A movement written by another session, validated or pending.
    void mouvement(const QString& compte, bool entree, const Money& montant, bool valide = true,
                   const QDate& jour = QDate(2026, 3, 1))
    {
        // Numbers follow on from the highest one, starting at 1 in an empty table. Tests that look
        // up Num 1 or 2 rely on the order of their calls.
        const qlonglong num = fx->count(u"select coalesce(max(Num), 0) + 1 from Encaissement_Decaissement"_s);
        // A pending movement gets no direction, as one that was never validated; only its category
        // tells which way the money would go.
        fx->setup().exec(u"insert into Encaissement_Decaissement (Num, Datep, Valide, Categorie, Compte1, Montant, "
                         "Encaissement_Decaissement) values (:n, :d, :v, :c, :a, :m, :s)"_s,
                         {{u"n"_s, num},
                          {u"d"_s, QDateTime(jour, QTime())},
                          {u"v"_s, valide},
                          {u"c"_s, entree ? u"Vente"_s : u"Achat"_s},
                          {u"a"_s, compte},
                          {u"m"_s, QVariant::fromValue(montant)},
                          {u"s"_s, valide ? QVariant(entree ? u"Encaissement"_s : u"Décaissement"_s) : QVariant()}});
    }
    void show()
    {
        // The new window is built before the assignment destroys the old one, so a test that opens
        // it twice resets form in between.
        form = std::make_unique<TF_Encaissement_decaissement>();
        h.setForm(form.get());
        h.show();
    }
    // "Nouveau", then a category and an amount (empty: none).
    void nouveau(const QString& cat, const QString& montant, const QString& compte = u"CAISSE"_s)
    {
        h.click(u"Nouveau"_s);
        // A failed check returns from this helper only; the calling test carries on and is marked
        // as failed.
        QCOMPARE(form->Pages->currentIndex(), 1);
        // Category and account are set on the dataset and the amount is typed in its editor, so
        // the amount passes through the same input path as a user's.
        mv().edit();
        mv()[u"Categorie"_s] = cat;
        mv()[u"Compte1"_s] = compte;
        if (!montant.isEmpty())
            h.type(u"Montant"_s, montant, true);
    }
    QVariantList ligne(qlonglong num)
    {
        using tulm::db::Type;
        // Callers pick values by position: 0 validated, 1 direction, 2 stamp, 3 amount, 4
        // category, 5 reason. The types listed below must stay in the same order as the columns.
        return fx->row(u"select Valide, Encaissement_Decaissement, Date_heur, Montant, Categorie, Motif "
                       "from Encaissement_Decaissement where Num = "_s
                           + QString::number(num),
                       {Type::Bool, Type::Text, Type::DateTime, Type::Money, Type::Text, Type::Text});
    }
    qlonglong courant() { return mv().value(u"Num"_s).toLongLong(); }
    void save(const QString& name) { h.screenshot(u"backoffice-"_s + name); }
};

} // namespace

// Qt Test runs the private slots in the order declared here and takes the rows of cashBox() from
// cashBox_data(). Each test builds its own Caisse, so none depends on what another left behind.
class TestCaisse : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cashBox_data();
    void cashBox();
    void missingFieldsInOrder();
    void reopenAndRights();
    void deletePending();
    void categoryList();
    void filterFooterAndExport();
    void receipts();
    void closingKeepsTheEdit();
    void twoWorkstations();
    void accounts();
    void listsShowTheRow();
    void operationDateTyped();
};

// Rows around the limit of the cash-box check: money may leave CAISSE up to its validated balance
// and no further. With 150.25 in the box, 150.25 passes and 150.26 is refused.
void TestCaisse::cashBox_data()
{
    QTest::addColumn<QString>("compte");
    QTest::addColumn<QString>("categorie");
    QTest::addColumn<QString>("dansLaCaisse"); // validated money in on CAISSE before ("": none)
    QTest::addColumn<QString>("montant");
    QTest::addColumn<bool>("valide");
    QTest::newRow("equal to the balance") << u"CAISSE"_s << u"Achat"_s << u"150.25"_s << u"150.25"_s << true;
    QTest::newRow("one cent over") << u"CAISSE"_s << u"Achat"_s << u"150.25"_s << u"150.26"_s << false;
    QTest::newRow("no movement yet") << u"CAISSE"_s << u"Achat"_s << QString() << u"0.01"_s << false;
    // Zero out of an empty box does not exceed the balance of zero, so it passes where 0.01 does
    // not.
    QTest::newRow("no movement, zero") << u"CAISSE"_s << u"Achat"_s << QString() << u"0"_s << true;
    QTest::newRow("money in to an empty box") << u"CAISSE"_s << u"Vente"_s << QString() << u"500"_s << true;
    // The account name is taken as written: "caisse" is not the cash box, and its 500 passes
    // although CAISSE holds nothing validated.
    QTest::newRow("caisse in lower case") << u"caisse"_s << u"Achat"_s << QString() << u"500"_s << true;
}

// Validates one new movement per data row and checks both outcomes: the stored row and locked
// panel when accepted, the message and the untouched entry when refused.
void TestCaisse::cashBox()
{
    QFETCH(QString, compte);
    QFETCH(QString, categorie);
    QFETCH(QString, dansLaCaisse);
    QFETCH(QString, montant);
    QFETCH(bool, valide);
    Caisse f;
    f.compte(u"caisse"_s);
    if (!dansLaCaisse.isEmpty())
        f.mouvement(u"CAISSE"_s, true, *Money::parse(dansLaCaisse));
    // Pending movements and other accounts do not count.
    f.mouvement(u"CAISSE"_s, true, m("1000"), false);
    // This 1000, like the pending one above, would cover 150.26 on its own. If either were counted
    // for CAISSE, the "one cent over" row would be accepted and the test would fail.
    f.mouvement(u"caisse"_s, true, m("1000"));
    f.show();
    f.nouveau(categorie, montant, compte);
    // Noted before the click, so the same row is read back wherever the dataset stands afterwards.
    const qlonglong num = f.courant();
    f.h.click(u"Valider"_s);
    const QVariantList l = f.ligne(num);
    QCOMPARE(l.at(0).toBool(), valide);
    if (valide) {
        QVERIFY(f.messages.said().isEmpty());
        // The direction is not typed by anyone: validating fills it from the category.
        QCOMPARE(l.at(1).toString(), categorie == u"Vente" ? u"Encaissement"_s : u"Décaissement"_s);
        QCOMPARE(l.at(2).toDateTime(), Maintenant);
        // The same button now offers to reopen the movement, and its fields are locked until then.
        QCOMPARE(f.form->Valider->text(), u"Modifier"_s);
        QVERIFY(!f.form->Panel_Record->isEnabled());
    } else {
        QCOMPARE(f.messages.said(), (QList<Said>{{ScriptedMessages::Inform, u"ATTENTION MERCI D'ALIMENTER VOTRE CAISSE"_s}}));
        // Still pending, with what was typed.
        QVERIFY(l.at(1).isNull());
        // Read from the dataset, not from the table: a refusal must not lose the amount on screen.
        QCOMPARE(f.mv()[u"Montant"_s].toMoney(), *Money::parse(montant));
        QCOMPARE(f.form->Valider->text(), u"Valider"_s);
    }
}

// Clicks "Valider" with everything missing, then supplies one value after each refusal, so that
// each click reaches the next check. This fixes both the order of the checks and the field that
// receives the focus.
void TestCaisse::missingFieldsInOrder()
{
    Caisse f;
    f.show();
    f.h.click(u"Nouveau"_s);
    // Stored at once, on the cash box, dated today, by the user.
    QCOMPARE(f.fx->count(u"select count(*) from Encaissement_Decaissement where Compte1 = 'CAISSE' "
                         "and utilisateur = 'agent1'"_s),
             1);
    f.save(u"F_Encaissement_decaissement-record"_s);
    f.mv().edit();
    // A new movement starts on CAISSE, so the account has to be emptied for its own message to
    // appear.
    f.mv()[u"Compte1"_s] = QVariant();
    struct Etape {
        QString message;
        QString champ;
        std::function<void()> remplir;
    };
    // The amount comes twice. The third click finds it empty and -5 is typed; the fourth refuses
    // -5 with the same message and 5 is typed. The category is one of money in, so the cash-box
    // balance does not stand in the way at the end.
    const QList<Etape> etapes{
        {u"Saisie le Catégorie"_s, u"Categorie"_s, [&] { f.mv()[u"Categorie"_s] = u"Vente"_s; }},
        {u"Saisie le Compte"_s, u"Compte1"_s, [&] { f.mv()[u"Compte1"_s] = u"CAISSE"_s; }},
        {u"Saisie le Montant"_s, u"Montant"_s, [&] { f.h.type(u"Montant"_s, u"-5"_s, true); }},
        {u"Saisie le Montant"_s, u"Montant"_s, [&] { f.h.type(u"Montant"_s, u"5"_s, true); }},
    };
    for (const Etape& e : etapes) {
        f.h.click(u"Valider"_s);
        QCOMPARE(f.messages.said().last(), (Said{ScriptedMessages::Inform, e.message}));
        QCOMPARE(QApplication::focusWidget(), f.h.field(e.champ));
        QVERIFY(!f.mv().value(u"Valide"_s).toBool());
        e.remplir();
    }
    f.h.click(u"Valider"_s);
    // Still the four refusals: the click that succeeded said nothing.
    QCOMPARE(f.messages.said().size(), 4);
    QVERIFY(f.ligne(f.courant()).at(0).toBool());
}

// Follows one movement through validating, reopening and validating again, then opens the window
// anew with fewer rights. The balance is read from the database each time, so it shows what other
// sessions would see.
void TestCaisse::reopenAndRights()
{
    Caisse f;
    f.mouvement(u"CAISSE"_s, true, m("100"));
    f.show();
    f.nouveau(u"Achat"_s, u"40"_s);
    const qlonglong num = f.courant();
    f.h.click(u"Valider"_s);
    // 100 in less the 40 just validated. Reopening takes the 40 out again, which gives 100 below.
    QCOMPARE(tulm::backoffice::CaisseStore::solde(f.fx->setup(), u"CAISSE"_s), m("60"));
    // Reopened: out of the balances at once, direction and stamp kept.
    f.h.click(u"Valider"_s);
    QVariantList l = f.ligne(num);
    QVERIFY(!l.at(0).toBool());
    QCOMPARE(l.at(1).toString(), u"Décaissement"_s);
    QCOMPARE(l.at(2).toDateTime(), Maintenant);
    QCOMPARE(tulm::backoffice::CaisseStore::solde(f.fx->setup(), u"CAISSE"_s), m("100"));
    QVERIFY(f.form->Panel_Record->isEnabled());
    f.h.click(u"Valider"_s);
    QVERIFY(f.ligne(num).at(0).toBool());
    // The old window is gone before the rights change, and the next show() builds one that opens
    // under the new rights.
    f.form.reset();

    // Without the delete right a validated movement cannot be reopened, the
    // account stays on the cash box, and no category can be added.
    f.d().Decaissement_Supprimer = false;
    f.d().Decaissement_Compte = false;
    f.d().Ajouter_Catégorie = false;
    f.show();
    QVERIFY(f.mv().locate(u"Num"_s, num));
    QVERIFY(!f.form->Valider->isEnabled());
    QVERIFY(!f.form->Decaissement_Supprimer->isVisible());
    // Shown, greyed whatever the state of the movement's panel.
    QVERIFY(!f.form->Ajouter_Categorie->isHidden());
    // isEnabled() would also be false merely because the panel is locked for a validated movement.
    // isEnabledTo() leaves the panel's own state out, so this shows that the button itself is
    // disabled.
    QVERIFY(!f.form->Ajouter_Categorie->isEnabledTo(f.form->Panel_Record));
    QVERIFY(!f.form->Compte1->isEnabled());
    // A disabled button takes no click, so the handler is called directly to show that it refuses
    // by itself.
    f.form->ValiderClick();
    QVERIFY(f.ligne(num).at(0).toBool());
}

// mouvement() numbers these two rows 1 (validated) and 2 (pending), which the locate() calls below
// rely on.
void TestCaisse::deletePending()
{
    Caisse f;
    f.mouvement(u"CAISSE"_s, true, m("100"));
    f.mouvement(u"CAISSE"_s, false, m("5"), false);
    f.show();
    // A validated movement cannot be deleted.
    QVERIFY(f.mv().locate(u"Num"_s, 1));
    QVERIFY(!f.form->Decaissement_Supprimer->isEnabled());
    // Called directly because the button is disabled. Nothing may be deleted, and no question may
    // be asked either.
    f.form->SupprimerClick();
    QVERIFY(f.messages.said().isEmpty());
    // A pending one after a single question.
    QVERIFY(f.mv().locate(u"Num"_s, 2));
    // Answers are scripted before the click, since the question is asked and answered while the
    // click is being handled.
    f.messages.answerConfirm(false);
    f.h.click(u"Decaissement_Supprimer"_s);
    QCOMPARE(f.fx->count(u"select count(*) from Encaissement_Decaissement"_s), 2);
    f.messages.answerConfirm(true);
    f.h.click(u"Decaissement_Supprimer"_s);
    QCOMPARE(f.fx->count(u"select count(*) from Encaissement_Decaissement"_s), 1);
    // One question for each of the two clicks on the pending movement, the one answered no and the
    // one answered yes.
    QCOMPARE(f.messages.said().size(), 2);
}

// Drives the category dialog from the cash book three times: with a name that exists, with a new
// one, and cancelled. The count of categories goes from 3 to 3, then 4, then stays at 4.
void TestCaisse::categoryList()
{
    Caisse f;
    f.categorie(u"Loyer"_s, false);
    f.show();
    f.h.click(u"Nouveau"_s);
    // An existing name: that category is put on the movement, not whatever
    // row the list stood on, and nothing is added.
    f.runner.on(u"F_Categorie"_s, [&](QDialog& dialog) {
        auto* nom = dialog.findChild<QLineEdit*>(u"Categorie"_s);
        // QVERIFY returns without a value when it fails, which does not compile in a lambda that
        // returns int, so it sits in a small one of its own.
        [&] { QVERIFY(nom); }();
        f.save(u"F_Categorie"_s);
        nom->setFocus();
        QTest::keyClicks(nom, u"Loyer"_s);
        QTest::mouseClick(dialog.findChild<QPushButton*>(u"Sauvgarder"_s), Qt::LeftButton);
        // The handler stands in for the user, and its value is taken as the result of the dialog.
        return int(QDialog::Accepted);
    });
    f.h.click(u"Ajouter_Catégorie"_s);
    QCOMPARE(f.mv().value(u"Categorie"_s).toString(), u"Loyer"_s);
    QCOMPARE(f.fx->count(u"select count(*) from Categorie"_s), 3);
    // The movement on "Nouveau" is the first in this database, hence Num 1. The category must be
    // stored, not just shown.
    QCOMPARE(f.fx->scalar(u"select Categorie from Encaissement_Decaissement where Num = 1"_s).toString(), u"Loyer"_s);
    // The dialog's dataset must not stay open once the dialog is done.
    QVERIFY(!f.categories->categories().isActive());

    // A new one, money in as it starts.
    f.runner.on(u"F_Categorie"_s, [&](QDialog& dialog) {
        auto* nom = dialog.findChild<QLineEdit*>(u"Categorie"_s);
        nom->setFocus();
        QTest::keyClicks(nom, u"Apport"_s);
        QTest::mouseClick(dialog.findChild<QPushButton*>(u"Sauvgarder"_s), Qt::LeftButton);
        return int(QDialog::Accepted);
    });
    f.h.click(u"Ajouter_Catégorie"_s);
    QCOMPARE(f.mv().value(u"Categorie"_s).toString(), u"Apport"_s);
    QVERIFY(f.fx->scalar(u"select Encaissement from Categorie where Categorie = 'Apport'"_s).toBool());
    // The window's own list must have been filled again, or the new category could not be shown
    // there.
    QVERIFY(f.form->Categorie->findText(u"Apport"_s) >= 0);

    // "Annuler" adds nothing and drops the movement's unsaved edits.
    f.h.type(u"Motif"_s, u"pas garde"_s);
    // Makes sure there is an unsaved edit to lose; without it the checks after "Annuler" would
    // prove nothing.
    QVERIFY(f.mv().isEditing());
    f.runner.on(u"F_Categorie"_s, [&](QDialog& dialog) {
        QTest::keyClicks(dialog.findChild<QLineEdit*>(u"Categorie"_s), u"Jamais"_s);
        QTest::mouseClick(dialog.findChild<QPushButton*>(u"Anuller"_s), Qt::LeftButton);
        return int(QDialog::Rejected);
    });
    f.h.click(u"Ajouter_Catégorie"_s);
    QVERIFY(!f.mv().isEditing());
    QVERIFY(f.mv().value(u"Motif"_s).isNull());
    QCOMPARE(f.fx->count(u"select count(*) from Categorie"_s), 4);
}

// Three movements with different amounts, so each total tells which rows are listed: 100 in, 30
// out and 7 pending, on 1, 5 and 10 March.
void TestCaisse::filterFooterAndExport()
{
    Caisse f;
    f.mouvement(u"CAISSE"_s, true, m("100"), true, QDate(2026, 3, 1));
    f.mouvement(u"CAISSE"_s, false, m("30"), true, QDate(2026, 3, 5));
    f.mouvement(u"CAISSE"_s, false, m("7"), false, QDate(2026, 3, 10));
    f.show();
    // Clear at first: no total; ticked: every listed amount, whatever its direction.
    QVERIFY(!f.form->Affiche_Total->isChecked());
    QVERIFY(f.form->Grid->footerText(u"Montant"_s).isEmpty());
    QTest::mouseClick(f.form->Affiche_Total, Qt::LeftButton);
    // 100 + 30 + 7: money out is added, not subtracted, and the pending amount is included.
    QCOMPARE(f.form->Grid->footerValue(u"Montant"_s).value<Money>(), m("137"));
    f.save(u"F_Encaissement_decaissement-list"_s);

    // Scripts one pass through the filter dialog and then opens it. The two flags say which
    // criteria are ticked, and ok says whether the dialog is accepted or cancelled.
    auto filtrer = [&](bool parSens, const QString& sens, bool parDate, QDate du, QDate au, bool ok = true) {
        f.runner.on(u"F_Filter_Encaissement_decaissement"_s, [=, &f](QDialog& dialog) {
            auto& d = static_cast<TF_Filter_Encaissement_decaissement&>(dialog);
            // Both boxes start clear.
            [&] { QVERIFY(!d.B1->isChecked() && !d.B2->isChecked()); }();
            d.B1->setChecked(parSens);
            d.Encaissement->setCurrentText(sens);
            d.B2->setChecked(parDate);
            d.D1->setDate(du);
            d.D2->setDate(au);
            // The harness is pointed at the dialog for the picture and back at the cash book
            // afterwards, because the next clicks look for their buttons there.
            f.h.setForm(&dialog);
            f.save(u"F_Filter_Encaissement_decaissement"_s);
            f.h.setForm(f.form.get());
            return int(ok ? QDialog::Accepted : QDialog::Rejected);
        });
        f.h.click(u"Filter"_s);
    };
    filtrer(true, u"Encaissement"_s, false, {}, {});
    QCOMPARE(f.form->Grid->footerValue(u"Montant"_s).value<Money>(), m("100"));
    QCOMPARE(f.form->Grid->exportRows().rows.size(), 1);
    // The last day counts.
    filtrer(false, {}, true, QDate(2026, 3, 5), QDate(2026, 3, 10));
    QCOMPARE(f.form->Grid->footerValue(u"Montant"_s).value<Money>(), m("37"));
    QCOMPARE(f.form->Grid->exportRows().rows.size(), 2);
    // "Annuler" keeps the filter, OK with nothing ticked removes it.
    filtrer(true, u"Décaissement"_s, false, {}, {}, false);
    QCOMPARE(f.form->Grid->footerValue(u"Montant"_s).value<Money>(), m("37"));
    filtrer(false, {}, false, {}, {});
    QCOMPARE(f.form->Grid->footerValue(u"Montant"_s).value<Money>(), m("137"));
    QVERIFY(!f.form->Grid->hasRowFilter());
}

// Attaches a scanned receipt to a movement, opens it, then moves to another movement that has
// none.
void TestCaisse::receipts()
{
    Caisse f;
    // The scan lies outside the data folder, so finding the file at the expected path shows that
    // it was copied there.
    QTemporaryDir ailleurs;
    const QString scan = ailleurs.filePath(u"scan.jpg"_s);
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::red);
    QVERIFY(image.save(scan, "JPG"));
    // Another window opened a document folder earlier: receipts keep their plain name.
    f.d().Chemin_FTP = u"Client/X_Y_C1/"_s;
    f.show();
    f.h.click(u"Nouveau"_s);
    // The file is named after the movement's number, 1 for the first one.
    const QString attendu = QDir(f.donnees.path()).filePath(u"Decaissement/1.jpg"_s);
    QCOMPARE(f.form->cheminRecu(), attendu);
    QVERIFY(f.form->Image->pixmap().isNull());
    f.messages.answerFile(scan);
    f.h.click(u"l_Image"_s);
    QVERIFY(QFileInfo::exists(attendu));
    QVERIFY(!f.form->Image->pixmap().isNull());
    QStringList ouverts;
    // Records the path instead of starting a viewer. The lambda refers to the local list, so it
    // must be taken out again before the test ends.
    tulm::backoffice::setOuvreur([&](const QString& p) { ouverts << p; return true; });
    f.h.click(u"Imprimer_Image"_s);
    tulm::backoffice::setOuvreur({});
    QCOMPARE(ouverts, QStringList{attendu});
    // Another movement has no picture.
    f.h.click(u"Nouveau"_s);
    QVERIFY(f.form->Image->pixmap().isNull());
}

// "Fermer" in the middle of an edit stores what was typed, leaves the movement pending and closes
// the dataset.
void TestCaisse::closingKeepsTheEdit()
{
    Caisse f;
    f.show();
    f.h.click(u"Nouveau"_s);
    f.h.type(u"Motif"_s, u"fournitures"_s);
    QVERIFY(f.mv().isEditing());
    f.h.click(u"Fermer"_s);
    // Read from the table, as the window's dataset is closed by now.
    const QVariantList l = f.ligne(1);
    QCOMPARE(l.at(5).toString(), u"fournitures"_s);
    QVERIFY(!l.at(0).toBool());
    QVERIFY(!f.mv().isActive());
}

// Two sessions draw on the same 100 at once. The check has to read the balance after it gets the
// account's row lock; read before, it would still see 100 and both withdrawals would pass.
void TestCaisse::twoWorkstations()
{
    Caisse f;
    // The scenario rests on a second session holding a row with "for update", so it is skipped on
    // the other engine.
    if (tulm::test::TestDatabase::engine() != tulm::db::Engine::Postgres)
        QSKIP("two workstations need the server");
    f.mouvement(u"CAISSE"_s, true, m("100"));
    f.show();
    f.nouveau(u"Achat"_s, u"100"_s);
    const qlonglong num = f.courant();
    // Stores the amount beforehand, so that the click below has only the validation left to do.
    f.mv().post();
    // Another workstation takes the whole box while this one checks it: this
    // one waits for it, then finds the box empty.
    data1test::OtherWorkstation other(
        f.fx->database().params(), u"select Compte1 from Comptes where Compte1 = 'CAISSE' for update"_s,
        u"insert into Encaissement_Decaissement (Num, Datep, Valide, Categorie, Compte1, Montant, "
        "Encaissement_Decaissement) values (99, '2026-03-15', true, 'Achat', 'CAISSE', 1000000, 'Décaissement')"_s,
        [&] { f.form->Valider->click(); });
    QVERIFY2(other.failure.isEmpty(), qPrintable(other.failure));
    // Without a wait the two sessions would merely have run one after the other, and the refusal
    // would not show that the lock works.
    QVERIFY(other.sawWait);
    QVERIFY(!f.ligne(num).at(0).toBool());
    QCOMPARE(f.messages.said(), (QList<Said>{{ScriptedMessages::Inform, u"ATTENTION MERCI D'ALIMENTER VOTRE CAISSE"_s}}));
    // 100 in, less what the other workstation took; this one's own 100 is still pending and does
    // not count.
    QCOMPARE(tulm::backoffice::CaisseStore::solde(f.fx->setup(), u"CAISSE"_s), Money());
}

// Covers the accounts window: balances made of validated movements, adding an account, the one
// that cannot be deleted, and a cancelled change.
void TestCaisse::accounts()
{
    Caisse f;
    f.mouvement(u"CAISSE"_s, true, m("100"));
    f.mouvement(u"CAISSE"_s, true, m("100")); // two equal movements both count
    f.mouvement(u"CAISSE"_s, false, m("30.5"));
    // Declared after the fixture, so it is destroyed first, while the data module still exists.
    TF_Comptes comptes;
    f.h.setForm(&comptes);
    f.h.show();
    Dataset& q = comptes.Q_Compte();
    QCOMPARE(q.recordCount(), 1);
    QCOMPARE(q.value(u"COMPTE"_s).toString(), u"CAISSE"_s);
    // 100 + 100 - 30.50. Losing one of the equal movements would give 69.50.
    QCOMPARE(q[u"Solde"_s].toMoney(), m("169.50"));

    // A new account, through the dialog.
    QString bouton;
    f.runner.on(u"F_ADD_MODIFIER_COMPTES"_s, [&](QDialog& dialog) {
        bouton = dialog.findChild<QPushButton*>(u"Valider"_s)->text();
        auto* nom = dialog.findChild<QLineEdit*>(u"Compte1"_s);
        nom->setFocus();
        // Differs from CAISSE only by case and must be accepted as an account of its own.
        QTest::keyClicks(nom, u"caisse"_s);
        f.h.setForm(&dialog);
        f.save(u"F_ADD_MODIFIER_COMPTES"_s);
        f.h.setForm(&comptes);
        return int(QDialog::Accepted);
    });
    f.h.click(u"Ajoutter"_s);
    QCOMPARE(f.fx->count(u"select count(*) from Comptes where Compte1 = 'caisse'"_s), 1);
    QCOMPARE(bouton, u"OK"_s);
    // Listed only once it has a validated movement.
    QCOMPARE(q.recordCount(), 1);
    f.mouvement(u"caisse"_s, false, m("5"));
    // The movement was written by another session, so the open query does not see it until it is
    // read again.
    q.refresh();
    QCOMPARE(q.recordCount(), 2);
    // "caisse" has only money out and stands at -5, so the footer gives 169.50 - 5.
    QCOMPARE(comptes.Grid->footerValue(u"Solde"_s).value<Money>(), m("164.50"));
    f.save(u"F_Comptes"_s);

    // The cash box cannot be deleted; "caisse" can, its movements stay.
    QVERIFY(q.locate(u"COMPTE"_s, u"CAISSE"_s));
    // Even with a yes ready, the row of CAISSE must still be there after the click.
    f.messages.answerConfirm(true);
    f.h.click(u"Supprimer"_s);
    QCOMPARE(f.fx->count(u"select count(*) from Comptes where Compte1 = 'CAISSE'"_s), 1);
    QVERIFY(q.locate(u"COMPTE"_s, u"caisse"_s));
    f.messages.answerConfirm(true);
    f.h.click(u"Supprimer"_s);
    QCOMPARE(f.fx->count(u"select count(*) from Comptes where Compte1 = 'caisse'"_s), 0);
    QCOMPARE(f.fx->count(u"select count(*) from Encaissement_Decaissement where Compte1 = 'caisse'"_s), 1);
    // Two messages in the whole test so far, for the two clicks on "Supprimer".
    QCOMPARE(f.messages.said().size(), 2);

    // Modifier edits the grid's account; "Annuler" keeps it as it was.
    QVERIFY(q.locate(u"COMPTE"_s, u"CAISSE"_s));
    f.runner.on(u"F_ADD_MODIFIER_COMPTES"_s, [&](QDialog& dialog) {
        // The type is really changed in the dialog before it is cancelled; otherwise the unchanged
        // value below would prove nothing.
        static_cast<TF_ADD_MODIFIER_COMPTES&>(dialog).Type1->setCurrentText(u"Virement"_s);
        return int(QDialog::Rejected);
    });
    f.h.click(u"Modifier"_s);
    QCOMPARE(f.fx->scalar(u"select Type1 from Comptes where Compte1 = 'CAISSE'"_s).toString(), u"Espéce"_s);
    comptes.close();
    // Closing the window also closes the data module's table of accounts.
    QVERIFY(!f.d().Comptes.isActive());
}

// The category and account lists are filled when the window opens, after the
// movements: they show the movement's own, not their first items.
void TestCaisse::listsShowTheRow()
{
    Caisse f;
    f.compte(u"BANQUE"_s);
    f.compte(u"ZCOFFRE"_s);
    f.mouvement(u"ZCOFFRE"_s, true, m("100"), false); // Vente, pending
    f.show();
    // Pins the first item as Achat, so that Vente on the next line can only come from the
    // movement.
    QCOMPARE(f.form->Categorie->itemText(0), u"Achat"_s);
    QCOMPARE(f.form->Categorie->currentText(), u"Vente"_s);
    QCOMPARE(f.form->Compte1->currentText(), u"ZCOFFRE"_s);
    QCOMPARE(f.mv().state(), Dataset::Browse); // showing it edits nothing
}

// The day of a movement shows and is typed as a date; it is kept at midnight.
void TestCaisse::operationDateTyped()
{
    Caisse f;
    f.mouvement(u"CAISSE"_s, true, m("100"), false, QDate(2026, 3, 1));
    f.show();
    f.form->Pages->setCurrentIndex(1);
    auto* date = qobject_cast<tulm::widgets::DateEdit*>(f.h.field(u"Datep"_s));
    // Stops here if the field is missing or has another kind of editor, before the pointer is
    // used.
    QVERIFY(date);
    QCOMPARE(date->text(), u"01/03/2026"_s);
    date->setFocus();
    // Selects the old date, so the digits typed next replace it.
    QTest::keyClick(date, Qt::Key_A, Qt::ControlModifier);
    // Only digits are typed, and the editor supplies the separators: 05032026 reads 05/03/2026,
    // the day first.
    QTest::keyClicks(date, u"05032026"_s);
    QTest::keyClick(date, Qt::Key_Return);
    QCOMPARE(date->text(), u"05/03/2026"_s);
    QCOMPARE(f.mv().value(u"Datep"_s).toDateTime(), QDateTime(QDate(2026, 3, 5), QTime(0, 0)));
    QCOMPARE(QApplication::focusWidget(), f.h.field(u"Categorie"_s)); // Enter moved on: a date is there
}

// The class is declared in this source file, so its generated meta-object code is included after
// it.
QTEST_MAIN(TestCaisse)
#include "tst_caisse.moc"
