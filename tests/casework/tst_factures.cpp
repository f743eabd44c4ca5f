// TULM_DATABASE_TEST: runs on SQLite and on PostgreSQL.
// The client invoices of a debtor file: the dialog computing as the user
// types, the invoice written with the debtor's stamps, deletion and rights.
#include "dossier_fixture.h"

#include "casework/U_Ajoutter_Facture.h"
#include "widgets/DataGrid.h"

using namespace Qt::StringLiterals;
using namespace dossiertest;

namespace {

// Types into an amount box as the user does, without leaving it.
void saisir(QLineEdit* box, const QString& text)
{
    // Selecting the old text makes the first key replace it; otherwise the digits would be added
    // to the amount already shown. The focus stays in the box, so the results must follow the
    // typing itself.
    box->setFocus();
    box->selectAll();
    QTest::keyClicks(box, text);
}

// A debtor file with a fee rate of 10 % and VAT of 19 %, the figures on which the expected
// invoices below rest.
struct Factures : Dossier {
    Factures()
    {
        sql(u"update Debiteur set Taux_HONORAIRES = :t, HONORAIRES_Taxe_Tva = :v"_s,
            {{u"t"_s, QVariant::fromValue(m("10"))}, {u"v"_s, QVariant::fromValue(m("19"))}});
        // The rates were written by SQL behind the open dataset, which has to read them again
        // before a form uses them.
        d().Debiteur.refresh();
    }
    // Reads the named columns from the invoice table, with one type for each column in the same
    // order. There is no where clause, so use it while the table holds a single invoice.
    QVariantList facture(const QString& colonnes, const QList<Type>& types)
    {
        return ligne(u"select "_s + colonnes + u" from Debiteur_Facture_Client"_s, types);
    }
};

} // namespace

class TestFactures : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void computedAsTyped();
    void modifyAndDelete();
    void invoiceAndStampTogether();
    void rights();
};

void TestFactures::computedAsTyped()
{
    Factures f;
    f.show(TF_Debiteur::FacturationClient);
    // The handler gathers the texts and the test compares them after the click: a failed QCOMPARE
    // leaves with a bare return, which doesn't fit a handler returning int.
    QStringList vus;
    // The handler must be registered before the click that opens the dialog; it plays the user and
    // its return value is the dialog's result.
    f.runner.on(u"F_Ajoutter_Facture"_s, [&vus](QDialog& dlg) {
        auto& x = static_cast<TF_Ajoutter_Facture&>(dlg);
        // Read before any typing, so these are the values the dialog proposes by itself.
        vus << x.Taux_HONORAIRES->text() << x.HONORAIRES_Taxe_Tva->text() << x.Mode_reglement->currentText();
        saisir(x.Montant_Creance, u"100000"_s);
        saisir(x.Frais_Special, u"500"_s);
        Dossier::choisir(x.Mode_reglement, TF_Ajoutter_Facture::ModesReglement.first());
        // Each change shows at once: in cash the stamp, then none by cheque.
        vus << x.HONORAIRES_HT->text() << x.HONORAIRES_TVA->text() << x.Timbre->text() << x.HONORAIRES_TTC->text();
        Dossier::choisir(x.Mode_reglement, u"Cheque"_s);
        vus << x.Timbre->text() << x.HONORAIRES_TTC->text();
        // Back to cash before accepting, so that the stored invoice must carry the stamp of 125
        // again and not the cheque's zero.
        Dossier::choisir(x.Mode_reglement, TF_Ajoutter_Facture::ModesReglement.first());
        QTest::keyClick(x.Frais_Special, Qt::Key_Tab);
        QCoreApplication::processEvents();
        tulm::test::FormHarness(&dlg).screenshot(u"debiteur-F_Ajoutter_Facture"_s);
        return int(QDialog::Accepted);
    });
    f.click(u"Cree_Facturation_Client"_s);
    // Three proposed values, then fee, VAT, stamp and total in cash, then stamp and total by
    // cheque: 12620 − 125 = 12495.
    QCOMPARE(vus, (QStringList{u"10.00"_s, u"19.00"_s, u"Cheque"_s, u"10000.00"_s, u"1995.00"_s, u"125.00"_s,
                               u"12620.00"_s, u"0.00"_s, u"12495.00"_s}));
    // The row must hold what the dialog showed last. The mode is compared letter for letter,
    // accent included, since the stamp depends on that exact text.
    QCOMPARE(f.facture(u"Num_Facture, Montant_Creance, HONORAIRES_HT, Frais_Special, HONORAIRES_TVA, Timbre, "
                       "HONORAIRES_TTC, Mode_reglement, Date_Facture, utilisateur"_s,
                       {Type::Text, Type::Money, Type::Money, Type::Money, Type::Money, Type::Money, Type::Money,
                        Type::Text, Type::Date, Type::Text}),
             (QVariantList{u"F202603-000001"_s, QVariant::fromValue(m("100000")), QVariant::fromValue(m("10000")),
                           QVariant::fromValue(m("500")), QVariant::fromValue(m("1995")),
                           QVariant::fromValue(m("125")), QVariant::fromValue(m("12620")), u"Espéces"_s,
                           QDate(2026, 3, 15), u"agent1"_s}));
    QCOMPARE(f.modification(), QDate(2026, 3, 15));
    auto* g = f.h.child<tulm::widgets::DataGrid>(u"G_Facture"_s);
    QCOMPARE(g->rowCount(), 1);
    QCOMPARE(g->footerValue(u"HONORAIRES_TTC"_s), QVariant::fromValue(m("12620")));
    QCoreApplication::processEvents();
    f.h.screenshot(u"debiteur-facturation"_s);

    // Cancelled: nothing more.
    f.runner.on(u"F_Ajoutter_Facture"_s, [](QDialog&) { return int(QDialog::Rejected); });
    f.click(u"Cree_Facturation_Client"_s);
    QCOMPARE(f.count(u"select count(*) from Debiteur_Facture_Client"_s), 1);
}

void TestFactures::modifyAndDelete()
{
    Factures f;
    f.show(TF_Debiteur::FacturationClient);
    // Supprimer on an empty list asks nothing.
    f.click(u"Supprimer_Facturation_Client"_s);
    // Neither a question nor a message may appear.
    QVERIFY(f.messages.said().isEmpty());

    f.runner.on(u"F_Ajoutter_Facture"_s, [](QDialog& dlg) {
        // The mode is left at the proposed cheque: a fee of 2000 and no stamp.
        saisir(static_cast<TF_Ajoutter_Facture&>(dlg).Montant_Creance, u"20000"_s);
        return int(QDialog::Accepted);
    });
    f.click(u"Cree_Facturation_Client"_s);
    // A discount larger than fee and costs: negative base and VAT, no stamp.
    f.runner.on(u"F_Ajoutter_Facture"_s, [](QDialog& dlg) {
        auto& x = static_cast<TF_Ajoutter_Facture&>(dlg);
        saisir(x.Remise, u"3000"_s);
        // Cash is chosen so that the missing stamp comes from the negative total and not from the
        // mode.
        Dossier::choisir(x.Mode_reglement, TF_Ajoutter_Facture::ModesReglement.first());
        return int(QDialog::Accepted);
    });
    f.click(u"Modifier_Facturation_Client"_s);
    // 2000 − 3000 gives a base of −1000, VAT −190 and a total of −1190.
    QCOMPARE(f.facture(u"HONORAIRES_HT, Remise, HONORAIRES_TVA, Timbre, HONORAIRES_TTC"_s,
                       {Type::Money, Type::Money, Type::Money, Type::Money, Type::Money}),
             (QVariantList{QVariant::fromValue(m("2000")), QVariant::fromValue(m("3000")),
                           QVariant::fromValue(m("-190")), QVariant::fromValue(m("0")),
                           QVariant::fromValue(m("-1190"))}));

    // Deletion asks twice, and the answers are queued before the click. Yes then no keeps the
    // invoice; yes twice, below, removes it.
    f.messages.answerConfirm(true);
    f.messages.answerConfirm(false);
    f.click(u"Supprimer_Facturation_Client"_s);
    QCOMPARE(f.count(u"select count(*) from Debiteur_Facture_Client"_s), 1);
    f.messages.answerConfirm(true);
    f.messages.answerConfirm(true);
    f.click(u"Supprimer_Facturation_Client"_s);
    QCOMPARE(f.count(u"select count(*) from Debiteur_Facture_Client"_s), 0);
}

// Saving an invoice also updates the debtor. When that update is refused, the invoice must not
// remain either.
void TestFactures::invoiceAndStampTogether()
{
    Factures f;
    // This has to follow the construction of the fixture, which itself updates Debiteur to set the
    // rates.
    f.refuser(u"update"_s, u"Debiteur"_s);
    f.show(TF_Debiteur::FacturationClient);
    f.runner.on(u"F_Ajoutter_Facture"_s, [](QDialog& dlg) {
        saisir(static_cast<TF_Ajoutter_Facture&>(dlg).Montant_Creance, u"20000"_s);
        return int(QDialog::Accepted);
    });
    f.click(u"Cree_Facturation_Client"_s);
    QCOMPARE(f.said(ScriptedMessages::Error).size(), 1);
    QCOMPARE(f.count(u"select count(*) from Debiteur_Facture_Client"_s), 0);
    // The row must vanish from the open dataset as well as from the table, and no edit may stay
    // pending, or the window would go on showing an invoice that was not saved.
    QCOMPARE(f.d().Debiteur_Facture_Client.recordCount(), 0);
    QCOMPARE(f.d().Debiteur_Facture_Client.state(), Dataset::Browse);
}

void TestFactures::rights()
{
    Factures f;
    // Rights are set before the form is shown. Taking away creation must leave the modify command
    // in place.
    f.d().Cree_Facturation_Client = false;
    f.show(TF_Debiteur::FacturationClient);
    QVERIFY(f.h.command(u"Cree_Facturation_Client"_s)->isHidden());
    QVERIFY(!f.h.command(u"Modifier_Facturation_Client"_s)->isHidden());
    // The first form is closed and destroyed before a second one is shown with other rights.
    f.form->reject();
    f.form.reset();
    // Without the right to invoice the tab is not shown at all.
    f.d().Facturation_Client = false;
    // Opened on another tab, because the invoice tab is the one expected to be hidden.
    f.show(TF_Debiteur::ProcedureAmiable);
    QVERIFY(!f.form->recordTabs()->isTabVisible(TF_Debiteur::FacturationClient));
}

QTEST_MAIN(TestFactures)
#include "tst_factures.moc"
