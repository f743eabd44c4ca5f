// TULM_DATABASE_TEST: runs on SQLite and on PostgreSQL.
// The prints of a debtor file: the five fixed documents from the ribbon to a
// PDF with their print log, the log and the debtor's stamps written together
// once the preview closes, template faults, the receipts and invoice of an
// empty list, the free print through the report picker, and who may print.
#include "dossier_fixture.h"

#include "casework/ImpressionModele.h"
#include "casework/ImpressionStore.h"
#include "casework/U_Client.h"
#include "core/ReportFolders.h"
#include "core/U_Appel_Rapport.h"
#include "core/U_PRINCIPAL.h"
#include "core/U_User.h"
#include "report/ReportPreview.h"
#include "report/ReportTemplate.h"
#include "sys/Settings.h"
#include "widgets/Ribbon.h"

#include <QAction>
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QListWidget>
#include <QProcess>
#include <QToolButton>

using namespace Qt::StringLiterals;
using namespace dossiertest;
using tulm::core::ReportFolders;
namespace Store = tulm::casework::ImpressionStore;

namespace {

// The log rows and stamps of a print are expected to carry this time; a test that moves the clock
// compares with its own later time instead. Log rows are compared to the minute, stamps as stored.
const QDateTime Maintenant(QDate(2026, 3, 15), QTime(10, 0));
// What the debtor's stamps must still read when a print failed or is not logged. The constructor
// of Impressions writes only its time part; the date has to stay equal to the Date_Modification
// the base fixture gives the debtor.
const QDateTime AvantImpression(QDate(2026, 1, 1), QTime(8, 0));

// The text of a PDF, as pdftotext reads it, blanks folded.
QString texteDuPdf(const QString& pdf)
{
    // Needs pdftotext on the PATH; "-" sends the text to standard output. If the tool is missing
    // or takes more than 30 seconds the result is empty, so a check that a text is absent means
    // something only beside one that another text is present.
    QProcess p;
    p.start(u"pdftotext"_s, {pdf, u"-"_s});
    if (!p.waitForFinished(30000))
        return {};
    return QString::fromUtf8(p.readAllStandardOutput()).simplified();
}

// Draws a plain rectangle and encodes it to PNG in memory, since the agency row stores the picture
// as bytes. The tests only look for an image in the layout, so its colour and size do not matter.
QByteArray logo()
{
    QImage image(QSize(120, 80), QImage::Format_ARGB32);
    image.fill(Qt::darkBlue);
    QByteArray png;
    QBuffer b(&png);
    b.open(QIODevice::WriteOnly);
    image.save(&b, "PNG");
    return png;
}

// The shipped templates are the program's local folder for the test.
struct DossierLocal {
    // The destructor sets an empty folder; it does not put back the one before. A test that points
    // the folder elsewhere therefore declares its own guard after the Impressions object, so that
    // it ends first and nothing is printed in between.
    explicit DossierLocal(const QString& dossier) { ReportFolders::setLocalFolder(dossier); }
    ~DossierLocal() { ReportFolders::setLocalFolder({}); }
};

// The debtor file of the fixture with what its documents print: the agency
// with its logo, the debtor's claim and Arabic name, two instalments (the
// first settled), a payment and an invoice.
struct Impressions : Dossier {
    DossierLocal local{QStringLiteral(TULM_SHIPPED_TEMPLATES_DIR)};
    QTemporaryDir bureau; // the office's template folder

    // With `pieces` false the debtor has no instalment, payment or invoice from here, which is
    // what the empty list test starts from. Everything else is written in both cases.
    explicit Impressions(bool pieces = true)
    {
        // Points the office's template folder at an empty temporary one, so that a template is
        // found there only when a test has written it. Tests reach the same folder through
        // ReportFolders::newTemplateFolder().
        tulm::sys::Settings().setValue(tulm::sys::keys::Dossier_Modeles, bureau.path());
        // No fax: the e-mail must not read as one.
        sql(u"insert into societe (societe, adresse, societe_AR, logo, tel1, email) values ('AGENCE TULM', "
            "'ALGER', 'وكالة', :l, '023 45 67 89', 'contact@tulm.dz')"_s,
            {{u"l"_s, logo()}});
        // The claim (120000) and the total (123456.78) differ on purpose: the contract must show
        // both, and a template that printed one in place of the other would be caught.
        sql(u"update Debiteur set Nom_AR = 'حداد', Prenom_AR = 'علي', Nature_Creance = 'Facture Impayé', "
            "Montant_Creance = :m, Creances_Total = :t, Heur_Modification = :h where Num_Debiteur = :n"_s,
            {{u"m"_s, QVariant::fromValue(m("120000"))}, {u"t"_s, QVariant::fromValue(m("123456.78"))},
             {u"h"_s, AvantImpression.time()}, {u"n"_s, debiteur}});
        if (pieces) {
            echeance(1, QDate(2026, 4, 5), true);
            echeance(2, QDate(2026, 5, 5), false);
            sql(u"insert into Debiteur_Paiement (Num_Client, Num_Debiteur, Num_Paiement, Date_paiement, Montant, "
                "Mode_reglement, regler, utilisateur) values (1, :n, 1, :d, :m, 'Chèque', :r, 'agent1')"_s,
                {{u"n"_s, debiteur}, {u"d"_s, QDate(2026, 3, 10)}, {u"m"_s, QVariant::fromValue(m("2500"))},
                 {u"r"_s, true}});
            // The figures are stored, not worked out here, but they agree: 10 % of 2500 is 250, 19
            // % of 250 is 47.50, and 250 + 47.50 with no stamp duty is 297.50. Keep them in step
            // with the invoice row of fromTheRibbonToThePdf_data().
            sql(u"insert into Debiteur_Facture_Client (Num_Client, Num_Debiteur, Num_Facture, Date_Facture, "
                "Montant_Creance, Taux_HONORAIRES, HONORAIRES_HT, HONORAIRES_Taxe_Tva, HONORAIRES_TVA, Timbre, "
                "HONORAIRES_TTC, Mode_reglement) values (1, :n, 'F2026/001', :d, :mc, :th, :ht, :tt, :tva, :ti, "
                ":ttc, 'Virement')"_s,
                {{u"n"_s, debiteur}, {u"d"_s, QDate(2026, 3, 12)}, {u"mc"_s, QVariant::fromValue(m("2500"))},
                 {u"th"_s, QVariant::fromValue(m("10"))}, {u"ht"_s, QVariant::fromValue(m("250"))},
                 {u"tt"_s, QVariant::fromValue(m("19"))}, {u"tva"_s, QVariant::fromValue(m("47.50"))},
                 {u"ti"_s, QVariant::fromValue(m("0"))}, {u"ttc"_s, QVariant::fromValue(m("297.50"))}});
        }
        // The rows above were written by SQL, behind the back of the open dataset; without this
        // the window would show and print the old values.
        d().Debiteur.refresh();
    }
    // Adds an instalment of 1234.50. A settled one is paid the day after it falls due, in
    // "Espéces"; for an unsettled one the settlement date and mode are null. Number 1, due
    // 05/04/2026, is thus settled on 06/04/2026, the date its receipt must show.
    void echeance(int num, QDate date, bool regler)
    {
        sql(u"insert into Debiteur_Echeance (Num_Client, Num_Debiteur, Num, date_ech, Somme, regler, "
            "date_reglement, Mode_reglement, utilisateur) values (1, :n, :num, :d, :s, :r, :dr, :mr, 'agent1')"_s,
            {{u"n"_s, debiteur}, {u"num"_s, num}, {u"d"_s, date}, {u"s"_s, QVariant::fromValue(m("1234.50"))},
             {u"r"_s, regler}, {u"dr"_s, regler ? QVariant(date.addDays(1)) : QVariant()},
             {u"mr"_s, regler ? QVariant(u"Espéces"_s) : QVariant()}});
    }
    // Opens the debtor window afresh as `user`. Tests call it again after changing rights or rows,
    // so that what they check is a window built from the new state.
    void voir(const QString& user, int onglet = TF_Debiteur::Versement)
    {
        // The old window is closed and destroyed before the user changes, so that no form opened
        // under one user lives on under the next.
        if (form)
            form->reject();
        form.reset();
        fx->becomeUser(user);
        show(onglet);
    }
    // The print log, oldest first, as "Rapport|utilisateur|Date_p".
    QStringList journal()
    {
        tulm::db::Query q(fx->setup(), u"select Rapport, utilisateur, Date_p from Impression_Debiteur order by Num"_s);
        q.exec();
        QStringList out;
        while (q.next())
            out << q.value(0, Type::Text).toString() + u'|' + q.value(1, Type::Text).toString() + u'|'
                       + q.value(2, Type::DateTime).toDateTime().toString(u"yyyy-MM-dd HH:mm"_s);
        q.sql().finish();
        return out;
    }
    // The debtor's modification stamps as stored.
    QDateTime stamps()
    {
        // Date and time sit in two columns and are joined into one value for comparison. If the
        // debtor row were not found the result would be an invalid date-time, equal to neither of
        // the constants above.
        const QVariantList r = ligne(u"select Date_Modification, Heur_Modification from Debiteur where "
                                     "Num_Debiteur = "_s + QString::number(debiteur),
                                     {Type::Date, Type::Time});
        return QDateTime(r.value(0).toDate(), r.value(1).toTime());
    }
    // The next previews: how many log rows there were while one was open;
    // each is closed, or first exported to `pdf` as the user would.
    int lignesPendantApercu = -1;
    // Sets the answer in advance; it runs inside the preview's modal loop, when a click opens it,
    // and serves for later previews too. `pdf` is captured by value because the handler outlives
    // this call. A preview closed as rejected is still expected to be logged: closing it counts,
    // not how.
    void apercu(const QString& pdf = {})
    {
        runner.on(u"ReportPreview"_s, [this, pdf](QDialog& d) {
            // Has to be read here, while the preview is still open: once the click returns the row
            // is already written, and the test could no longer tell a log made before the preview
            // from one made after.
            lignesPendantApercu = int(journal().size());
            if (pdf.isEmpty())
                return int(QDialog::Rejected);
            // The file name is queued first because exportPdfFile() asks for it while it runs.
            messages.answerFile(pdf);
            static_cast<tulm::report::ReportPreview&>(d).exportPdfFile();
            return int(QDialog::Accepted);
        });
    }
};

// Must build exactly the text journal() builds, down to the date format. Seconds are dropped, so
// two prints can be told apart by time only if they are at least a minute apart or fall in
// different minutes.
QString ligneJournal(const QString& rapport, const QString& user, const QDateTime& quand)
{
    return rapport + u'|' + user + u'|' + quand.toString(u"yyyy-MM-dd HH:mm"_s);
}

} // namespace

// Qt Test runs the private slots in the order declared, and a slot with a matching _data runs once
// for each of its rows. The class has no fields: every test builds its own Impressions, so none
// relies on what another left behind.
class TestImpressionsDebiteur : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void fromTheRibbonToThePdf_data();
    void fromTheRibbonToThePdf();
    void shippedTemplatesLayOutTheFile();
    void loggedWhenThePreviewCloses();
    void logAndStampsTogetherOrNothing_data();
    void logAndStampsTogetherOrNothing();
    void templateFaults_data();
    void templateFaults();
    void aChangedTemplateIsReadAgain();
    void theOfficeCopyIsPrinted_data();
    void theOfficeCopyIsPrinted();
    void receiptsAndInvoiceNeedTheirRow();
    void freePrintThroughThePicker();
    void whoMayPrint();
};

void TestImpressionsDebiteur::fromTheRibbonToThePdf_data()
{
    QTest::addColumn<QString>("commande");
    QTest::addColumn<QString>("rapport");
    QTest::addColumn<QStringList>("attendus");
    QTest::newRow("contract") << u"Imprimer_Contrat"_s << Store::Contrat
                              << QStringList{u"CONTRAT DE RECOUVREMENT"_s, u"AGENCE TULM"_s, u"D2026030001"_s,
                                             u"HADDAD ALI"_s, u"CREANCIER"_s, u"123 456.78"_s, u"120 000.00"_s};
    // 2 469.00 appears in no stored row: it is the sum of the two instalments, 2 × 1 234.50, so
    // this row also checks the total the template works out.
    QTest::newRow("schedule") << u"Imprimer_Echence"_s << Store::Echeances
                              << QStringList{u"ECHEANCIER DE PAIEMENT"_s, u"05/04/2026"_s, u"05/05/2026"_s,
                                             u"1 234.50"_s, u"2 469.00"_s, u"HADDAD ALI"_s};
    QTest::newRow("instalment receipt") << u"Imprimer_Paiement_Echence"_s << Store::RecuEcheance
                                        << QStringList{u"RECU DE PAIEMENT D'ECHEANCE"_s, u"05/04/2026"_s,
                                                       u"06/04/2026"_s, u"1 234.50"_s, u"Espéces"_s};
    QTest::newRow("payment receipt") << u"Imprimer_Paiement"_s << Store::RecuPaiement
                                     << QStringList{u"RECU DE PAIEMENT"_s, u"10/03/2026"_s, u"2 500.00"_s,
                                                    u"Chèque"_s, u"HADDAD ALI"_s};
    // Besides the stored amounts, this checks their format: a space between thousands, two
    // decimals, and the tax rate with its percent sign.
    QTest::newRow("invoice") << u"Imprimer_Facture_Facturation_Client"_s << Store::Facture
                             << QStringList{u"FACTURE"_s, u"F2026/001"_s, u"12/03/2026"_s, u"2 500.00"_s,
                                            u"250.00"_s, u"19.00%"_s, u"47.50"_s, u"297.50"_s, u"Virement"_s};
}

// One click on the ribbon drives the whole chain. Each window is modal, so its handler runs inside
// the click that opened it and clicks the next command: client list, debtor file, preview. By the
// time the first click returns, the PDF is written and the print logged.
void TestImpressionsDebiteur::fromTheRibbonToThePdf()
{
    QFETCH(QString, commande);
    QFETCH(QString, rapport);
    QFETCH(QStringList, attendus);
    Impressions f;
    // The rights of a real login: the tasks of agent1, who follows the file.
    f.fx->setAllRights(false);
    // Starting from no rights at all, only the tasks along this path are granted, among them the
    // one command under test. A print command that hung on some other right would stay hidden and
    // fail the check in the debtor window.
    for (const QString& tache : {u"B_Client"_s, u"Client_Debiteur"_s, u"Facturation_Client"_s, commande})
        f.sql(u"insert into utilisateur_tache (utilisateur, tache, valide) values ('agent1', :t, :v)"_s,
              {{u"t"_s, tache}, {u"v"_s, true}});
    TF_PRINCIPAL::registerForm(u"TF_Client"_s, [](QWidget* owner) { return std::make_unique<TF_Client>(owner); });
    // The form registry is global to the program. A failed QVERIFY returns from the test at once,
    // so the registration is undone by a destructor and not by a last line that might never be
    // reached.
    struct Desinscription {
        ~Desinscription() { TF_PRINCIPAL::unregisterForm(u"TF_Client"_s); }
    } desinscription;
    TF_User user;
    F_User = &user;
    // F_User points at a local object. This guard is declared after `user`, hence destroyed before
    // it, and clears the pointer while the object still exists.
    struct SansUser {
        ~SansUser() { F_User = nullptr; }
    } sansUser;
    TF_PRINCIPAL main;
    f.fx->becomeUser(u"agent1"_s);
    // No login window is run here: the user and the login flag are set by hand before the main
    // window is shown.
    f.d().Login_Fait = true;
    main.FormShow();

    QTemporaryDir dossier;
    const QString pdf = dossier.filePath(u"document.pdf"_s);
    f.apercu(pdf);
    f.runner.on(u"F_Client"_s, [](QDialog& dlg) {
        QAbstractButton* debiteur = static_cast<TF_Client&>(dlg).command(u"Client_Debiteur"_s);
        // QVERIFY does a plain return, which cannot compile in a handler that returns int, hence
        // the inner lambda. A failure is recorded, but it leaves only that inner lambda; the
        // handler goes on.
        [&] { QVERIFY(debiteur && !debiteur->isHidden() && debiteur->isEnabled()); }();
        debiteur->click();
        return int(QDialog::Rejected);
    });
    f.runner.on(u"F_Debiteur"_s, [&commande](QDialog& dlg) {
        auto& deb = static_cast<TF_Debiteur&>(dlg);
        deb.showRecordPage();
        tulm::test::FormHarness h(&deb);
        QAbstractButton* b = h.command(commande);
        [&] { QVERIFY2(b && !b->isHidden() && b->isEnabled(), qPrintable(commande)); }();
        h.click(commande);
        return int(QDialog::Rejected);
    });
    QToolButton* bouton = main.dxRibbon1->button(u"B_Client"_s);
    QVERIFY(bouton && bouton->isEnabled());
    bouton->click();

    // The names come in the order the windows opened, so this also proves that no other dialog,
    // such as an error, came in between.
    QCOMPARE(f.runner.ran(), (QStringList{u"F_Client"_s, u"F_Debiteur"_s, u"ReportPreview"_s}));
    const QString lu = texteDuPdf(pdf);
    for (const QString& attendu : attendus)
        QVERIFY2(lu.contains(attendu), qPrintable(attendu + u" not in: "_s + lu));
    // Logged once the preview closed, with the debtor's stamps.
    QCOMPARE(f.lignesPendantApercu, 0);
    QCOMPARE(f.journal(), QStringList{ligneJournal(rapport, u"agent1"_s, Maintenant)});
    QCOMPARE(f.stamps(), Maintenant);
    // The agency's dataset, read for the letterhead, must not stay open once the print is over.
    QVERIFY(!f.d().societe.isActive());
}

// Lays the five documents out directly, without window or preview, to look at details a PDF's text
// cannot show: the picture and the direction of the text.
void TestImpressionsDebiteur::shippedTemplatesLayOutTheFile()
{
    Impressions f;
    f.voir(u"agent1"_s);
    // mettreEnPage() is called here without the print command, so the test opens the agency's
    // dataset itself and closes it at the end.
    f.d().societe.open();
    for (const QString& nom : {Store::Contrat, Store::Echeances, Store::RecuEcheance, Store::RecuPaiement,
                               Store::Facture}) {
        const QString chemin = Store::cheminModele(nom);
        tulm::report::ReportTemplate::Options options;
        options.pictureFolder = QFileInfo(chemin).absolutePath();
        const auto tpl = tulm::report::ReportTemplate::load(chemin, options);
        QVERIFY2(tpl.validate(options).isEmpty(), qPrintable(nom));
        const auto pages = tulm::casework::mettreEnPage(chemin, Store::donnees(f.d()));
        QVERIFY2(pages.size() == 1, qPrintable(nom));
        const QString dump = tulm::report::ReportLayout::dumpText(pages);
        // The letterhead with the agency's logo and its Arabic name, the
        // debtor's number; Arabic names right to left.
        QVERIFY2(dump.contains(u"AGENCE TULM"_s) && dump.contains(u"| image |"_s), qPrintable(nom + dump));
        QStringList droiteAGauche;
        for (const QString& l : dump.split(u'\n'))
            if (l.contains(u"| text rtl |"_s))
                droiteAGauche << l.section(u" | "_s, 3);
        // A line of the dump has its text from the fourth " | " field on. The list holds those
        // whole texts, so the Arabic name must be an item of its own, surname then first name, and
        // not merely part of a longer one.
        QVERIFY2(droiteAGauche.contains(u"وكالة"_s), qPrintable(nom + dump));
        QVERIFY2(droiteAGauche.contains(u"حداد علي"_s), qPrintable(nom + dump));
        QVERIFY2(dump.contains(u"D2026030001"_s), qPrintable(nom));
        // Each label of the letterhead with its own value.
        for (const QString& l : dump.split(u'\n')) {
            // The agency was stored with no fax number. If the template let the labels and values
            // slip against each other, the e-mail would turn up on the fax line.
            if (l.contains(u"Fax :"_s))
                QVERIFY2(!l.contains(u"contact@tulm.dz"_s), qPrintable(nom + u": "_s + l));
        }
        QVERIFY2(dump.contains(u"E-mail : contact@tulm.dz"_s), qPrintable(nom + dump));
        QVERIFY2(dump.contains(u"Tél : 023 45 67 89"_s), qPrintable(nom + dump));
    }
    f.d().societe.close();
}

void TestImpressionsDebiteur::loggedWhenThePreviewCloses()
{
    Impressions f;
    f.voir(u"agent1"_s);
    f.apercu();
    f.click(u"Imprimer_Contrat"_s);
    QCOMPARE(f.lignesPendantApercu, 0);
    // Printed again later, and by admin: one row each, with its own time and user.
    const QDateTime plusTard = Maintenant.addSecs(300);
    // Moves the clock from 10:00 to 10:05, so that the second row can be told from the first and
    // the stamps are seen to follow the latest print.
    f.fx->setClock(plusTard);
    f.click(u"Imprimer_Contrat"_s);
    // One row is there while the second preview is open: the first print's. The second adds its
    // own only after closing.
    QCOMPARE(f.lignesPendantApercu, 1);
    f.voir(u"admin"_s);
    f.apercu();
    f.click(u"Imprimer_Echence"_s);
    QCOMPARE(f.journal(), (QStringList{ligneJournal(Store::Contrat, u"agent1"_s, Maintenant),
                                       ligneJournal(Store::Contrat, u"agent1"_s, plusTard),
                                       ligneJournal(Store::Echeances, u"admin"_s, plusTard)}));
    QCOMPARE(f.stamps(), plusTard);
    // The window shows the debtor's new stamps.
    QCOMPARE(f.d().Debiteur.value(u"Date_Modification"_s).toDate(), plusTard.date());
    QVERIFY(f.messages.said().isEmpty());
}

// Each row makes the database refuse one of the two writes. Testing both shows that neither write
// survives alone, whichever of them is done first.
void TestImpressionsDebiteur::logAndStampsTogetherOrNothing_data()
{
    QTest::addColumn<QString>("evenement");
    QTest::addColumn<QString>("table");
    QTest::newRow("log row refused") << u"insert"_s << u"Impression_Debiteur"_s;
    QTest::newRow("debtor's stamps refused") << u"update"_s << u"Debiteur"_s;
}

void TestImpressionsDebiteur::logAndStampsTogetherOrNothing()
{
    QFETCH(QString, evenement);
    QFETCH(QString, table);
    Impressions f;
    f.voir(u"agent1"_s);
    // Set after the window is open, so that the refusal can only strike the writes made by the
    // print.
    f.refuser(evenement, table);
    f.apercu();
    f.click(u"Imprimer_Contrat"_s);
    // Previewed, then the failure is said and nothing is kept.
    QCOMPARE(f.runner.ran(), QStringList{u"ReportPreview"_s});
    QCOMPARE(f.said(ScriptedMessages::Error).size(), 1);
    QVERIFY(f.journal().isEmpty());
    // Checked in three places: the table, the window's dataset and its edit state. A failed print
    // must not leave the dataset showing stamps that were never stored, nor in the middle of an
    // edit.
    QCOMPARE(f.stamps(), AvantImpression);
    QCOMPARE(f.d().Debiteur.value(u"Date_Modification"_s).toDate(), AvantImpression.date());
    QVERIFY(!f.d().Debiteur.isEditing());
}

void TestImpressionsDebiteur::templateFaults_data()
{
    // Null and empty differ here: a null array means that no file is written at all, as
    // templateFaults() tests isNull().
    QTest::addColumn<QByteArray>("local");  // the contract's file in BASE beside the program; null: none
    QTest::addColumn<QByteArray>("bureau"); // the office's own contract; null: none
    QTemporaryDir tmp;
    // This template is well formed XML, but its band reads a dataset nobody supplies, so the fault
    // lies in what it asks for and not in its syntax.
    tulm::report::ReportTemplate inconnu;
    tulm::report::ReportBand band;
    band.name = u"Donnees"_s;
    band.dataset = u"B_Inconnu"_s;
    band.heightMm = 10;
    inconnu.bands.push_back(band);
    QFile valide(QStringLiteral(TULM_SHIPPED_TEMPLATES_DIR) + u'/' + Store::Contrat + ReportFolders::Extension);
    QVERIFY(valide.open(QIODevice::ReadOnly));
    QTest::newRow("missing") << QByteArray() << QByteArray();
    QTest::newRow("not a template") << QByteArray("<rapport>") << QByteArray();
    QTest::newRow("unknown dataset") << inconnu.toXml() << QByteArray();
    // The office's copy is read before the shipped file, faults included.
    QTest::newRow("a faulty office copy over a sound shipped one") << valide.readAll() << QByteArray("<rapport>");
}

void TestImpressionsDebiteur::templateFaults()
{
    QFETCH(QByteArray, local);
    QFETCH(QByteArray, bureau);
    Impressions f;
    QTemporaryDir base;
    const QString chemin = base.filePath(Store::Contrat + ReportFolders::Extension);
    const auto ecrire = [](const QString& fichier, const QByteArray& contenu) {
        QFile out(fichier);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(contenu);
    };
    if (!local.isNull())
        ecrire(chemin, local);
    if (!bureau.isNull())
        ecrire(ReportFolders::newTemplateFolder() + u'/' + Store::Contrat + ReportFolders::Extension, bureau);
    // What the report engine says of the file printed.
    QString attendu;
    // The expected message is taken from the engine itself, run on the very file the print should
    // pick: the office's copy if there is one, else the local one. The test thus holds whatever
    // the wording, and also proves which of the two files was read.
    try {
        tulm::report::ReportLayout::layout(
            tulm::report::ReportTemplate::load(bureau.isNull() ? chemin
                                                               : ReportFolders::newTemplateFolder() + u'/'
                                                                     + Store::Contrat + ReportFolders::Extension),
            {});
    } catch (const tulm::report::ReportError& e) {
        attendu = e.message();
    }
    // Without this a template that laid out without fault would leave nothing to compare the
    // window's error with.
    QVERIFY(!attendu.isEmpty());

    DossierLocal dossierLocal(base.path());
    f.voir(u"agent1"_s);
    // Set although no preview is expected: should one open, it is closed again and shows up in
    // ran().
    f.apercu();
    f.click(u"Imprimer_Contrat"_s);
    QVERIFY(f.runner.ran().isEmpty());
    QCOMPARE(f.said(ScriptedMessages::Error).size(), 1);
    QCOMPARE(f.said(ScriptedMessages::Error).first().text, attendu);
    QVERIFY(f.journal().isEmpty());
    QCOMPARE(f.stamps(), AvantImpression);
}

void TestImpressionsDebiteur::aChangedTemplateIsReadAgain()
{
    Impressions f;
    QTemporaryDir base;
    const QString chemin = base.filePath(Store::Contrat + ReportFolders::Extension);
    // cheminModele() looks in the folder in force, so the copy must be made before the local
    // folder is moved to `base`.
    QVERIFY(QFile::copy(Store::cheminModele(Store::Contrat), chemin));
    DossierLocal dossierLocal(base.path());
    f.voir(u"agent1"_s);
    QTemporaryDir dossier;
    const QString pdf = dossier.filePath(u"contrat.pdf"_s);
    f.apercu(pdf);
    // Checks that the old text is there first, since a replacement that found nothing would leave
    // the file as it was and the test would prove nothing. The file is closed before it is opened
    // again for writing.
    const auto remplacer = [&](const QByteArray& avant, const QByteArray& apres) {
        QFile in(chemin);
        QVERIFY(in.open(QIODevice::ReadOnly));
        QByteArray xml = in.readAll();
        in.close();
        QVERIFY(xml.contains(avant));
        xml.replace(avant, apres);
        QFile out(chemin);
        QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(xml);
    };
    f.click(u"Imprimer_Contrat"_s);
    QVERIFY(texteDuPdf(pdf).contains(u"CONTRAT DE RECOUVREMENT"_s));
    // The office edits the letter between two prints (same size): the next print shows it.
    remplacer("CONTRAT DE RECOUVREMENT", "CONTRAT DE RECOUVREMENX");
    f.click(u"Imprimer_Contrat"_s);
    QVERIFY(texteDuPdf(pdf).contains(u"CONTRAT DE RECOUVREMENX"_s));
    // Spoilt: said by the engine, and neither shown nor logged.
    remplacer("<report version=\"1\">", "<report version=\"9\">");
    f.click(u"Imprimer_Contrat"_s);
    // Still the two previews and two log rows of the good prints; the third click added only an
    // error.
    QCOMPARE(f.runner.ran().size(), 2);
    QCOMPARE(f.said(ScriptedMessages::Error).size(), 1);
    QCOMPARE(f.journal().size(), 2);
}

void TestImpressionsDebiteur::theOfficeCopyIsPrinted_data()
{
    QTest::addColumn<bool>("shipped"); // the shipped contract is there too
    QTest::newRow("over the shipped one") << true;
    QTest::newRow("without a shipped one") << false;
}

void TestImpressionsDebiteur::theOfficeCopyIsPrinted()
{
    // A contract changed and saved in the template manager: the debtor
    // file prints the office's version, not the shipped file.
    QFETCH(bool, shipped);
    Impressions f;
    QTemporaryDir base;
    // Read while the local folder is still the shipped one; after the guard below, the path would
    // lead to `base`.
    QFile livre(Store::cheminModele(Store::Contrat));
    QVERIFY(livre.open(QIODevice::ReadOnly));
    const QByteArray xml = livre.readAll();
    QVERIFY(xml.contains("CONTRAT DE RECOUVREMENT"));
    if (shipped) {
        QFile copie(base.filePath(Store::Contrat + ReportFolders::Extension));
        QVERIFY(copie.open(QIODevice::WriteOnly));
        copie.write(xml);
    }
    {
        // The braces close the file, and so flush it, before anything is printed. The replacement
        // is made on a copy because replace() changes the array it is called on.
        QFile bureau(ReportFolders::newTemplateFolder() + u'/' + Store::Contrat + ReportFolders::Extension);
        QVERIFY(bureau.open(QIODevice::WriteOnly));
        bureau.write(QByteArray(xml).replace("CONTRAT DE RECOUVREMENT", "CONTRAT DU BUREAU"));
    }
    DossierLocal dossierLocal(base.path());
    f.voir(u"agent1"_s);
    QTemporaryDir dossier;
    const QString pdf = dossier.filePath(u"contrat.pdf"_s);
    f.apercu(pdf);
    f.click(u"Imprimer_Contrat"_s);
    QVERIFY(f.said(ScriptedMessages::Error).isEmpty());
    const QString lu = texteDuPdf(pdf);
    QVERIFY2(lu.contains(u"CONTRAT DU BUREAU"_s), qPrintable(lu));
    // Worth checking only because the line above has shown that the PDF was read and holds the
    // office's title.
    QVERIFY(!lu.contains(u"CONTRAT DE RECOUVREMENT"_s));
}

void TestImpressionsDebiteur::receiptsAndInvoiceNeedTheirRow()
{
    Impressions f(false);
    f.voir(u"agent1"_s);
    f.apercu();
    // Empty lists: nothing is said, previewed nor logged.
    for (const QString& c : {u"Imprimer_Paiement"_s, u"Imprimer_Paiement_Echence"_s,
                             u"Imprimer_Facture_Facturation_Client"_s})
        f.click(c);
    QVERIFY(f.runner.ran().isEmpty());
    QVERIFY(f.messages.said().isEmpty());
    QVERIFY(f.journal().isEmpty());

    // An instalment not settled has no receipt; the settled one has.
    f.echeance(1, QDate(2026, 4, 5), false);
    f.echeance(2, QDate(2026, 5, 5), true);
    // The window is opened again so that its instalment list holds the two new rows.
    f.voir(u"agent1"_s);
    f.apercu();
    // The receipt is that of the current row, so the test first makes sure it stands on the
    // unsettled instalment, then moves to the settled one with next().
    QCOMPARE(f.form->Debiteur_Echeance.value(u"Num"_s).toInt(), 1);
    f.click(u"Imprimer_Paiement_Echence"_s);
    QCOMPARE(f.said(ScriptedMessages::Inform).size(), 1);
    QCOMPARE(f.said(ScriptedMessages::Inform).first().text, u"Paiement non Regler"_s);
    QVERIFY(f.runner.ran().isEmpty());
    QVERIFY(f.journal().isEmpty());
    QVERIFY(f.form->Debiteur_Echeance.next());
    f.click(u"Imprimer_Paiement_Echence"_s);
    QCOMPARE(f.runner.ran(), QStringList{u"ReportPreview"_s});
    QCOMPARE(f.journal(), QStringList{ligneJournal(Store::RecuEcheance, u"agent1"_s, Maintenant)});
}

void TestImpressionsDebiteur::freePrintThroughThePicker()
{
    Impressions f;
    f.sql(u"insert into Debiteur_SMS (Num_Client, Num_Debiteur, date_Envoi, utilisateur, Message1) "
          "values (1, :n, :d, 'agent1', 'Rappel de votre échéance')"_s,
          {{u"n"_s, f.debiteur}, {u"d"_s, Maintenant}});
    // An office template over the file's text messages.
    tulm::report::ReportTemplate tpl;
    tulm::report::ReportBand titre;
    titre.kind = tulm::report::BandKind::ReportTitle;
    titre.name = u"Titre"_s;
    tulm::report::ReportItem nom;
    nom.geometryMm = QRectF(0, 0, 190, 8);
    // Fields are written as [dataset."field"] within plain text. The title band has no dataset of
    // its own and takes the debtor's and the agency's names; the band below is bound to the
    // messages.
    nom.text = u"SMS DE [B_Debiteur.\"Nom\"] - [B_societe.\"societe\"]"_s;
    titre.items.push_back(nom);
    tulm::report::ReportBand sms;
    sms.name = u"Sms"_s;
    sms.dataset = u"B_Debiteur_SMS"_s;
    sms.heightMm = 8;
    tulm::report::ReportItem texte;
    texte.geometryMm = QRectF(0, 0, 190, 8);
    texte.text = u"[B_Debiteur_SMS.\"Message1\"]"_s;
    sms.items.push_back(texte);
    tpl.bands = {titre, sms};
    // Saved in the office's folder, under the name the picker is then searched for.
    tpl.save(ReportFolders::newTemplateFolder() + u"/LISTE SMS"_s + ReportFolders::Extension);

    f.voir(u"agent1"_s);
    QVERIFY(f.form->Imprimer->isEnabled());
    QTemporaryDir dossier;
    const QString pdf = dossier.filePath(u"libre.pdf"_s);
    f.apercu(pdf);
    f.runner.on(u"F_Appel_Rapport"_s, [](QDialog& dlg) {
        QListWidget* liste = static_cast<TF_Appel_Rapport&>(dlg).ListBox;
        // Matched on its beginning, so that anything the list adds after the name does not matter.
        const QList<QListWidgetItem*> trouves = liste->findItems(u"LISTE SMS"_s, Qt::MatchStartsWith);
        [&] { QCOMPARE(trouves.size(), 1); }();
        liste->setCurrentItem(trouves.first());
        return int(QDialog::Accepted);
    });
    f.form->Imprimer->trigger();
    QCOMPARE(f.runner.ran(), (QStringList{u"F_Appel_Rapport"_s, u"ReportPreview"_s}));
    const QString lu = texteDuPdf(pdf);
    QVERIFY2(lu.contains(u"SMS DE HADDAD - AGENCE TULM"_s) && lu.contains(u"Rappel de votre échéance"_s),
             qPrintable(lu));
    // Not logged, and the debtor untouched.
    QVERIFY(f.journal().isEmpty());
    QCOMPARE(f.stamps(), AvantImpression);

    // Cancelled in the picker: nothing.
    f.runner.on(u"F_Appel_Rapport"_s, [](QDialog&) { return int(QDialog::Rejected); });
    f.form->Imprimer->trigger();
    // Two windows from the first print plus the picker alone: after a cancel no preview opens.
    QCOMPARE(f.runner.ran().size(), 3);
}

void TestImpressionsDebiteur::whoMayPrint()
{
    Impressions f;
    const QStringList duProprietaire{u"Imprimer_Contrat"_s, u"Imprimer_Echence"_s, u"Imprimer_Paiement_Echence"_s,
                                     u"Imprimer_Paiement"_s};
    const QString facture = u"Imprimer_Facture_Facturation_Client"_s;
    // Lists the commands that are visible, in the order of the lists above and not of the window,
    // so results can be compared directly. A visible command must also be enabled and must not
    // carry the tooltip for functions of a later version.
    const auto montres = [&] {
        QStringList out;
        for (const QString& c : duProprietaire + QStringList{facture}) {
            QAbstractButton* b = f.h.command(c);
            if (b && !b->isHidden()) {
                out << c;
                [&] { QVERIFY2(b->isEnabled() && b->toolTip() != TF_PRINCIPAL::ProchaineVersion, qPrintable(c)); }();
            }
        }
        return out;
    };
    // The file's agent and admin print everything; anyone else (even
    // "Admin") only the invoice, which goes by its own right.
    for (const QString& user : {u"agent1"_s, u"admin"_s}) {
        f.voir(user);
        QCOMPARE(montres(), duProprietaire + QStringList{facture});
        QVERIFY(f.form->Imprimer->isEnabled());
    }
    // "Admin" is here to show that the user name is compared with its case: only "admin" has the
    // run of every file.
    for (const QString& user : {u"agent2"_s, u"Admin"_s}) {
        f.voir(user);
        QCOMPARE(montres(), QStringList{facture});
    }
    // Each command by its own right.
    f.voir(u"agent1"_s);
    // The rights are changed in memory, then the window is opened again to take them into account.
    // The two commands left untouched are the ones that must remain.
    f.d().Imprimer_Contrat = false;
    f.d().Imprimer_Paiement = false;
    f.d().Imprimer_Facture_Facturation_Client = false;
    f.d().Debiteur_Imprimer = false;
    f.voir(u"agent1"_s);
    QCOMPARE(montres(), (QStringList{u"Imprimer_Echence"_s, u"Imprimer_Paiement_Echence"_s}));
    QVERIFY(!f.form->Imprimer->isEnabled());
    // Called directly, past the disabled action: the method itself has to refuse when the right is
    // missing.
    f.form->ImprimerClick();
    QVERIFY(f.runner.ran().isEmpty());

    // A closed file prints nothing of its own.
    f.fx->setAllRights(true);
    f.sql(u"update Debiteur set Cloture = :t where Num_Debiteur = :n"_s, {{u"t"_s, true}, {u"n"_s, f.debiteur}});
    f.d().Debiteur.refresh();
    f.voir(u"admin"_s);
    // Even admin loses the four commands of the file; the invoice stays, as it does not depend on
    // them.
    QCOMPARE(montres(), QStringList{facture});
}

// Supplies main() with the application object that the windows need.
QTEST_MAIN(TestImpressionsDebiteur)
#include "tst_impressions_debiteur.moc"
