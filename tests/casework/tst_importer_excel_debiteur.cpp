// TULM_DATABASE_TEST: runs on SQLite and on PostgreSQL.
// The debtor import window on real workbooks: columns recognised by title,
// rows checked and previewed, the accepted ones imported as confirmed debtors
// with their fees; a row whose confirmation fails leaves nothing behind; a
// second workbook replaces the first; an unreadable file is explained.
#include "../core/tst_data1_fixture.h"

#include "casework/DebiteurStore.h"
#include "casework/ImportDebiteurStore.h"
#include "casework/U_Debiteur.h"
#include "casework/U_Importer_Excel_Debiteur.h"
#include "db/Connection.h"
#include "widgets/ModalRunner.h"
#include "widgets/Progression.h"
#include "widgets/ScriptedMessages.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QProcess>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QPushButton>
#include <QTableView>
#include <QtTest>

using namespace Qt::StringLiterals;
using data1test::Fixture;
using tulm::db::Dataset;
using tulm::db::Money;
using tulm::widgets::ScriptedMessages;
using namespace tulm::casework;

namespace {

Money m(const char* t)
{
    return *Money::parse(QString::fromLatin1(t));
}

// The message list, a line per message.
QString memo(const TF_Importer_Excel_Debiteur& w)
{
    const QAbstractItemModel* m = w.Memo->model();
    QStringList lignes;
    for (int r = 0; r < m->rowCount(); ++r)
        lignes << m->index(r, 0).data().toString();
    return lignes.join(u'\n');
}

} // namespace

class TestImporterExcelDebiteur : public QObject {
    Q_OBJECT
    QTemporaryDir m_config;
    QTemporaryDir m_files;
    std::unique_ptr<Fixture> fx;
    ScriptedMessages messages;
    std::unique_ptr<tulm::widgets::ScopedMessages> scoped;

    QString file(const QString& name) const { return m_files.filePath(name); }
    QVariant scalar(const QString& sql, const QVariantMap& p = {}) { return fx->scalar(sql, p); }

private Q_SLOTS:
    void initTestCase()
    {
        data1test::isolateWorkstation(m_config);
        QProcess p;
        p.start(u"/usr/bin/python3"_s, {QFINDTESTDATA("import_workbooks.py"), m_files.path()});
        QVERIFY(p.waitForFinished(60000));
        QVERIFY2(p.exitCode() == 0, p.readAllStandardError().constData());
        QProcess s;
        s.start(u"/usr/bin/python3"_s, {QFINDTESTDATA("../sheet/import_samples.py"), m_files.path()});
        QVERIFY(s.waitForFinished(60000));
    }
    void init()
    {
        fx = std::make_unique<Fixture>();
        fx->setClock(QDateTime(QDate(2026, 3, 15), QTime(10, 0)));
        fx->setAllRights(true);
        scoped = std::make_unique<tulm::widgets::ScopedMessages>(messages);
        messages = ScriptedMessages();
        Dataset& c = fx->d().Client;
        c.open();
        c.append();
        c[u"Societe"_s] = u"CREANCIER"_s;
        c.post();
        fx->d().Debiteur.open();
        // Brackets from 1 000: a smaller claim takes the last bracket's rate.
        for (const auto& [de, a, taux] : {std::tuple{"1000", "100000", "10"}, std::tuple{"100000", "1000000000", "5"}})
            fx->setup().exec(u"insert into Taux_HONORAIRES (De, A, Taux_HONORAIRES) values (:d, :a, :t)"_s,
                             {{u"d"_s, QVariant::fromValue(m(de))},
                              {u"a"_s, QVariant::fromValue(m(a))},
                              {u"t"_s, QVariant::fromValue(m(taux))}});
    }
    void cleanup()
    {
        scoped.reset();
        fx.reset();
    }

    void readsChecksAndImports()
    {
        // The row named ECHEC cannot be confirmed: its row must vanish whole.
        if (fx->setup().engine() == tulm::db::Engine::Postgres) {
            fx->setup().exec(u"create function refus() returns trigger as $$ begin "
                             "if new.Nom = 'ECHEC' then raise exception 'confirmation refusée'; end if; "
                             "return new; end $$ language plpgsql"_s);
            fx->setup().exec(u"create trigger refus before update of Num_Code_Debiteur on Debiteur "
                             "for each row execute function refus()"_s);
        } else {
            fx->setup().exec(u"create trigger refus before update of Num_Code_Debiteur on Debiteur "
                             "when new.Nom = 'ECHEC' begin select raise(abort, 'confirmation refusée'); end"_s);
        }
        TF_Importer_Excel_Debiteur w;
        QCOMPARE(w.LblClient->text(), u"Client : CREANCIER   (les débiteurs importés lui seront rattachés)"_s);
        QVERIFY(!w.BtnImporter->isEnabled());
        messages.answerFile(file(u"debiteurs.xlsx"_s));
        w.BtnFichierClick();

        QCOMPARE(w.LblEtat->text(),
                 u"debiteurs.xlsx : 3 ligne(s) correcte(s) à importer, 2 ligne(s) en erreur (ignorées)."_s);
        QCOMPARE(memo(w).split(u'\n'),
                 (QStringList{u"Colonnes reconnues par leur titre : B = Nom ;  I = Prénom ;  A = Société ;  "
                              "D = Mobile ;  E = Clé CCP ;  C = Montant de la créance ;  H = Frais de dépôt HT ;  "
                              "G = Date du contrat ;  "_s,
                              u"Colonnes ignorées (titre inconnu) : F (Couleur) ;  "_s,
                              u"Ligne 4 : Nom ou Société manquant \u2014 ligne ignorée"_s,
                              u"Ligne 6 : Montant invalide : « cent » \u2014 ligne ignorée"_s}));
        QCOMPARE(w.FNumeros(), (QList<int>{2, 5, 7}));
        QCOMPARE(w.FLignes()[0][9], u"0551234567"_s);  // nine-digit number in a phone column
        QCOMPARE(w.FLignes()[0][26], u"09/03/2024"_s); // date cell
        QCOMPARE(w.FLignes()[1][24], u"1234.5"_s);     // amount written back
        QCOMPARE(w.FLignes()[1][26], u"01/02/2024"_s); // year first, time after "T"
        // Blank row skipped: five rows shown, with their verdicts.
        const QAbstractItemModel* apercu = w.GrilleApercu->model();
        QCOMPARE(apercu->rowCount(), 5);
        QCOMPARE(apercu->columnCount(), 10);
        QCOMPARE(apercu->headerData(1, Qt::Horizontal).toString(), u"B Nom"_s);
        QCOMPARE(apercu->index(0, 9).data().toString(), u"OK"_s);
        QCOMPARE(apercu->index(1, 0).data().toInt(), 4);
        QCOMPARE(apercu->index(1, 9).data().toString(), u"ERREUR : Nom ou Société manquant"_s);
        QVERIFY(w.BtnImporter->isEnabled());
        QVERIFY(w.grab().save(tulm::test::screenshotFolder() + u"/importer_excel_debiteur.png"_s));

        // A "No" imports nothing.
        messages.answerConfirm(false);
        w.BtnImporterClick();
        QCOMPARE(scalar(u"select count(*) from Debiteur"_s).toInt(), 0);

        messages.answerConfirm(true);
        w.BtnImporterClick();
        QCOMPARE(messages.said().last().text,
                 u"2 débiteur(s) importé(s).\r\n1 ligne(s) en échec : voir la liste en bas de la fenêtre."_s);
        QCOMPARE(w.LblEtat->text(), u"2 débiteur(s) importé(s), 1 en échec."_s);
        QVERIFY(memo(w).contains(u"\nLigne 7 : importation impossible ("_s));
        QVERIFY(memo(w).contains(u"confirmation refusée"_s));
        QVERIFY(!w.BtnImporter->isEnabled());
        QVERIFY(w.FLignes().isEmpty());
        // Nothing of the failed row stays, not even a provisional debtor.
        QCOMPARE(scalar(u"select count(*) from Debiteur where Nom = 'ECHEC'"_s).toInt(), 0);
        QCOMPARE(scalar(u"select count(*) from Debiteur where Num_Code_Debiteur like 'P%'"_s).toInt(), 0);

        // Confirmed as the debtor file confirms: one above every code in use,
        // the row's own provisional code included; fees from the brackets.
        QSqlQuery q = fx->setup().exec(
            u"select Societe, Nom, Num_Code_Debiteur, mobile, cle_ccp, Date_Contrat, Montant_Creance, "
            "Taux_HONORAIRES, HONORAIRES_HT, Nature_Creance, utilisateur, Num_Client from Debiteur order by Num_Debiteur"_s);
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), u"SARL ATLAS"_s);
        QCOMPARE(q.value(2).toString(), u"D202403002"_s);
        QCOMPARE(q.value(3).toString(), u"0551234567"_s);
        QCOMPARE(q.value(4).toString(), u"12"_s); // cut to the column's two characters
        QCOMPARE(fx->d().C1.dialect().fromDb(q.value(6), tulm::db::Type::Money).value<Money>(), m("150000"));
        QCOMPARE(fx->d().C1.dialect().fromDb(q.value(7), tulm::db::Type::Money).value<Money>(), m("5"));
        QCOMPARE(fx->d().C1.dialect().fromDb(q.value(8), tulm::db::Type::Money).value<Money>(), m("7500"));
        QCOMPARE(q.value(9).toString(), u"Facture Impayé"_s);
        QCOMPARE(q.value(10).toString(), u"agent1"_s);
        QVERIFY(q.next());
        QCOMPARE(q.value(1).toString(), u"BENALI"_s);
        QCOMPARE(q.value(2).toString(), u"D202402003"_s);
        QCOMPARE(q.value(3).toString(), u"0661234567"_s);
        QCOMPARE(fx->d().C1.dialect().fromDb(q.value(6), tulm::db::Type::Money).value<Money>(), m("1234.5"));
        QCOMPARE(fx->d().C1.dialect().fromDb(q.value(7), tulm::db::Type::Money).value<Money>(), m("10"));
        QVERIFY(!q.next());
        // The debtor list shows them.
        QCOMPARE(fx->d().Debiteur.recordCount(), 2);
    }

    // Numbers and codes are read once per import; when another workstation
    // takes the next ones meanwhile, the clash reads them again.
    void numbersReadAgainAfterAClash()
    {
        TData1& d = fx->d();
        ImportDebiteurStore store(d, d.Client.value(u"Num_Client"_s));
        Presents presents;
        presents.fill(true);
        LigneExcel l;
        l[ColNom] = u"PREMIER"_s;
        l[ColMontant] = u"100"_s;
        l[ColContrat] = u"09/03/2024"_s;
        store.importer(l, presents);
        fx->setup().exec(u"insert into Debiteur (Num_Client, Num_Debiteur, Nom, Num_Code_Debiteur) "
                         "values (:c, 2, 'AILLEURS', 'D202403003')"_s,
                         {{u"c"_s, d.Client.value(u"Num_Client"_s)}});
        l[ColNom] = u"SECOND"_s;
        store.importer(l, presents);
        QCOMPARE(scalar(u"select Num_Code_Debiteur from Debiteur where Nom = 'PREMIER'"_s).toString(),
                 u"D202403002"_s);
        QCOMPARE(scalar(u"select Num_Code_Debiteur from Debiteur where Nom = 'SECOND'"_s).toString(),
                 u"D202403004"_s);
        QCOMPARE(scalar(u"select Num_Debiteur from Debiteur where Nom = 'SECOND'"_s).toInt(), 3);
    }

    // On PostgreSQL a statement prepared while the debtor table was empty
    // keeps the plan of an empty table: the confirmation of each row would
    // scan the whole table, longer with every row. Into a table emptied and
    // vacuumed, only the rows of the first batch, while the table is small,
    // may be confirmed by a scan; none of the rows after it.
    void confirmationDoesNotScanTheTablePerRow()
    {
        if (fx->setup().engine() != tulm::db::Engine::Postgres)
            QSKIP("the plans of prepared statements are PostgreSQL's");
        TData1& d = fx->d();
        fx->setup().exec(u"vacuum analyze Debiteur"_s);
        const auto parcours = [&] {
            // The module's own server process hands its counts over first.
            d.C1.exec(u"select pg_stat_force_next_flush()"_s);
            return fx->count(u"select seq_scan from pg_stat_user_tables where relname = 'debiteur'"_s);
        };
        const qlonglong avant = parcours();
        Presents presents;
        presents.fill(true);
        QList<LigneExcel> lignes;
        QList<int> numeros;
        for (int i = 0; i < 1500; ++i) {
            LigneExcel l;
            l[ColNom] = u"DEBITEUR %1"_s.arg(i);
            l[ColMontant] = u"100"_s;
            lignes << l;
            numeros << i + 2;
        }
        QStringList echecs;
        ImportDebiteurStore store(d, d.Client.value(u"Num_Client"_s));
        QCOMPARE(store.importerTout(lignes, numeros, presents, u"empreinte"_s,
                                    [&](int n, const QString& e) { echecs << QString::number(n) + e; }, {}, 500)
                     .importes,
                 1500);
        QCOMPARE(echecs, QStringList());
        const qlonglong scans = parcours() - avant;
        QVERIFY2(scans < 500 + 20, qPrintable(u"%1 parcours de la table"_s.arg(scans)));
        QCOMPARE(scalar(u"select count(*) from Debiteur where Num_Code_Debiteur like 'D%'"_s).toInt(), 1500);
    }

    // An imported debtor is what the debtor file's own rules make of the
    // same row typed and confirmed by hand: defaults, VAT rate, user,
    // password of its provisional code, stamps; only its fees differ, which
    // the import adds from the brackets.
    void importedAsTheRecordRulesMakeIt()
    {
        TData1& d = fx->d();
        fx->setup().exec(u"insert into Taxe_Tva (Taxe_Tva) values (:t)"_s, {{u"t"_s, QVariant::fromValue(m("19"))}});
        Dataset& main = d.Debiteur;
        main.append();
        main[u"Nom"_s] = u"MAIN"_s;
        main[u"Date_Contrat"_s] = QDate(2024, 3, 9);
        main.post();
        QVERIFY(d.confirmerDebiteur());

        Presents presents;
        presents.fill(true);
        LigneExcel l;
        l[ColNom] = u"IMPORT"_s;
        l[ColContrat] = u"09/03/2024"_s;
        ImportDebiteurStore(d, d.Client.value(u"Num_Client"_s)).importer(l, presents);

        const QStringList differents{u"Num_Debiteur"_s, u"Num_Code_Debiteur"_s, u"Mot_de_Passe"_s, u"Nom"_s,
                                     u"Taux_HONORAIRES"_s};
        QSqlQuery q = fx->setup().exec(u"select * from Debiteur order by Num_Debiteur"_s);
        QVERIFY(q.next());
        const QSqlRecord parMain = q.record();
        QVERIFY(q.next());
        const QSqlRecord importe = q.record();
        QVERIFY(!q.next());
        for (int k = 0; k < parMain.count(); ++k) {
            const QString nom = parMain.fieldName(k);
            if (!differents.contains(nom, Qt::CaseInsensitive))
                QVERIFY2(parMain.value(k) == importe.value(k), qPrintable(nom));
        }
        QCOMPARE(importe.value(u"Num_Code_Debiteur"_s).toString(), u"D202403003"_s);
        QCOMPARE(importe.value(u"Mot_de_Passe"_s).toString(), d.pass1(u"P202403002"_s));
        QCOMPARE(d.C1.dialect().fromDb(importe.value(u"HONORAIRES_Taxe_Tva"_s), tulm::db::Type::Money).value<Money>(),
                 m("19"));
        QCOMPARE(importe.value(u"utilisateur"_s).toString(), d.currentUser());
    }

    // An imported debtor owes its claim as the debtor file counts it (claim,
    // fee and filing costs with their taxes), and its names are in capitals
    // as the debtor file keeps them, so that its duplicate check finds them.
    void importedAsTheDebtorFileCountsAndWritesIt()
    {
        TData1& d = fx->d();
        Presents presents;
        presents.fill(true);
        LigneExcel l;
        l[0] = u"Benali"_s;
        l[1] = u"karim"_s;
        l[2] = u"sarl atlas"_s;
        l[3] = u"commerçant"_s;
        l[4] = u"12 rue des oliviers"_s;
        l[5] = u"oran"_s;
        l[6] = u"es sénia"_s;
        l[11] = u"k.benali@exemple.dz"_s;
        l[29] = u"بن علي"_s;
        l[ColMontant] = u"12500"_s;
        l[ColFrais] = u"1000"_s;
        ImportDebiteurStore(d, d.Client.value(u"Num_Client"_s)).importer(l, presents);

        const QVariantList r = fx->row(
            u"select Nom, Prenom, Societe, activite, adresse, Wilaya, region, email, Nom_AR, Dette, Penalite, "
            "Creances_Total, Num_Client, Num_Debiteur from Debiteur"_s,
            {tulm::db::Type::Text, tulm::db::Type::Text, tulm::db::Type::Text, tulm::db::Type::Text,
             tulm::db::Type::Text, tulm::db::Type::Text, tulm::db::Type::Text, tulm::db::Type::Text,
             tulm::db::Type::Text, tulm::db::Type::Money, tulm::db::Type::Money, tulm::db::Type::Money,
             tulm::db::Type::Integer, tulm::db::Type::Integer});
        QCOMPARE(r.mid(0, 9), (QVariantList{u"BENALI"_s, u"KARIM"_s, u"SARL ATLAS"_s, u"COMMERÇANT"_s,
                                            u"12 RUE DES OLIVIERS"_s, u"ORAN"_s, u"ES SÉNIA"_s,
                                            u"k.benali@exemple.dz"_s, u"بن علي"_s}));
        // 12 500 + 10 % with 19 % VAT (1 487.50) + 1 000 of filing costs untaxed.
        QCOMPARE(r[9].value<Money>(), m("14987.5"));
        QCOMPARE(r[10].value<Money>(), Money());
        QCOMPARE(r[11].value<Money>(), m("14987.5"));
        QCOMPARE(DebiteurStore::resteAPayer(d.C1, r[12], r[13]), m("14987.5"));
        QVERIFY(DebiteurStore::nomExiste(d.C1, u"BENALI"_s, u"KARIM"_s));
    }

    // An empty workbook is read in the template's order: its preview shows
    // the first column, "A Nom".
    void emptyWorkbook()
    {
        TF_Importer_Excel_Debiteur w;
        w.ChargerFichier(file(u"vide.xlsx"_s));
        const QAbstractItemModel* apercu = w.GrilleApercu->model();
        QCOMPARE(apercu->columnCount(), 3);
        QCOMPARE(apercu->headerData(1, Qt::Horizontal).toString(), u"A Nom"_s);
        QCOMPARE(apercu->headerData(2, Qt::Horizontal).toString(), u"Contrôle"_s);
        QVERIFY(memo(w).startsWith(u"Aucun titre de colonne reconnu"_s));
        QVERIFY(memo(w).endsWith(AucuneLigne(2)));
    }

    // The debtor file's menu opens the window, with the right to import.
    void openedFromTheDebtorFile()
    {
        tulm::widgets::ScriptedModalRunner runner;
        tulm::widgets::ScopedModalRunner scopedRunner{runner};
        bool ouverte = false;
        runner.on(u"TF_Importer_Excel_Debiteur"_s, [&](QDialog& d) {
            ouverte = F_Importer_Excel_Debiteur == &d;
            return int(QDialog::Rejected);
        });
        {
            TF_Debiteur debiteurs;
            auto* action = debiteurs.findChild<QAction*>(u"Importer_Excel"_s);
            QVERIFY(action->isEnabled());
            action->trigger();
            QVERIFY(ouverte);
            QCOMPARE(F_Importer_Excel_Debiteur, nullptr);
        }
        fx->d().Debiteur_Importer_Excel = false;
        TF_Debiteur sansDroit;
        QVERIFY(!sansDroit.findChild<QAction*>(u"Importer_Excel"_s)->isEnabled());
    }

    void secondWorkbookReplacesTheFirst()
    {
        TF_Importer_Excel_Debiteur w;
        w.ChargerFichier(file(u"debiteurs.xlsx"_s));
        QCOMPARE(w.GrilleApercu->model()->rowCount(), 5);
        w.ChargerFichier(file(u"court.xlsx"_s));
        QCOMPARE(w.GrilleApercu->model()->rowCount(), 1);
        QCOMPARE(w.FNumeros(), QList<int>{2});
        QCOMPARE(w.FLignes()[0][0], u"SEUL"_s);
        QCOMPARE(memo(w), u"Colonnes reconnues par leur titre : A = Nom ;  B = Montant de la créance ;  "_s);
    }

    void legacyXlsAndStartRow()
    {
        TF_Importer_Excel_Debiteur w;
        w.ChargerFichier(file(u"debiteurs.xls"_s));
        QCOMPARE(w.FLignes().size(), 1);
        QCOMPARE(w.FLignes()[0][0], u"DJAMEL"_s);
        QCOMPARE(w.FLignes()[0][7], u"0551234567"_s);
        QCOMPARE(w.FLignes()[0][22], u"05/03/1980"_s);
        // From row 1 the template's order is used: the titles become a row.
        w.EdDepart->setText(u"1"_s);
        w.ChargerFichier(file(u"debiteurs.xls"_s));
        QVERIFY(memo(w).startsWith(u"Aucun titre de colonne reconnu"_s));
        QCOMPARE(w.GrilleApercu->model()->rowCount(), 2);
        QVERIFY(w.FLignes().isEmpty()); // B holds no amount in the template's order
    }

    // The workbook holding only A1 and XFD1048576 reads as what it holds:
    // no debtor row, said as for an empty sheet.
    void declaredExtentWithoutCells()
    {
        TF_Importer_Excel_Debiteur w;
        w.ChargerFichier(file(u"etendue.xlsx"_s));
        QVERIFY(w.FLignes().isEmpty());
        QCOMPARE(w.GrilleApercu->model()->rowCount(), 0);
        QVERIFY(memo(w).startsWith(u"Aucun titre de colonne reconnu"_s));
        QVERIFY(memo(w).endsWith(AucuneLigne(2)));
        QVERIFY(!w.BtnImporter->isEnabled());
    }

    // What a read keeps is bounded: 41 texts a row kept, within the limit.
    void readIsBounded()
    {
        QCOMPARE(LireClasseurImport(file(u"debiteurs.xlsx"_s), 2, {}, NbColonnesImport * 5).lignes.size(), 5);
        try {
            LireClasseurImport(file(u"debiteurs.xlsx"_s), 2, {}, NbColonnesImport * 5 - 1);
            QFAIL("read past its bound");
        } catch (const std::runtime_error& e) {
            QCOMPARE(QString::fromUtf8(e.what()),
                     u"Le fichier « %1 » contient trop de données pour être lu en une fois (plus de 204 cellules) : "
                     "partagez-le en plusieurs fichiers."_s.arg(file(u"debiteurs.xlsx"_s)));
        }
    }

    // "Annuler" while the file is read: nothing loaded, nothing to import.
    void readCancelled()
    {
        TF_Importer_Excel_Debiteur w;
        w.ChargerFichier(file(u"court.xlsx"_s));
        QVERIFY(w.BtnImporter->isEnabled());
        QString texte;
        QMetaObject::invokeMethod(
            &w,
            [&] {
                auto* p = w.findChild<tulm::widgets::Progression*>();
                QVERIFY(p && p->isVisible());
                texte = p->Texte->text();
                p->Annuler->click();
            },
            Qt::QueuedConnection);
        messages.answerFile(file(u"debiteurs.xlsx"_s));
        w.BtnFichierClick();
        QCOMPARE(texte, u"Lecture du fichier..."_s);
        QCOMPARE(w.LblEtat->text(), u"Lecture du fichier annulée : aucune ligne n'est chargée."_s);
        QVERIFY(w.FLignes().isEmpty());
        QCOMPARE(w.GrilleApercu->model()->rowCount(), 0);
        QVERIFY(!w.BtnImporter->isEnabled());
        QVERIFY(!w.findChild<tulm::widgets::Progression*>());
    }

    void unreadableFile()
    {
        TF_Importer_Excel_Debiteur w;
        messages.answerFile(file(u"protege.xls"_s));
        w.BtnFichierClick();
        QCOMPARE(w.LblEtat->text(), u"Fichier illisible."_s);
        QVERIFY(memo(w).startsWith(u"Impossible de lire ce fichier : Le classeur « "_s));
        QVERIFY(memo(w).endsWith(
            u"Vérifiez qu'il s'agit d'un classeur Excel (.xlsx ou .xls) non protégé et fermé dans Excel."_s));
        QVERIFY(!w.BtnImporter->isEnabled());
        // Cancelling the dialog changes nothing.
        messages.answerFile(QString());
        w.BtnFichierClick();
        QCOMPARE(w.LblEtat->text(), u"Fichier illisible."_s);
    }
};

QTEST_MAIN(TestImporterExcelDebiteur)
#include "tst_importer_excel_debiteur.moc"
