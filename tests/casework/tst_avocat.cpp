// TULM_DATABASE_TEST: runs on SQLite and on PostgreSQL.
// The lawyer register: validation, numbering and the postal account, the
// lawyer's files and steps, the amount owed, the payment of finished steps
// (all or nothing, never of a step another workstation paid meanwhile) and
// its undoing (never of a payment made again elsewhere), the hand-over to the
// debtor file, the beneficiary left on closing, and the lawyers' statement.
#include "dossier_fixture.h"

#include "backoffice/PosteDeTest.h"

#include "casework/U_Avocat.h"
#include "casework/U_Debiteur.h"
#include "casework/U_Etat_Avocat.h"
#include "casework/U_Paiement_Avocat_cree.h"
#include "core/ReportFolders.h"
#include "core/ReportRegistry.h"
#include "core/U_Appel_Rapport.h"
#include "report/ReportPreview.h"
#include "report/ReportTemplate.h"
#include "support/FormHarness.h"
#include "widgets/DataGrid.h"
#include "widgets/FieldEditors.h"
#include "widgets/ModalRunner.h"
#include "widgets/ScriptedMessages.h"

#include <QAbstractButton>
#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTabWidget>
#include <QtTest>

#include <memory>

using namespace Qt::StringLiterals;
using data1test::Fixture;
using tulm::db::Dataset;
using tulm::db::Money;
using tulm::db::Type;
using tulm::widgets::DataGrid;
using tulm::widgets::ScriptedMessages;
using tulm::widgets::ScriptedModalRunner;

namespace {

Money m(const char* text)
{
    return *Money::parse(QString::fromLatin1(text));
}

QVariant mv(const char* text)
{
    return QVariant::fromValue(m(text));
}

// A template of one line per row of each of the lawyer's report datasets,
// each line marked with its dataset.
void modeleAvocat(const QString& chemin)
{
    using tulm::report::ReportBand;
    tulm::report::ReportTemplate tpl;
    for (const auto& [dataset, texte] :
         {std::pair{u"B_Avocat"_s, u"AV:[B_Avocat.\"Avocat\"]"_s},
          std::pair{u"B_Avocat_Payer"_s, u"PAYER:[B_Avocat_Payer.\"payer\"]"_s},
          std::pair{u"B_Dossier_Terminer_Non_P"_s, u"NP:[B_Dossier_Terminer_Non_P.\"Procedure1\"]"_s},
          std::pair{u"B_Avocat_Dossier_Terminer"_s, u"T:[B_Avocat_Dossier_Terminer.\"Procedure1\"]"_s}}) {
        ReportBand band;
        band.name = dataset;
        band.dataset = dataset;
        band.heightMm = 8;
        tulm::report::ReportItem item;
        item.geometryMm = QRectF(0, 0, 150, 6);
        item.text = texte;
        band.items.push_back(item);
        tpl.bands.push_back(band);
    }
    tpl.save(chemin);
}

// Lawyer 1 (AMRANI) holds the files of two debtors of client 1: on
// debtor 1 (code D1) assignment 1 with a step in progress (1 000), two
// finished unpaid ones (15 000 and 8 000), one finished and paid (3 000)
// and one without a state (500); on debtor 2 (code D2) assignment 1 with a
// finished unpaid step (2 000). Lawyer 2 (BOUZID) has nothing. Lawyer 1 was
// paid 5 000 and 1 000.
struct Registre : dossiertest::FenetreScriptee<TF_Avocat> {
    Registre() : FenetreScriptee({u"agent1"_s, u"admin"_s})
    {
        sql(u"insert into Client (Num_Client, Societe) values (1, 'CREANCIER')"_s);
        for (int n : {1, 2})
            sql(u"insert into Debiteur (Num_Client, Num_Debiteur, Num_Code_Debiteur, Nom, Prenom, utilisateur) "
                "values (1, :n, :code, :nom, 'ALI', 'agent1')"_s,
                {{u"n"_s, n}, {u"code"_s, u"D%1"_s.arg(n)}, {u"nom"_s, n == 1 ? u"HADDAD"_s : u"SAIDI"_s}});
        sql(u"insert into Avocat (Num_Avocat, Avocat, Wilaya, Nom, Prenom, Adresse, tel1, compte_Bancaire, Etat) "
            "values (1, 'AMRANI', 'ORAN', 'AMRANI', 'SAMIR', 'RUE 1', '0550', '0079999900012345', :f), "
            "(2, 'BOUZID', 'ALGER', 'BOUZID', 'NADIA', 'RUE 2', '0551', null, :f)"_s,
            {{u"f"_s, false}});
        for (int n : {1, 2})
            sql(u"insert into Debiteur_Avocat (Num_Client, Num_Debiteur, Num, Num_Avocat, Date_Creation, Etat) "
                "values (1, :n, 1, 1, :d, 'En Cours')"_s,
                {{u"n"_s, n}, {u"d"_s, QDate(2026, 2, 1)}});
        etape(1, 1, u"En Cours"_s, "1000", false);
        etape(1, 2, u"Terminer"_s, "15000", false);
        etape(1, 3, u"Terminer"_s, "8000", false);
        etape(1, 4, u"Terminer"_s, "3000", true);
        etape(1, 5, QString(), "500", false);
        etape(2, 1, u"Terminer"_s, "2000", false);
        sql(u"insert into Avocat_Paiement (Num_Avocat, Montant) values (1, :a), (1, :b)"_s,
            {{u"a"_s, mv("5000")}, {u"b"_s, mv("1000")}});
    }
    void etape(int debiteur, int num, const QString& etat, const char* montant, bool paye)
    {
        sql(u"insert into Debiteur_Avocat_judicaires (Num_Client, Num_Debiteur, Num, Num_judiciaires, Procedure1, "
            "Etat, Montant, Paiement_Avocat, Date_Paiement) values (1, :d, 1, :n, :p, :e, :m, :paye, :date)"_s,
            {{u"d"_s, debiteur},
             {u"n"_s, num},
             {u"p"_s, u"Etape %1"_s.arg(num)},
             {u"e"_s, etat.isNull() ? QVariant() : QVariant(etat)},
             {u"m"_s, mv(montant)},
             {u"paye"_s, paye},
             {u"date"_s, paye ? QVariant(QDate(2026, 3, 1)) : QVariant()}});
    }
    void show()
    {
        form = std::make_unique<TF_Avocat>();
        h.setForm(form.get());
        h.show();
    }
    void surLOnglet(const QString& titre)
    {
        form->showRecordPage();
        QTabWidget* t = form->recordTabs();
        for (int i = 0; i < t->count(); ++i)
            if (t->tabText(i) == titre)
                t->setCurrentIndex(i);
        QCOMPARE(t->tabText(t->currentIndex()), titre);
    }
    // Paid flag and date of lawyer 1's step of debtor `debiteur`, number `num`.
    QVariantList paiement(int debiteur, int num)
    {
        return fx->row(u"select Paiement_Avocat, Date_Paiement from Debiteur_Avocat_judicaires "
                       "where Num_Debiteur = %1 and Num_judiciaires = %2"_s.arg(debiteur).arg(num),
                       {Type::Bool, Type::Date});
    }
    // The register shown on lawyer 1's finished steps.
    void surSesEtapesTerminees()
    {
        show();
        QVERIFY(d().Avocat.locate(u"Num_Avocat"_s, 1));
        surLOnglet(u"Dossier Terminer"_s);
    }
    // Another workstation marks lawyer 1's step of debtor `debiteur`, number
    // `num`, paid on `date`.
    void payeAilleurs(int debiteur, int num, const QDate& date)
    {
        sql(u"update Debiteur_Avocat_judicaires set Paiement_Avocat = :v, Date_Paiement = :d "
            "where Num_Debiteur = :deb and Num_judiciaires = :n"_s,
            {{u"v"_s, true}, {u"d"_s, date}, {u"deb"_s, debiteur}, {u"n"_s, num}});
    }
    // The payment dialog ticks the rows whose step names are given.
    void payer(const QStringList& etapes, QString* somme = nullptr, int resultat = QDialog::Accepted)
    {
        runner.on(u"F_Paiement_Avocat_cree"_s, [etapes, somme, resultat](QDialog& dlg) {
            auto& p = static_cast<TF_Paiement_Avocat_cree&>(dlg);
            for (int row = 0; row < p.Q.recordCount(); ++row)
                if (etapes.contains(p.Q.value(row, p.Q.fieldIndex(u"Procedure1")).toString()))
                    p.G_Q->setTicked(row, true);
            if (somme)
                *somme = p.Somme->text();
            return resultat;
        });
        click(u"Avocat_Paiement_Cree"_s);
    }
};

} // namespace

class TestAvocat : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void addValidateAndNumber();
    void postalAccount();
    void filesAndAmountOwed();
    void payingAndUndoing();
    void paymentAllOrNothing();
    void paidMeanwhileByAnotherWorkstation();
    void concurrentPayment();
    void undoneMeanwhileByAnotherWorkstation();
    void handOverAndBeneficiary();
    void rightsOfTheRecord();
    void texts();
    void statement();
    void printsThePickedTemplate_data();
    void printsThePickedTemplate();
    void templateManagerOffersTheLawyersData();
    void keyboardFollowsTheGroups();
};

void TestAvocat::addValidateAndNumber()
{
    Registre f;
    // Lawyer 7 was deleted, but his number is still on a file: the next
    // lawyer is 8, not 3.
    f.sql(u"insert into Debiteur_Avocat (Num_Client, Num_Debiteur, Num, Num_Avocat) values (1, 1, 2, 7)"_s);
    f.show();
    f.click(u"Avocat_Ajoutter"_s);
    tulm::test::checkRequiredInOrder(f.h, u"Valider"_s, {u"Avocat"_s, u"Wilaya"_s, u"Adresse"_s, u"tel1"_s},
                                     [&f] { return f.d().Avocat.isEditing(); });
    f.h.type(u"Avocat"_s, u"cherif"_s, true);
    f.click(u"Valider"_s);
    QVERIFY(!f.d().Avocat.isEditing());
    QCOMPARE(f.fx->row(u"select Num_Avocat, Avocat, Etat, Date_Contrat, utilisateur from Avocat where Num_Avocat = 8"_s,
                       {Type::Integer, Type::Text, Type::Bool, Type::Date, Type::Text}),
             (QVariantList{8, u"CHERIF"_s, false, QDate(2026, 3, 15), u"agent1"_s}));
    QVERIFY(f.messages.said().isEmpty());
    f.form->showRecordPage();
    QCoreApplication::processEvents();
    f.h.screenshot(u"avocat-F_Avocat-general"_s);
}

void TestAvocat::postalAccount()
{
    Registre f;
    f.show();
    QVERIFY(f.d().Avocat.locate(u"Num_Avocat"_s, 2));
    f.surLOnglet(u"Plus d'info"_s);
    f.h.type(u"n_compte_ccp"_s, u"1234567"_s, true);
    f.h.type(u"cle_ccp"_s, u"89"_s, true);
    f.click(u"Tr"_s);
    QCOMPARE(qobject_cast<QLineEdit*>(f.form->editor(u"compte_Bancaire"_s))->text(), u"00799999000123456789"_s);
    QCOMPARE(QApplication::focusWidget(), f.form->editor(u"compte_Bancaire"_s));
    f.click(u"Valider"_s);
    QCOMPARE(f.fx->scalar(u"select compte_Bancaire from Avocat where Num_Avocat = 2"_s).toString(),
             u"00799999000123456789"_s);
    // The number "0": no account is built, the one there stays.
    f.click(u"Avocat_Modifier"_s);
    f.surLOnglet(u"Plus d'info"_s);
    f.h.type(u"n_compte_ccp"_s, u"0"_s, true);
    f.click(u"Tr"_s);
    QCOMPARE(f.d().Avocat.value(u"compte_Bancaire"_s).toString(), u"00799999000123456789"_s);
}

void TestAvocat::filesAndAmountOwed()
{
    Registre f;
    f.show();
    QVERIFY(f.d().Avocat.locate(u"Num_Avocat"_s, 1));
    QCOMPARE(f.form->G_Debiteur->rowCount(), 2);
    QCOMPARE(f.form->Debiteur.value(u"Num_Code_Debiteur"_s).toString(), u"D1"_s);
    QCOMPARE(f.form->G_Debiteur_Avocat_judicaires->rowCount(), 5);
    QCOMPARE(f.form->G_Debiteur_Avocat_judicaires->footerValue(u"Montant"_s), mv("27500"));
    QVERIFY(f.form->Debiteur.locate(u"Num_Code_Debiteur"_s, u"D2"_s));
    QCOMPARE(f.form->G_Debiteur_Avocat_judicaires->rowCount(), 1);
    // In progress: every state but "Terminer"; a step without a state is in neither list.
    QCOMPARE(f.form->G_Dossier_En_Cours->rowCount(), 1);
    QCOMPARE(f.form->G_Dossier_Terminer->rowCount(), 4);
    QCOMPARE(f.form->G_Dossier_Terminer->footerValue(u"Montant"_s), mv("28000"));
    f.surLOnglet(u"Dossier Terminer"_s);
    QCOMPARE(f.form->netAPayer(), m("25000"));
    QCOMPARE(f.form->Rest_A_Payer->text(), u"25000.00"_s);
    QCoreApplication::processEvents();
    f.h.screenshot(u"avocat-F_Avocat-dossier-terminer"_s);

    // A lawyer with no step owes nothing.
    QVERIFY(f.d().Avocat.locate(u"Num_Avocat"_s, 2));
    f.surLOnglet(u"Général"_s);
    f.surLOnglet(u"Dossier Terminer"_s);
    QCOMPARE(f.form->Rest_A_Payer->text(), u"0.00"_s);
    QCOMPARE(f.form->G_Dossier_Terminer->rowCount(), 0);
    // Nothing to un-mark: nothing is asked.
    f.click(u"Avocat_Paiement_Modifier"_s);
    QVERIFY(f.messages.said().isEmpty());
}

void TestAvocat::payingAndUndoing()
{
    Registre f;
    f.surSesEtapesTerminees();

    // Nothing ticked: nothing paid.
    f.payer({});
    QCOMPARE(f.form->netAPayer(), m("25000"));
    // Cancelled: nothing paid either.
    f.payer({u"Etape 2"_s}, nullptr, QDialog::Rejected);
    QCOMPARE(f.form->netAPayer(), m("25000"));

    // The dialog offers the finished unpaid steps only, sums the ticked ones,
    // and dates the payment with the server's date.
    QStringList offertes;
    QDate date;
    f.runner.on(u"F_Paiement_Avocat_cree"_s, [&](QDialog& dlg) {
        auto& p = static_cast<TF_Paiement_Avocat_cree&>(dlg);
        for (int row = 0; row < p.Q.recordCount(); ++row)
            offertes << p.Q.value(row, p.Q.fieldIndex(u"Procedure1")).toString();
        date = p.D->date();
        return int(QDialog::Rejected);
    });
    f.click(u"Avocat_Paiement_Cree"_s);
    QCOMPARE(offertes, (QStringList{u"Etape 2"_s, u"Etape 3"_s, u"Etape 1"_s}));
    QCOMPARE(date, QDate(2026, 3, 15));

    f.runner.on(u"F_Paiement_Avocat_cree"_s, [](QDialog& dlg) {
        auto& p = static_cast<TF_Paiement_Avocat_cree&>(dlg);
        p.G_Q->setTicked(0, true);
        QCoreApplication::processEvents();
        tulm::test::FormHarness(&dlg).screenshot(u"avocat-F_Paiement_Avocat_cree"_s);
        return int(QDialog::Rejected);
    });
    f.click(u"Avocat_Paiement_Cree"_s);

    QString somme;
    f.payer({u"Etape 2"_s, u"Etape 3"_s}, &somme);
    QCOMPARE(somme, u"23000.00"_s);
    QCOMPARE(f.paiement(1, 2), (QVariantList{true, QDate(2026, 3, 15)}));
    QCOMPARE(f.paiement(1, 3), (QVariantList{true, QDate(2026, 3, 15)}));
    QCOMPARE(f.paiement(2, 1).value(0).toBool(), false);
    QCOMPARE(f.form->netAPayer(), m("2000"));
    QCOMPARE(f.form->Rest_A_Payer->text(), u"2000.00"_s);
    // Shown ticked "P" with the date under "Dossier Terminer".
    Dataset& t = f.form->Dossier_Terminer;
    QVERIFY(t.locate({u"Num_Debiteur"_s, u"Num_judiciaires"_s}, {1, 2}));
    QCOMPARE(t.value(u"Paiement_Avocat"_s).toBool(), true);
    QCOMPARE(t.value(u"Date_Paiement"_s).toDate(), QDate(2026, 3, 15));

    // Undone once confirmed; the date stays. A "No" changes nothing.
    f.messages.answerConfirm(false);
    f.click(u"Avocat_Paiement_Modifier"_s);
    QCOMPARE(f.paiement(1, 2).value(0).toBool(), true);
    QVERIFY(t.locate({u"Num_Debiteur"_s, u"Num_judiciaires"_s}, {1, 2}));
    f.messages.answerConfirm(true);
    f.click(u"Avocat_Paiement_Modifier"_s);
    QCOMPARE(f.messages.said().last().text, u"Confirmez a Decocher ?"_s);
    QCOMPARE(f.paiement(1, 2), (QVariantList{false, QDate(2026, 3, 15)}));
    QCOMPARE(f.form->netAPayer(), m("17000"));

    // A paid step put back in progress leaves the amount owed as it was.
    f.sql(u"update Debiteur_Avocat_judicaires set Etat = 'En Cours' where Num_Debiteur = 1 and Num_judiciaires = 3"_s);
    f.form->calculerNetAPayer();
    QCOMPARE(f.form->netAPayer(), m("17000"));

    // "Supprimer" of the payments does nothing.
    f.click(u"Avocat_Paiement_Supprimer"_s);
    QCOMPARE(f.fx->count(u"select count(*) from Debiteur_Avocat_judicaires"_s), 6);
}

void TestAvocat::paymentAllOrNothing()
{
    // The database refuses to mark the second ticked step: none is marked.
    Registre f;
    f.refuser(u"update"_s, u"Debiteur_Avocat_judicaires"_s, u"new.Num_Debiteur = 1 and new.Num_judiciaires = 3"_s);
    f.surSesEtapesTerminees();
    f.payer({u"Etape 2"_s, u"Etape 3"_s, u"Etape 1"_s});
    QCOMPARE(f.messages.said().size(), 1);
    QCOMPARE(f.messages.said().first().kind, ScriptedMessages::Error);
    QCOMPARE(f.messages.said().first().text, u"error"_s);
    QCOMPARE(f.count(u"select count(*) from Debiteur_Avocat_judicaires where Paiement_Avocat = :v"_s,
                         {{u"v"_s, true}}),
             1);
    QCOMPARE(f.form->netAPayer(), m("25000"));
    // The connection is usable afterwards.
    f.payer({u"Etape 2"_s});
    QCOMPARE(f.form->netAPayer(), m("10000"));
}

namespace {
const QString PayeesAilleurs =
    u"Un autre poste a payé ou modifié entre-temps une ou plusieurs des étapes cochées : aucun paiement n'a été "
    "enregistré ici et la somme affichée n'est pas à remettre. La liste a été relue : vérifiez-la, puis payez à "
    "nouveau ce qui reste dû."_s;
}

void TestAvocat::paidMeanwhileByAnotherWorkstation()
{
    Registre f;
    f.surSesEtapesTerminees();
    // While the dialog is open, another workstation pays step 3 on the 14th:
    // this payment of steps 2 and 3 is refused whole and says why.
    QString somme;
    f.runner.on(u"F_Paiement_Avocat_cree"_s, [&](QDialog& dlg) {
        auto& p = static_cast<TF_Paiement_Avocat_cree&>(dlg);
        p.G_Q->setTicked(0, true);
        p.G_Q->setTicked(1, true);
        somme = p.Somme->text();
        f.payeAilleurs(1, 3, QDate(2026, 3, 14));
        return int(QDialog::Accepted);
    });
    f.click(u"Avocat_Paiement_Cree"_s);
    QCOMPARE(somme, u"23000.00"_s);
    QCOMPARE(f.messages.said(), (QList<ScriptedMessages::Said>{{ScriptedMessages::Warn, PayeesAilleurs}}));
    QCOMPARE(f.paiement(1, 2).value(0).toBool(), false);
    QVERIFY(!f.paiement(1, 2).value(1).toDate().isValid());
    QCOMPARE(f.paiement(1, 3), (QVariantList{true, QDate(2026, 3, 14)}));
    // Re-read: the amount owed and the list show the other's payment.
    QCOMPARE(f.form->netAPayer(), m("17000"));
    Dataset& t = f.form->Dossier_Terminer;
    QVERIFY(t.locate({u"Num_Debiteur"_s, u"Num_judiciaires"_s}, {1, 3}));
    QCOMPARE(t.value(u"Date_Paiement"_s).toDate(), QDate(2026, 3, 14));

    // A step put back in progress meanwhile is not paid either.
    f.runner.on(u"F_Paiement_Avocat_cree"_s, [&](QDialog& dlg) {
        static_cast<TF_Paiement_Avocat_cree&>(dlg).G_Q->setTicked(0, true);
        f.sql(u"update Debiteur_Avocat_judicaires set Etat = 'En Cours' where Num_Debiteur = 1 and Num_judiciaires = 2"_s);
        return int(QDialog::Accepted);
    });
    f.click(u"Avocat_Paiement_Cree"_s);
    QCOMPARE(f.messages.said().size(), 2);
    QCOMPARE(f.paiement(1, 2).value(0).toBool(), false);
    // What is still due is paid at the next try.
    f.payer({u"Etape 1"_s});
    QCOMPARE(f.messages.said().size(), 2);
    QCOMPARE(f.paiement(2, 1), (QVariantList{true, QDate(2026, 3, 15)}));
}

void TestAvocat::concurrentPayment()
{
    Registre f;
    if (tulm::test::TestDatabase::engine() != tulm::db::Engine::Postgres)
        QSKIP("two workstations at once need the server");
    f.surSesEtapesTerminees();
    f.runner.on(u"F_Paiement_Avocat_cree"_s, [](QDialog& dlg) {
        auto& p = static_cast<TF_Paiement_Avocat_cree&>(dlg);
        p.G_Q->setTicked(0, true);
        p.G_Q->setTicked(1, true);
        return int(QDialog::Accepted);
    });
    // The other workstation pays step 3 in a transaction still open when
    // this one pays steps 2 and 3: this one waits for it, then finds 3 paid.
    data1test::OtherWorkstation other(
        f.fx->database().params(),
        u"update Debiteur_Avocat_judicaires set Paiement_Avocat = true, Date_Paiement = '2026-03-14' "
        "where Num_Client = 1 and Num_Debiteur = 1 and Num = 1 and Num_judiciaires = 3 "
        "and (Paiement_Avocat is null or Paiement_Avocat <> true)"_s,
        {}, [&] { f.click(u"Avocat_Paiement_Cree"_s); });
    QVERIFY2(other.failure.isEmpty(), qPrintable(other.failure));
    QVERIFY(other.sawWait);
    QCOMPARE(f.messages.said(), (QList<ScriptedMessages::Said>{{ScriptedMessages::Warn, PayeesAilleurs}}));
    QCOMPARE(f.paiement(1, 2).value(0).toBool(), false);
    QCOMPARE(f.paiement(1, 3), (QVariantList{true, QDate(2026, 3, 14)}));
    QCOMPARE(f.form->netAPayer(), m("17000"));
}

void TestAvocat::undoneMeanwhileByAnotherWorkstation()
{
    Registre f;
    f.surSesEtapesTerminees();
    Dataset& t = f.form->Dossier_Terminer;
    // The window shows step 4 paid on 01/03; meanwhile another workstation
    // un-marks it and pays it again on the 14th. Un-marking here would undo
    // that payment: refused, said, re-read.
    QVERIFY(t.locate({u"Num_Debiteur"_s, u"Num_judiciaires"_s}, {1, 4}));
    f.payeAilleurs(1, 4, QDate(2026, 3, 14));
    f.messages.answerConfirm(true);
    f.click(u"Avocat_Paiement_Modifier"_s);
    const QString dejaChange = u"Un autre poste a changé entre-temps le paiement de cette étape : rien n'a été "
                               "décoché. La liste a été relue : vérifiez-la avant de décocher à nouveau."_s;
    QCOMPARE(f.messages.said(), (QList<ScriptedMessages::Said>{{ScriptedMessages::Confirm, u"Confirmez a Decocher ?"_s},
                                                               {ScriptedMessages::Warn, dejaChange}}));
    QCOMPARE(f.paiement(1, 4), (QVariantList{true, QDate(2026, 3, 14)}));
    QVERIFY(t.locate({u"Num_Debiteur"_s, u"Num_judiciaires"_s}, {1, 4}));
    QCOMPARE(t.value(u"Date_Paiement"_s).toDate(), QDate(2026, 3, 14));
    // Read again, it is un-marked; its date stays.
    f.messages.answerConfirm(true);
    f.click(u"Avocat_Paiement_Modifier"_s);
    QCOMPARE(f.messages.said().size(), 3);
    QCOMPARE(f.paiement(1, 4), (QVariantList{false, QDate(2026, 3, 14)}));
    QCOMPARE(f.form->netAPayer(), m("28000"));

    // A step shown unpaid that another workstation has paid meanwhile stays
    // paid: there was nothing to un-mark here.
    QVERIFY(t.locate({u"Num_Debiteur"_s, u"Num_judiciaires"_s}, {1, 2}));
    f.payeAilleurs(1, 2, QDate(2026, 3, 14));
    f.messages.answerConfirm(true);
    f.click(u"Avocat_Paiement_Modifier"_s);
    QCOMPARE(f.messages.said().size(), 4);
    QCOMPARE(f.paiement(1, 2), (QVariantList{true, QDate(2026, 3, 14)}));
    QCOMPARE(f.form->netAPayer(), m("13000"));
}

void TestAvocat::handOverAndBeneficiary()
{
    Registre f;
    f.show();
    QVERIFY(f.d().Avocat.locate(u"Num_Avocat"_s, 1));
    f.surLOnglet(u"Dossier En Cours"_s);
    // The debtor file opens on the row's debtor.
    QString ouvert;
    f.runner.on(u"F_Debiteur"_s, [&](QDialog&) {
        ouvert = f.d().Debiteur.value(u"Num_Code_Debiteur"_s).toString();
        return int(QDialog::Rejected);
    });
    QVERIFY(f.form->Dossier_En_Cours.locate(u"Procedure1"_s, u"Etape 1"_s));
    Q_EMIT f.form->G_Dossier_En_Cours->rowActivated();
    QCOMPARE(ouvert, u"D1"_s);
    QVERIFY(f.form->Dossier_Terminer.locate(u"Num_Debiteur"_s, 2));
    Q_EMIT f.form->G_Dossier_Terminer->rowActivated();
    QCOMPARE(ouvert, u"D2"_s);
    QVERIFY(!f.d().Rech_Debiteur);
    QVERIFY(!f.d().Client.isActive());

    f.click(u"Quitter"_s);
    QCOMPARE(f.d().BENEFICIAIRE, u"AMRANI SAMIR"_s);
    QCOMPARE(f.d().Num_COMPTE_BENEFICIAIRE, u"0079999900012345"_s);
    QVERIFY(!f.form->Dossier_Terminer.isActive());
}

void TestAvocat::rightsOfTheRecord()
{
    Registre f;
    f.d().Avocat_Modifier = false;
    f.d().Avocat_Paiement_Cree = false;
    f.show();
    QVERIFY(f.h.command(u"Avocat_Modifier"_s)->isHidden());
    QVERIFY(f.h.command(u"Avocat_Paiement_Cree"_s)->isHidden());
    // A double click still shows the record, whose groups stay disabled.
    Q_EMIT f.form->grid()->rowActivated();
    QVERIFY(f.form->isRecordPageShown());
    for (QGroupBox* g : std::as_const(f.form->groupesEdition))
        QVERIFY2(!g->isEnabled(), qPrintable(g->objectName()));
}

// A text to the lawyer goes through the office's sender with the lawyer's
// tel1; there is no template button; without a gateway nothing is sent.
void TestAvocat::texts()
{
    Registre f;
    f.sql(u"update Avocat set tel1 = '0550123456' where Num_Avocat = 1"_s);
    f.show();
    QVERIFY(!f.form->findChild<QAbstractButton*>(u"Model_Message"_s));
    const auto envoyer = [&f](const QString& texte) {
        f.form->Message->setPlainText(texte);
        f.click(u"B_Sens_Message_SMS"_s);
        return f.messages.said().isEmpty() ? QString() : f.messages.said().last().text;
    };
    QVERIFY(f.d().Avocat.locate(u"Num_Avocat"_s, 2));
    QCOMPARE(envoyer(u"Audience lundi"_s), u"Charger le Mobil de Avocat"_s);
    QVERIFY(f.d().Avocat.locate(u"Num_Avocat"_s, 1));
    QCOMPARE(envoyer(u"  "_s), u"Charger le Message"_s);
    QCOMPARE(envoyer(u"Audience lundi"_s), u"Pas De Serveur  \"Telephone\""_s);
    f.h.screenshot(u"avocat_sms"_s);
    QCOMPARE(f.d().rc, u"Avocat"_s);
    QCOMPARE(f.fx->count(u"select count(*) from Avocat_SMS"_s), 0);
}

void TestAvocat::statement()
{
    Registre f;
    TF_Etat_Avocat w;
    tulm::test::FormHarness h(&w);
    h.show();
    QCOMPARE(w.G_Q->rowCount(), 2);
    QVERIFY(w.Q.locate(u"Num_Avocat"_s, 1));
    QCOMPARE(w.Q.value(u"Montant_En_Cours"_s), mv("1000"));
    QCOMPARE(w.Q.value(u"Montant_Terminer"_s), mv("28000"));
    QCOMPARE(w.Q.value(u"Versement"_s), mv("6000"));
    QCOMPARE(w.Q.value(u"Rest_A_Payer"_s), mv("22000"));
    QVERIFY(w.Q.locate(u"Num_Avocat"_s, 2));
    for (const QString& vide : {u"Montant_En_Cours"_s, u"Montant_Terminer"_s, u"Versement"_s})
        QVERIFY2(w.Q.value(vide).isNull(), qPrintable(vide));
    QCOMPARE(w.Q.value(u"Rest_A_Payer"_s), mv("0"));
    QCOMPARE(w.G_Q->footerValue(u"Avocat"_s).toInt(), 2);
    QCOMPARE(w.G_Q->footerValue(u"Rest_A_Payer"_s), mv("22000"));
    h.screenshot(u"avocat-F_Etat_Avocat"_s);
    w.accept();
    QVERIFY(!w.Q.isActive());
}

void TestAvocat::printsThePickedTemplate_data()
{
    QTest::addColumn<int>("avocat");
    QTest::addColumn<QStringList>("lignes");
    QTest::addColumn<QStringList>("absentes");
    // Lawyer 1 is owed his three finished, unpaid steps (15 000 + 8 000 +
    // 2 000); the paid one is finished but not owed, the others not finished.
    QTest::newRow("owed") << 1
                          << QStringList{u"AV:AMRANI"_s, u"PAYER:25000.00"_s, u"NP:Etape 2"_s, u"NP:Etape 3"_s,
                                         u"NP:Etape 1"_s, u"T:Etape 4"_s, u"T:Etape 2"_s}
                          << QStringList{u"NP:Etape 4"_s, u"NP:Etape 5"_s, u"T:Etape 5"_s, u"BOUZID"_s};
    QTest::newRow("nothing owed") << 2 << QStringList{u"AV:BOUZID"_s, u"PAYER:0.00"_s}
                                  << QStringList{u"NP:"_s, u"T:"_s, u"AMRANI"_s};
}

void TestAvocat::printsThePickedTemplate()
{
    QFETCH(int, avocat);
    QFETCH(QStringList, lignes);
    QFETCH(QStringList, absentes);
    Registre f;
    QTemporaryDir dossier;
    tulm::core::ReportFolders::setLocalFolder(dossier.path());
    struct Retour {
        ~Retour() { tulm::core::ReportFolders::setLocalFolder({}); }
    } retour;
    modeleAvocat(dossier.filePath(u"Avocat.trep"_s));
    f.show();
    QVERIFY(f.d().Avocat.locate(u"Num_Avocat"_s, avocat));
    QVERIFY(f.h.command(u"Recherche"_s)->isEnabled());

    const QString pdf = dossier.filePath(u"avocat.pdf"_s);
    f.runner.on(u"F_Appel_Rapport"_s, [](QDialog& d) {
        auto& picker = static_cast<TF_Appel_Rapport&>(d);
        const auto trouves = picker.ListBox->findItems(u"Avocat"_s, Qt::MatchStartsWith);
        if (trouves.isEmpty())
            return int(QDialog::Rejected);
        picker.ListBox->setCurrentItem(trouves.first());
        return int(QDialog::Accepted);
    });
    f.runner.on(u"ReportPreview"_s, [&f, pdf](QDialog& d) {
        f.messages.answerFile(pdf);
        static_cast<tulm::report::ReportPreview&>(d).exportPdfFile();
        return int(QDialog::Accepted);
    });
    f.form->Imprimer1->trigger();
    QCOMPARE(f.runner.ran(), (QStringList{u"F_Appel_Rapport"_s, u"ReportPreview"_s}));
    for (const auto& dit : f.messages.said())
        QVERIFY2(dit.kind != ScriptedMessages::Error, qPrintable(dit.text));
    const QString texte = bureautest::texteDuPdf(pdf);
    for (const QString& l : lignes)
        QVERIFY2(texte.contains(l), qPrintable(l + u" in:\n"_s + texte));
    for (const QString& l : absentes)
        QVERIFY2(!texte.contains(l), qPrintable(l + u" in:\n"_s + texte));
    QVERIFY(!f.d().societe.isActive());

    // Given up in the picker: no preview.
    f.runner.on(u"F_Appel_Rapport"_s, [](QDialog&) { return int(QDialog::Rejected); });
    f.form->Imprimer1->trigger();
    QCOMPARE(f.runner.ran().size(), 3);
}

// The template manager sees the lawyer's datasets over the data module's
// current lawyer, and follows him.
void TestAvocat::templateManagerOffersTheLawyersData()
{
    Registre f;
    tulm::core::ReportRegistry::addSource(&TF_Avocat::donneesRapport);
    tulm::core::ReportRegistry donnees(f.d());
    donnees.open();
    const auto& r = donnees.registry();
    for (const char* nom : {"B_Avocat", "B_Avocat_Dossier_Terminer", "B_Dossier_Terminer_Non_P", "B_Avocat_Payer"})
        QVERIFY2(r.find(QString::fromLatin1(nom)), nom);
    QCOMPARE(f.d().Avocat.value(u"Num_Avocat"_s).toInt(), 2);
    QCOMPARE(r.find(u"B_Avocat_Payer")->value(0, u"payer"), mv("0"));
    QCOMPARE(r.find(u"B_Dossier_Terminer_Non_P")->rowCount(), 0);
    QVERIFY(f.d().Avocat.locate(u"Num_Avocat"_s, 1));
    QCOMPARE(r.find(u"B_Avocat_Payer")->rowCount(), 1);
    QCOMPARE(r.find(u"B_Avocat_Payer")->value(0, u"payer"), mv("25000"));
    QCOMPARE(r.find(u"B_Dossier_Terminer_Non_P")->rowCount(), 3);
    QCOMPARE(r.find(u"B_Avocat_Dossier_Terminer")->rowCount(), 4);
    donnees.close();
    QVERIFY(!f.d().Avocat.isActive());
}

// Entering a group switches the keyboard once: Arabic for "Info Arab",
// French for the identity, "Info", "Contact" and "Contrat".
void TestAvocat::keyboardFollowsTheGroups()
{
    Registre f;
    f.show();
    QList<tulm::sys::Layout> claviers;
    f.form->changerClavier = [&claviers](tulm::sys::Layout l) { claviers << l; };
    using L = tulm::sys::Layout;
    const QList<std::pair<QString, QList<L>>> pas{
        {u"Avocat"_s, {L::French}},
        {u"Nom"_s, {}}, // same group
        {u"Avocat_AR"_s, {L::Arabic}},
        {u"Nom_AR"_s, {}},
        {u"Prenom"_s, {L::French}},
        {u"n_compte_ccp"_s, {L::French}},
        {u"tel1"_s, {L::French}},
        {u"Mot_de_Passe"_s, {}}, // outside the groups
        {u"Date_Contrat"_s, {L::French}},
    };
    f.form->showRecordPage();
    for (const auto& [champ, attendus] : pas) {
        claviers.clear();
        QWidget* e = f.form->editor(champ);
        QVERIFY2(e, qPrintable(champ));
        for (QWidget* w = e; w; w = w->parentWidget())
            if (auto* tabs = qobject_cast<QTabWidget*>(w->parentWidget() ? w->parentWidget()->parentWidget() : nullptr))
                tabs->setCurrentWidget(w);
        e->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), e);
        QCOMPARE(claviers, attendus);
    }
}

QTEST_MAIN(TestAvocat)
#include "tst_avocat.moc"
