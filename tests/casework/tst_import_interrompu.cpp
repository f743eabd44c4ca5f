// TULM_DATABASE_TEST: runs on SQLite and on PostgreSQL.
// A debtor import interrupted part way (the workstation killed, a failure
// between two rows, the user's "Annuler"), then run again on the same file:
// every row is there once, none twice, none lost.
#include "../core/tst_data1_fixture.h"
#include "classeur_python.h"

#include "casework/ImportDebiteurStore.h"
#include "casework/U_Importer_Excel_Debiteur.h"
#include "db/Connection.h"
#include "widgets/Progression.h"
#include "widgets/ScriptedMessages.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QListView>
#include <QProcess>
#include <QPushButton>
#include <QSqlQuery>
#include <QThread>
#include <QtTest>

#include <csignal>
#include <stdexcept>

using namespace Qt::StringLiterals;
using data1test::Fixture;
using tulm::db::Dataset;
using tulm::widgets::Progression;
using tulm::widgets::ScriptedMessages;
using namespace tulm::casework;

namespace {

const QDateTime Horloge(QDate(2026, 3, 15), QTime(10, 0));

// A workbook of `n` debtors "DEBITEUR 00000"... with their amounts.
void ecrireClasseur(const QString& chemin, int n)
{
    importtest::classeur(chemin,
                         u"wb = openpyxl.Workbook(write_only=True); ws = wb.create_sheet()\n"
                         "ws.append(['Nom', 'Montant'])\n"
                         "for i in range(int(sys.argv[2])): ws.append(['DEBITEUR %05d' % i, 100 + i])\n"
                         "wb.save(sys.argv[1])\n"_s,
                         {QString::number(n)});
}

// The other workstation: the same program on the same database, importing
// the workbook through the window until it is killed.
int importerEnEnfant(const QStringList& args)
{
    const QString base = args.value(2), dossier = args.value(3), fichier = args.value(4);
    tulm::db::ConnectionParams params = tulm::test::TestDatabase::serverParams(dossier);
    params.database = base;
    TData1 data;
    data.connectTo(params);
    data.C1.setClockOverride([] { return Horloge; });
    if (!data.utilisateur.locate(u"utilisateur"_s, u"agent1"_s))
        return 2;
    data.Client.open();
    ScriptedMessages messages;
    tulm::widgets::ScopedMessages scoped(messages);
    messages.answerConfirm(true);
    TF_Importer_Excel_Debiteur w;
    w.ChargerFichier(fichier);
    w.BtnImporterClick();
    return 0;
}

} // namespace

class TestImportInterrompu : public QObject {
    Q_OBJECT
    QTemporaryDir m_config;
    QTemporaryDir m_fichiers;
    std::unique_ptr<Fixture> fx;
    ScriptedMessages messages;
    std::unique_ptr<tulm::widgets::ScopedMessages> scoped;

    qlonglong compter(const QString& sql) { return fx->count(sql); }
    // Every debtor of the workbook once: `n` rows, `n` names.
    void chacunUneFois(int n)
    {
        QCOMPARE(compter(u"select count(*) from Debiteur"_s), qlonglong(n));
        QCOMPARE(compter(u"select count(distinct Nom) from Debiteur"_s), qlonglong(n));
        QCOMPARE(compter(u"select count(*) from Debiteur where Num_Code_Debiteur like 'D%'"_s), qlonglong(n));
    }

private Q_SLOTS:
    void initTestCase()
    {
        data1test::isolateWorkstation(m_config);
        ecrireClasseur(m_fichiers.filePath(u"debiteurs.xlsx"_s), 2000);
        ecrireClasseur(m_fichiers.filePath(u"peu.xlsx"_s), 40);
    }
    void init()
    {
        fx = std::make_unique<Fixture>();
        fx->setClock(Horloge);
        fx->setAllRights(true);
        scoped = std::make_unique<tulm::widgets::ScopedMessages>(messages);
        messages = ScriptedMessages();
        Dataset& c = fx->d().Client;
        c.open();
        c.append();
        c[u"Societe"_s] = u"CREANCIER"_s;
        c.post();
    }
    void cleanup()
    {
        scoped.reset();
        fx.reset();
    }

    // The workstation dies while the import runs (SIGKILL, between two
    // batches or inside one): the batches committed stay, the rest is gone.
    // The same file imported again adds the rest and nothing twice, and the
    // window says how far the first import had got.
    void tueePuisRelancee()
    {
        const QString fichier = m_fichiers.filePath(u"debiteurs.xlsx"_s);
        QProcess enfant;
        enfant.setProcessChannelMode(QProcess::ForwardedChannels);
        enfant.start(QCoreApplication::applicationFilePath(),
                     {u"--importer-en-enfant"_s, fx->database().params().database,
                      fx->database().params().dataFolder, fichier});
        QVERIFY(enfant.waitForStarted());
        // Killed as soon as its first batch is in, in the middle of the next.
        auto lecteur = fx->database().openAnother(u"lecteur"_s);
        QElapsedTimer attente;
        attente.start();
        qlonglong avant = 0;
        while ((avant = lecteur->scalar(u"select count(*) from Debiteur"_s).toLongLong()) < 1000
               && enfant.state() == QProcess::Running && attente.elapsed() < 60000)
            QThread::msleep(2);
        ::kill(pid_t(enfant.processId()), SIGKILL);
        QVERIFY(enfant.waitForFinished());
        lecteur.reset();
        avant = compter(u"select count(*) from Debiteur"_s);
        QCOMPARE(avant, 1000);

        TF_Importer_Excel_Debiteur w;
        w.ChargerFichier(fichier);
        QCOMPARE(w.FLignes().size(), 2000);
        QCOMPARE(w.Memo->model()->index(w.Memo->model()->rowCount() - 1, 0).data().toString(),
                 DejaImportees(1000, 2000));
        messages.answerConfirm(true);
        w.BtnImporterClick();
        chacunUneFois(2000);
        QCOMPARE(messages.said()[0].text, QuestionImport(1000));
        QCOMPARE(messages.said().last().text, BilanImport(1000, 0, 1000).message);

        // A third time: everything is there already.
        w.ChargerFichier(fichier);
        w.BtnImporterClick();
        QCOMPARE(messages.said().last().text, RienAImporter(2000));
        chacunUneFois(2000);
    }

    // A failure between two rows, anywhere in a batch or at its end, undoes
    // the batch under way and nothing else; run again, the import stores
    // each row once. Batches of 10 rows, 25 rows.
    void echecEntreDeuxLignes_data()
    {
        QTest::addColumn<int>("apres");  // rows handled when it fails
        QTest::addColumn<int>("restees"); // rows stored by then
        QTest::newRow("fin du premier lot, avant sa validation") << 10 << 0;
        QTest::newRow("première ligne du second lot") << 11 << 10;
        QTest::newRow("milieu du second lot") << 15 << 10;
        QTest::newRow("dernière ligne") << 25 << 20;
    }
    void echecEntreDeuxLignes()
    {
        QFETCH(int, apres);
        QFETCH(int, restees);
        TData1& d = fx->d();
        QList<LigneExcel> lignes;
        QList<int> numeros;
        Presents presents;
        presents.fill(true);
        for (int i = 0; i < 25; ++i) {
            LigneExcel l;
            l[ColNom] = u"DEBITEUR %1"_s.arg(i, 5, 10, QChar(u'0'));
            l[ColMontant] = u"100"_s;
            lignes << l;
            numeros << i + 2;
        }
        const QString empreinte = u"0123456789abcdef"_s;
        const auto aucunEchec = [](int, const QString& e) { QFAIL(qPrintable(e)); };
        {
            ImportDebiteurStore store(d, d.Client.value(u"Num_Client"_s));
            QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                                     store.importerTout(lignes, numeros, presents, empreinte, aucunEchec,
                                                        [&](int fait, int) {
                                                            if (fait == apres)
                                                                throw std::runtime_error("poste arrêté");
                                                            return true;
                                                        },
                                                        10));
        }
        QCOMPARE(compter(u"select count(*) from Debiteur"_s), qlonglong(restees));
        ImportDebiteurStore store(d, d.Client.value(u"Num_Client"_s));
        const auto r = store.importerTout(lignes, numeros, presents, empreinte, aucunEchec, {}, 10);
        QCOMPARE(r.importes, 25 - restees);
        QCOMPARE(r.deja, restees);
        chacunUneFois(25);
        // Other rows (another print) are other debtors, even with the same numbers.
        QCOMPARE(store.importerTout(lignes.mid(0, 3), numeros.mid(0, 3), presents, u"autre"_s, aucunEchec).importes, 3);
    }

    // A debtor deleted since its import is no longer "already imported".
    void debiteurSupprimeReimporte()
    {
        TData1& d = fx->d();
        Presents presents;
        presents.fill(true);
        LigneExcel a, b;
        a[ColNom] = u"PREMIER"_s;
        b[ColNom] = u"SECOND"_s;
        a[ColMontant] = b[ColMontant] = u"100"_s;
        const auto aucunEchec = [](int, const QString& e) { QFAIL(qPrintable(e)); };
        ImportDebiteurStore store(d, d.Client.value(u"Num_Client"_s));
        QCOMPARE(store.importerTout({a, b}, {2, 3}, presents, u"e"_s, aucunEchec).importes, 2);
        fx->setup().exec(u"delete from Debiteur where Nom = 'SECOND'"_s);
        const auto r = store.importerTout({a, b}, {2, 3}, presents, u"e"_s, aucunEchec);
        QCOMPARE(r.importes, 1);
        QCOMPARE(r.deja, 1);
        QCOMPARE(compter(u"select count(*) from Debiteur where Nom = 'SECOND'"_s), 1);
        QCOMPARE(compter(u"select count(*) from Debiteur_Import"_s), 2);
    }

    // The same rows imported on another workstation at the same time: a row
    // it recorded meanwhile is not stored a second time, and the rows after
    // it are numbered as if it had not been tried.
    void ligneEnregistreeParUnAutrePoste()
    {
        TData1& d = fx->d();
        Presents presents;
        presents.fill(true);
        LigneExcel l;
        l[ColMontant] = u"100"_s;
        ImportDebiteurStore store(d, d.Client.value(u"Num_Client"_s));
        l[ColNom] = u"PREMIER"_s;
        QVERIFY(store.importer(l, presents, u"e"_s, 2));
        fx->setup().exec(u"insert into Debiteur_Import (Num_Client, Empreinte, Ligne, Num_Debiteur) "
                         "values (:c, 'e', 3, 1)"_s,
                         {{u"c"_s, d.Client.value(u"Num_Client"_s)}});
        l[ColNom] = u"AUTRE POSTE"_s;
        QVERIFY(!store.importer(l, presents, u"e"_s, 3));
        l[ColNom] = u"TROISIEME"_s;
        QVERIFY(store.importer(l, presents, u"e"_s, 4));
        QCOMPARE(compter(u"select count(*) from Debiteur"_s), 2);
        QCOMPARE(compter(u"select Num_Debiteur from Debiteur where Nom = 'TROISIEME'"_s), 2);
        QCOMPARE(fx->scalar(u"select Num_Code_Debiteur from Debiteur where Nom = 'TROISIEME'"_s).toString(),
                 u"D202603003"_s);
    }

    // "Annuler" while the window imports: the rows stored so far stay, the
    // others wait for the next "3) Importer", which stores only them.
    void annuleeParLUtilisateur()
    {
        TF_Importer_Excel_Debiteur w;
        w.ChargerFichier(m_fichiers.filePath(u"peu.xlsx"_s));
        messages.answerConfirm(true);
        QString detail;
        // Pressed as soon as the window shows how far the import is.
        QMetaObject::invokeMethod(
            &w,
            [&] {
                auto* p = w.findChild<Progression*>();
                QVERIFY(p && p->isVisible());
                QCOMPARE(p->Texte->text(), u"Importation..."_s);
                detail = p->Detail->text();
                p->Annuler->click();
            },
            Qt::QueuedConnection);
        w.BtnImporterClick();
        QCOMPARE(detail, u"1 sur 40"_s);
        const qlonglong faites = compter(u"select count(*) from Debiteur"_s);
        QCOMPARE(faites, 1);
        QVERIFY(w.BtnImporter->isEnabled());
        QCOMPARE(w.FLignes().size(), 40);
        QCOMPARE(messages.said().last().text, BilanImport(1, 0, 0, 39).message);
        QVERIFY(!w.findChild<Progression*>());

        messages.answerConfirm(true);
        w.BtnImporterClick();
        QCOMPARE(messages.said().last().text, BilanImport(39, 0, 1).message);
        chacunUneFois(40);
        QVERIFY(!w.BtnImporter->isEnabled());
    }
};

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.value(1) == u"--importer-en-enfant")
        return importerEnEnfant(args);
    TestImportInterrompu test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_import_interrompu.moc"
