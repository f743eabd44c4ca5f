// TULM_DATABASE_TEST: runs on SQLite and on PostgreSQL.
// The tariff window: the VAT rate (lowest row), the agent's rate and the
// credit point, their save buttons, the fee scale edited with the grid's
// keys, and what closing keeps and drops.
#include "backoffice/PosteDeTest.h"

#include "backoffice/U_Taux_Taxe.h"
#include "widgets/DataGrid.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QtTest>

#include <memory>

using namespace Qt::StringLiterals;
using tulm::db::Dataset;
using tulm::db::Money;
using tulm::db::Type;
using tulm::widgets::ScriptedMessages;
using Said = ScriptedMessages::Said;

namespace {

const QDateTime Maintenant(QDate(2026, 3, 15), QTime(10, 30));

Money m(const char* text)
{
    return *Money::parse(QString::fromLatin1(text));
}

struct Tarifs : bureautest::Poste {
    std::unique_ptr<TF_Taux_Taxe> form;

    Tarifs() : Poste(Maintenant)
    {
        fx->setup().exec(u"delete from Taxe_Tva"_s);
        for (const char* t : {"19", "9"})
            fx->setup().exec(u"insert into Taxe_Tva (Taxe_Tva) values (:t)"_s, {{u"t"_s, QVariant::fromValue(m(t))}});
        tranche("0", "10000", "10");
    }
    ~Tarifs() { form.reset(); }
    void tranche(const char* de, const char* a, const char* taux)
    {
        fx->setup().exec(u"insert into Taux_HONORAIRES (De, A, Taux_HONORAIRES) values (:d, :a, :t)"_s,
                         {{u"d"_s, QVariant::fromValue(m(de))},
                          {u"a"_s, QVariant::fromValue(m(a))},
                          {u"t"_s, QVariant::fromValue(m(taux))}});
    }
    void show()
    {
        form = std::make_unique<TF_Taux_Taxe>();
        h.setForm(form.get());
        h.show();
    }
    QString affiche(const QString& champ) { return static_cast<QLineEdit*>(h.field(champ))->text(); }
    // Enabled save buttons: Tva, Taux, Point.
    QList<bool> boutons()
    {
        return {form->Sauvgarder_Tva->isEnabled(), form->Sauvgarder_Taux->isEnabled(), form->Montant_Point->isEnabled()};
    }
    QList<Money> stockes(const QString& sql)
    {
        QList<Money> out;
        tulm::db::Query q(fx->setup(), sql);
        q.exec();
        while (q.next())
            out << q.value(0, Type::Money).value<Money>();
        q.sql().finish();
        return out;
    }
    Dataset& bareme() { return d().Taux_HONORAIRES; }
    void touche(Qt::Key key, Qt::KeyboardModifiers mod = Qt::NoModifier)
    {
        form->Grid->view()->setFocus();
        QTest::keyClick(form->Grid->view(), key, mod);
    }
};

} // namespace

class TestTauxTaxe : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void ratesAndTheirButtons();
    void ratesShownInPercent();
    void failingSaveIsShown();
    void feeScaleKeys();
    void closing_data();
    void closing();
};

void TestTauxTaxe::ratesAndTheirButtons()
{
    Tarifs f;
    f.show();
    // The lowest VAT row is the one edited.
    QCOMPARE(f.affiche(u"Taxe_Tva"_s), u"9.00"_s); // focused: the number to type over
    QCOMPARE(f.boutons(), (QList<bool>{false, false, false}));

    f.h.type(u"Taxe_Tva"_s, u"7"_s, true);
    QCOMPARE(f.boutons(), (QList<bool>{true, false, false}));
    f.h.click(u"Sauvgarder_Tva"_s);
    QCOMPARE(f.stockes(u"select Taxe_Tva from Taxe_Tva order by Taxe_Tva"_s), (QList<Money>{m("7"), m("19")}));
    QCOMPARE(f.boutons(), (QList<bool>{false, false, false}));

    // Both configuration buttons post the one configuration row.
    f.h.type(u"Taux_utilisateur"_s, u"12.5"_s, true);
    QCOMPARE(f.boutons(), (QList<bool>{false, true, true}));
    f.h.click(u"Montant_Point"_s);
    f.h.type(u"Montant_Point"_s, u"250"_s, true);
    QCOMPARE(f.boutons(), (QList<bool>{false, true, true}));
    f.h.screenshot(u"backoffice-F_Taux_Taxe"_s);
    f.h.click(u"Sauvgarder_Taux"_s);
    QCOMPARE(f.boutons(), (QList<bool>{false, false, false}));
    QCOMPARE(f.stockes(u"select Taux_utilisateur from t_configuration"_s), QList<Money>{m("12.5")});
    QCOMPARE(f.stockes(u"select Montant_Point from t_configuration"_s), QList<Money>{m("250")});
    QVERIFY(f.messages.said().isEmpty());
}

// Every rate reads as a percentage (".00%"); its editor gives the plain
// number to type over, and shows the rate typed as a percentage once left.
void TestTauxTaxe::ratesShownInPercent()
{
    Tarifs f;
    f.fx->setup().exec(u"update t_configuration set Taux_utilisateur = :t, Montant_Point = :p"_s,
                       {{u"t"_s, QVariant::fromValue(m("0.5"))}, {u"p"_s, QVariant::fromValue(m("250"))}});
    if (f.d().t_configuration.isActive()) // open for the whole connection
        f.d().t_configuration.refresh();
    f.show();
    f.form->Grid->view()->setFocus();
    QCOMPARE(f.affiche(u"Taxe_Tva"_s), u"9.00%"_s);
    QCOMPARE(f.affiche(u"Taux_utilisateur"_s), u".50%"_s);
    QCOMPARE(f.affiche(u"Montant_Point"_s), u"250.00"_s); // an amount, not a rate
    const QAbstractItemModel* grille = f.form->Grid->model();
    int colonne = -1;
    for (int c = 0; c < grille->columnCount(); ++c)
        if (f.form->Grid->model()->fieldName(c) == u"Taux_HONORAIRES"_s)
            colonne = c;
    QVERIFY(colonne >= 0);
    QCOMPARE(grille->index(0, colonne).data().toString(), u"10.00%"_s);

    QWidget* tva = f.h.field(u"Taxe_Tva"_s);
    tva->setFocus();
    QCOMPARE(f.affiche(u"Taxe_Tva"_s), u"9.00"_s);
    f.h.type(u"Taxe_Tva"_s, u"7,5"_s, true);
    f.h.field(u"Taux_utilisateur"_s)->setFocus();
    QCOMPARE(f.affiche(u"Taxe_Tva"_s), u"7.50%"_s);
    QCOMPARE(f.affiche(u"Taux_utilisateur"_s), u"0.50"_s);
    QCOMPARE(f.d().Taxe_Tva.value(u"Taxe_Tva"_s).value<Money>(), m("7.5"));
    f.h.click(u"Sauvgarder_Tva"_s);
    QCOMPARE(f.stockes(u"select Taxe_Tva from Taxe_Tva order by Taxe_Tva"_s), (QList<Money>{m("7.5"), m("19")}));
    f.form->Grid->view()->setFocus(); // the disabled button handed the focus back to the rate
    QCOMPARE(f.affiche(u"Taxe_Tva"_s), u"7.50%"_s);
    // A new bracket's rate too, once posted.
    f.bareme().append();
    f.bareme()[u"De"_s] = m("10000");
    f.bareme()[u"A"_s] = m("20000");
    f.bareme()[u"Taux_HONORAIRES"_s] = m("12.25");
    f.bareme().post();
    QCOMPARE(grille->index(f.form->Grid->rowCount() - 1, colonne).data().toString(), u"12.25%"_s);
    QVERIFY(f.messages.said().isEmpty());
}

void TestTauxTaxe::failingSaveIsShown()
{
    Tarifs f;
    f.show();
    // The VAT rate is required: an emptied rate is refused with the error box.
    f.h.type(u"Taxe_Tva"_s, u"1"_s, true);
    QTest::keyClick(f.h.field(u"Taxe_Tva"_s), Qt::Key_Backspace);
    QVERIFY(f.d().Taxe_Tva.isEditing());
    f.h.click(u"Sauvgarder_Tva"_s);
    QCOMPARE(f.messages.said().size(), 1);
    QCOMPARE(f.messages.said().first().kind, ScriptedMessages::Error);
    QCOMPARE(f.stockes(u"select Taxe_Tva from Taxe_Tva order by Taxe_Tva"_s), (QList<Money>{m("9"), m("19")}));
}

void TestTauxTaxe::feeScaleKeys()
{
    Tarifs f;
    f.show();
    Dataset& b = f.bareme();
    // Insert adds a bracket; it may overlap another one.
    f.touche(Qt::Key_Insert);
    QCOMPARE(b.state(), Dataset::Insert);
    b[u"De"_s] = m("5000");
    b[u"A"_s] = m("50000");
    b[u"Taux_HONORAIRES"_s] = m("8");
    b.post();
    QCOMPARE(f.stockes(u"select De from Taux_HONORAIRES order by De"_s), (QList<Money>{m("0"), m("5000")}));
    // Ctrl+Delete deletes the current bracket once confirmed.
    QVERIFY(b.locate(u"De"_s, QVariant::fromValue(m("0"))));
    f.messages.answerConfirm(false);
    f.touche(Qt::Key_Delete, Qt::ControlModifier);
    QCOMPARE(f.fx->count(u"select count(*) from Taux_HONORAIRES"_s), 2);
    f.messages.answerConfirm(true);
    f.touche(Qt::Key_Delete, Qt::ControlModifier);
    QCOMPARE(f.stockes(u"select De from Taux_HONORAIRES order by De"_s), QList<Money>{m("5000")});
    QCOMPARE(f.messages.said(), (QList<Said>{{ScriptedMessages::Confirm, u"Confirmez la Suppression ?"_s},
                                             {ScriptedMessages::Confirm, u"Confirmez la Suppression ?"_s}}));
}

void TestTauxTaxe::closing_data()
{
    QTest::addColumn<QString>("A");      // the pending bracket's upper bound ("": none given)
    QTest::addColumn<int>("tranches");   // brackets stored afterwards
    QTest::newRow("a complete bracket is posted") << u"90000"_s << 2;
    QTest::newRow("a bound missing: dropped silently") << QString() << 1;
}

void TestTauxTaxe::closing()
{
    QFETCH(QString, A);
    QFETCH(int, tranches);
    Tarifs f;
    f.show();
    f.h.type(u"Taxe_Tva"_s, u"5"_s, true);             // not saved: lost
    f.h.type(u"Taux_utilisateur"_s, u"33"_s, true);    // not saved: dropped too
    f.touche(Qt::Key_Insert);
    Dataset& b = f.bareme();
    b[u"De"_s] = m("10000");
    if (!A.isEmpty())
        b[u"A"_s] = *Money::parse(A);
    b[u"Taux_HONORAIRES"_s] = m("6");
    f.form->reject();
    QCOMPARE(f.fx->count(u"select count(*) from Taux_HONORAIRES"_s), tranches);
    QVERIFY(f.messages.said().isEmpty());
    QCOMPARE(f.stockes(u"select Taxe_Tva from Taxe_Tva order by Taxe_Tva"_s), (QList<Money>{m("9"), m("19")}));
    QCOMPARE(f.fx->count(u"select count(*) from t_configuration where Taux_utilisateur = :t"_s,
                         {{u"t"_s, QVariant::fromValue(m("33"))}}),
             0);
    // The VAT and the fee scale are closed; the configuration row stays open.
    QVERIFY(!f.d().Taxe_Tva.isActive());
    QVERIFY(!b.isActive());
    QVERIFY(f.d().t_configuration.isActive());
    QVERIFY(!f.d().t_configuration.isEditing());
}

QTEST_MAIN(TestTauxTaxe)
#include "tst_taux_taxe.moc"
