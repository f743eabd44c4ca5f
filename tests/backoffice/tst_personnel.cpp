// TULM_DATABASE_TEST: runs on SQLite and on PostgreSQL.
// The staff register and its HR dialogs: a new employee, absence points by
// weekday, leave totals, loans and their refusal, advances, the photo's
// plain path, the weekday table, and the employee handed to a transfer
// order that prints its amount in words.
#include "backoffice/PosteDeTest.h"

#include "backoffice/U_Dialogues_RH.h"
#include "backoffice/U_Order_Virement.h"
#include "backoffice/U_Personnel.h"
#include "core/CURRTODAFR.h"
#include "core/ReportFolders.h"
#include "sys/Settings.h"
#include "core/U_Appel_Rapport.h"
#include "core/U_PRINCIPAL.h"
#include "report/ReportPreview.h"
#include "report/ReportTemplate.h"
#include "widgets/DataGrid.h"
#include "widgets/FieldEditors.h"
#include "widgets/ModalRunner.h"
#include "widgets/ScriptedMessages.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QTableView>
#include <QtTest>

#include <memory>

using namespace Qt::StringLiterals;
using tulm::db::Dataset;
using tulm::db::Money;
using tulm::widgets::ScriptedMessages;
using tulm::widgets::ScriptedModalRunner;

namespace {

// Shared set-up for the staff tests: the clock, the database behind fx, the form harness and the
// scripted answers come through Poste, and the register itself is built only by show(). Rows a
// test needs in the first display therefore have to be inserted before show().
struct Staff : bureautest::Poste {
    QTemporaryDir base;    // the program's BASE folder (templates only)
    QTemporaryDir donnees; // the data folder, where photos go without a share
    std::unique_ptr<TF_Personnel> form;

    // On a Friday.
    Staff() : Poste(QDateTime(QDate(2026, 3, 13), QTime(9, 0)))
    {
        // The template folder is set through a static call and outlives this object, so the
        // destructor has to clear it again.
        tulm::core::ReportFolders::setLocalFolder(base.path());
        // Pictures go to the data folder, never beside the program.
        tulm::sys::Settings().setValue(tulm::sys::keys::Data_Folder, donnees.path());
    }
    ~Staff()
    {
        // The form goes first, while the database and the temporary folders it works with still
        // exist. Clearing the folder afterwards keeps a later test from looking for templates in a
        // deleted directory.
        form.reset();
        tulm::core::ReportFolders::setLocalFolder({});
    }
    // Writes the row directly through fx->setup(), not through the form's dataset, and returns the
    // highest Num as the new one, which holds as long as numbers grow. The first name is fixed,
    // which is why the tests expect "SAIDI AMINE" or "ANCIEN AMINE".
    int employe(const QString& nom, bool actif = true, const QString& compte = {})
    {
        fx->setup().exec(u"insert into Personnel (Nom, Prenom, Actif, Compte_Banque) values (:n, 'AMINE', :a, :c)"_s,
                         {{u"n"_s, nom}, {u"a"_s, actif}, {u"c"_s, compte}});
        return fx->scalar(u"select max(Num) from Personnel"_s).toInt();
    }
    // Builds a fresh register and hands it to the harness. Called a second time, it would
    // construct the new form before the old one is destroyed, so reset form first when the two
    // must not coexist.
    void show()
    {
        form = std::make_unique<TF_Personnel>();
        h.setForm(form.get());
        h.show();
    }
    // Wraps the given window in a harness of its own, leaving the main one, h, attached to the
    // form under test.
    void save(QWidget* w, const QString& name)
    {
        tulm::test::FormHarness s(w);
        s.screenshot(u"backoffice-"_s + name);
    }
    // Arms the answer for a dialog before the click that opens it. When the dialog runs, remplir
    // fills it, the screenshot is taken with the filled values, and the dialog is accepted. The
    // handler runs after this call has returned, so it captures the name and the filler by value.
    void ok(const QString& dialogue, std::function<void(QDialog&)> remplir = {})
    {
        runner.on(dialogue, [this, dialogue, remplir](QDialog& d) {
            if (remplir)
                remplir(d);
            save(&d, dialogue);
            return int(QDialog::Accepted);
        });
    }
};

} // namespace

// Each test builds its own Staff, so no rows, rights or scripted answers pass from one test to the
// next.
class TestPersonnel : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void newEmployee();
    void absencePoints();
    void leaveTotals();
    void loans();
    void advances();
    void photoPath();
    void printsThePhoto();
    void weekdayTable();
    void transferOrderToStaff();
    void linkedUserShown();
};

// Only the name is typed here. The payment mode must come from the defaults set when the record is
// added, and must still be there once Valider has written the row.
void TestPersonnel::newEmployee()
{
    Staff s;
    s.show();
    s.h.click(u"Personnel_Ajoutter"_s);
    QCOMPARE(s.d().Personnel.value(u"Mode_Reglement"_s).toString(), u"Virement"_s);
    QCOMPARE(QApplication::focusWidget(), s.h.field(u"per"_s));
    s.h.type(u"Nom"_s, u"SAIDI"_s);
    s.h.click(u"Valider"_s);
    QCOMPARE(s.fx->count(u"select count(*) from Personnel where Nom = 'SAIDI' and Mode_Reglement = 'Virement'"_s), 1);
    // Takes one picture per record tab, numbered from 0. The count comes from the widget, so a tab
    // added later is pictured too.
    for (int i = 0; i < s.form->recordTabs()->count(); ++i) {
        s.form->showRecordPage();
        s.form->recordTabs()->setCurrentIndex(i);
        s.h.screenshot(u"backoffice-F_Personnel-"_s + QString::number(i));
    }
    // Drops the first register before the rights change, so that the one built next is the only
    // one alive and starts from the new rights.
    s.form.reset();
    // A command whose right the user lacks is hidden.
    s.d().Conge_Ajoutter = false;
    s.d().Personnel_Supprimer = false;
    s.show();
    QVERIFY(s.h.command(u"Conge_Ajoutter"_s)->isHidden());
    QVERIFY(s.h.command(u"Personnel_Supprimer"_s)->isHidden());
    // A command whose right was left alone stays visible, which shows that hiding goes command by
    // command and not by group.
    QVERIFY(!s.h.command(u"Conge_Modifier"_s)->isHidden());
}

void TestPersonnel::absencePoints()
{
    Staff s;
    // Gives each weekday its own points: day n is worth n when justified and 10n when not. The
    // stored number then tells both which day and which column was used: for day 6, either 6 or
    // 60.
    s.fx->setup().exec(u"update Jour_Justification set Nombre_Jour_Justifier = Num_Jour, "
                       "Nombre_Jour_Non_Justifier = Num_Jour * 10"_s);
    s.employe(u"SAIDI"_s);
    s.show();
    s.ok(u"F_Ajoutter_Modifier_Pointage"_s);
    s.h.click(u"Pointage_Ajoutter"_s);
    // Friday is day 6; a new absence is justified, by today's user.
    QCOMPARE(s.fx->count(u"select Point1 from Personnel_Pointage"_s), 6);
    QCOMPARE(s.fx->scalar(u"select utilisateur from Personnel_Pointage"_s).toString(), u"agent1"_s);
    // Made unjustified: the points follow.
    s.ok(u"F_Ajoutter_Modifier_Pointage"_s,
         [](QDialog& d) { static_cast<TF_Ajoutter_Modifier_Pointage&>(d).Justifier->setCurrentIndex(1); });
    s.h.click(u"Pointage_Modifier"_s);
    // count() returns the number the query yields, here the points of the single row: 6 * 10 = 60,
    // read from the unjustified column.
    QCOMPARE(s.fx->count(u"select Point1 from Personnel_Pointage"_s), 60);
    // A cancelled dialog changes nothing.
    s.runner.on(u"F_Ajoutter_Modifier_Pointage"_s, [](QDialog& d) {
        // Back to justified, which would store 6 if the change were kept. The 60 checked below
        // therefore proves that the rejected edit was dropped.
        static_cast<TF_Ajoutter_Modifier_Pointage&>(d).Justifier->setCurrentIndex(0);
        return int(QDialog::Rejected);
    });
    s.h.click(u"Pointage_Modifier"_s);
    QCOMPARE(s.fx->count(u"select Point1 from Personnel_Pointage"_s), 60);
    // Deleting asks twice.
    s.messages.answerConfirm(true);
    // Both answers are queued before the click, because the questions are asked while the click is
    // still being handled.
    s.messages.answerConfirm(true);
    s.h.click(u"Pointage_Supprimer"_s);
    QCOMPARE(s.fx->count(u"select count(*) from Personnel_Pointage"_s), 0);
}

void TestPersonnel::leaveTotals()
{
    Staff s;
    const int n = s.employe(u"SAIDI"_s);
    // Leave is earned by the salary rows: four months give the 10 days expected below, or 2.5 days
    // a month.
    for (int mois = 1; mois <= 4; ++mois)
        s.fx->setup().exec(u"insert into Personnel_Salaire (Num, Annee, Mois) values (:n, 2026, :m)"_s,
                           {{u"n"_s, n}, {u"m"_s, mois}});
    // Both end days count, so 5 to 13 January is 9 days, not 8.
    s.fx->setup().exec(u"insert into Personnel_Conge (Num, Date_Debut, Date_Fin) values (:n, :d, :f)"_s,
                       {{u"n"_s, n}, {u"d"_s, QDate(2026, 1, 5)}, {u"f"_s, QDate(2026, 1, 13)}});
    s.show();
    QCOMPARE(s.form->Conge_Aquis->text(), u"10"_s);
    QCOMPARE(s.form->Conge_Pris->text(), u"9"_s);
    // 10 days earned less 9 taken leaves 1, so the "negatif" mark must be off. It comes on further
    // down, when the rest falls to -2.
    QVERIFY(!s.form->Conge_Restant->property("negatif").toBool());
    // A leave from the 10th to the 12th, through the dialog: 3 days.
    QString jours;
    // The day count is carried out through jours and compared after the click, since a failed
    // QCOMPARE inside the lambda would only leave the lambda and let the test go on.
    s.ok(u"F_Ajoutter_Modifier_Conge"_s, [&](QDialog& d) {
        auto& c = static_cast<TF_Ajoutter_Modifier_Conge&>(d);
        c.findChild<tulm::widgets::DateEdit*>(u"Date_Debut"_s)->setDate(QDate(2026, 3, 10));
        c.findChild<tulm::widgets::DateEdit*>(u"Date_Fin"_s)->setDate(QDate(2026, 3, 12));
        c.compterJours();
        jours = c.J->text();
    });
    s.h.click(u"Conge_Ajoutter"_s);
    QCOMPARE(jours, u"3"_s);
    QCOMPARE(s.fx->count(u"select count(*) from Personnel_Conge"_s), 2);
    // The 9 days already taken plus the 3 new ones make 12, and 10 - 12 gives the -2 below. Both
    // labels must follow without the form being reopened.
    QCOMPARE(s.form->Conge_Pris->text(), u"12"_s);
    QCOMPARE(s.form->Conge_Restant->text(), u"-2"_s);
    QVERIFY(s.form->Conge_Restant->property("negatif").toBool());
}

void TestPersonnel::loans()
{
    Staff s;
    // Two employees exist, so the tests below place the register with locate() before each change
    // of borrower instead of relying on the row it opens on.
    const int inactif = s.employe(u"ANCIEN"_s, false);
    const int n = s.employe(u"SAIDI"_s);
    s.show();
    // An inactive employee gets no loan, and the user is told why.
    QVERIFY(s.d().Personnel.locate(u"Num"_s, inactif));
    s.h.click(u"Ajouter_Pret"_s);
    // No dialog may have run: the refusal comes before the loan dialog opens, not when it is
    // accepted.
    QVERIFY(s.runner.ran().isEmpty());
    QCOMPARE(s.messages.said(),
             (QList<ScriptedMessages::Said>{
                 {ScriptedMessages::Warn, u"« ANCIEN AMINE » est inactif : un prêt n'est accordé qu'à un employé actif. "
                                          "Aucun prêt n'a été créé ; passez son Etat à « Actif » pour lui en accorder un."_s}}));
    QCOMPARE(s.fx->count(u"select count(*) from Pret"_s), 0);
    // An employee whose state was never set is not active either.
    s.fx->setup().exec(u"update Personnel set Actif = null where Num = :n"_s, {{u"n"_s, inactif}});
    // The null was written around the dataset, which keeps its earlier value until it is
    // refreshed. The employee is then located again rather than trusting the position after the
    // refresh.
    s.d().Personnel.refresh();
    QVERIFY(s.d().Personnel.locate(u"Num"_s, inactif));
    s.h.click(u"Ajouter_Pret"_s);
    QVERIFY(s.runner.ran().isEmpty());
    // said() accumulates over the test, so 2 means exactly one more warning than before.
    QCOMPARE(s.messages.said().size(), 2);
    QVERIFY(s.d().Personnel.locate(u"Num"_s, n));
    // Asks for a loan to the current employee with the given amount and number of instalments. The
    // inner lambda copies both values, and the click that follows runs it.
    auto pret = [&](const QString& montant, int nombre) {
        s.ok(u"F_Ajouttrt_Modifier_Pret"_s, [=](QDialog& d) {
            auto* m = d.findChild<QLineEdit*>(u"Montant"_s);
            // The amount is typed key by key and left with Tab, so the field finishes its edit as
            // it would for a user. Only then is the count written, straight into the Pret record
            // being edited.
            m->setFocus();
            QTest::keyClicks(m, montant);
            QTest::keyClick(m, Qt::Key_Tab);
            Dataset& p = Data1->Pret;
            p[u"Nombre_Ech"_s] = nombre;
        });
        s.h.click(u"Ajouter_Pret"_s);
    };
    // A count below 1 gives the loan up.
    pret(u"1000"_s, 0);
    QCOMPARE(s.fx->count(u"select count(*) from Pret"_s), 0);
    pret(u"1000"_s, 3);
    // 1000 / 3 is stored as 333.33, cut to the cent. Three such instalments make 999.99, which is
    // where the remaining 0.01 further down comes from.
    QCOMPARE(s.fx->row(u"select Montant_Ech from Pret"_s, {tulm::db::Type::Money}).value(0).value<Money>(),
             *Money::parse(u"333.33"));
    // 1000 still owed: no new loan.
    const int dialogues = s.runner.ran().size();
    // No answer is armed for this click: the number of dialogs run must stay the same, since the
    // loan is turned down before its dialog opens.
    s.h.click(u"Ajouter_Pret"_s);
    QCOMPARE(s.runner.ran().size(), dialogues);
    // Three instalments taken: 0.01 remains, a new loan is accepted.
    for (int mois = 1; mois <= 3; ++mois)
        s.fx->setup().exec(u"insert into Pret_Retre (Num, Datep, Annee, Mois, Montant_Ech) values (:n, :d, 2026, :m, "
                           ":e)"_s,
                           {{u"n"_s, n}, {u"d"_s, QDate(2026, 3, 13)}, {u"m"_s, mois},
                            {u"e"_s, QVariant::fromValue(*Money::parse(u"333.33"))}});
    // The instalments were inserted around the form, so the loans are read again before the
    // remainder is checked: 1000 - 999.99 = 0.01.
    s.d().Pret.refresh();
    QCOMPARE(s.form->Reste_Pret->text(), u"0.01"_s);
    // The last loan is the latest one, whatever order the rows come in: an
    // older loan still owed does not matter.
    s.fx->setup().exec(u"insert into Pret (Num, Datep, Montant) values (:n, :d, :m)"_s,
                       {{u"n"_s, n}, {u"d"_s, QDate(2025, 1, 1)}, {u"m"_s, QVariant::fromValue(Money::fromUnits(900))}});
    s.fx->setClock(QDateTime(QDate(2026, 4, 1), QTime(9, 0)));
    pret(u"500"_s, 2);
    // The three are the 1000 loan, the inserted 900 and the new 500. Only the new one has an
    // instalment of 250, from 500 / 2, so the next query singles it out.
    QCOMPARE(s.fx->count(u"select count(*) from Pret"_s), 3);
    QCOMPARE(s.fx->count(u"select count(*) from Pret where Montant_Ech = :e"_s,
                         {{u"e"_s, QVariant::fromValue(Money::fromUnits(250))}}),
             1);
}

void TestPersonnel::advances()
{
    Staff s;
    s.employe(u"SAIDI"_s);
    s.show();
    QString annee;
    s.ok(u"F_Ajoutter_Modifier_Acompte"_s, [&](QDialog& d) {
        auto& a = static_cast<TF_Ajoutter_Modifier_Acompte&>(d);
        annee = a.Annee->text();
        // The month list counts from 0, so index 2 is March and is stored as Mois = 3.
        a.Mois->setCurrentIndex(2);
        a.Montant->setText(u"5000"_s);
    });
    s.h.click(u"Ajouter_Acompte"_s);
    // The year is never entered by the test: it was read from the dialog before anything was
    // filled in, and matches the fixture's clock.
    QCOMPARE(annee, u"2026"_s);
    QCOMPARE(s.fx->count(u"select count(*) from Acompte where Annee = 2026 and Mois = 3 and utilisateur = 'agent1'"_s),
             1);
    // No month chosen: given up silently.
    s.ok(u"F_Ajoutter_Modifier_Acompte"_s,
         [](QDialog& d) { static_cast<TF_Ajoutter_Modifier_Acompte&>(d).Montant->setText(u"10"_s); });
    s.h.click(u"Ajouter_Acompte"_s);
    QCOMPARE(s.fx->count(u"select count(*) from Acompte"_s), 1);
    // Giving up must also cancel the record that was begun. Otherwise the dataset would stay in
    // edit mode with a half-filled advance.
    QVERIFY(!s.d().Acompte.isEditing());
    QVERIFY(s.messages.said().isEmpty());
}

void TestPersonnel::photoPath()
{
    Staff s;
    const int n = s.employe(u"SAIDI"_s);
    // Another window opened a document folder earlier: the photo keeps its plain name.
    s.d().Chemin_FTP = u"Avocat/X_Y/"_s;
    // The chosen picture lies outside the data folder, so finding a file at the expected path
    // afterwards proves that it was copied there.
    QTemporaryDir ailleurs;
    QImage photo(30, 40, QImage::Format_RGB32);
    photo.fill(Qt::gray);
    const QString choisie = ailleurs.filePath(u"p.jpg"_s);
    QVERIFY(photo.save(choisie, "JPG"));
    s.show();
    // The picture is filed under the employee's number, not the name, in the folder spelled
    // Image_Personel.
    const QString attendu = QDir(s.donnees.path()).filePath(u"Image_Personel/"_s + QString::number(n) + u".jpg"_s);
    QCOMPARE(s.form->cheminPhoto(), attendu);
    // With no file yet the label stays empty. That makes the last check meaningful: the picture
    // appears after the choice without reopening the register.
    QVERIFY(s.form->Image->pixmap().isNull());
    s.messages.answerFile(choisie);
    s.h.click(u"Personnel_Image"_s);
    QVERIFY(QFileInfo::exists(attendu));
    QVERIFY(!s.form->Image->pixmap().isNull());
}

void TestPersonnel::printsThePhoto()
{
    Staff s;
    const int avec = s.employe(u"SAIDI"_s);
    s.employe(u"SANS"_s);
    QImage photo(30, 40, QImage::Format_RGB32);
    photo.fill(Qt::darkGreen);
    // QImage::save() does not create missing folders, and the data folder starts empty.
    QDir().mkpath(s.donnees.filePath(u"Image_Personel"_s));
    QVERIFY(photo.save(s.donnees.filePath(u"Image_Personel/"_s + QString::number(avec) + u".jpg"_s), "JPG"));
    // A template of the employee's name and the picture "Image1".
    tulm::report::ReportTemplate tpl;
    tulm::report::ReportBand band;
    band.name = u"Fiche"_s;
    band.dataset = u"B_Personnel"_s;
    // The band prints the register's current row only, so images() has to locate the employee
    // before it prints.
    band.range = tulm::report::RowRange::CurrentRow;
    band.heightMm = 60;
    tulm::report::ReportItem nom;
    nom.geometryMm = QRectF(0, 0, 100, 8);
    nom.text = u"[B_Personnel.\"Nom\"]"_s;
    tulm::report::ReportItem image;
    image.kind = tulm::report::ItemKind::Picture;
    image.name = u"Image1"_s;
    image.pictureSource = tulm::report::PictureSource::Value;
    image.pictureRef = u"Image1"_s;
    image.geometryMm = QRectF(0, 10, 30, 40);
    band.items = {nom, image};
    tpl.bands.push_back(band);
    // Saved in the folder that Staff set for templates, where it is the only one, so row 0 of the
    // report list is this sheet.
    tpl.save(s.base.filePath(u"Fiche.trep"_s));
    s.show();
    s.runner.on(u"F_Appel_Rapport"_s, [](QDialog& d) {
        static_cast<TF_Appel_Rapport&>(d).ListBox->setCurrentRow(0);
        return int(QDialog::Accepted);
    });
    // The images of the employee's printed sheet (-1 when it could not be read).
    auto images = [&](int num) -> int {
        if (!s.d().Personnel.locate(u"Num"_s, num))
            return -1;
        const QString pdf = s.base.filePath(QString::number(num) + u".pdf"_s);
        // The preview is directed to a PDF before printing starts. Each employee gets a separate
        // file, so the second reading cannot pick up the first one's picture.
        s.apercuEnPdf(pdf);
        s.form->Imprimer->trigger();
        QProcess liste;
        // Needs the pdfimages command on the PATH. If it cannot start or fails, the result is -1,
        // which cannot be mistaken for the 0 expected of an employee without a photo.
        liste.start(u"pdfimages"_s, {u"-list"_s, pdf});
        if (!liste.waitForFinished(30000) || liste.exitCode() != 0)
            return -1;
        // A header of two lines, then one line per image.
        return int(QString::fromUtf8(liste.readAllStandardOutput()).trimmed().split(u'\n').size()) - 2;
    };
    QCOMPARE(images(avec), 1);
    // avec + 1 is the employee SANS, inserted right after SAIDI; this relies on the numbers being
    // consecutive.
    QCOMPARE(images(avec + 1), 0);
}

void TestPersonnel::weekdayTable()
{
    Staff s;
    // Declared after s, so it is destroyed first, while the data it uses is still there.
    TF_Jour_Justification w;
    s.h.setForm(&w);
    s.h.show();
    Dataset& j = s.d().Jour_Justification;
    QCOMPARE(j.recordCount(), 7);
    QCOMPARE(j.value(u"Jour"_s).toString(), u"Dimanche"_s);
    QVERIFY(j.locate(u"Num_Jour"_s, 6));
    j.edit();
    j[u"Nombre_Jour_Non_Justifier"_s] = 4;
    s.h.screenshot(u"backoffice-F_Jour_Justification"_s);
    // The edit is still pending at this point: closing the window has to post it, as the database
    // check shows, and then close the dataset.
    w.close();
    QCOMPARE(s.fx->count(u"select Nombre_Jour_Non_Justifier from Jour_Justification where Num_Jour = 6"_s), 4);
    QVERIFY(!j.isActive());
}

void TestPersonnel::transferOrderToStaff()
{
    Staff s;
    // AAA comes before SAIDI and has the same account, so only the name can show that the order
    // took the row the user stood on and not the first one.
    s.employe(u"AAA"_s, true, u"00100123012345678938"_s);
    const int n = s.employe(u"SAIDI"_s, true, u"00100123012345678938"_s);
    // The order window opens the register by its registered name, so the factory has to be in
    // place before the Personnel button is clicked.
    TF_PRINCIPAL::registerForm(u"TF_Personnel"_s, [](QWidget* owner) { return std::make_unique<TF_Personnel>(owner); });
    // Unregisters on any way out, including the early return of a failed QCOMPARE, so the global
    // registration does not leak into another test.
    struct Unregister {
        ~Unregister() { TF_PRINCIPAL::unregisterForm(u"TF_Personnel"_s); }
    } unregister;
    bureautest::modeleOrdre(s.base.filePath(u"Ordre.trep"_s),
                            u"[B_Order_Virement.\"BENEFICIAIRE\"] [B_Order_Virement.\"BANQUE_BENEFICIAIRE\"] : "
                            "[B_Order_Virement.\"M_Letre\"]"_s);

    TF_Order_Virement ordres;
    s.h.setForm(&ordres);
    s.h.show();
    s.h.click(u"Virement_Ajoutter"_s);
    // The staff register opens; the user stands on SAIDI and closes it.
    s.runner.on(u"F_Personnel"_s, [n](QDialog& d) {
        Data1->Personnel.locate(u"Num"_s, n);
        d.reject();
        return int(QDialog::Rejected);
    });
    s.h.click(u"Personnel"_s);
    QCOMPARE(s.d().Order_Virement.value(u"BENEFICIAIRE"_s).toString(), u"SAIDI AMINE"_s);
    QCOMPARE(s.d().Order_Virement.value(u"BANQUE_BENEFICIAIRE"_s).toString(), u"BNA"_s);
    // The register was opened just for the choice, and its dataset must be closed again once the
    // order has been filled.
    QVERIFY(!s.d().Personnel.isActive());
    s.h.type(u"MONTANT"_s, u"12500"_s);
    s.h.click(u"Valider"_s);
    s.runner.on(u"F_Appel_Rapport"_s, [](QDialog& d) {
        static_cast<TF_Appel_Rapport&>(d).ListBox->setCurrentRow(0);
        return int(QDialog::Accepted);
    });
    const QString pdf = s.base.filePath(u"ordre.pdf"_s);
    s.apercuEnPdf(pdf);
    s.h.click(u"Imprimer_Virement"_s);
    // simplified() turns line breaks and runs of spaces from the PDF into single spaces, so the
    // page layout does not affect the comparison.
    const QString lu = bureautest::texteDuPdf(pdf).simplified();
    QString mots;
    // The expected words come from the conversion function itself. The test thus checks that they
    // reach the printed page, not how the amount is worded.
    tulm::core::MontantEnLettres(u" Dinars"_s, mots, Money::fromUnits(12500));
    QVERIFY2(lu.contains(u"SAIDI AMINE BNA : "_s + mots.simplified()), qPrintable(lu));
}

// The users' list is filled when the window opens, after the staff: an
// employee shows the user linked to it, not the list's first.
void TestPersonnel::linkedUserShown()
{
    Staff s;
    // A second user is needed because agent1 comes first in the list: an employee linked to agent1
    // would look right even if the link were ignored.
    s.fx->setup().exec(u"insert into utilisateur (utilisateur, admin) values ('zohra', :a)"_s, {{u"a"_s, false}});
    const int num = s.employe(u"SAIDI"_s);
    s.fx->setup().exec(u"update Personnel set utilisateur = 'zohra' where Num = :n"_s, {{u"n"_s, num}});
    s.show();
    auto* utilisateur = qobject_cast<QComboBox*>(s.h.field(u"utilisateur"_s));
    QVERIFY(utilisateur);
    QCOMPARE(utilisateur->itemText(0), u"agent1"_s);
    QCOMPARE(utilisateur->currentText(), u"zohra"_s);
    // Filling the list and selecting the user must not count as a change; the record stays in
    // browse mode.
    QCOMPARE(s.d().Personnel.state(), Dataset::Browse);
}

// The test class is declared in this .cpp file, so its moc output has to be included after it.
QTEST_MAIN(TestPersonnel)
#include "tst_personnel.moc"
