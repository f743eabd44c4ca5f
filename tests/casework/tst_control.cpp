// TULM_DATABASE_TEST: runs on SQLite and on PostgreSQL.
// The client verification queue: recording a result (only while the
// request is still pending, whatever another workstation did), the
// all-requests list, and the watch screen of the user "Control" with its
// alert.
#include "FenetreTest.h"

#include "casework/AlerteSonore.h"
#include "casework/U_Control.h"
#include "casework/U_Tout_Control.h"
#include "support/FormHarness.h"
#include "widgets/DataGrid.h"
#include "widgets/ModalRunner.h"
#include "widgets/ScriptedMessages.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <memory>

using namespace Qt::StringLiterals;
using data1test::Fixture;
using tulm::widgets::ScriptedMessages;
using tulm::widgets::ScriptedModalRunner;

namespace {

// Counts what the watch screen asked of its alert.
struct AlerteEnregistree : AlerteSonore {
    int* joue;
    int* arrete;
    AlerteEnregistree(int* j, int* a) : joue(j), arrete(a) {}
    void jouer() override { ++*joue; }
    void arreter() override { ++*arrete; }
};

struct Queue : FenetreTest {
    std::unique_ptr<TF_Control> form;
    int joue = 0;
    int arrete = 0;

    Queue()
        : FenetreTest(QStringList{u"agent1"_s, u"Control"_s})
    {
        sql(u"insert into Client (Num_Client, Num_Code, Nom) values (1, 'C001', 'BANQUE')"_s);
        for (int i = 0; i < 3; ++i)
            demande(QString(u"NOM"_s + QString::number(i + 1)));
    }
    // A request arriving from outside the program.
    void demande(const QString& nom)
    {
        sql(u"insert into Client_Control (Num_Client, Nom, N_Cheque, Montant, control1) values (1, :n, 'CH', :m, "
            "'En Cours')"_s,
            {{u"n"_s, nom}, {u"m"_s, QVariant::fromValue(tulm::db::Money::fromUnits(100))}});
    }
    void show()
    {
        form = std::make_unique<TF_Control>();
        form->setAlerte(std::make_unique<AlerteEnregistree>(&joue, &arrete));
        h.setForm(form.get());
        h.show();
    }
    QString etat(const QString& nom)
    {
        return fx->scalar(u"select control1 from Client_Control where Nom = :n"_s, {{u"n"_s, nom}}).toString();
    }
    void decider(const QString& nom, const QString& resultat)
    {
        QVERIFY(form->Client_Control.locate(u"Nom"_s, nom));
        form->control1->setCurrentText(resultat);
        QTest::mouseClick(form->Actualiser, Qt::LeftButton);
    }
};

} // namespace

class TestControl : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void recordResult();
    void decidedElsewhereIsKept();
    void watchScreen();
    void otherUsersHaveNoWatch();
    void chimeIsAWaveFile();
};

void TestControl::recordResult()
{
    Queue f;
    f.show();
    QVERIFY(f.form->control1->isVisible() && f.form->Actualiser->isVisible());
    QCOMPARE(f.form->control1->currentText(), u"En Cours"_s);
    QCOMPARE(f.form->grid()->rowCount(), 3);
    QCOMPARE(f.form->grid()->footerValue(u"Montant"_s).value<tulm::db::Money>(), tulm::db::Money::fromUnits(300));
    QCOMPARE(f.form->Client_Control.value(u"NN"_s).toString(), u"C001"_s);
    f.h.screenshot(u"control"_s);

    // The observation typed on the record is posted with the result.
    f.form->Client_Control.locate(u"Nom"_s, u"NOM2"_s);
    f.form->showRecordPage();
    f.h.type(u"Observation"_s, u"Verifie par telephone"_s);
    f.form->showListPage();
    f.decider(u"NOM2"_s, u"Refuser"_s);
    QCOMPARE(f.etat(u"NOM2"_s), u"Refuser"_s);
    QCOMPARE(f.fx->scalar(u"select Observation from Client_Control where Nom = 'NOM2'"_s).toString(),
             u"Verifie par telephone"_s);
    QCOMPARE(f.form->grid()->rowCount(), 2);
    QCOMPARE(f.form->control1->currentText(), u"En Cours"_s);

    // Left at "En Cours": nothing changes, the list is read again.
    f.demande(u"NOM4"_s);
    f.decider(u"NOM1"_s, u"En Cours"_s);
    QCOMPARE(f.etat(u"NOM1"_s), u"En Cours"_s);
    QCOMPARE(f.form->grid()->rowCount(), 3);

    // The all-requests list shows the decided one too.
    QStringList etats;
    f.runner.on(u"F_Tout_Control"_s, [&etats](QDialog& dlg) {
        auto& w = static_cast<TF_Tout_Control&>(dlg);
        w.grab().save(tulm::test::screenshotFolder() + u"/tout_control.png"_s);
        const auto rows = w.grid()->exportRows();
        const int i = int(rows.fields.indexOf(u"control1"_s));
        for (const auto& r : rows.rows)
            etats << r.value(i).toString();
        return int(QDialog::Rejected);
    });
    f.form->command(u"Control"_s)->click();
    QCOMPARE(etats, (QStringList{u"En Cours"_s, u"Refuser"_s, u"En Cours"_s, u"En Cours"_s}));
}

void TestControl::decidedElsewhereIsKept()
{
    Queue f;
    f.show();
    // Another workstation accepts NOM1 after this one read the list.
    f.sql(u"update Client_Control set control1 = 'Accepter' where Nom = 'NOM1'"_s);
    f.decider(u"NOM1"_s, u"Refuser"_s);
    QCOMPARE(f.etat(u"NOM1"_s), u"Accepter"_s);
    QVERIFY(f.messages.said().isEmpty());
    QCOMPARE(f.form->grid()->rowCount(), 2);
}

void TestControl::watchScreen()
{
    Queue f;
    f.fx->becomeUser(u"Control"_s);
    f.show();
    QVERIFY(f.form->estSurveillance());
    QVERIFY(!f.form->control1->isVisible() && !f.form->Actualiser->isVisible());
    QVERIFY(f.form->Minuterie->isActive());
    QCOMPARE(f.form->Minuterie->interval(), 2000);
    f.h.screenshot(u"control_surveillance"_s);

    // Nothing new: the sound is stopped, not played.
    f.form->MinuterieTimer();
    QCOMPARE(f.joue, 0);
    QCOMPARE(f.arrete, 1);
    // A new request sounds.
    f.demande(u"NOM4"_s);
    f.form->MinuterieTimer();
    QCOMPARE(f.joue, 1);
    QCOMPARE(f.form->grid()->rowCount(), 4);
    // Two arriving between two ticks sound once.
    f.demande(u"NOM5"_s);
    f.demande(u"NOM6"_s);
    f.form->MinuterieTimer();
    QCOMPARE(f.joue, 2);
    // One decided elsewhere: the count drops, it sounds too.
    f.sql(u"update Client_Control set control1 = 'Accepter' where Nom = 'NOM1'"_s);
    f.form->MinuterieTimer();
    QCOMPARE(f.joue, 3);
    // Then the next tick stops it.
    const int arrets = f.arrete;
    f.form->MinuterieTimer();
    QCOMPARE(f.joue, 3);
    QCOMPARE(f.arrete, arrets + 1);

    // The real timer drives it too.
    f.form->Minuterie->setInterval(10);
    f.demande(u"NOM7"_s);
    QTRY_COMPARE(f.joue, 4);
    f.form->reject();
    QVERIFY(!f.form->Minuterie->isActive());
}

void TestControl::otherUsersHaveNoWatch()
{
    Queue f;
    f.show();
    QVERIFY(!f.form->estSurveillance());
    QVERIFY(!f.form->Minuterie->isActive());
    f.demande(u"NOM4"_s);
    QTest::qWait(50);
    QCOMPARE(f.joue, 0);
}

void TestControl::chimeIsAWaveFile()
{
    const QByteArray wav = tulm::casework::sonAlerteWav();
    QVERIFY(wav.startsWith("RIFF"));
    QCOMPARE(wav.mid(8, 8), QByteArray("WAVEfmt "));
    QCOMPARE(qFromLittleEndian<quint32>(wav.constData() + 4), quint32(wav.size() - 8));
    QCOMPARE(qFromLittleEndian<quint32>(wav.constData() + 40), quint32(wav.size() - 44));
    // Not silence.
    qint16 crete = 0;
    for (qsizetype i = 44; i + 1 < wav.size(); i += 2)
        crete = std::max<qint16>(crete, qAbs(qFromLittleEndian<qint16>(wav.constData() + i)));
    QVERIFY(crete > 1000);
}

QTEST_MAIN(TestControl)
#include "tst_control.moc"
