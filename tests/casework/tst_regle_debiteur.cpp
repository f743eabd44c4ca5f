// What a user may do on a debtor file, from its state, the user's relation
// to it and the user's rights; and the row rules of the payment and
// instalment grids combined with it.
#include "casework/RegleDebiteur.h"
#include "core/U_Data1.h"

#include <QtTest>

using namespace Qt::StringLiterals;
using tulm::casework::LigneReglement;
using tulm::casework::RegleDebiteur;

namespace {

// Gives every right in the TULM_RIGHTS list the same value. Tests start from this known state and
// then change only the rights they are about.
void toutesLesTaches(TData1& d, bool valeur)
{
#define TULM_SET_RIGHT(name) d.name = valeur;
    TULM_RIGHTS(TULM_SET_RIGHT)
#undef TULM_SET_RIGHT
}

} // namespace

// All slots share one rights object and some of them change it. They stay independent of each
// other only because init() resets it.
class TestRegleDebiteur : public QObject {
    Q_OBJECT
    TData1* droits = nullptr;

private Q_SLOTS:
    void initTestCase() { droits = new TData1; }
    void cleanupTestCase() { delete droits; }
    // Qt Test calls init() before each test function and again before each of its data rows, so a
    // right cleared by one row is back for the next.
    void init() { toutesLesTaches(*droits, true); }

    void owner_data();
    void owner();
    void stateAndRelation_data();
    void stateAndRelation();
    void ownerRights();
    void paymentRows_data();
    void paymentRows();
    void instalmentRows_data();
    void instalmentRows();
};

// Ownership is an exact, case-sensitive match between the logged-in name and the file's agent, or
// the login "admin" exactly as written. "Admin" gets no such privilege.
void TestRegleDebiteur::owner_data()
{
    QTest::addColumn<QString>("connecte");
    QTest::addColumn<QString>("agent");
    QTest::addColumn<bool>("attendu");
    QTest::newRow("same agent") << u"agent1"_s << u"agent1"_s << true;
    QTest::newRow("other agent") << u"agent2"_s << u"agent1"_s << false;
    QTest::newRow("admin") << u"admin"_s << u"agent1"_s << true;
    QTest::newRow("Admin is not admin") << u"Admin"_s << u"agent1"_s << false;
    QTest::newRow("case counts") << u"AGENT1"_s << u"agent1"_s << false;
    // A file with no agent belongs to nobody but is not open to all: an ordinary agent is refused.
    QTest::newRow("file without agent") << u"agent1"_s << QString() << false;
}

void TestRegleDebiteur::owner()
{
    QFETCH(QString, connecte);
    QFETCH(QString, agent);
    QFETCH(bool, attendu);
    QCOMPARE(tulm::casework::estProprietaire(connecte, agent), attendu);
}

// Every row runs with all rights granted, so whatever is false in the expected list comes from the
// code, the closing or the ownership, and not from a missing right.
void TestRegleDebiteur::stateAndRelation_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("cloture");
    QTest::addColumn<bool>("proprietaire");
    // Expected: confirm enabled, confirmed tabs, modify, payment create,
    // payment modify, documents, regler column of payments.
    QTest::addColumn<QList<bool>>("attendu");
    using L = QList<bool>;
    // A file that has no code yet gets the same flags as one with a provisional code: it can be
    // confirmed, and the tabs of a confirmed file stay off.
    QTest::newRow("new, no code yet") << QString() << false << true << L{true, false, true, true, true, true, true};
    QTest::newRow("provisional, owner") << u"P202403001"_s << false << true
                                        << L{true, false, true, true, true, true, true};
    QTest::newRow("confirmed, owner") << u"D2024030042"_s << false << true
                                      << L{false, true, true, true, true, true, true};
    // On a confirmed file of another agent, three things besides the tabs stay open: recording a
    // payment, the documents and the settle column. Changing the file or a payment is closed.
    QTest::newRow("confirmed, not owner") << u"D2024030042"_s << false << false
                                          << L{false, true, false, true, false, true, true};
    // Closing outweighs ownership: this row expects the same list as the next one, where the user
    // is not the owner. Only the tabs and the documents remain.
    QTest::newRow("closed, owner") << u"D2024030042"_s << true << true
                                   << L{false, true, false, false, false, true, false};
    QTest::newRow("closed, not owner") << u"D2024030042"_s << true << false
                                       << L{false, true, false, false, false, true, false};
}

void TestRegleDebiteur::stateAndRelation()
{
    QFETCH(QString, code);
    QFETCH(bool, cloture);
    QFETCH(bool, proprietaire);
    QFETCH(QList<bool>, attendu);
    const RegleDebiteur r = tulm::casework::regleDebiteur(code, cloture, proprietaire, *droits);
    // The order here must follow the order of the expected lists, because the two are compared
    // position by position.
    const QList<bool> obtenu{r.confirmerActif, r.ongletsConfirmes, r.modifier,      r.paiementCree,
                             r.paiementModifier, r.documents,     r.paiementRegler};
    QCOMPARE(obtenu, attendu);
    // Nothing that changes the file is open on a closed file or to someone else.
    if (cloture || !proprietaire) {
        // Payment creation, documents and the settle column of payments are left out of this list
        // because they may be true here: the table above expects them on another agent's confirmed
        // file.
        for (bool b : {r.supprimer, r.confirmer, r.contrat, r.dateContrat, r.groupesIdentite, r.suiviPar,
                       r.fraisDepotDossier, r.honoraires, r.honorairesSpeciale, r.creancesTotal, r.amiableCree,
                       r.judiciairesCree, r.trub, r.avocatCree, r.avocatJudiciairesCree, r.echeancesCree,
                       r.echeancesAjouter, r.paiementVers, r.echeanceVers, r.echeanceDateEch, r.echeanceSomme,
                       r.echeanceDateReglement, r.paiementMode, r.echeanceMode})
            QVERIFY(!b);
    }
}

void TestRegleDebiteur::ownerRights()
{
    // Each command of the owner follows its own right, nothing else.
    const QString code = u"D2024030042"_s;
    // Takes one right and one effect as pointers to members, so a single body serves every pair.
    // It computes the rule once without the right and once with it, all other rights being on, and
    // returns true only if the effect goes from false to true. The right is put back, so each call
    // leaves the full set.
    const auto avec = [&](bool TData1::*droit, bool RegleDebiteur::*effet) {
        toutesLesTaches(*droits, true);
        droits->*droit = false;
        const RegleDebiteur sans = tulm::casework::regleDebiteur(code, false, true, *droits);
        droits->*droit = true;
        const RegleDebiteur avecDroit = tulm::casework::regleDebiteur(code, false, true, *droits);
        return !(sans.*effet) && (avecDroit.*effet);
    };
    QVERIFY(avec(&TData1::Debiteur_Modifier, &RegleDebiteur::modifier));
    // One right can drive several effects: Debiteur_Modifier also opens the identity groups, so
    // the pair is checked separately.
    QVERIFY(avec(&TData1::Debiteur_Modifier, &RegleDebiteur::groupesIdentite));
    QVERIFY(avec(&TData1::Debiteur_Supprimer, &RegleDebiteur::supprimer));
    QVERIFY(avec(&TData1::Date_Contrat, &RegleDebiteur::dateContrat));
    QVERIFY(avec(&TData1::Debiteur_utilisateur, &RegleDebiteur::suiviPar));
    QVERIFY(avec(&TData1::Debiteur_HONORAIRES_Speciale, &RegleDebiteur::honorairesSpeciale));
    QVERIFY(avec(&TData1::Debiteur_Creances_Total, &RegleDebiteur::creancesTotal));
    // Here the effect and the right bear unrelated names: trub follows the right to modify the
    // judicial procedure.
    QVERIFY(avec(&TData1::Debiteur_Procedure_judiciaires_Modifier, &RegleDebiteur::trub));
    QVERIFY(avec(&TData1::Debiteur_Echeances_Cree, &RegleDebiteur::echeancesCree));
    QVERIFY(avec(&TData1::Debiteur_Echeances_date_ech, &RegleDebiteur::echeanceDateEch));
    QVERIFY(avec(&TData1::Facturation_Client, &RegleDebiteur::ongletFacturation));
    QVERIFY(avec(&TData1::Debiteur_Paiement_Regler, &RegleDebiteur::paiementRegler));
    // Confirming is offered only while provisional, whatever the right.
    QVERIFY(!tulm::casework::regleDebiteur(code, false, true, *droits).confirmerActif);
    // Invoices need a confirmed file as well as the right.
    QVERIFY(!tulm::casework::regleDebiteur(u"P202403001"_s, false, true, *droits).ongletFacturation);
}

// The settle box needs its own right, an open file and no commission paid, and on a settled
// payment the reopening right too. The Vers column needs an open file and an unsettled payment.
void TestRegleDebiteur::paymentRows_data()
{
    QTest::addColumn<bool>("devalider");
    QTest::addColumn<bool>("droitRegler");
    QTest::addColumn<bool>("regler");
    QTest::addColumn<bool>("commissionPayee");
    QTest::addColumn<bool>("cloture");
    QTest::addColumn<bool>("reglerEditable");
    QTest::addColumn<bool>("versEditable");
    QTest::newRow("open payment") << false << true << false << false << false << true << true;
    QTest::newRow("settled, no reopening right") << false << true << true << false << false << false << false;
    // The reopening right frees only the settle box. Vers stays locked while the payment is
    // settled and becomes editable, as in the first row, once the box is unticked.
    QTest::newRow("settled, may reopen") << true << true << true << false << false << true << false;
    // A paid commission overrides the reopening right, so the settled payment can no longer be
    // unticked.
    QTest::newRow("commission paid: frozen") << true << true << true << true << false << false << false;
    QTest::newRow("no settle right") << false << false << false << false << false << false << true;
    QTest::newRow("closed file") << true << true << false << false << true << false << false;
}

void TestRegleDebiteur::paymentRows()
{
    QFETCH(bool, devalider);
    QFETCH(bool, droitRegler);
    QFETCH(bool, regler);
    QFETCH(bool, commissionPayee);
    QFETCH(bool, cloture);
    QFETCH(bool, reglerEditable);
    QFETCH(bool, versEditable);
    // Only these two rights vary by row. init() has switched on all the others, so they cannot be
    // what locks a column.
    droits->Debiteur_Paiement_Regler_Devalider = devalider;
    droits->Debiteur_Paiement_Regler = droitRegler;
    const RegleDebiteur r = tulm::casework::regleDebiteur(u"D2024030042"_s, cloture, true, *droits);
    const LigneReglement ligne{regler, commissionPayee};
    QCOMPARE(tulm::casework::paiementEditable(r, ligne, u"regler"_s, *droits), reglerEditable);
    QCOMPARE(tulm::casework::paiementEditable(r, ligne, u"Vers"_s, *droits), versEditable);
    // The amount is not editable in the grid in any row, not even on an open payment with every
    // right.
    QVERIFY(!tulm::casework::paiementEditable(r, ligne, u"Montant"_s, *droits));
}

// Instalments differ from payments in one point: on a settled row the reopening right frees the
// other columns as well as the settle box.
void TestRegleDebiteur::instalmentRows_data()
{
    QTest::addColumn<bool>("devalider");
    QTest::addColumn<bool>("regler");
    QTest::addColumn<bool>("commissionPayee");
    QTest::addColumn<bool>("proprietaire");
    QTest::addColumn<bool>("reglerEditable");
    QTest::addColumn<bool>("sommeEditable");
    QTest::newRow("open instalment") << false << false << false << true << true << true;
    QTest::newRow("settled, no reopening right") << false << true << false << true << false << false;
    QTest::newRow("settled, may reopen") << true << true << false << true << true << true;
    QTest::newRow("commission paid") << true << true << true << true << false << false;
    // Someone else's file: only the settle box, by its right.
    QTest::newRow("not owner, open") << false << false << false << false << true << false;
    // Once the instalment is settled, the user who is not the owner loses the settle box as well,
    // since the reopening right is missing in this row.
    QTest::newRow("not owner, settled") << false << true << false << false << false << false;
}

void TestRegleDebiteur::instalmentRows()
{
    QFETCH(bool, devalider);
    QFETCH(bool, regler);
    QFETCH(bool, commissionPayee);
    QFETCH(bool, proprietaire);
    QFETCH(bool, reglerEditable);
    QFETCH(bool, sommeEditable);
    droits->Debiteur_Echeances_Regler_Devalider = devalider;
    const RegleDebiteur r = tulm::casework::regleDebiteur(u"D2024030042"_s, false, proprietaire, *droits);
    const LigneReglement ligne{regler, commissionPayee};
    QCOMPARE(tulm::casework::echeanceEditable(r, ligne, u"regler"_s, *droits), reglerEditable);
    // These four columns share one verdict: they open and lock together, so a single expected
    // value covers them.
    for (const QString& c : {u"Somme"_s, u"date_ech"_s, u"date_reglement"_s, u"Vers"_s})
        QCOMPARE(tulm::casework::echeanceEditable(r, ligne, c, *droits), sommeEditable);
    // The agent column stays read-only in every row, including the owner's open instalment.
    QVERIFY(!tulm::casework::echeanceEditable(r, ligne, u"utilisateur"_s, *droits));
}

QTEST_GUILESS_MAIN(TestRegleDebiteur)
#include "tst_regle_debiteur.moc"
