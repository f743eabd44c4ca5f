// TULM_DATABASE_TEST: runs on SQLite and on PostgreSQL.
// The black list: the duplicate question on saving, the two server-side
// imports (debtors, verification queue) with their NULL keys, and the
// spreadsheet import with its field map and lines.
#include "../core/tst_data1_fixture.h"

#include "casework/ListeNoirStore.h"
#include "casework/U_Client_List_Noir.h"
#include "casework/U_Importer_Excel_List_Noir.h"
#include "support/FormHarness.h"
#include "widgets/ModalRunner.h"
#include "widgets/ScriptedMessages.h"

#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QLineEdit>
#include <QTableView>
#include <QTableWidget>
#include <QtTest>

using namespace Qt::StringLiterals;
using data1test::Fixture;
using tulm::db::Dataset;
using tulm::widgets::ScriptedMessages;
namespace Store = tulm::casework::ListeNoirStore;

namespace {

struct Liste {
    QTemporaryDir config;
    std::unique_ptr<Fixture> fx;
    ScriptedMessages messages;
    tulm::widgets::ScopedMessages scopedMessages{messages};
    std::unique_ptr<TF_Client_List_Noir> form;
    tulm::test::FormHarness h;

    Liste()
    {
        data1test::isolateWorkstation(config);
        fx = std::make_unique<Fixture>();
        fx->setClock(QDateTime(QDate(2026, 3, 15), QTime(10, 0)));
        fx->setAllRights(true);
        Dataset& c = fx->d().Client;
        c.open();
        c.append();
        c[u"Societe"_s] = u"CREANCIER"_s;
        c.post();
    }
    ~Liste()
    {
        form.reset();
        fx.reset();
    }
    // A black-list row written directly; a null QVariant leaves the column NULL.
    void entree(const QVariant& nom, const QVariant& prenom, const QVariant& societe)
    {
        fx->setup().exec(u"insert into Client_List_Noir (Nom, Prenom, Societe) values (:n, :p, :s)"_s,
                         {{u"n"_s, nom}, {u"p"_s, prenom}, {u"s"_s, societe}});
    }
    void debiteur(int numero, const QVariant& nom, const QVariant& prenom, const QVariant& societe)
    {
        fx->setup().exec(u"insert into Debiteur (Num_Client, Num_Debiteur, Nom, Prenom, Societe, Num_Code_Debiteur, "
                         "Nature_Creance) values (:c, :d, :n, :p, :s, :code, 'Facture Impayé')"_s,
                         {{u"c"_s, fx->d().Client.value(u"Num_Client"_s)}, {u"d"_s, numero}, {u"n"_s, nom},
                          {u"p"_s, prenom}, {u"s"_s, societe}, {u"code"_s, u"D20260300%1"_s.arg(numero)}});
    }
    void controle(const QVariant& nom, const QVariant& prenom, const QVariant& societe)
    {
        fx->setup().exec(u"insert into Client_Control (Num_Client, Nom, Prenom, Societe) values (1, :n, :p, :s)"_s,
                         {{u"n"_s, nom}, {u"p"_s, prenom}, {u"s"_s, societe}});
    }
    qlonglong count(const QString& sql) { return fx->count(sql); }
    void show()
    {
        form = std::make_unique<TF_Client_List_Noir>();
        h.setForm(form.get());
        h.show();
    }
};

const QVariant Null;

} // namespace

class TestClientListNoir : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void importsDebtors()
    {
        Liste l;
        l.debiteur(1, u"BENALI"_s, u"KARIM"_s, u"SARL A"_s);
        l.debiteur(2, u"HADDAD"_s, u"ALI"_s, Null);
        // While the list holds no entry with its three parts, a debtor
        // without a company is imported too.
        QCOMPARE(Store::importerDebiteurs(l.fx->setup()), 2);
        QCOMPARE(l.count(u"select count(*) from Client_List_Noir where Source1 = 'Debiteur' "
                         "and Num_Code = 'D202603001' and Nature = 'Facture Impayé'"_s),
                 1);
        // Twice: nothing new for a debtor whose three parts are set; the one
        // without a company is now held back by the full entry.
        QCOMPARE(Store::importerDebiteurs(l.fx->setup()), 0);
        QCOMPARE(l.count(u"select count(*) from Client_List_Noir"_s), 2);
        // A black-list entry with a NULL part takes no part in the comparison.
        l.entree(u"ZITOUNI"_s, Null, u"SNC"_s);
        l.debiteur(3, u"ZITOUNI"_s, u"SAMIR"_s, u"SNC"_s);
        QCOMPARE(Store::importerDebiteurs(l.fx->setup()), 1);
    }

    void importsTheVerificationQueue()
    {
        Liste l;
        l.entree(u"BENALI"_s, u"KARIM"_s, u"SARL A"_s);
        l.controle(u"BENALI"_s, u"KARIM"_s, u"AUTRE SOCIETE"_s); // on the list, any company
        l.controle(u"HADDAD"_s, Null, Null);                      // a NULL part matches nothing
        l.controle(u"AMRANI"_s, u"SAID"_s, Null);
        QCOMPARE(Store::importerControle(l.fx->setup()), 2);
        QCOMPARE(l.count(u"select count(*) from Client_List_Noir where Source1 = 'Control' and Nature = ''"_s), 2);
        QCOMPARE(Store::importerControle(l.fx->setup()), 1); // HADDAD still matches nothing
    }

    void menuImportsAndReopens()
    {
        Liste l;
        l.debiteur(1, u"BENALI"_s, u"KARIM"_s, u"SARL A"_s);
        l.show();
        QCOMPARE(l.form->dataset().recordCount(), 0);
        l.form->Importer_Debiteur->trigger();
        QCOMPARE(l.form->dataset().recordCount(), 1);
        QVERIFY(l.messages.said().isEmpty());
    }

    void duplicateNameIsAQuestion_data()
    {
        QTest::addColumn<bool>("yes");
        QTest::addColumn<int>("rows");
        QTest::newRow("another") << true << 2;
        QTest::newRow("existing") << false << 1;
    }
    void duplicateNameIsAQuestion()
    {
        QFETCH(bool, yes);
        QFETCH(int, rows);
        Liste l;
        l.entree(u"BENALI"_s, u"KARIM"_s, u"SARL A"_s);
        l.show();
        l.h.click(u"Client_Ajoutter"_s);
        for (const auto& [f, v] : {std::pair{u"Societe"_s, u"AUTRE"_s}, std::pair{u"Nom"_s, u"BENALI"_s},
                                   std::pair{u"Prenom"_s, u"KARIM"_s}, std::pair{u"adresse"_s, u"ORAN"_s},
                                   std::pair{u"tel1"_s, u"0555"_s}})
            l.h.type(f, v);
        l.messages.answerConfirm(yes);
        l.h.click(u"Valider"_s);
        QCOMPARE(l.messages.said(), (QList<ScriptedMessages::Said>{
                                        {ScriptedMessages::Confirm, u"Client Existe Vous les vous Ajoutter un Autre"_s}}));
        QCOMPARE(l.count(u"select count(*) from Client_List_Noir"_s), rows);
        QCOMPARE(l.form->dataset().value(u"Societe"_s).toString(), yes ? u"AUTRE"_s : u"SARL A"_s);
        // Editing never asks.
        l.h.click(u"Client_Modifier"_s);
        l.h.type(u"adresse"_s, u"BLIDA"_s, true);
        l.h.type(u"tel1"_s, u"0666"_s, true);
        l.h.click(u"Valider"_s);
        QCOMPARE(l.messages.said().size(), 1);
        QCOMPARE(l.count(u"select count(*) from Client_List_Noir where adresse = 'BLIDA'"_s), 1);
    }

    // From the black list's menu to the rows it shows: a real workbook whose
    // used range starts at C3, mapped, imported, and the list reread.
    void spreadsheetImportFromTheMenu()
    {
        Liste l;
        QTemporaryDir dir;
        const QString path = dir.filePath(u"liste.xlsx"_s);
        QProcess python;
        python.start(u"/usr/bin/python3"_s,
                     {u"-c"_s,
                      u"import sys, datetime, openpyxl\n"
                      "wb = openpyxl.Workbook(); ws = wb.active\n"
                      "ws['C3'] = 'Nom'; ws['D3'] = 'Prenom'; ws['E3'] = 'Naissance'\n"
                      "for i, (n, p) in enumerate([('HADDAD', 'ALI'), ('BENALI', 'KARIM'), ('SAIDI', 'Ines')]):\n"
                      "    ws.cell(4 + i, 3, n); ws.cell(4 + i, 4, p); ws.cell(4 + i, 5, datetime.date(1980, 1, 5 + i))\n"
                      "wb.save(sys.argv[1])\n"_s,
                      path});
        QVERIFY(python.waitForFinished(60000));
        QVERIFY2(python.exitCode() == 0, python.readAllStandardError().constData());
        l.show();
        QCOMPARE(l.form->dataset().recordCount(), 0);

        tulm::widgets::ScriptedModalRunner runner;
        tulm::widgets::ScopedModalRunner scopedRunner{runner};
        QString fin;
        runner.on(u"F_Importer_Excel_List_Noir"_s, [&](QDialog& dialogue) {
            auto& d = static_cast<TF_Importer_Excel_List_Noir&>(dialogue);
            l.messages.answerFile(path);
            d.Import->click();
            fin = d.Fin_De_ligne->text();
            for (int r = 0; r < d.Fields1->rowCount(); ++r) {
                const QString champ = d.Fields1->item(r, 0)->text();
                const int colonne = champ == u"Nom" ? 3 : champ == u"Prenom" ? 4 : champ == u"Data_Naissance" ? 5 : 0;
                if (colonne)
                    d.Fields1->item(r, 1)->setText(QString::number(colonne));
            }
            d.Debut_De_ligne->setText(u"4"_s);
            d.Valider->click();
            return d.result();
        });
        l.form->Importer_Excel->trigger();
        QCOMPARE(runner.ran(), QStringList{u"F_Importer_Excel_List_Noir"_s});
        QCOMPARE(fin, u"6"_s); // the sheet's last line, counted from A1
        // The file was asked for, and nothing else said.
        QCOMPARE(l.messages.said().size(), 1);
        QCOMPARE(l.messages.said().first().kind, ScriptedMessages::OpenFile);
        QCOMPARE(l.count(u"select count(*) from Client_List_Noir"_s), 3);
        QCOMPARE(l.fx->scalar(u"select Data_Naissance from Client_List_Noir where Nom = 'SAIDI' and Prenom = 'Ines'"_s)
                     .toDate(),
                 QDate(1980, 1, 7));
        // The list shows them without being reopened by hand.
        QCOMPARE(l.form->dataset().recordCount(), 3);
    }

    // The sheet is read from A1: a used range starting lower keeps the
    // sheet's line numbers, and every column is there.
    void spreadsheetImport()
    {
        Liste l;
        Dataset& liste = l.fx->d().Client_List_Noir;
        liste.open();
        QTemporaryDir dir;
        const QString path = dir.filePath(u"liste.csv"_s);
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QByteArray csv = "\r\n\r\nNom;Prenom;Naissance;Cle\r\n";
        for (int i = 1; i <= 10; ++i)
            csv += "NOM" + QByteArray::number(i) + ";P" + QByteArray::number(i) + ";0" + QByteArray::number(i % 9 + 1)
                + "/01/1980;" + (i == 9 ? "123" : "12") + "\r\n";
        f.write(csv);
        f.close();

        TF_Importer_Excel_List_Noir d;
        QCOMPARE(d.Fields1->rowCount(), 41);
        QCOMPARE(d.Fields1->item(0, 0)->text(), u"Societe"_s);
        QCOMPARE(d.Fields1->item(40, 0)->text(), u"Data_Naissance"_s);
        l.messages.answerFile(path);
        d.ImportClick();
        QCOMPARE(d.Fichier->text(), path);
        QCOMPARE(d.Fin_De_ligne->text(), u"13"_s);
        const QAbstractItemModel* apercu = d.Apercu->model();
        QCOMPARE(apercu->index(0, 1).data().toString(), u"Colonne_1"_s);
        // The blank lines 1 and 2 are not shown: line 3 of the sheet comes first.
        QCOMPARE(apercu->index(1, 1).data().toString(), u"Nom"_s);
        QCOMPARE(apercu->index(1, 0).data().toString(), u"3"_s);

        const auto map = [&](const QString& champ, int colonne) {
            for (int r = 0; r < d.Fields1->rowCount(); ++r)
                if (d.Fields1->item(r, 0)->text() == champ)
                    d.Fields1->item(r, 1)->setText(QString::number(colonne));
        };
        map(u"Nom"_s, 1);
        map(u"Prenom"_s, 2);
        map(u"Data_Naissance"_s, 3);
        map(u"cle_ccp"_s, 4);
        d.Debut_De_ligne->setText(u"4"_s);
        d.ValiderClick();
        // Line 12 (the ninth debtor) holds a key too long for its field: the
        // import stops there, the lines before stay.
        QCOMPARE(l.count(u"select count(*) from Client_List_Noir"_s), 8);
        QCOMPARE(l.messages.said().last().kind, ScriptedMessages::Error);
        QVERIFY(l.messages.said().last().text.contains(u"ligne 12"_s));
        QCOMPARE(l.count(u"select count(*) from Client_List_Noir where Nom = 'NOM1' and Prenom = 'P1' "
                         "and utilisateur = 'agent1'"_s),
                 1);
        QCOMPARE(liste.recordCount(), 8);

        // Bad line numbers import nothing.
        d.Debut_De_ligne->setText(u"deux"_s);
        d.ValiderClick();
        QCOMPARE(l.count(u"select count(*) from Client_List_Noir"_s), 8);
    }
};

QTEST_MAIN(TestClientListNoir)
#include "tst_client_list_noir.moc"
