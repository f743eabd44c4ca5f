// TULM_DATABASE_TEST: runs on SQLite and on PostgreSQL.
// The procedure steps of a debtor file, its lawyer assignments and the
// lawyers' steps, and the procedure catalogue window.
#include "dossier_fixture.h"

#include "casework/U_Ajoutter_Modifier_Procedure.h"
#include "casework/U_Procedure.h"
#include "widgets/DataGrid.h"

#include <QPlainTextEdit>

using namespace Qt::StringLiterals;
using namespace dossiertest;

// Each test starts from its own Dossier, and scripts a dialog's answer before the click that opens
// it, because the dialog runs to its end inside that click.
class TestProcedures : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void stepsOfTheFile_data();
    void stepsOfTheFile();
    void stepAndStampTogether();
    void lawyerStepsAndFees();
    void lawyersOffered();
    void assignmentDeletedWithItsSteps();
    void nothingToActOn();
    void catalogueWindow();
    void trubStoredWithTheDebtor();
    void stepDocuments();
};

// Qt Test pairs this function with stepsOfTheFile by its name and runs that test once for each
// row; the column names and types must match the QFETCH lines there.
void TestProcedures::stepsOfTheFile_data()
{
    QTest::addColumn<int>("onglet");
    QTest::addColumn<QString>("prefixe");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("procedure");
    QTest::addColumn<QString>("grille");
    // The prefix is completed with a verb to name a command: "Debiteur_Procedure_amiable_" and
    // "Cree" give "Debiteur_Procedure_amiable_Cree". The table has a shorter name, hence a column
    // of its own.
    QTest::newRow("amicable") << int(TF_Debiteur::ProcedureAmiable) << u"Debiteur_Procedure_amiable_"_s
                              << u"Debiteur_P_amiable"_s << u"Visite"_s << u"G_Debiteur_P_amiable"_s;
    QTest::newRow("judicial") << int(TF_Debiteur::ProcedureJudiciaires) << u"Debiteur_Procedure_judiciaires_"_s
                              << u"Debiteur_P_judiciaires"_s << u"Saisie"_s << u"G_Debiteur_P_judiciaires"_s;
}

void TestProcedures::stepsOfTheFile()
{
    QFETCH(int, onglet);
    QFETCH(QString, prefixe);
    QFETCH(QString, table);
    QFETCH(QString, procedure);
    QFETCH(QString, grille);
    Dossier f;
    f.show(onglet);
    // The table name comes from the data row, so the same count serves both kinds of step.
    const QString lignes = u"select count(*) from "_s + table;

    // The first step: number 1, "En Cours", the server's date, the user, the debtor stamped.
    f.etape({procedure, {}});
    f.click(prefixe + u"Cree"_s);
    // The fee field is for lawyers' steps; for a step of the file itself the dialog must keep it
    // hidden.
    QVERIFY(!f.montantVisible);
    QCOMPARE(f.ligne(u"select Num, Procedure1, Etat, Date_Creation, utilisateur from "_s + table,
                     {Type::Integer, Type::Text, Type::Text, Type::Date, Type::Text}),
             (QVariantList{1, procedure, u"En Cours"_s, QDate(2026, 3, 15), u"agent1"_s}));
    QCOMPARE(f.modification(), QDate(2026, 3, 15));
    QCOMPARE(f.h.child<tulm::widgets::DataGrid>(grille)->rowCount(), 1);

    // No procedure named, or the dialog cancelled: nothing, and nothing said.
    f.etape({{}, {}});
    // Of the two attempts, this one is accepted without a procedure and the next is cancelled with
    // one; the count after both must still be 1.
    f.click(prefixe + u"Cree"_s);
    f.etape({procedure, {}, QDialog::Rejected});
    f.click(prefixe + u"Cree"_s);
    QCOMPARE(f.count(lignes), 1);
    QVERIFY(f.messages.said().isEmpty());

    // A second step, its note shown below the grid when it is current.
    f.runner.on(u"F_Cree_Procedure_Debiteur"_s, [](QDialog& dlg) {
        auto& p = static_cast<TF_Cree_Procedure_Debiteur&>(dlg);
        // Takes whatever the catalogue lists first, so the handler suits both the amicable and the
        // judicial run.
        Dossier::choisir(p.Procedure, p.Procedure->itemText(0));
        p.Observation->setFocus();
        QTest::keyClicks(p.Observation, u"appel sans suite"_s);
        return int(QDialog::Accepted);
    });
    f.click(prefixe + u"Cree"_s);
    QCOMPARE(f.count(lignes), 2);
    // "Debiteur_" is 9 characters long, so "Debiteur_P_amiable" gives "P_amiable" and the note is
    // looked up as "Observation_P_amiable".
    auto* note = f.h.child<QPlainTextEdit>(u"Observation_"_s + table.mid(9));
    QVERIFY(note && note->isReadOnly());
    // Nothing is selected by hand between the creation and this check, so the new step must have
    // become the current one.
    QCOMPARE(note->toPlainText(), u"appel sans suite"_s);

    // "Modifier" changes the current step; its state is picked from the list.
    f.runner.on(u"F_Cree_Procedure_Debiteur"_s, [](QDialog& dlg) {
        Dossier::choisir(static_cast<TF_Cree_Procedure_Debiteur&>(dlg).Etat, u"Terminer"_s);
        return int(QDialog::Accepted);
    });
    // Step 2 is still current, and the query on Num = 2 shows that the change went to it.
    f.click(prefixe + u"Modifier"_s);
    QCOMPARE(f.ligne(u"select Etat from "_s + table + u" where Num = 2"_s, {Type::Text}).value(0).toString(),
             u"Terminer"_s);

    // Deletion asks twice; a "No" keeps the step. After deleting step 1 of
    // 1 and 2 the next one is 3.
    QVERIFY(f.d().Debiteur_P_amiable.isActive());
    // The check above is made in both runs: the amicable list has to be open even when the
    // judicial tab is the one shown.
    Dataset& ds = table == u"Debiteur_P_amiable"_s ? f.d().Debiteur_P_amiable : f.d().Debiteur_P_judiciaires;
    QVERIFY(ds.locate(u"Num"_s, 1));
    // One answer is queued for each question, in the order they are asked; the refusal comes
    // second, so the first "Yes" alone must not delete.
    f.messages.answerConfirm(true);
    f.messages.answerConfirm(false);
    f.click(prefixe + u"Supprimer"_s);
    QCOMPARE(f.count(lignes), 2);
    f.messages.answerConfirm(true);
    f.messages.answerConfirm(true);
    f.click(prefixe + u"Supprimer"_s);
    QCOMPARE(f.count(lignes), 1);
    f.etape({procedure, {}});
    f.click(prefixe + u"Cree"_s);
    // One step is left, number 2, so the next is the highest number plus one. Counting the rows
    // instead would give 2 again, a number already taken.
    QCOMPARE(f.fx->scalar(u"select max(Num) from "_s + table).toLongLong(), 3);
    QCoreApplication::processEvents();
    // The table name is part of the picture's name, so the second run does not overwrite the
    // first.
    f.h.screenshot(u"debiteur-"_s + table);
}

void TestProcedures::stepAndStampTogether()
{
    // The debtor's stamps cannot be written: the step is not written either.
    Dossier f;
    // Makes updates of the debtor fail while inserts into the step table are still accepted, so
    // the failure comes after the step could have been written.
    f.refuser(u"update"_s, u"Debiteur"_s);
    f.show();
    f.etape({u"Lettre"_s, {}});
    f.click(u"Debiteur_Procedure_amiable_Cree"_s);
    QCOMPARE(f.said(ScriptedMessages::Error).size(), 1);
    // The database and the screen are checked apart: no row may be stored, and the list must
    // neither show one nor stay in insert mode. The debtor dataset must have left edit mode too.
    QCOMPARE(f.count(u"select count(*) from Debiteur_P_amiable"_s), 0);
    QCOMPARE(f.d().Debiteur_P_amiable.state(), Dataset::Browse);
    QCOMPARE(f.d().Debiteur_P_amiable.recordCount(), 0);
    QCOMPARE(f.d().Debiteur.state(), Dataset::Browse);
}

void TestProcedures::lawyerStepsAndFees()
{
    Dossier f;
    f.show(TF_Debiteur::Avocat);

    // Two assignments, numbered 1 and 2, showing their lawyer's name.
    f.affectation(u"MAITRE AMRANI"_s);
    f.click(u"Debiteur_Avocat_Cree"_s);
    f.affectation(u"MAITRE BOUZID"_s);
    f.click(u"Debiteur_Avocat_Cree"_s);
    // Assignment 2 also happens to have lawyer number 2; the number comes from the order of
    // creation, the lawyer from the name picked.
    QCOMPARE(f.ligne(u"select Num, Num_Avocat, Etat, utilisateur from Debiteur_Avocat where Num = 2"_s,
                     {Type::Integer, Type::Integer, Type::Text, Type::Text}),
             (QVariantList{2, 2, u"En Cours"_s, u"agent1"_s}));
    Dataset& liste = f.d().Debiteur_Avocat;
    // The assignment just created is the current one, with its lawyer's name already looked up in
    // the list.
    QCOMPARE(liste.value(u"Num"_s).toInt(), 2);
    QCOMPARE(liste.value(u"Avocat"_s).toString(), u"MAITRE BOUZID"_s);
    QVERIFY(!f.d().Debiteur_Avocat1.isActive());

    // Under assignment 1 a step, then the first one of assignment 2: numbered 1.
    QVERIFY(liste.locate(u"Num"_s, 1));
    // A lawyer's step goes under the current assignment, so each creation below is preceded by a
    // choice of assignment or continues with the one chosen before.
    f.etape({u"Saisie"_s, {}});
    f.click(u"Debiteur_Avocat_judicaires_Cree"_s);
    QVERIFY(liste.locate(u"Num"_s, 2));
    // The catalogue fee of the step picked becomes its amount; one typed after it stays.
    f.etape({u"Assignation"_s, {}});
    f.click(u"Debiteur_Avocat_judicaires_Cree"_s);
    QVERIFY(f.montantVisible);
    // The same step is picked again but with a typed amount, so the two rows of assignment 2
    // differ in amount alone: 15000 from the catalogue and 12000 as typed.
    f.etape({u"Assignation"_s, u"12000"_s});
    f.click(u"Debiteur_Avocat_judicaires_Cree"_s);
    // Queries the database directly instead of the form's dataset, so it returns what was stored,
    // whichever assignment is current. The rows come in step order, which lets the checks below
    // index them: etapes(2)[1] is step 2 of assignment 2.
    const auto etapes = [&](int num) {
        QList<QVariantList> out;
        tulm::db::Query q(f.fx->setup(), u"select Num_judiciaires, Procedure1, Montant, Paiement_Avocat "
                                         "from Debiteur_Avocat_judicaires where Num = :n order by Num_judiciaires"_s);
        q.bind(u"n"_s, num);
        q.exec();
        while (q.next())
            out << QVariantList{q.value(0).toInt(), q.value(1).toString(), q.value(2, Type::Money),
                                q.value(3, Type::Bool)};
        return out;
    };
    // Numbers start again at 1 under each assignment. No amount was typed for this step, so 8000
    // is the catalogue fee of "Saisie".
    QCOMPARE(etapes(1), (QList<QVariantList>{{1, u"Saisie"_s, QVariant::fromValue(m("8000")), false}}));
    QCOMPARE(etapes(2), (QList<QVariantList>{{1, u"Assignation"_s, QVariant::fromValue(m("15000")), false},
                                             {2, u"Assignation"_s, QVariant::fromValue(m("12000")), false}}));
    // Three steps exist in all; the grid shows the two of the current assignment.
    QCOMPARE(f.h.child<tulm::widgets::DataGrid>(u"G_Debiteur_Avocat_judicaires"_s)->rowCount(), 2);

    // Takes a picture of the dialog and cancels it, so the data are unchanged. Pending events are
    // processed first to let the dialog be laid out and painted.
    f.runner.on(u"F_Cree_Procedure_Debiteur"_s, [](QDialog& dlg) {
        QCoreApplication::processEvents();
        tulm::test::FormHarness(&dlg).screenshot(u"debiteur-F_Cree_Procedure_Debiteur"_s);
        return int(QDialog::Rejected);
    });
    f.click(u"Debiteur_Avocat_judicaires_Modifier"_s);
    f.runner.on(u"F_Cree_Avocat_Debiteur"_s, [](QDialog& dlg) {
        QCoreApplication::processEvents();
        tulm::test::FormHarness(&dlg).screenshot(u"debiteur-F_Cree_Avocat_Debiteur"_s);
        return int(QDialog::Rejected);
    });
    f.click(u"Debiteur_Avocat_Modifier"_s);

    // "Modifier" shows the step's own amount: the catalogue fee, changed
    // since, is shown beside it and taken only when a step is picked again.
    f.sql(u"update P_judiciaires set Montant = :m where Procedure1 = 'Assignation'"_s,
          {{u"m"_s, QVariant::fromValue(m("20000"))}});
    Dataset& etapesAvocat = f.d().Debiteur_Avocat_judicaires;
    // Step 2 is the one with the typed 12000, which differs from both the old catalogue fee of
    // 15000 and the new one of 20000, so the source of any amount shown is clear.
    QVERIFY(etapesAvocat.locate(u"Num_judiciaires"_s, 2));
    // Accepts the dialog without picking a step or typing an amount.
    f.etape({{}, {}});
    f.click(u"Debiteur_Avocat_judicaires_Modifier"_s);
    QCOMPARE(f.montantAffiche, u"12000.00"_s);
    QCOMPARE(f.montantCatalogue, u"20000.00"_s);
    // Accepting with nothing picked must store the step's own amount again, not the 20000 shown
    // beside it.
    QCOMPARE(etapes(2)[1][2], QVariant::fromValue(m("12000")));
    f.etape({u"Appel"_s, {}});
    f.click(u"Debiteur_Avocat_judicaires_Modifier"_s);
    QCOMPARE(etapes(2)[1][1].toString(), u"Appel"_s);
    // Picking another step replaces the amount even when there is nothing to put in its place:
    // null is stored, and the earlier 12000 does not stay on a different step.
    QVERIFY(etapes(2)[1][2].isNull()); // the catalogue gives no fee for it

    // A paid step may be deleted as any other.
    f.sql(u"update Debiteur_Avocat_judicaires set Paiement_Avocat = :v where Num = 2 and Num_judiciaires = 1"_s,
          {{u"v"_s, true}});
    // The payment flag was set by SQL behind the dataset, which has to be read again before the
    // row is located and deleted.
    etapesAvocat.refresh();
    QVERIFY(etapesAvocat.locate(u"Num_judiciaires"_s, 1));
    f.messages.answerConfirm(true);
    f.messages.answerConfirm(true);
    f.click(u"Debiteur_Avocat_judicaires_Supprimer"_s);
    QCOMPARE(etapes(2).size(), 1);
    QCoreApplication::processEvents();
    f.h.screenshot(u"debiteur-avocat"_s);
}

void TestProcedures::lawyersOffered()
{
    // A blocked lawyer is not offered for a new assignment; an assignment
    // made before he was blocked keeps him, listed and in its dialog.
    Dossier f;
    // The assignment to lawyer 3 is inserted by SQL because the dialog would not offer him, and
    // before the form is shown so that the list loads it.
    f.sql(u"insert into Debiteur_Avocat (Num_Client, Num_Debiteur, Num, Num_Avocat, Etat) "
          "values (1, :n, 1, 3, 'En Cours')"_s,
          {{u"n"_s, f.debiteur}});
    f.show(TF_Debiteur::Avocat);
    QCOMPARE(f.d().Debiteur_Avocat.value(u"Avocat"_s).toString(), u"MAITRE CHERIF"_s);
    QStringList proposes;
    // Picks no lawyer but collects the names the dialog offers, so one click checks both the list
    // and the refusal of an empty choice.
    f.affectation({}, &proposes);
    f.click(u"Debiteur_Avocat_Cree"_s);
    QCOMPARE(proposes, (QStringList{u"MAITRE AMRANI"_s, u"MAITRE BOUZID"_s}));
    QCOMPARE(f.count(u"select count(*) from Debiteur_Avocat"_s), 1); // no lawyer picked: nothing

    QString affiche;
    // The handler changes the state alone. The lawyer shown must therefore be saved as he was,
    // number 3, although he is no longer offered for new assignments.
    f.runner.on(u"F_Cree_Avocat_Debiteur"_s, [&](QDialog& dlg) {
        auto& a = static_cast<TF_Cree_Avocat_Debiteur&>(dlg);
        // Read before anything is chosen, so it is the name the dialog itself selected on opening.
        affiche = a.Avocat->currentText();
        for (int i = 0; i < a.Avocat->count(); ++i)
            proposes << a.Avocat->itemText(i);
        Dossier::choisir(a.Etat, u"Traité"_s);
        return int(QDialog::Accepted);
    });
    // The names collected from the creation dialog are dropped first; the handler just registered
    // adds its own when the click runs it.
    proposes.clear();
    f.click(u"Debiteur_Avocat_Modifier"_s);
    QCOMPARE(affiche, u"MAITRE CHERIF"_s);
    QVERIFY(proposes.contains(u"MAITRE CHERIF"_s));
    QCOMPARE(f.ligne(u"select Num_Avocat, Etat from Debiteur_Avocat"_s, {Type::Integer, Type::Text}),
             (QVariantList{3, u"Traité"_s}));
}

void TestProcedures::assignmentDeletedWithItsSteps()
{
    Dossier f;
    // Assignment and steps are stored before the form is shown, so the deletion is tested on
    // loaded rows and not on ones just entered.
    f.sql(u"insert into Debiteur_Avocat (Num_Client, Num_Debiteur, Num, Num_Avocat) values (1, :n, 1, 1)"_s,
          {{u"n"_s, f.debiteur}});
    f.sql(u"insert into Debiteur_Avocat_judicaires (Num_Client, Num_Debiteur, Num, Num_judiciaires, Procedure1) "
          "values (1, :n, 1, 1, 'Saisie'), (1, :n, 1, 2, 'Appel')"_s,
          {{u"n"_s, f.debiteur}});
    f.show(TF_Debiteur::Avocat);
    QCOMPARE(f.d().Debiteur_Avocat_judicaires.recordCount(), 2);
    f.messages.answerConfirm(true);
    f.messages.answerConfirm(false);
    f.click(u"Debiteur_Avocat_Supprimer"_s);
    // The second question was refused, so the assignment must still be there after a first "Yes".
    QCOMPARE(f.count(u"select count(*) from Debiteur_Avocat"_s), 1);
    f.messages.answerConfirm(true);
    f.messages.answerConfirm(true);
    f.click(u"Debiteur_Avocat_Supprimer"_s);
    QCOMPARE(f.count(u"select count(*) from Debiteur_Avocat"_s), 0);
    // The steps carry the number of their assignment and have to be deleted with it.
    QCOMPARE(f.count(u"select count(*) from Debiteur_Avocat_judicaires"_s), 0);
    QCOMPARE(f.d().Debiteur_Avocat.recordCount(), 0);

    // The next assignment takes number 1 again, with no step of the old one.
    f.affectation(u"MAITRE BOUZID"_s);
    f.click(u"Debiteur_Avocat_Cree"_s);
    QCOMPARE(f.fx->scalar(u"select Num from Debiteur_Avocat"_s).toInt(), 1);
    // The steps of a deleted assignment 1 would reappear here if they had been left behind,
    // because the new assignment has the same number.
    QCOMPARE(f.d().Debiteur_Avocat_judicaires.recordCount(), 0);
}

void TestProcedures::nothingToActOn()
{
    // No assignment: "Créé" of a lawyer's step opens nothing; empty lists:
    // "Modifier" and "Supprimer" ask nothing.
    Dossier f;
    f.show(TF_Debiteur::Avocat);
    // An answer is ready in case the dialog opens, so a wrong opening would be recorded in ran()
    // and fail the check at the end.
    f.etape({u"Saisie"_s, {}});
    for (const QString& c : {u"Debiteur_Avocat_judicaires_Cree"_s, u"Debiteur_Avocat_judicaires_Modifier"_s,
                             u"Debiteur_Avocat_judicaires_Supprimer"_s, u"Debiteur_Avocat_Modifier"_s,
                             u"Debiteur_Avocat_Supprimer"_s})
        f.click(c);
    // The amicable commands sit on another tab, so that tab is brought forward before they are
    // clicked.
    f.form->recordTabs()->setCurrentIndex(TF_Debiteur::ProcedureAmiable);
    f.click(u"Debiteur_Procedure_amiable_Modifier"_s);
    f.click(u"Debiteur_Procedure_amiable_Supprimer"_s);
    QVERIFY(f.runner.ran().isEmpty());
    QVERIFY(f.messages.said().isEmpty());
    QCOMPARE(f.count(u"select count(*) from Debiteur_Avocat_judicaires"_s), 0);
}

void TestProcedures::catalogueWindow()
{
    Dossier f;
    // A judicial step recorded in a debtor file first: the catalogue window
    // still lists the amicable steps in its amicable grid.
    f.show(TF_Debiteur::ProcedureJudiciaires);
    f.etape({u"Assignation"_s, {}});
    f.click(u"Debiteur_Procedure_judiciaires_Cree"_s);
    // The debtor form is closed and destroyed before the catalogue window is built, since both
    // work with the same data module.
    f.form->reject();
    f.form.reset();

    TF_Procedure w;
    tulm::test::FormHarness h(&w);
    h.show();
    QCOMPARE(F_Procedure, &w);
    // The catalogue starts with 2 amicable and 3 judicial steps; the counts further down build on
    // these figures.
    QCOMPARE(w.G_P_amiable->rowCount(), 2);
    QCOMPARE(f.d().P_amiable.value(u"Procedure1"_s).toString(), u"Lettre"_s);
    QCOMPARE(w.G_P_judiciaires->rowCount(), 3);

    // Starts as true, so the later check that it is false can pass only if the dialog ran and its
    // fee field was hidden.
    bool montantVisible = true;
    // Prepares one answer of the catalogue dialog. An empty amount leaves the fee field untouched,
    // which differs from typing a zero.
    const auto saisie = [&](const QString& nom, const QString& montant) {
        // The name and amount are captured by copy because the handler runs later, at the click,
        // when the arguments of this call are gone; the visibility flag is captured by reference
        // to bring the result back.
        f.runner.on(u"F_Ajoutter_Modifier_Procedure"_s, [&montantVisible, nom, montant](QDialog& dlg) {
            auto& p = static_cast<TF_Ajoutter_Modifier_Procedure&>(dlg);
            montantVisible = !p.Montant->isHidden();
            Dossier::taper(p.Procedure, nom);
            if (!montant.isEmpty())
                Dossier::taper(p.Montant, montant);
            return int(QDialog::Accepted);
        });
    };
    f.runner.on(u"F_Ajoutter_Modifier_Procedure"_s, [](QDialog& dlg) {
        QCoreApplication::processEvents();
        tulm::test::FormHarness(&dlg).screenshot(u"procedure-F_Ajoutter_Modifier_Procedure"_s);
        return int(QDialog::Rejected);
    });
    // Runs the picture-taking handler just above, which cancels, so the judicial catalogue still
    // has 3 steps afterwards.
    h.click(u"P_judiciaires_Ajouter"_s);
    // An all-blank name stores nothing, silently; the amicable dialog has no fee.
    saisie(u"   "_s, {});
    h.click(u"P_amiable_Ajouter"_s);
    QVERIFY(!montantVisible);
    QCOMPARE(f.count(u"select count(*) from P_amiable"_s), 2);
    saisie(u"Mise en demeure"_s, {});
    h.click(u"P_amiable_Ajouter"_s);
    QCOMPARE(f.count(u"select count(*) from P_amiable where Procedure1 = 'Mise en demeure'"_s), 1);
    // A judicial step without a fee is stored; one with a fee keeps it.
    saisie(u"Expertise"_s, {});
    h.click(u"P_judiciaires_Ajouter"_s);
    QVERIFY(montantVisible);
    saisie(u"Execution"_s, u"30000"_s);
    h.click(u"P_judiciaires_Ajouter"_s);
    // No fee is stored as null and not as zero, which keeps "no fee given" apart from a step that
    // costs nothing.
    QVERIFY(f.fx->scalar(u"select Montant from P_judiciaires where Procedure1 = 'Expertise'"_s).isNull());
    QCOMPARE(f.ligne(u"select Montant from P_judiciaires where Procedure1 = 'Execution'"_s, {Type::Money}).value(0),
             QVariant::fromValue(m("30000")));
    QVERIFY(f.messages.said().isEmpty());
    h.screenshot(u"procedure-F_Procedure"_s);

    // Renaming and deleting catalogue steps leaves the debtor's steps as recorded.
    QVERIFY(f.d().P_judiciaires.locate(u"Procedure1"_s, u"Assignation"_s));
    // A new name is given and no amount is typed; the renamed entry is then found by its new name.
    saisie(u"Assignation bis"_s, {});
    h.click(u"P_judiciaires_Modifier"_s);
    QCOMPARE(f.count(u"select count(*) from P_judiciaires where Procedure1 = 'Assignation bis'"_s), 1);
    QVERIFY(f.d().P_judiciaires.locate(u"Procedure1"_s, u"Saisie"_s));
    f.messages.answerConfirm(true);
    f.messages.answerConfirm(true);
    h.click(u"P_judiciaires_Supprimer"_s);
    // 3 at the start, plus "Expertise" and "Execution", minus "Saisie"; the renaming does not
    // change the count.
    QCOMPARE(f.count(u"select count(*) from P_judiciaires"_s), 4);
    // The debtor's step holds the name as text, so "Assignation" remains although the catalogue
    // now says "Assignation bis".
    QCOMPARE(f.fx->scalar(u"select Procedure1 from Debiteur_P_judiciaires"_s).toString(), u"Assignation"_s);

    // Closing the window closes both lists.
    h.click(u"Fermer"_s);
    QVERIFY(!f.d().P_amiable.isActive());
    QVERIFY(!f.d().P_judiciaires.isActive());
}

void TestProcedures::trubStoredWithTheDebtor()
{
    Dossier f;
    // The two values are stored before the form is shown, so its list can load them; the count of
    // 2 below shows that no others are offered.
    f.sql(u"insert into Trub (Trub) values ('LITIGE'), ('INJOIGNABLE')"_s);
    f.show(TF_Debiteur::ProcedureJudiciaires);
    auto* trub = f.form->Trub;
    QVERIFY(trub->isEnabled());
    QVERIFY(!trub->isEditable());
    QCOMPARE(trub->count(), 2);
    Dossier::choisir(trub, u"LITIGE"_s);
    // Choosing from the list changes the form; the value is looked for in the database after
    // "Valider".
    f.click(u"Valider"_s);
    QCOMPARE(f.fx->scalar(u"select Trub from Debiteur"_s).toString(), u"LITIGE"_s);

    // Who does not own the file cannot change it.
    f.form->reject();
    f.form.reset();
    // The user is switched with no form open, so the next one works out its rights for agent2 from
    // the start.
    f.fx->becomeUser(u"agent2"_s);
    f.show(TF_Debiteur::ProcedureJudiciaires);
    QVERIFY(!f.form->Trub->isEnabled());
    QVERIFY(f.h.command(u"Debiteur_Procedure_judiciaires_Modifier"_s)->isHidden());
}

void TestProcedures::stepDocuments()
{
    Dossier f;
    // Becomes the first folder of every document path compared below.
    f.d().BASE = u"RECOUVREMENT"_s;
    // The numbers 4, 2 and 3 are inserted by hand and are not simply 1, so each path shows which
    // step or assignment number it was made from.
    f.sql(u"insert into Debiteur_P_amiable (Num_Client, Num_Debiteur, Num, Procedure1) values (1, :n, 4, 'Lettre')"_s,
          {{u"n"_s, f.debiteur}});
    f.sql(u"insert into Debiteur_P_judiciaires (Num_Client, Num_Debiteur, Num, Procedure1) values (1, :n, 2, 'Saisie')"_s,
          {{u"n"_s, f.debiteur}});
    for (int num : {1, 2})
        f.sql(u"insert into Debiteur_Avocat (Num_Client, Num_Debiteur, Num, Num_Avocat) values (1, :n, :a, 1)"_s,
              {{u"n"_s, f.debiteur}, {u"a"_s, num}});
    f.sql(u"insert into Debiteur_Avocat_judicaires (Num_Client, Num_Debiteur, Num, Num_judiciaires, Procedure1) "
          "values (1, :n, 2, 3, 'Appel')"_s,
          {{u"n"_s, f.debiteur}});
    f.show();
    QStringList dossiers;
    // The path is noted while the documents window is running, one entry per opening, so the list
    // gives both the order and the number of openings.
    f.runner.on(u"F_Client_Documents"_s, [&f, &dossiers](QDialog&) {
        dossiers << f.d().Chemin_FTP;
        return int(QDialog::Rejected);
    });
    const QString debiteur = u"RECOUVREMENT\\Debiteur\\HADDAD_ALI_D2026030001"_s;
    f.click(u"Debiteur_Procedure_amiable_Documents"_s);
    // A double click does what "Documents" does.
    f.form->recordTabs()->setCurrentIndex(TF_Debiteur::ProcedureJudiciaires);
    Q_EMIT f.form->G_Debiteur_P_judiciaires->rowActivated();
    f.form->recordTabs()->setCurrentIndex(TF_Debiteur::Avocat);
    // The only lawyer's step belongs to assignment 2. Once that is current, the path takes the
    // assignment number and then the step number, "\Avocat\2\3".
    QVERIFY(f.d().Debiteur_Avocat.locate(u"Num"_s, 2));
    f.click(u"Debiteur_Avocat_judicaires_Documents"_s);
    QCOMPARE(dossiers, (QStringList{debiteur + u"\\Procedure_amiable\\4"_s,
                                    debiteur + u"\\Procedure_judiciaires\\2"_s, debiteur + u"\\Avocat\\2\\3"_s}));

    // Without the right neither the command nor the double click opens anything.
    f.d().Debiteur_Avocat_judicaires_Documents = false;
    // The window is closed and shown again with the right already withdrawn, and the hidden
    // command is checked on that second showing.
    f.form->reject();
    f.show(TF_Debiteur::Avocat);
    QVERIFY(f.h.command(u"Debiteur_Avocat_judicaires_Documents"_s)->isHidden());
    Q_EMIT f.form->G_Debiteur_Avocat_judicaires->rowActivated();
    // Still the three openings made before the right was withdrawn; activating the row added none.
    QCOMPARE(dossiers.size(), 3);
}

// Qt Test's main() runs the private slots in the order they are declared and leaves out the _data
// function, which it calls for its rows.
QTEST_MAIN(TestProcedures)
#include "tst_procedures.moc"
