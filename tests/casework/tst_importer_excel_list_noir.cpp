// TULM_DATABASE_TEST: runs on SQLite and on PostgreSQL.
// The black list's spreadsheet import on workbooks that declare a huge
// extent: the preview holds the cells the file has, not the sheet's size; a
// long read shows its progress and can be stopped; an import stopped part
// way says where to go on from.
#include "../core/tst_data1_fixture.h"
#include "classeur_python.h"

#include "casework/U_Importer_Excel_List_Noir.h"
#include "widgets/Progression.h"
#include "widgets/ScriptedMessages.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QtTest>

using namespace Qt::StringLiterals;
using data1test::Fixture;
using tulm::widgets::Progression;
using tulm::widgets::ScriptedMessages;
using importtest::classeur;

namespace {

// The spreadsheet column typed for a field of the map.
void colonne(TF_Importer_Excel_List_Noir& d, const QString& champ, int c)
{
    for (int r = 0; r < d.Fields1->rowCount(); ++r)
        if (d.Fields1->item(r, 0)->text() == champ)
            d.Fields1->item(r, 1)->setText(QString::number(c));
}

// "Annuler" pressed as soon as the progress window of `d` shows, which
// tells its text.
void annulerDesQueVisible(QDialog& d, QString& texte)
{
    QMetaObject::invokeMethod(
        &d,
        [&d, &texte] {
            auto* p = d.findChild<Progression*>();
            QVERIFY(p && p->isVisible());
            texte = p->Texte->text();
            p->Annuler->click();
        },
        Qt::QueuedConnection);
}

} // namespace

class TestImporterExcelListNoir : public QObject {
    Q_OBJECT
    QTemporaryDir m_config;
    QTemporaryDir m_fichiers;
    std::unique_ptr<Fixture> fx;
    ScriptedMessages messages;
    std::unique_ptr<tulm::widgets::ScopedMessages> scoped;

    QString fichier(const QString& nom) const { return m_fichiers.filePath(nom); }
    qlonglong compter(const QString& sql) { return fx->count(sql); }

private Q_SLOTS:
    void initTestCase()
    {
        data1test::isolateWorkstation(m_config);
        // Two cells, A1 and XFD1048576: the sheet declares 17 billion places.
        classeur(fichier(u"etendue.xlsx"_s),
                 u"wb = openpyxl.Workbook(); ws = wb.active\n"
                 "ws['A1'] = 'HADDAD'; ws['XFD1048576'] = 'ALI'\n"
                 "wb.save(sys.argv[1])\n"_s);
        classeur(fichier(u"liste.xlsx"_s),
                 u"wb = openpyxl.Workbook(write_only=True); ws = wb.create_sheet()\n"
                 "for i in range(5000): ws.append(['NOM%d' % i, 'P%d' % i, 'ORAN'])\n"
                 "wb.save(sys.argv[1])\n"_s);
    }
    void init()
    {
        fx = std::make_unique<Fixture>();
        fx->setClock(QDateTime(QDate(2026, 3, 15), QTime(10, 0)));
        fx->setAllRights(true);
        scoped = std::make_unique<tulm::widgets::ScopedMessages>(messages);
        messages = ScriptedMessages();
    }
    void cleanup()
    {
        scoped.reset();
        fx.reset();
    }

    // The preview is as big as what the file holds: two lines, two columns,
    // numbered as the sheet numbers them; importing the whole range stores
    // the two lines, not a row per empty line in between.
    void etendueDeclareeSansCellules()
    {
        TF_Importer_Excel_List_Noir d;
        messages.answerFile(fichier(u"etendue.xlsx"_s));
        QElapsedTimer t;
        t.start();
        d.ImportClick();
        QVERIFY2(t.elapsed() < 10000, qPrintable(QString::number(t.elapsed())));
        const QAbstractItemModel* apercu = d.Apercu->model();
        QCOMPARE(apercu->rowCount(), 3);
        QCOMPARE(apercu->columnCount(), 3);
        QCOMPARE(apercu->index(0, 1).data().toString(), u"Colonne_1"_s);
        QCOMPARE(apercu->index(0, 2).data().toString(), u"Colonne_16384"_s);
        QCOMPARE(apercu->index(1, 0).data().toString(), u"1"_s);
        QCOMPARE(apercu->index(1, 1).data().toString(), u"HADDAD"_s);
        QCOMPARE(apercu->index(1, 2).data().toString(), QString());
        QCOMPARE(apercu->index(2, 0).data().toString(), u"1048576"_s);
        QCOMPARE(apercu->index(2, 2).data().toString(), u"ALI"_s);
        QCOMPARE(d.Fin_De_ligne->text(), u"1048576"_s);
        QVERIFY(d.grab().save(tulm::test::screenshotFolder() + u"/importer_excel_list_noir.png"_s));

        colonne(d, u"Nom"_s, 1);
        colonne(d, u"Prenom"_s, 16384);
        d.Debut_De_ligne->setText(u"1"_s);
        d.ValiderClick();
        QCOMPARE(d.result(), int(QDialog::Accepted));
        QCOMPARE(compter(u"select count(*) from Client_List_Noir"_s), 2);
        QCOMPARE(compter(u"select count(*) from Client_List_Noir where Nom = 'HADDAD' and coalesce(Prenom, '') = ''"_s), 1);
        QCOMPARE(compter(u"select count(*) from Client_List_Noir where coalesce(Nom, '') = '' and Prenom = 'ALI'"_s), 1);
    }

    // A field mapped to a column past the sheet's last one keeps what a new
    // entry is given (the day's contract date, the nature): only the columns
    // the preview shows are written.
    void colonneAuDelaDeLaFeuille()
    {
        TF_Importer_Excel_List_Noir d;
        messages.answerFile(fichier(u"liste.xlsx"_s));
        d.ImportClick();
        colonne(d, u"Nom"_s, 1);
        colonne(d, u"Date_Contrat"_s, 9);
        colonne(d, u"Nature"_s, 12);
        d.Debut_De_ligne->setText(u"1"_s);
        d.Fin_De_ligne->setText(u"2"_s);
        d.ValiderClick();
        QCOMPARE(compter(u"select count(*) from Client_List_Noir where Nature = 'Persone Physique'"_s), 2);
        QCOMPARE(fx->row(u"select Date_Contrat from Client_List_Noir where Nom = 'NOM1'"_s, {tulm::db::Type::Date}),
                 QVariantList{QDate(2026, 3, 15)});
    }

    // A long read shows its progress; "Annuler" stops it and nothing is
    // loaded, so nothing can be imported.
    void lectureAnnulee()
    {
        TF_Importer_Excel_List_Noir d;
        messages.answerFile(fichier(u"liste.xlsx"_s));
        QString texte;
        annulerDesQueVisible(d, texte);
        d.ImportClick();
        QCOMPARE(texte, u"Chargement.."_s);
        QCOMPARE(d.Apercu->model()->rowCount(), 1);
        QCOMPARE(d.Fichier->text(), QString());
        QCOMPARE(d.Fin_De_ligne->text(), u"2"_s);
        QVERIFY(!d.findChild<Progression*>());
        d.Debut_De_ligne->setText(u"1"_s);
        d.ValiderClick();
        QCOMPARE(compter(u"select count(*) from Client_List_Noir"_s), 0);

        // Read to its end, the same file fills the preview.
        messages.answerFile(fichier(u"liste.xlsx"_s));
        d.ImportClick();
        QCOMPARE(d.Apercu->model()->rowCount(), 5001);
        QCOMPARE(d.Fin_De_ligne->text(), u"5000"_s);
    }

    // An import stopped part way keeps what it stored and puts the next
    // line in "Debut De ligne": "Valider" again stores the rest, once.
    void importArreteEtRepris()
    {
        TF_Importer_Excel_List_Noir d;
        messages.answerFile(fichier(u"liste.xlsx"_s));
        d.ImportClick();
        colonne(d, u"Nom"_s, 1);
        colonne(d, u"Prenom"_s, 2);
        d.Debut_De_ligne->setText(u"4991"_s);
        QString texte;
        annulerDesQueVisible(d, texte);
        d.ValiderClick();
        QCOMPARE(texte, u"Chargement.."_s);
        QCOMPARE(d.result(), int(QDialog::Rejected));
        QCOMPARE(compter(u"select count(*) from Client_List_Noir"_s), 0);
        QCOMPARE(d.Debut_De_ligne->text(), u"4991"_s);
        QCOMPARE(messages.said().last().text,
                 u"Importation arrêtée : 0 ligne(s) importée(s) sur 10. Les lignes à partir de la ligne 4991 ne sont "
                 "pas importées : « Debut De ligne » vaut maintenant 4991, « Valider » importe la suite."_s);
        d.ValiderClick();
        QCOMPARE(d.result(), int(QDialog::Accepted));
        QCOMPARE(compter(u"select count(*) from Client_List_Noir"_s), 10);
        QCOMPARE(compter(u"select count(distinct Nom) from Client_List_Noir"_s), 10);
    }
};

QTEST_MAIN(TestImporterExcelListNoir)
#include "tst_importer_excel_list_noir.moc"
