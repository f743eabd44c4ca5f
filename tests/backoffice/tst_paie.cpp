// TULM_DATABASE_TEST: runs on SQLite and on PostgreSQL.
// Payslips from the staff register: the month's absences, lateness,
// commissions, loan instalment and advance; one payslip a month, its
// instalment written with it or not at all; deleting; the payroll listing,
// its filter, its export and its print.
#include "backoffice/PosteDeTest.h"

#include "backoffice/PaieStore.h"
#include "backoffice/U_Ajoutter_Modifier_Salaire.h"
#include "backoffice/U_Fiche_De_Paie.h"
#include "backoffice/U_Personnel.h"
#include "core/ReportFolders.h"
#include "db/Connection.h"
#include "widgets/DataGrid.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QtTest>

#include <memory>

using namespace Qt::StringLiterals;
using tulm::db::Money;
using tulm::db::Type;
using tulm::widgets::ScriptedMessages;
namespace PaieStore = tulm::backoffice::PaieStore;

namespace {

Money m(const char* texte)
{
    return *Money::parse(QString::fromLatin1(texte));
}

QVariant v(const char* texte)
{
    return QVariant::fromValue(m(texte));
}

struct Paie : bureautest::Poste {
    QTemporaryDir base;
    std::unique_ptr<TF_Personnel> form;

    Paie() : Poste(QDateTime(QDate(2026, 4, 2), QTime(9, 0)), {u"admin"_s, u"agent1"_s, u"agent2"_s})
    {
        tulm::core::ReportFolders::setLocalFolder(base.path());
        sql(u"insert into Client (Num_Client, Societe) values (1, 'C')"_s);
    }
    ~Paie()
    {
        form.reset();
        tulm::core::ReportFolders::setLocalFolder({});
    }
    void sql(const QString& s, const QVariantMap& p = {}) { fx->setup().exec(s, p); }

    int employe(const QString& nom, const QString& utilisateur, bool actif = true,
                const QString& mode = u"Virement"_s)
    {
        sql(u"insert into Personnel (Nom, Prenom, Actif, utilisateur, Salaire, Prime, Salaire_Virement, "
            "Mode_Reglement) values (:n, 'AMINE', :a, :u, :s, :p, :v, :m)"_s,
            {{u"n"_s, nom}, {u"a"_s, actif}, {u"u"_s, utilisateur.isNull() ? QVariant() : QVariant(utilisateur)},
             {u"s"_s, v("30000")}, {u"p"_s, v("2000")}, {u"v"_s, v("20000")}, {u"m"_s, mode}});
        return fx->scalar(u"select max(Num) from Personnel"_s).toInt();
    }
    // A debtor of that agent (none: NULL) with one payment of that commission.
    void paiement(int debiteur, const QVariant& agent, const QDate& date, const char* commission)
    {
        if (fx->count(u"select count(*) from Debiteur where Num_Debiteur = :d"_s, {{u"d"_s, debiteur}}) == 0)
            sql(u"insert into Debiteur (Num_Client, Num_Debiteur, Nom, utilisateur) values (1, :d, 'D', :u)"_s,
                {{u"d"_s, debiteur}, {u"u"_s, agent}});
        const int n = fx->count(u"select count(*) from Debiteur_Paiement"_s) + 1;
        sql(u"insert into Debiteur_Paiement (Num_Client, Num_Debiteur, Num_Paiement, Date_paiement, Montant, "
            "utilisateur, Somme_utilisateur, Paiement_utilisateur) values (1, :d, :n, :dt, :c, 'x', :c, :pu)"_s,
            {{u"d"_s, debiteur}, {u"n"_s, n}, {u"dt"_s, date}, {u"c"_s, v(commission)}, {u"pu"_s, n % 2 == 0}});
    }
    // March 2026 of the worked example, with rows just outside the month.
    void moisDeMars(int n)
    {
        for (const auto& [jour, points] : {std::pair{QDate(2026, 3, 1), 1}, std::pair{QDate(2026, 3, 31), 1},
                                           std::pair{QDate(2026, 2, 28), 5}, std::pair{QDate(2026, 4, 1), 5}})
            sql(u"insert into Personnel_Pointage (Num, Datep, Justifier, Point1) values (:n, :d, true, :p)"_s,
                {{u"n"_s, n}, {u"d"_s, jour}, {u"p"_s, points}});
        for (const auto& [jour, heures] : {std::pair{QDate(2026, 3, 2), 1.0}, std::pair{QDate(2026, 3, 30), 0.5},
                                           std::pair{QDate(2026, 4, 1), 3.0}})
            sql(u"insert into Personnel_Retard (Num, Datep, Heur1) values (:n, :d, :h)"_s,
                {{u"n"_s, n}, {u"d"_s, jour}, {u"h"_s, heures}});
        sql(u"insert into Pret (Num, Datep, Montant, Nombre_Ech, Montant_Ech) values (:n, :d, :m, 3, :e)"_s,
            {{u"n"_s, n}, {u"d"_s, QDate(2026, 1, 10)}, {u"m"_s, v("1000")}, {u"e"_s, v("333.33")}});
        sql(u"insert into Acompte (Num, Annee, Mois, Datep, Montant_Acompte) values (:n, 2026, 3, :d, :m)"_s,
            {{u"n"_s, n}, {u"d"_s, QDate(2026, 3, 15)}, {u"m"_s, v("3000")}});
        sql(u"insert into Acompte (Num, Annee, Mois, Datep, Montant_Acompte) values (:n, 2026, 4, :d, :m)"_s,
            {{u"n"_s, n}, {u"d"_s, QDate(2026, 3, 16)}, {u"m"_s, v("700")}});
        paiement(1, u"agent1"_s, QDate(2026, 3, 1), "3000");
        paiement(1, u"agent1"_s, QDate(2026, 3, 31), "2000");
        paiement(1, u"agent1"_s, QDate(2026, 4, 1), "400");
        paiement(2, u"agent1"_s, QDate(2026, 2, 28), "400");
        paiement(3, u"agent2"_s, QDate(2026, 3, 10), "400");
        paiement(4, QVariant(), QDate(2026, 3, 10), "400");
        paiement(5, u""_s, QDate(2026, 3, 10), "400");
    }
    void show()
    {
        form = std::make_unique<TF_Personnel>();
        h.setForm(form.get());
        h.show();
    }
    void save(QWidget* w, const QString& name)
    {
        tulm::test::FormHarness f(w);
        f.screenshot(u"backoffice-"_s + name);
    }
    void aller(int num) { QVERIFY(d().Personnel.locate(u"Num"_s, num)); }
    // The period dialog answers with that year text and month (0: none).
    void periode(const QString& annee, int mois, int reponse = QDialog::Accepted)
    {
        runner.on(u"F_Ajoutter_Modifier_Salaire"_s, [this, annee, mois, reponse](QDialog& dlg) {
            auto& p = static_cast<TF_Ajoutter_Modifier_Salaire&>(dlg);
            p.Annee->setText(annee);
            p.Mois->setCurrentIndex(mois - 1);
            save(&dlg, u"F_Ajoutter_Modifier_Salaire"_s);
            return reponse;
        });
    }
    // The payslip of that month: the stored columns, as text.
    QStringList fiche(int num, int mois)
    {
        const QVariantList r =
            fx->row(u"select Point1, Heur1, Salaire, Prime, Retre_Point1, Retre_Heur1, Somme_utilisateur, Retre_Pret, "
                    "Salaire_Virement, Acompte, Total from Personnel_Salaire where Num = %1 and Annee = 2026 and "
                    "Mois = %2"_s.arg(num).arg(mois),
                    {Type::Integer, Type::Real, Type::Money, Type::Money, Type::Money, Type::Money, Type::Money,
                     Type::Money, Type::Money, Type::Money, Type::Money});
        QStringList out;
        for (const QVariant& x : r)
            out << (x.metaType() == QMetaType::fromType<Money>() ? x.value<Money>().toString(4) : x.toString());
        return out;
    }
    qlonglong fiches() { return fx->count(u"select count(*) from Personnel_Salaire"_s); }
    qlonglong echeances() { return fx->count(u"select count(*) from Pret_Retre"_s); }
};

} // namespace

class TestPaie : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void payslipOfTheMonth();
    void refusals();
    void commissionsOfTheMonth();
    void deleteAndAddAgain();
    void listingFilterPrintAndExport();
};

void TestPaie::payslipOfTheMonth()
{
    Paie s;
    const int n = s.employe(u"SAIDI"_s, u"agent1"_s);
    s.moisDeMars(n);
    // An older loan, not repaid: the instalment is taken from the last one,
    // wherever the page stands.
    s.sql(u"insert into Pret (Num, Datep, Montant, Nombre_Ech, Montant_Ech) values (:n, :d, :m, 2, :e)"_s,
          {{u"n"_s, n}, {u"d"_s, QDate(2025, 6, 1)}, {u"m"_s, v("200")}, {u"e"_s, v("100")}});
    s.show();
    s.aller(n);
    QVERIFY(s.d().Pret.locate(u"Datep"_s, QDate(2025, 6, 1)));
    QVERIFY(s.h.command(u"Salaire_Ajoutter"_s)->isEnabled());
    QVERIFY(s.h.command(u"B_Stat_Paie"_s)->isEnabled());
    s.periode(u"2026"_s, 3);
    s.h.click(u"Salaire_Ajoutter"_s);
    QVERIFY(s.messages.said().isEmpty());
    // Points 2, hours 1.5, salary 30000, bonus 2000, absences 2769.20,
    // lateness 296.70, commissions 5000, instalment 333.33, transfer 20000,
    // advance 3000: 10600.77 to pay.
    QCOMPARE(s.fiche(n, 3), (QStringList{u"2"_s, u"1.5"_s, u"30000.0000"_s, u"2000.0000"_s, u"2769.2000"_s,
                                         u"296.7000"_s, u"5000.0000"_s, u"333.3300"_s, u"20000.0000"_s,
                                         u"3000.0000"_s, u"10600.7700"_s}));
    // The instalment row goes with it, for the loan's date and the month.
    QCOMPARE(s.fx->row(u"select Num, Datep, Annee, Mois, Montant_Ech from Pret_Retre"_s,
                       {Type::Integer, Type::Date, Type::Integer, Type::Integer, Type::Money}),
             (QVariantList{n, QDate(2026, 1, 10), 2026, 3, v("333.33")}));
    QCOMPARE(s.form->Reste_Pret->text(), u"666.67"_s);
    QCOMPARE(s.form->Conge_Aquis->text(), u"2.5"_s);
    QCOMPARE(s.d().Personnel_Salaire.value(u"Mois"_s).toInt(), 3);

    // The same month again: refused, the user told why, and the first run's
    // payslip and instalment are still there.
    s.periode(u"2026"_s, 3);
    s.h.click(u"Salaire_Ajoutter"_s);
    QCOMPARE(s.messages.said(),
             (QList<ScriptedMessages::Said>{
                 {ScriptedMessages::Error, u"La fiche de paie de 03/2026 de cet employé existe déjà : elle n'a pas été "
                                           "refaite. Pour la calculer à nouveau, supprimez d'abord celle qui existe."_s}}));
    QCOMPARE(s.fiches(), 1);
    QCOMPARE(s.echeances(), 1);
    QCOMPARE(s.fiche(n, 3).last(), u"10600.7700"_s);
    QCOMPARE(s.form->Reste_Pret->text(), u"666.67"_s);

    // April: its own advance, no absence left in the month but the 1st.
    s.periode(u"2026"_s, 4);
    s.h.click(u"Salaire_Ajoutter"_s);
    QCOMPARE(s.fiches(), 2);
    QCOMPARE(s.echeances(), 2);
    QCOMPARE(s.fiche(n, 4).at(0), u"5"_s);
    QCOMPARE(s.fiche(n, 4).at(9), u"700.0000"_s);
    QCOMPARE(s.form->Reste_Pret->text(), u"333.34"_s);
    QCOMPARE(s.form->Conge_Aquis->text(), u"5"_s);
    tulm::widgets::DataGrid* grille = s.form->findChild<tulm::widgets::DataGrid*>(u"G_Salaire"_s);
    QVERIFY(grille);
    QCOMPARE(grille->footerValue(u"Annee"_s).toInt(), 2);
    QCOMPARE(grille->footerValue(u"Total"_s).value<Money>(), m("10600.77") + *Money::parse(s.fiche(n, 4).last()));
    s.form->showRecordPage();
    for (int i = 0; i < s.form->recordTabs()->count(); ++i)
        if (s.form->recordTabs()->tabText(i) == u"Fiche de Paie"_s)
            s.form->recordTabs()->setCurrentIndex(i);
    s.h.screenshot(u"backoffice-F_Personnel-Fiche_de_Paie"_s);

    // From the register to the printed listing: the payslip is there.
    const QString pdf = s.base.filePath(u"paie.pdf"_s);
    s.runner.on(u"F_Fiche_De_Paie"_s, [&s, pdf](QDialog& dlg) {
        auto& l = static_cast<TF_Fiche_De_Paie&>(dlg);
        l.show();
        s.save(&dlg, u"F_Fiche_De_Paie"_s);
        const int mars = l.Mois->findText(u"2026 / 3"_s);
        l.Mois->setCurrentIndex(mars);
        s.apercuEnPdf(pdf);
        l.ImprimerClick();
        return int(QDialog::Rejected);
    });
    s.h.click(u"B_Stat_Paie"_s);
    const QString texte = bureautest::texteDuPdf(pdf).simplified();
    QVERIFY2(texte.contains(u"Les Fiche de Paie de : 2026 / 3"_s), qPrintable(texte));
    QVERIFY(texte.contains(u"SAIDI AMINE"_s));
    QVERIFY(texte.contains(u"10 600.77"_s));
    QVERIFY(texte.contains(u"T O T A L : 10 600.77"_s));
}

void TestPaie::refusals()
{
    Paie s;
    const int inactif = s.employe(u"ANCIEN"_s, u"agent2"_s, false);
    const int n = s.employe(u"SAIDI"_s, u"agent1"_s);
    s.show();
    // An inactive employee: no dialog, no message, nothing written.
    s.aller(inactif);
    s.periode(u"2026"_s, 3);
    s.h.click(u"Salaire_Ajoutter"_s);
    QVERIFY(s.runner.ran().isEmpty());
    QVERIFY(s.messages.said().isEmpty());
    s.aller(n);
    // Cancelled: nothing.
    s.periode(u"2026"_s, 3, QDialog::Rejected);
    s.h.click(u"Salaire_Ajoutter"_s);
    QVERIFY(s.messages.said().isEmpty());
    // A year that is not a whole number, or no month: said, nothing written.
    s.periode(u"20x6"_s, 3);
    s.h.click(u"Salaire_Ajoutter"_s);
    s.periode(u"2026"_s, 0);
    s.h.click(u"Salaire_Ajoutter"_s);
    QCOMPARE(s.messages.said(),
             (QList<ScriptedMessages::Said>{
                 {ScriptedMessages::Error, u"L'année « 20x6 » n'est pas valide : saisissez un nombre entier."_s},
                 {ScriptedMessages::Error, u"Choisissez le mois."_s}}));
    QCOMPARE(s.fiches(), 0);
    QCOMPARE(s.echeances(), 0);
    const qsizetype avant = s.messages.said().size();

    // Refused by the database: its words are shown, and nothing of that
    // payslip stays, its loan instalment included.
    s.moisDeMars(n);
    if (tulm::test::TestDatabase::engine() == tulm::db::Engine::Sqlite) {
        s.sql(u"create trigger refus before insert on Personnel_Salaire when new.Mois = 4 "
              "begin select raise(abort, 'mois ferme'); end"_s);
    } else {
        s.sql(u"create function refus() returns trigger as $$ begin if new.Mois = 4 then "
              "raise exception 'mois ferme'; end if; return new; end $$ language plpgsql"_s);
        s.sql(u"create trigger refus before insert on Personnel_Salaire for each row execute function refus()"_s);
    }
    s.periode(u"2026"_s, 4);
    s.h.click(u"Salaire_Ajoutter"_s);
    QCOMPARE(s.messages.said().size(), avant + 1);
    const ScriptedMessages::Said refus = s.messages.said().last();
    QCOMPARE(refus.kind, ScriptedMessages::Error);
    QVERIFY2(refus.text.startsWith(u"La fiche de paie de 04/2026 n'a pas été enregistrée : la base de données a "
                                   "répondu « "_s),
             qPrintable(refus.text));
    QVERIFY2(refus.text.contains(u"mois ferme"_s), qPrintable(refus.text));
    QVERIFY2(refus.text.endsWith(u" ». Rien n'a été écrit."_s), qPrintable(refus.text));
    QCOMPARE(s.fiches(), 0);
    QCOMPARE(s.echeances(), 0);

    // The dialog starts at 2020, no month chosen.
    TF_Ajoutter_Modifier_Salaire dialogue;
    QCOMPARE(dialogue.Annee->text(), u"2020"_s);
    QCOMPARE(dialogue.Mois->currentIndex(), -1);
    QCOMPARE(dialogue.Mois->count(), 12);
}

void TestPaie::commissionsOfTheMonth()
{
    Paie s;
    const int n = s.employe(u"SAIDI"_s, u"agent1"_s);
    s.moisDeMars(n);
    tulm::db::Connection& c = s.d().C1;
    const auto mars = PaieStore::periode(2026, 3);
    QCOMPARE(mars.debut, QDate(2026, 3, 1));
    QCOMPARE(mars.fin, QDate(2026, 4, 1));
    // Paid out or not, first and last day in, the days around out.
    QCOMPARE(PaieStore::commissions(c, u"agent1"_s, mars), m("5000"));
    QCOMPARE(PaieStore::commissions(c, u"agent2"_s, mars), m("400"));
    // No user name matches nothing, never the debtors without an agent.
    QCOMPARE(PaieStore::commissions(c, QString(), mars), Money());
    QCOMPARE(PaieStore::commissions(c, u"  "_s, mars), Money());
    QCOMPARE(PaieStore::commissions(c, u"agent1"_s, PaieStore::periode(2026, 5)), Money());
    // December runs to the first of January.
    QCOMPARE(PaieStore::periode(2025, 12).fin, QDate(2026, 1, 1));
    // An employee without a user name gets no commission in the payslip.
    const int sansNom = s.employe(u"SANS"_s, QString());
    s.show();
    s.aller(sansNom);
    s.periode(u"2026"_s, 3);
    s.h.click(u"Salaire_Ajoutter"_s);
    QCOMPARE(s.fiche(sansNom, 3).at(6), u"0.0000"_s);
}

void TestPaie::deleteAndAddAgain()
{
    Paie s;
    const int n = s.employe(u"SAIDI"_s, u"agent1"_s);
    s.moisDeMars(n);
    s.show();
    s.aller(n);
    s.periode(u"2026"_s, 3);
    s.h.click(u"Salaire_Ajoutter"_s);
    QCOMPARE(s.fiches(), 1);
    // Asked twice; a No keeps it.
    s.messages.answerConfirm(true);
    s.messages.answerConfirm(false);
    s.h.click(u"Salaire_Supprimer"_s);
    QCOMPARE(s.fiches(), 1);
    s.messages.answerConfirm(true);
    s.messages.answerConfirm(true);
    s.h.click(u"Salaire_Supprimer"_s);
    QCOMPARE(s.messages.said().size(), 4);
    QCOMPARE(s.messages.said().at(0).text, u"Confirmez la Suppression ?"_s);
    QCOMPARE(s.fiches(), 0);
    QCOMPARE(s.form->Conge_Aquis->text(), u"0"_s);
    // Its instalment stays.
    QCOMPARE(s.echeances(), 1);
    // Added again: the month's instalment is there already, so the payslip
    // is written with its deduction and without a second row.
    s.periode(u"2026"_s, 3);
    s.h.click(u"Salaire_Ajoutter"_s);
    QCOMPARE(s.fiches(), 1);
    QCOMPARE(s.echeances(), 1);
    QCOMPARE(s.fiche(n, 3).at(7), u"333.3300"_s);
    QCOMPARE(s.fiche(n, 3).last(), u"10600.7700"_s);
}

void TestPaie::listingFilterPrintAndExport()
{
    Paie s;
    const QString cheque = u"Chèque d'Alger [1]"_s;
    const int a = s.employe(u"ALI"_s, u"agent1"_s, true, u"Virement"_s);
    const int b = s.employe(u"BACHIR"_s, u"agent2"_s, true, cheque);
    const int c = s.employe(u"CHERIF"_s, QString(), true, u"Virement"_s);
    auto fiche = [&s](int num, int mois, const char* total) {
        s.sql(u"insert into Personnel_Salaire (Num, Annee, Mois, Salaire, Retre_Heur1, Total) "
              "values (:n, 2026, :m, :s, :h, :t)"_s,
              {{u"n"_s, num}, {u"m"_s, mois}, {u"s"_s, v("30000")}, {u"h"_s, v("132.5294")}, {u"t"_s, v(total)}});
    };
    fiche(a, 3, "1000.50");
    fiche(b, 3, "2000.25");
    fiche(c, 3, "1234567.89");
    fiche(a, 2, "999");
    TF_Fiche_De_Paie l;
    s.h.setForm(&l);
    s.h.show();
    QCOMPARE(l.windowTitle(), u"Stat_Fiche_De_Paie"_s);
    QCOMPARE(l.Mois->count(), 2);
    l.Mois->setCurrentIndex(l.Mois->findText(u"2026 / 3"_s));
    QCOMPARE(l.Mois_Choisi->text(), u"3"_s);
    QCOMPARE(l.G->rowCount(), 3);
    QVERIFY(l.Personnel_Salaire().locate(u"Num"_s, a));
    QCOMPARE(l.Personnel_Salaire().value(u"Salairie"_s).toString(), u"ALI  AMINE"_s);
    QCOMPARE(l.G->footerValue(u"Total"_s).value<Money>(), m("1237568.64"));
    QCOMPARE(l.G->footerValue(u"Salairie"_s).toInt(), 3);

    // Unfiltered: every row of the month, the total in the listing's format.
    const QString tous = s.base.filePath(u"tous.pdf"_s);
    s.apercuEnPdf(tous);
    l.ImprimerClick();
    QString texte = bureautest::texteDuPdf(tous).simplified();
    for (const QString& nom : {u"ALI AMINE"_s, u"BACHIR AMINE"_s, u"CHERIF AMINE"_s})
        QVERIFY2(texte.contains(nom), qPrintable(texte));
    QVERIFY(texte.contains(u"1 234 567.89"_s));
    QVERIFY(texte.contains(u"132.5294"_s)); // lateness as stored
    QVERIFY(texte.contains(u"T O T A L : 1 237 568.64"_s));
    QVERIFY(!texte.contains(u"999.00"_s));

    // Filtered on a payment mode holding a quote and a bracket: only that
    // row, and the filter under the title as the grid shows it.
    l.filtrerColonne(u"Mode_Reglement"_s, cheque);
    QCOMPARE(l.G->rowCount(), 1);
    QCOMPARE(l.texteFiltre(), u"[Mode_Reglement] = 'Chèque d'Alger [1]'"_s);
    const QString filtre = s.base.filePath(u"filtre.pdf"_s);
    s.apercuEnPdf(filtre);
    l.ImprimerClick();
    texte = bureautest::texteDuPdf(filtre).simplified();
    QVERIFY2(texte.contains(u"[Mode_Reglement] = 'Chèque d'Alger [1]'"_s), qPrintable(texte));
    QVERIFY(texte.contains(u"BACHIR AMINE"_s));
    QVERIFY(!texte.contains(u"ALI AMINE"_s));
    QVERIFY(!texte.contains(u"CHERIF"_s));
    QVERIFY(texte.contains(u"T O T A L : 2 000.25"_s));
    s.save(&l, u"F_Fiche_De_Paie-filtre"_s);

    // The find text narrows the print the same way.
    l.filtrerColonne(u"Mode_Reglement"_s, {});
    l.G->setFindText(u"CHERIF"_s);
    QCOMPARE(l.G->rowCount(), 1);
    const QString cherche = s.base.filePath(u"cherche.pdf"_s);
    s.apercuEnPdf(cherche);
    l.ImprimerClick();
    texte = bureautest::texteDuPdf(cherche).simplified();
    QVERIFY(texte.contains(u"Recherche : 'CHERIF'"_s));
    QVERIFY(!texte.contains(u"ALI AMINE"_s));
    QVERIFY(texte.contains(u"T O T A L : 1 234 567.89"_s));

    // The export writes the rows shown to the file chosen, named Stat_Paie.
    const QString xlsx = s.base.filePath(u"export.xlsx"_s);
    s.messages.answerFile(xlsx);
    s.messages.answerConfirm(false);
    QTest::mouseClick(l.cxButton3, Qt::LeftButton);
    QVERIFY(QFile::exists(xlsx));
    const auto demande = s.messages.said().at(s.messages.said().size() - 2);
    QCOMPARE(demande.kind, ScriptedMessages::SaveFile);
}

QTEST_MAIN(TestPaie)
#include "tst_paie.moc"
