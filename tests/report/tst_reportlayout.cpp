/*
 * Lays out small report templates over rows built in memory, or read from a test database, and
 * checks where every text, picture and barcode lands. Most tests compare a text dump of the pages,
 * one line per laid-out primitive with its page and its box in millimetres, against the expected
 * lines. What the dump does not show, such as wrapped lines, image boxes, bars or error reasons,
 * is read from the primitives themselves. The painting tests go one step further and render a page
 * at 254 dpi, which makes 10 pixels per millimetre, then look at pixels. Each test builds its own
 * template and data registry, so the tests share no state and can run in any order.
 */
#include "db/Dataset.h"
#include "db/Money.h"
#include "report/ReportLayout.h"
#include "report/ReportPainter.h"
#include "support/TestDatabase.h"
#include "support/TestSchema.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QPainter>
#include <QtTest>

#include "ReportTestSupport.h"

using namespace tulm;
using namespace Qt::StringLiterals;
using namespace tulm::report;
using db::Money;
using db::Type;

// Qt Test runs each private slot as a test. A slot whose name ends in _data runs before its
// namesake and fills the table of cases; the namesake then runs once per row and reads the columns
// with QFETCH. The column names and types must therefore agree in both.
class TestReportLayout : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void masterDetailFollowsLinks();
    void pageBreaksRepeatHeadersAndFooters();
    void groupsAndAggregates();
    void keepTogetherMovesTheBlock_data();
    void keepTogetherMovesTheBlock();
    void currentRowAndAllRowsOfADataset();
    void stretchWrapsWords_data();
    void stretchWrapsWords();
    void picturesFromFieldFileAndValue();
    void refusesWhatTheDataLacks_data();
    void refusesWhatTheDataLacks();
    void painterDrawsAtTheLaidOutPlaces();
    void richTextAndBarcodes();
    void richTextLoadsNothing();
    void boundedWhateverTheTemplateAndRows_data();
    void boundedWhateverTheTemplateAndRows();
};

namespace {

// Amounts are given in whole cents, so 100050 stands for 1 000.50 and sums can be checked to the
// cent.
Money money(qint64 cents) { return Money::fromCents(cents); }
QVariant m(qint64 cents) { return QVariant::fromValue(money(cents)); }

// Builds templates in a few lines.
struct Tpl {
    // The room is for 50 bands. A test that adds more may move the storage and leave every
    // reference that band() returned before dangling.
    Tpl() { t.bands.reserve(50); } // band references stay valid while bands are added
    ReportTemplate t;
    // The caller completes the band through the returned reference, for instance with its master,
    // group or stretch flag, since a copy of the band is already in the template.
    ReportBand& band(BandKind kind, const QString& name, double height, const QString& dataset = {})
    {
        ReportBand b;
        b.kind = kind;
        b.name = name;
        b.heightMm = height;
        b.dataset = dataset;
        t.bands.push_back(b);
        return t.bands.back();
    }
    // The item takes the full height of the band as it is now, starting at its top, so the band's
    // height must be set first. The returned reference holds until another item is added to the
    // same band, because the item list has no reserved room.
    static ReportItem& text(ReportBand& b, double x, double w, const QString& text, const QString& format = {})
    {
        ReportItem it;
        it.geometryMm = QRectF(x, 0, w, b.heightMm);
        it.text = text;
        it.format = format;
        b.items.push_back(it);
        return b.items.back();
    }
};

// Clients, their debtors and the debtors' payments.
ReportDataRegistry casework()
{
    ReportDataRegistry r;
    r.add(ReportDataset::fromRows(u"B_Client"_s, {{u"Num_Client"_s, Type::Integer}, {u"Nom"_s, Type::Text}},
                                  {{1, u"Alpha"_s}, {2, u"Beta"_s}, {3, u"Gamma"_s}}));
    // The debtors of client 1 are the first and third rows, so a detail band cannot rely on
    // neighbouring rows. The fourth has a null client number, matches no client, and must not show
    // up under any master row.
    r.add(ReportDataset::fromRows(u"B_Debiteur"_s,
                                  {{u"Num_Client"_s, Type::Integer}, {u"Num_Debiteur"_s, Type::Integer},
                                   {u"Nom"_s, Type::Text}, {u"Montant"_s, Type::Money}},
                                  {{1, 1, u"D11"_s, m(100050)}, {2, 1, u"D21"_s, m(9999)},
                                   {1, 2, u"D12"_s, m(25025)}, {QVariant(), 9, u"Orphelin"_s, m(1)}}));
    // Debtor numbers restart for each client: debtor 1 exists under client 1 and under client 2. A
    // payment is tied to its debtor by both numbers together.
    r.add(ReportDataset::fromRows(u"B_Paiement"_s,
                                  {{u"Num_Client"_s, Type::Integer}, {u"Num_Debiteur"_s, Type::Integer},
                                   {u"Montant"_s, Type::Money}},
                                  {{1, 1, m(1000)}, {1, 2, m(2000)}, {1, 1, m(3000)}, {2, 1, m(4000)}}));
    // Detail dataset first, then its master, then the shared fields. Payments get no link here, so
    // a band that prints them under a debtor has to bring its own.
    r.link(u"B_Debiteur"_s, u"B_Client"_s, {u"Num_Client"_s});
    return r;
}

// The dump as a list of lines, so that a failure names the first line that differs.
QStringList dump(const ReportTemplate& t, const ReportDataRegistry& r, const LayoutOptions& o = {})
{
    return ReportLayout::dumpText(ReportLayout::layout(t, r, o)).split(u'\n');
}
// Expected text is split just as dump() splits the real one, so the final line break gives the
// same empty last element on both sides.
QStringList lines(const QString& expected) { return expected.split(u'\n'); }

// Encodes a plain red picture in memory. The size lets a test recognise the picture in the dump,
// and the red is the colour that richTextLoadsNothing() searches for on the painted page.
QByteArray png(const QSize& size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

void TestReportLayout::masterDetailFollowsLinks()
{
    Tpl t;
    ReportBand& master = t.band(BandKind::MasterData, u"Clients"_s, 6, u"B_Client"_s);
    Tpl::text(master, 0, 60, u"[B_Client.\"Nom\"]"_s);
    // An aggregate in a master band counts the details printed under its row.
    Tpl::text(master, 60, 60, u"[COUNT(Debiteurs)] débiteur(s), [SUM(B_Paiement.\"Montant\", Paiements)] DA"_s);
    // COUNT and SUM above refer to this band by its name, Debiteurs, and not by its dataset. The
    // master text comes first on the page, yet its values are known after the rows of this band
    // and of Paiements are laid out.
    ReportBand& detail = t.band(BandKind::DetailData, u"Debiteurs"_s, 5, u"B_Debiteur"_s);
    detail.master = u"Clients"_s; // linked by the registry on Num_Client
    // The format acts on the amount and leaves the row number alone: 100050 cents print as 1
    // 000.50 while [Line] stays 1.
    Tpl::text(detail, 5, 70, u"[Line]. [B_Debiteur.\"Nom\"] [B_Debiteur.\"Montant\"]"_s, u"### ###.00"_s);
    ReportBand& sub = t.band(BandKind::DetailData, u"Paiements"_s, 4, u"B_Paiement"_s);
    // The master is a band name too, which is how three levels nest: Clients, then Debiteurs, then
    // Paiements.
    sub.master = u"Debiteurs"_s;
    // Both fields are needed. Linked on Num_Debiteur alone, the 40.00 paid by debtor 1 of client 2
    // would also be printed under D11.
    sub.linkFields = {u"Num_Client"_s, u"Num_Debiteur"_s}; // the template's own link
    Tpl::text(sub, 10, 40, u"[Line] : [B_Paiement.\"Montant\"]"_s);

    // Alpha shows 60.00 because 10.00 and 30.00 are printed under D11 and 20.00 under D12. [Line]
    // starts again at 1 under each master row. Gamma has no debtors but still prints its own row,
    // with a count of 0 and a sum of 0.00. Each top is the previous one plus the band height: 10 +
    // 6 = 16, then 16 + 5 = 21.
    QCOMPARE(dump(t.t, casework()), lines(uR"(page 1 | text | 10.0,10.0,60.0,6.0 | Alpha
page 1 | text | 70.0,10.0,60.0,6.0 | 2 débiteur(s), 60.00 DA
page 1 | text | 15.0,16.0,70.0,5.0 | 1. D11 1 000.50
page 1 | text | 20.0,21.0,40.0,4.0 | 1 : 10.00
page 1 | text | 20.0,25.0,40.0,4.0 | 2 : 30.00
page 1 | text | 15.0,29.0,70.0,5.0 | 2. D12 250.25
page 1 | text | 20.0,34.0,40.0,4.0 | 1 : 20.00
page 1 | text | 10.0,38.0,60.0,6.0 | Beta
page 1 | text | 70.0,38.0,60.0,6.0 | 1 débiteur(s), 40.00 DA
page 1 | text | 15.0,44.0,70.0,5.0 | 1. D21 99.99
page 1 | text | 20.0,49.0,40.0,4.0 | 1 : 40.00
page 1 | text | 10.0,53.0,60.0,6.0 | Gamma
page 1 | text | 70.0,53.0,60.0,6.0 | 0 débiteur(s), 0.00 DA
)"_s));
}

void TestReportLayout::pageBreaksRepeatHeadersAndFooters()
{
    ReportDataRegistry r;
    QList<QVariantList> rows;
    // Row i is worth i times 100.25, so the seven rows add up to 28 x 100.25 = 2 807.00, the
    // figure the summary must print.
    for (int i = 1; i <= 7; ++i)
        rows.append({u"Ligne %1"_s.arg(i), m(10025 * i)});
    r.add(ReportDataset::fromRows(u"B_L"_s, {{u"Nom"_s, Type::Text}, {u"Montant"_s, Type::Money}}, rows));
    // No band runs over this one-row dataset; the page header reads its field directly.
    r.add(ReportDataset::fromRows(u"B_societe"_s, {{u"Nom"_s, Type::Text}}, {{u"Agence"_s}}));

    Tpl t;
    t.t.page = PageSetup{100, 60, Orientation::Portrait, 10, 10, 10, 10}; // body 80 x 40 mm at (10, 10)
    Tpl::text(t.band(BandKind::ReportTitle, u"Titre"_s, 5), 0, 80, u"Etat du [Date]"_s);
    Tpl::text(t.band(BandKind::PageHeader, u"EnTete"_s, 5), 0, 80, u"[B_societe.\"Nom\"] - [COUNT(Lignes)] ligne(s)"_s);
    Tpl::text(t.band(BandKind::ColumnHeader, u"Colonnes"_s, 5), 0, 80, u"Nom | Montant"_s);
    // All bands are 5 mm high in a 40 mm body. On page 1 the title, both headers and both footers
    // take 25 mm, which leaves 15 mm or three rows. Page 2 has no title, so 20 mm or four rows
    // remain. Room for the footers has to be kept before a row is placed, or a fourth row would
    // push them off page 1.
    ReportBand& data = t.band(BandKind::MasterData, u"Lignes"_s, 5, u"B_L"_s);
    Tpl::text(data, 0, 40, u"[B_L.\"Nom\"]"_s);
    Tpl::text(data, 40, 40, u"[B_L.\"Montant\"]"_s, u"### ###.00"_s);
    // This sum covers the rows above it on its own page and starts afresh after the break: 601.50
    // on page 1, then 2 205.50 on page 2.
    Tpl::text(t.band(BandKind::ColumnFooter, u"SousTotal"_s, 5), 0, 80,
              u"Sous-total [SUM(B_L.\"Montant\")]"_s, u"### ###.00"_s);
    // The number of pages is known once the last one is laid out, so page 1 can print 1/3 only if
    // this text is completed afterwards. The amount format does not turn page numbers into 1.00.
    Tpl::text(t.band(BandKind::PageFooter, u"Pied"_s, 5), 0, 80, u"Page [Page]/[TotalPages]"_s, u"###.00"_s);
    // In the summary the same SUM runs over the whole report: 601.50 + 2 205.50 = 2 807.00,
    // although the summary's own page holds no data row.
    Tpl::text(t.band(BandKind::ReportSummary, u"Total"_s, 5), 0, 80,
              u"Total [SUM(B_L.\"Montant\", Lignes)] pour [COUNT(Lignes)] lignes"_s, u"### ###.00"_s);

    LayoutOptions o;
    // A fixed day keeps [Date] independent of the clock of the machine that runs the test.
    o.today = QDate(2025, 6, 30);
    // Page 1 holds three rows under the title; page 2 four; the summary no
    // longer fits above the page footer and opens page 3, without column
    // header. The page header counts the rows of its own page.
    QCOMPARE(dump(t.t, r, o), lines(uR"(page 1 | text | 10.0,10.0,80.0,5.0 | Etat du 30/06/2025
page 1 | text | 10.0,15.0,80.0,5.0 | Agence - 3 ligne(s)
page 1 | text | 10.0,20.0,80.0,5.0 | Nom | Montant
page 1 | text | 10.0,25.0,40.0,5.0 | Ligne 1
page 1 | text | 50.0,25.0,40.0,5.0 | 100.25
page 1 | text | 10.0,30.0,40.0,5.0 | Ligne 2
page 1 | text | 50.0,30.0,40.0,5.0 | 200.50
page 1 | text | 10.0,35.0,40.0,5.0 | Ligne 3
page 1 | text | 50.0,35.0,40.0,5.0 | 300.75
page 1 | text | 10.0,40.0,80.0,5.0 | Sous-total 601.50
page 1 | text | 10.0,45.0,80.0,5.0 | Page 1/3
page 2 | text | 10.0,10.0,80.0,5.0 | Agence - 4 ligne(s)
page 2 | text | 10.0,15.0,80.0,5.0 | Nom | Montant
page 2 | text | 10.0,20.0,40.0,5.0 | Ligne 4
page 2 | text | 50.0,20.0,40.0,5.0 | 401.00
page 2 | text | 10.0,25.0,40.0,5.0 | Ligne 5
page 2 | text | 50.0,25.0,40.0,5.0 | 501.25
page 2 | text | 10.0,30.0,40.0,5.0 | Ligne 6
page 2 | text | 50.0,30.0,40.0,5.0 | 601.50
page 2 | text | 10.0,35.0,40.0,5.0 | Ligne 7
page 2 | text | 50.0,35.0,40.0,5.0 | 701.75
page 2 | text | 10.0,40.0,80.0,5.0 | Sous-total 2 205.50
page 2 | text | 10.0,45.0,80.0,5.0 | Page 2/3
page 3 | text | 10.0,10.0,80.0,5.0 | Agence - 0 ligne(s)
page 3 | text | 10.0,15.0,80.0,5.0 | Total 2 807.00 pour 7 lignes
page 3 | text | 10.0,45.0,80.0,5.0 | Page 3/3
)"_s));

    // The report above needs three pages, so a limit of two must end in an error instead of a
    // report cut off after page 2.
    o.maxPages = 2;
    QCOMPARE(test::reportErrorOf([&] { ReportLayout::layout(t.t, r, o); }), u"Le rapport dépasse 2 pages."_s);
}

void TestReportLayout::groupsAndAggregates()
{
    ReportDataRegistry r;
    // The names come in as UTF-8 because of their accents. The rate is a QVariant so that a row
    // can leave it null.
    const auto row = [](const char* mode, const char* month, QDate day, qint64 cents, QVariant rate) {
        return QVariantList{QString::fromUtf8(mode), QString::fromUtf8(month), day, m(cents), rate};
    };
    // The last row returns to the first mode after another one came between. It must open a new
    // group with its own count and total, because groups follow the order of the rows and equal
    // values further apart are not brought together.
    r.add(ReportDataset::fromRows(u"B_P"_s,
                                  {{u"Mode"_s, Type::Text}, {u"Mois"_s, Type::Text}, {u"Jour"_s, Type::Date},
                                   {u"Montant"_s, Type::Money}, {u"Taux"_s, Type::Integer}},
                                  {row("Chèque", "01/2025", QDate(2025, 1, 5), 150000, 19),
                                   row("Chèque", "01/2025", QDate(2025, 1, 6), 5, 9),
                                   row("Chèque", "02/2025", QDate(2025, 2, 1), 100, 7),
                                   row("Espèces", "01/2025", QDate(2025, 1, 7), 250, QVariant()),
                                   row("Chèque", "02/2025", QDate(2025, 2, 3), 1000, 1)}));
    Tpl t;
    // The group header added first comes out as the outer group and the next one, on the month,
    // nests inside it.
    ReportBand& mode = t.band(BandKind::GroupHeader, u"Mode"_s, 5);
    mode.dataBand = u"Lignes"_s;
    mode.condition = u"[B_P.\"Mode\"]"_s;
    Tpl::text(mode, 0, 50, u"[B_P.\"Mode\"] ([COUNT(Lignes)])"_s); // counts rows printed after it
    ReportBand& month = t.band(BandKind::GroupHeader, u"Mois"_s, 5);
    month.dataBand = u"Lignes"_s;
    month.condition = u"[B_P.\"Mois\"]"_s;
    Tpl::text(month, 5, 50, u"Mois [B_P.\"Mois\"]"_s);
    ReportBand& data = t.band(BandKind::MasterData, u"Lignes"_s, 5, u"B_P"_s);
    // The row number runs on through the groups, from 1 to 5; a new group does not reset it.
    Tpl::text(data, 10, 50, u"[Line] [B_P.\"Jour\"] [B_P.\"Montant\"]"_s);
    // The percent sign is plain text after the number, so 19 prints as 19.00% and is not
    // multiplied by 100. The row with a null rate prints an empty text, without a lone percent
    // sign.
    Tpl::text(data, 60, 20, u"[B_P.\"Taux\"]"_s, u"###.00%"_s);
    // A footer names the header band that it closes, so the order in which the two footers are
    // added does not have to mirror the headers.
    ReportBand& monthFoot = t.band(BandKind::GroupFooter, u"PiedMois"_s, 5);
    monthFoot.group = u"Mois"_s;
    Tpl::text(monthFoot, 5, 50, u"Sous-total [B_P.\"Mois\"] : [SUM(B_P.\"Montant\", Lignes)]"_s, u"### ###.00"_s);
    ReportBand& modeFoot = t.band(BandKind::GroupFooter, u"PiedMode"_s, 5);
    modeFoot.group = u"Mode"_s;
    // The sum follows the group of the band it stands in. The month footers print 1 500.05 and
    // 1.00, and this one their total, 1 501.05, so closing a month must not clear the sum of the
    // mode.
    Tpl::text(modeFoot, 0, 50, u"Total [B_P.\"Mode\"] : [SUM(B_P.\"Montant\")]"_s, u"### ###.00"_s);
    // Over the whole report the amounts make 1 513.55. The rates give 19 + 9 + 7 + 1 = 36, where
    // the null one adds nothing, and the format then shows that integer as 36.00.
    Tpl::text(t.band(BandKind::ReportSummary, u"Resume"_s, 5), 0, 50,
              u"[COUNT(Lignes)] : [SUM(B_P.\"Montant\")] ; [SUM(B_P.\"Taux\")]"_s, u"# ##0.00"_s);

    // A group starts when its condition changes between consecutive rows; an
    // inner group closes before its outer one, and a footer still sees the
    // last row of its group. The amounts add up exactly, the rates as integers.
    QCOMPARE(dump(t.t, r), lines(uR"(page 1 | text | 10.0,10.0,50.0,5.0 | Chèque (3)
page 1 | text | 15.0,15.0,50.0,5.0 | Mois 01/2025
page 1 | text | 20.0,20.0,50.0,5.0 | 1 05/01/2025 1500.00
page 1 | text | 70.0,20.0,20.0,5.0 | 19.00%
page 1 | text | 20.0,25.0,50.0,5.0 | 2 06/01/2025 0.05
page 1 | text | 70.0,25.0,20.0,5.0 | 9.00%
page 1 | text | 15.0,30.0,50.0,5.0 | Sous-total 01/2025 : 1 500.05
page 1 | text | 15.0,35.0,50.0,5.0 | Mois 02/2025
page 1 | text | 20.0,40.0,50.0,5.0 | 3 01/02/2025 1.00
page 1 | text | 70.0,40.0,20.0,5.0 | 7.00%
page 1 | text | 15.0,45.0,50.0,5.0 | Sous-total 02/2025 : 1.00
page 1 | text | 10.0,50.0,50.0,5.0 | Total Chèque : 1 501.05
page 1 | text | 10.0,55.0,50.0,5.0 | Espèces (1)
page 1 | text | 15.0,60.0,50.0,5.0 | Mois 01/2025
page 1 | text | 20.0,65.0,50.0,5.0 | 4 07/01/2025 2.50
page 1 | text | 70.0,65.0,20.0,5.0 | 
page 1 | text | 15.0,70.0,50.0,5.0 | Sous-total 01/2025 : 2.50
page 1 | text | 10.0,75.0,50.0,5.0 | Total Espèces : 2.50
page 1 | text | 10.0,80.0,50.0,5.0 | Chèque (1)
page 1 | text | 15.0,85.0,50.0,5.0 | Mois 02/2025
page 1 | text | 20.0,90.0,50.0,5.0 | 5 03/02/2025 10.00
page 1 | text | 70.0,90.0,20.0,5.0 | 1.00%
page 1 | text | 15.0,95.0,50.0,5.0 | Sous-total 02/2025 : 10.00
page 1 | text | 10.0,100.0,50.0,5.0 | Total Chèque : 10.00
page 1 | text | 10.0,105.0,50.0,5.0 | 5 : 1 513.55 ; 36.00
)"_s));
}

void TestReportLayout::keepTogetherMovesTheBlock_data()
{
    QTest::addColumn<bool>("keep");
    QTest::addColumn<QString>("beta");
    QTest::addColumn<QString>("d21");
    // Body from 10 to 35 mm: Alpha and its two debtors fill 16 mm; Beta and
    // its debtor need 11 more.
    QTest::newRow("split") << false << u"page 1 | text | 10.0,26.0,60.0,6.0 | Beta"_s
                           << u"page 2 | text | 15.0,10.0,70.0,5.0 | D21"_s;
    // Beta would end at 32 mm and D21 at 37, past the end of the body at 35. When split, the
    // client stays alone at the foot of page 1 and D21 opens page 2 at 10 mm. When kept together,
    // both move, so D21 sits 6 mm lower, under its client.
    QTest::newRow("kept together") << true << u"page 2 | text | 10.0,10.0,60.0,6.0 | Beta"_s
                                   << u"page 2 | text | 15.0,16.0,70.0,5.0 | D21"_s;
}

void TestReportLayout::keepTogetherMovesTheBlock()
{
    QFETCH(bool, keep);
    QFETCH(QString, beta);
    QFETCH(QString, d21);
    Tpl t;
    // A page 45 mm high with margins of 10 mm at top and bottom leaves the 25 mm body that the
    // expected positions count on.
    t.t.page = PageSetup{100, 45, Orientation::Portrait, 10, 10, 10, 10};
    ReportBand& master = t.band(BandKind::MasterData, u"Clients"_s, 6, u"B_Client"_s);
    // The flag is set on the master band alone and has to cover the detail rows printed under it.
    master.keepTogether = keep;
    Tpl::text(master, 0, 60, u"[B_Client.\"Nom\"]"_s);
    ReportBand& detail = t.band(BandKind::DetailData, u"Debiteurs"_s, 5, u"B_Debiteur"_s);
    detail.master = u"Clients"_s;
    Tpl::text(detail, 5, 70, u"[B_Debiteur.\"Nom\"]"_s);
    const QStringList printed = dump(t.t, casework());
    // The expected lines are looked up whole, page and position included. If one is missing, the
    // failure message shows the full dump.
    QVERIFY2(printed.contains(beta), qPrintable(printed.join(u'\n')));
    QVERIFY2(printed.contains(d21), qPrintable(printed.join(u'\n')));
}

void TestReportLayout::currentRowAndAllRowsOfADataset()
{
    // The database is declared before the dataset that uses its connection, so it is destroyed
    // after it.
    test::TestDatabase database;
    test::createTestData(database.connection());
    db::Dataset clients(database.connection(), u"Client"_s);
    clients.setTable(&test::testTable("Client"));
    clients.setSql(u"select * from Client order by Num_Client"_s);
    clients.open();
    // Positions count from 0, so 1 is the second row. The scroll handler is attached after this
    // move, which keeps the move itself out of the count.
    QVERIFY(clients.moveTo(1)); // "beta"
    int scrolls = 0;
    clients.afterScroll([&](db::Dataset&) { ++scrolls; });

    ReportDataRegistry r;
    r.add(ReportDataset::fromDataset(u"B_Client"_s, clients));
    // The same open dataset is offered a second time under another name, narrowed to its current
    // row and with one field withheld from the template.
    r.add(ReportDataset::fromDataset(u"B_Client_Courant"_s, clients, RowRange::CurrentRow, {u"Solde"_s}));

    Tpl t;
    ReportBand& all = t.band(BandKind::MasterData, u"Tous"_s, 5, u"B_Client"_s);
    // The number format applies to the balance; the contract date still prints as day/month/year.
    Tpl::text(all, 0, 80, u"[B_Client.\"Nom\"] [B_Client.\"Solde\"] [B_Client.\"Date_Contrat\"]"_s, u"# ##0.00"_s);
    ReportBand& current = t.band(BandKind::MasterData, u"Courant"_s, 5, u"B_Client"_s);
    current.range = RowRange::CurrentRow; // the band narrows an all-rows dataset to its current row
    Tpl::text(current, 0, 80, u"Courant : [B_Client.\"Nom\"]"_s);
    ReportBand& one = t.band(BandKind::MasterData, u"Seul"_s, 5, u"B_Client_Courant"_s);
    // [Line] counts the rows the band prints, so the second client is number 1 here.
    Tpl::text(one, 0, 80, u"[Line]. [B_Client_Courant.\"Nom\"] ([B_Client_Courant.\"Ville\"])"_s);

    QCOMPARE(dump(t.t, r), lines(uR"(page 1 | text | 10.0,10.0,80.0,5.0 | Alpha 100.50 01/01/2024
page 1 | text | 10.0,15.0,80.0,5.0 | beta 201.00 02/01/2024
page 1 | text | 10.0,20.0,80.0,5.0 | Gamma 301.50 03/01/2024
page 1 | text | 10.0,25.0,80.0,5.0 | Courant : beta
page 1 | text | 10.0,30.0,80.0,5.0 | 1. beta (Oran)
)"_s));
    // The report read the rows without moving the form's cursor.
    QCOMPARE(clients.recNo(), 1);
    // Zero also rules out a layout that moves the cursor and puts it back afterwards: such a
    // report would scroll the form, yet pass the check on the row number.
    QCOMPARE(scrolls, 0);

    // A field the caller hides is not there for the template.
    Tpl::text(one, 0, 80, u"[B_Client_Courant.\"Solde\"]"_s);
    // The hidden balance gets the same message as a field that does not exist, although the band
    // on B_Client prints it without trouble.
    QCOMPARE(test::reportErrorOf([&] { ReportLayout::layout(t.t, r); }), u"Le champ B_Client_Courant.\"Solde\" n'existe pas."_s);

    // A closed dataset offers no rows.
    t.t.bands.back().items.pop_back();
    // The item with the hidden field had to go first, or the layout would still be refused. The
    // registry is the same as before, which shows that rows are fetched when the report is laid
    // out and not when the dataset is registered.
    clients.close();
    QCOMPARE(dump(t.t, r), lines(QString()));
}

void TestReportLayout::stretchWrapsWords_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("rtl");
    // In both texts single spaces separate the words and there are no line breaks, because the
    // test joins the wrapped lines with one space and expects the original back.
    QTest::newRow("latin") << u"Le débiteur s'engage à régler le solde de sa créance en six échéances mensuelles "
                              "égales, par chèque ou par virement, à compter du premier jour du mois suivant."_s
                           << false;
    QTest::newRow("arabic") << u"يلتزم المدين بتسديد المبلغ المتبقي من الدين على ستة أقساط شهرية متساوية "
                               "بواسطة شيك أو تحويل بنكي ابتداء من اليوم الأول من الشهر الموالي"_s
                            << true;
}

void TestReportLayout::stretchWrapsWords()
{
    QFETCH(QString, text);
    QFETCH(bool, rtl);
    ReportDataRegistry r;
    // The long text comes first and a one-word row follows, so that the second row shows how far
    // the first one pushed it down.
    r.add(ReportDataset::fromRows(u"B_X"_s, {{u"Texte"_s, Type::Memo}}, {{text}, {u"court"_s}}));
    Tpl t;
    ReportBand& data = t.band(BandKind::MasterData, u"Lignes"_s, 6, u"B_X"_s);
    data.stretch = true;
    ReportItem& memo = Tpl::text(data, 20, 50, u"[B_X.\"Texte\"]"_s);
    // The item starts 1 mm below the top of its 6 mm band and ends at the band's bottom. That 1 mm
    // returns in the expected positions below.
    memo.geometryMm = QRectF(20, 1, 50, 5);
    memo.wordWrap = true;
    memo.rightToLeft = rtl;
    memo.alignment = rtl ? Qt::AlignRight | Qt::AlignTop : Qt::AlignLeft | Qt::AlignTop;
    memo.font.family = rtl ? u"Noto Naskh Arabic"_s : u"DejaVu Sans"_s;

    const auto pages = ReportLayout::layout(t.t, r);
    QCOMPARE(pages.size(), size_t(1));
    const auto& items = pages[0].items;
    QCOMPARE(items.size(), size_t(2));
    const Primitive& wrapped = items[0];
    // At least three lines are required; otherwise the checks on order and width would say little
    // about wrapping.
    QVERIFY(wrapped.lines.size() > 2);
    QCOMPARE(wrapped.rightToLeft, rtl);
    QCOMPARE(wrapped.alignment, memo.alignment);
    // No word lost or reordered: the lines hold the text in logical order.
    QCOMPARE(wrapped.lines.join(u' '), text);
    // Each line fits the item's width, measured as the painter will draw it.
    const QFontMetricsF fm(ReportLayout::referenceFont(wrapped.font));
    // Font metrics come in pixels at ReferenceDpi; dividing by 25.4 mm per inch gives pixels per
    // millimetre. Measuring with another font or resolution would put the line breaks in other
    // places.
    const double refPerMm = ReportLayout::ReferenceDpi / 25.4;
    // Half a reference pixel is allowed for rounding in the text widths.
    for (const QString& line : wrapped.lines)
        QVERIFY2(fm.horizontalAdvance(line) <= 50 * refPerMm + 0.5, qPrintable(line));
    QCOMPARE(wrapped.lineHeightMm, fm.lineSpacing() / refPerMm);
    // The item and its band grew to hold every line; the next row follows.
    const double grown = wrapped.lines.size() * wrapped.lineHeightMm;
    QCOMPARE(wrapped.rectMm, QRectF(30, 11, 50, grown));
    // From the body top at 10 mm, the first band takes its 1 mm offset plus the grown text, and
    // the second item adds its own 1 mm offset.
    QCOMPARE(items[1].rectMm.top(), 10 + grown + 1 + 1);
    // A short text keeps the designed height unless one line is taller.
    QCOMPARE(items[1].rectMm.height(), std::max(5.0, wrapped.lineHeightMm));
    QVERIFY(ReportLayout::dumpText(pages).startsWith(rtl ? u"page 1 | text rtl | "_s : u"page 1 | text | "_s));
}

void TestReportLayout::picturesFromFieldFileAndValue()
{
    QTemporaryDir dir;
    // BASE plays the folder that reports may read. Picture references in the template are relative
    // to it.
    QDir(dir.path()).mkpath(u"BASE/logos"_s);
    QFile file(dir.filePath(u"BASE/logos/agence.png"_s));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(png(QSize(40, 20)));
    // Closing writes out what is still buffered, so the layout finds a complete file when it opens
    // it by path.
    file.close();

    ReportDataRegistry r;
    // The first blob is a real picture, 30 by 60 pixels; the second is ordinary text that cannot
    // be decoded as one.
    r.add(ReportDataset::fromRows(u"B_Personnel"_s, {{u"Nom"_s, Type::Text}, {u"Photo"_s, Type::Blob}},
                                  {{u"A"_s, png(QSize(30, 60))}, {u"B"_s, QByteArray("pas une image")}}));
    Tpl t;
    ReportBand& header = t.band(BandKind::PageHeader, u"EnTete"_s, 20);
    ReportItem logo;
    logo.kind = ItemKind::Picture;
    logo.geometryMm = QRectF(0, 0, 40, 10);
    logo.pictureSource = PictureSource::File;
    logo.pictureRef = u"logos/agence.png"_s;
    header.items.push_back(logo);
    ReportItem stamp = logo;
    stamp.geometryMm = QRectF(50, 0, 10, 10);
    stamp.pictureSource = PictureSource::Value;
    stamp.pictureRef = u"Cachet"_s;
    stamp.keepAspect = false;
    header.items.push_back(stamp);
    ReportBand& staff = t.band(BandKind::MasterData, u"Personnel"_s, 30, u"B_Personnel"_s);
    // Copied from the logo and not from the stamp, so the photo keeps the default for keepAspect,
    // which the stamp switched off.
    ReportItem photo = logo;
    photo.geometryMm = QRectF(0, 0, 20, 20);
    photo.pictureSource = PictureSource::Field;
    photo.pictureRef = u"B_Personnel.\"Photo\""_s;
    staff.items.push_back(photo);

    LayoutOptions o;
    o.pictureFolder = dir.filePath(u"BASE"_s);
    QImage cachet(8, 8, QImage::Format_ARGB32);
    cachet.fill(Qt::blue);
    // The key must equal the pictureRef of the item that asks for the picture by value.
    o.pictures.insert(u"Cachet"_s, cachet);
    // A blob that is not an image shows nothing rather than failing the report.
    QCOMPARE(dump(t.t, r, o), lines(uR"(page 1 | image | 10.0,10.0,40.0,10.0 | file logos/agence.png 40x20
page 1 | image | 60.0,10.0,10.0,10.0 | value Cachet 8x8
page 1 | image | 10.0,30.0,20.0,20.0 | field B_Personnel."Photo" 30x60
)"_s));
    // The dump gives the box of the item, not the part of it that the picture covers, so the
    // primitives are read here.
    const auto pages = ReportLayout::layout(t.t, r, o);
    // The 30 x 60 picture is scaled to the 20 mm height of its box and becomes 10 mm wide. The 10
    // mm left over are shared between both sides, which moves its left edge from 10 to 15 mm.
    QCOMPARE(pages[0].items[2].imageRectMm, QRectF(15, 30, 10, 20)); // keeps its proportions, centred
    QCOMPARE(pages[0].items[1].imageRectMm, QRectF(60, 10, 10, 10));

    // Without the folder the caller allows, a file picture is refused.
    QCOMPARE(test::reportErrorOf([&] { ReportLayout::layout(t.t, r); }),
             u"Le chemin d'image « logos/agence.png » est en dehors du dossier autorisé."_s);
}

void TestReportLayout::refusesWhatTheDataLacks_data()
{
    QTest::addColumn<QString>("dataset");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    QTest::newRow("unknown dataset") << u"B_Inconnu"_s << u"x"_s
                                     << u"Le jeu de données « B_Inconnu » n'est pas disponible pour ce rapport."_s;
    // The band's own dataset exists here, so the refusal has to come from resolving the reference
    // inside the text.
    QTest::newRow("dataset only in a text") << u"B_Client"_s << u"[B_Autre.\"Nom\"]"_s
                                            << u"Le jeu de données « B_Autre » n'est pas disponible pour ce rapport."_s;
    QTest::newRow("unknown field") << u"B_Client"_s << u"[B_Client.\"Adresse\"]"_s
                                   << u"Le champ B_Client.\"Adresse\" n'existe pas."_s;
}

void TestReportLayout::refusesWhatTheDataLacks()
{
    QFETCH(QString, dataset);
    QFETCH(QString, text);
    QFETCH(QString, message);
    Tpl t;
    Tpl::text(t.band(BandKind::MasterData, u"M"_s, 5, dataset), 0, 50, text);
    // The complete message is compared, because it must name the dataset or field that the
    // template got wrong.
    QCOMPARE(test::reportErrorOf([&] { ReportLayout::layout(t.t, casework()); }), message);
}

namespace {

// Pixels of the page image darker than mid-grey inside a box (millimetres), at 10 px per mm.
int darkPixels(const QImage& page, const QRectF& boxMm)
{
    int n = 0;
    // The factor 10 holds for pages rendered at 254 dpi. The loops stop before the right and
    // bottom edges, so a box from 10 to 20 mm covers pixels 100 to 199, and they are clamped to
    // the image because reading a pixel outside it is not valid.
    const QRect px(QPointF(boxMm.topLeft() * 10).toPoint(), QPointF(boxMm.bottomRight() * 10).toPoint());
    for (int y = std::max(0, px.top()); y < std::min(page.height(), px.bottom()); ++y)
        for (int x = std::max(0, px.left()); x < std::min(page.width(), px.right()); ++x)
            n += qGray(page.pixel(x, y)) < 128;
    return n;
}

// The data may contain field references such as [B_Article."Code"]; they are replaced for each row
// before the code is built.
ReportItem barcode(BarcodeType type, const QString& data, const QRectF& geometry)
{
    ReportItem it;
    it.kind = ItemKind::Barcode;
    it.barcodeType = type;
    it.text = data;
    it.geometryMm = geometry;
    return it;
}

} // namespace

void TestReportLayout::richTextAndBarcodes()
{
    ReportDataRegistry r;
    // The first row has a name with markup characters and a code of 12 digits. The second has a
    // letter in its code, which EAN-13 cannot hold but Code 128 can.
    r.add(ReportDataset::fromRows(u"B_Article"_s, {{u"Nom"_s, Type::Text}, {u"Code"_s, Type::Text}},
                                  {{u"Vis <i>&</i> écrou"_s, u"400638133393"_s}, {u"Clou"_s, u"4006381A3393"_s}}));
    Tpl t;
    ReportBand& rows = t.band(BandKind::MasterData, u"Articles"_s, 30, u"B_Article"_s);
    rows.stretch = true;
    ReportItem rich;
    rich.kind = ItemKind::RichText;
    rich.geometryMm = QRectF(0, 0, 60, 5);
    // Markup of the template is rich text; a value's own "<i>" is just text.
    rich.text = u"<b>Article :</b> [B_Article.\"Nom\"]<br/>Code&nbsp;: [B_Article.\"Code\"]"_s;
    rows.items.push_back(rich);
    rows.items.push_back(barcode(BarcodeType::Ean13, u"[B_Article.\"Code\"]"_s, QRectF(70, 0, 40, 20)));
    rows.items.push_back(barcode(BarcodeType::QrCode, u"[B_Article.\"Nom\"]"_s, QRectF(120, 0, 40, 20)));
    rows.items.push_back(barcode(BarcodeType::DataMatrix, u"TULM-[B_Article.\"Code\"]"_s, QRectF(165, 0, 20, 20)));
    rows.items.push_back(barcode(BarcodeType::Code128, u"[B_Article.\"Code\"]"_s, QRectF(0, 22, 60, 8)));
    QCOMPARE(t.t.validate(), QString());

    const auto pages = ReportLayout::layout(t.t, r);
    QCOMPARE(pages.size(), size_t(1));
    const auto& items = pages[0].items;
    // Five items for each of the two rows, in the order they were added: 0 to 4 belong to the
    // first article and 5 to 9 to the second, so item 6 is the EAN-13 of the second.
    QCOMPARE(items.size(), size_t(10));
    QCOMPARE(items[0].kind, Primitive::Kind::RichText);
    QCOMPARE(items[0].lines, (QStringList{u"Article : Vis <i>&</i> écrou"_s, u"Code : 400638133393"_s}));
    // Two lines of 10 pt do not fit 5 mm: the stretching band grows the box.
    QVERIFY2(items[0].rectMm.height() > 7 && items[0].rectMm.height() < 12, qPrintable(QString::number(items[0].rectMm.height())));

    // EAN-13: its 12 digits take their check digit; letters make no code but a reason.
    QCOMPARE(items[1].kind, Primitive::Kind::Barcode);
    QVERIFY(items[1].error.isEmpty());
    QVERIFY(!items[1].bars.empty());
    // The readable digits come as several labels and are joined before comparing, without spaces
    // and the closing mark. The check digit follows from weights 1 and 3 in turn: 400638133393
    // gives 89, and 1 more reaches the next multiple of ten, so the code ends in 1.
    QStringList digits;
    for (const auto& label : items[1].labels)
        digits << label.text;
    QCOMPARE(digits.join(QString()).remove(u' ').remove(u'>'), u"4006381333931"_s);
    // A code that cannot be built costs that one item, not the report: the reason is kept with the
    // item and the others are still laid out.
    QCOMPARE(items[6].error, u"Code-barres EAN-13 invalide : « 4006381A3393 » ne doit contenir que des chiffres."_s);
    QVERIFY(items[6].bars.empty());
    // A linear code fills its box; a matrix code is a centred square.
    QRectF linear, matrix;
    // Bars are placed relative to their own box, which is why the right edge is held against 40 mm
    // although the box starts at 80 mm on the page. Uniting with an empty rectangle returns the
    // other one, so the start value does not pull in the corner of the box.
    for (const QRectF& b : items[1].bars)
        linear |= b;
    for (const QRectF& b : items[2].bars)
        matrix |= b;
    QVERIFY2(linear.width() > 30 && linear.right() <= 40.01, qPrintable(u"%1 %2"_s.arg(linear.left()).arg(linear.width())));
    QVERIFY(qAbs(matrix.width() - matrix.height()) < 0.01);
    QVERIFY(matrix.height() <= 20.01 && matrix.height() > 15);
    // The box is 40 mm wide and 20 mm high, so the largest square is 20 mm across and its centre
    // lies 20 mm from the left edge.
    QVERIFY(qAbs(matrix.center().x() - 20) < 0.5);
    QVERIFY(items[4].error.isEmpty()); // Code 128 of the same data
    QVERIFY(items[3].error.isEmpty());
    QCOMPARE(items[9].error, QString()); // Code 128 takes letters

    // The dump says the kind, the data and the bars or the reason.
    const QStringList d = ReportLayout::dumpText(pages).split(u'\n');
    // The dump shows the 12 digits as the data gave them, without the added check digit. The
    // number of bars is left open.
    QVERIFY2(d[1].startsWith(u"page 1 | barcode | 80.0,10.0,40.0,20.0 | ean13 400638133393 ("_s), qPrintable(d[1]));
    QVERIFY2(d[1].endsWith(u" barres)"_s), qPrintable(d[1]));

    // Painted: bars in the boxes of valid codes, a red box for the refused one, text for the rich text.
    const QImage page = ReportPainter::render(pages[0], 254);
    // Keeps the top 90 mm of the page as a picture for a person to look at; the test itself checks
    // no more than that it could be saved.
    QVERIFY(page.copy(0, 0, page.width(), 900).save(test::screenshotFolder() + u"/report-codes-barres.png"_s));
    const auto px = [&](const Primitive& p) { return darkPixels(page, p.rectMm); };
    // These are lower limits, not exact counts: 2000 pixels are 20 square millimetres of ink, so
    // small differences in drawing do not matter.
    QVERIFY(px(items[1]) > 2000);
    QVERIFY(px(items[2]) > 2000);
    QVERIFY(px(items[0]) > 100);
    // The box is converted to pixels with the same factor of 10 that darkPixels() uses.
    const QRect refused = QRectF(items[6].rectMm.topLeft() * 10, items[6].rectMm.size() * 10).toRect();
    int reddish = 0;
    // Two pixels are skipped at the edges to stay clear of the border. White and black have equal
    // red and green and do not count, so more than half of the box must carry the red tint,
    // whatever text is written over it.
    for (int y = refused.top() + 2; y < refused.bottom() - 2; ++y)
        for (int x = refused.left() + 2; x < refused.right() - 2; ++x) {
            const QColor c = page.pixelColor(x, y);
            reddish += c.red() > c.green() + 10;
        }
    QVERIFY(reddish > refused.width() * refused.height() / 2);
}

void TestReportLayout::richTextLoadsNothing()
{
    // An image the markup names by path, in a folder the report may not read.
    QTemporaryDir dir;
    const QString red = dir.filePath(u"rouge.png"_s);
    QFile f(red);
    // The picture really exists and can be decoded, so a page without red means that it was not
    // loaded, not that there was nothing to find.
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(png(QSize(50, 50)));
    f.close();
    ReportDataRegistry r;
    Tpl t;
    ReportBand& title = t.band(BandKind::ReportTitle, u"Titre"_s, 40);
    ReportItem rich;
    rich.kind = ItemKind::RichText;
    rich.geometryMm = QRectF(0, 0, 100, 40);
    // The file is named in two ways, as a plain path in an image tag and as a file URL in a style,
    // since the two can be loaded along different routes.
    rich.text = u"<img src=\"%1\" width=\"200\" height=\"100\"/><p style=\"background-image: url(%2)\">x</p>"_s
                    .arg(red, QUrl::fromLocalFile(red).toString());
    title.items.push_back(rich);
    // The laid-out pages are a temporary that lives until the end of this statement, long enough
    // for the page to be rendered from it.
    const QImage page = ReportPainter::render(ReportLayout::layout(t.t, r)[0], 254);
    // Every second pixel in both directions is enough, as a picture of the requested size could
    // not slip between them.
    for (int y = 0; y < page.height(); y += 2)
        for (int x = 0; x < page.width(); x += 2) {
            const QColor c = page.pixelColor(x, y);
            QVERIFY2(!(c.red() > 200 && c.green() < 80), "a file named in the rich text was read");
        }
}

void TestReportLayout::boundedWhateverTheTemplateAndRows_data()
{
    QTest::addColumn<int>("items");     // line items of the data band
    QTest::addColumn<int>("rows");
    QTest::addColumn<double>("height"); // of the data band
    QTest::addColumn<int>("budget");    // 0: the default
    QTest::addColumn<QString>("message");
    const QString over = u"Le rapport dépasse %1 éléments mis en page : limitez les données (période, client…) "
                         "ou simplifiez le modèle."_s;
    // 4 items in 25 rows make exactly 100, which must still pass: the budget is the largest number
    // allowed. One more row makes 104 and is refused.
    QTest::newRow("exactly the budget") << 4 << 25 << 5.0 << 100 << QString();
    QTest::newRow("one row over the budget") << 4 << 26 << 5.0 << 100 << over.arg(100);
    // This case needs MaxItems times 2000 to exceed the default maxItems. Raising that default far
    // enough would turn the expected error into a successful layout.
    QTest::newRow("largest template over many rows") << ReportTemplate::MaxItems << 2000 << 5.0 << 0
                                                     << over.arg(LayoutOptions{}.maxItems);
    // Rows without height would not fill a page however many there are, so a limit on pages could
    // not stop them. The band is refused for its height instead.
    QTest::newRow("flat data band") << 1 << 1000 << 0.0 << 0
                                    << u"La bande de données « Lignes » doit avoir une hauteur d'au moins 1 mm."_s;
}

void TestReportLayout::boundedWhateverTheTemplateAndRows()
{
    QFETCH(int, items);
    QFETCH(int, rows);
    QFETCH(double, height);
    QFETCH(int, budget);
    QFETCH(QString, message);
    QList<QVariantList> data;
    for (int i = 0; i < rows; ++i)
        data.append(QVariantList{i});
    ReportDataRegistry r;
    r.add(ReportDataset::fromRows(u"B_L"_s, {{u"N"_s, Type::Integer}}, data));
    Tpl t;
    ReportBand& band = t.band(BandKind::MasterData, u"Lignes"_s, height, u"B_L"_s);
    for (int i = 0; i < items; ++i) {
        ReportItem line;
        line.kind = ItemKind::Line;
        // The remainder keeps the lines between 0 and 190 mm from the left, however many items the
        // case asks for.
        line.geometryMm = QRectF(i % 190, 0, 1, 0);
        band.items.push_back(line);
    }
    LayoutOptions o;
    if (budget > 0)
        o.maxItems = budget;
    // Declared outside the call so that it can be counted afterwards; it stays empty when the
    // layout fails.
    std::vector<LaidOutPage> pages;
    // Past the budget the layout gives nothing at all, never the pages laid out so far.
    QCOMPARE(test::reportErrorOf([&] { pages = ReportLayout::layout(t.t, r, o); }), message);
    size_t laidOut = 0;
    for (const LaidOutPage& p : pages)
        laidOut += p.items.size();
    // The factors are widened before they are multiplied, so the product is not computed in int. A
    // refused layout must leave a count of zero.
    QCOMPARE(laidOut, message.isEmpty() ? size_t(items) * size_t(rows) : size_t(0));
}

void TestReportLayout::painterDrawsAtTheLaidOutPlaces()
{
    Tpl t;
    t.t.page = PageSetup{100, 50, Orientation::Portrait, 10, 10, 10, 10};
    ReportBand& band = t.band(BandKind::PageHeader, u"EnTete"_s, 30);
    ReportItem box;
    box.kind = ItemKind::Rect;
    box.geometryMm = QRectF(0, 0, 40, 20);
    // One millimetre is 10 pixels at this resolution, thick enough for a single probed pixel to
    // hit the border.
    box.lineWidthMm = 1;
    band.items.push_back(box);
    // Added after the rectangle, because another item pushed to the band could invalidate this
    // reference. The text is one long word, far wider than its 30 mm box, so it has to be clipped.
    ReportItem& label = Tpl::text(band, 50, 30, u"MMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMM"_s);
    // The helper gave the item the band's 30 mm; with 10 mm the box covers pixel rows 100 to 199,
    // the range searched below.
    label.geometryMm.setHeight(10);
    label.font.sizePt = 20;

    // An empty registry will do, as the template names no dataset or field.
    const auto pages = ReportLayout::layout(t.t, ReportDataRegistry());
    // 10 pixels per millimetre.
    const QImage image = ReportPainter::render(pages[0], 254);
    QCOMPARE(image.size(), QSize(1000, 500));
    const auto dark = [&](int x, int y) { return qGray(image.pixel(x, y)) < 128; };
    QVERIFY(dark(100, 200));   // the rectangle's left border at x = 10 mm
    QVERIFY(dark(300, 100));   // its top border at y = 10 mm
    QVERIFY(!dark(300, 200));  // its inside stays white
    // The text is drawn inside its box and clipped at its right edge (90 mm).
    bool inked = false;
    // One dark pixel between 60 and 90 mm is enough to show that the text was drawn. Without this
    // check an empty box would also pass the clipping test.
    for (int x = 600; x < 900 && !inked; ++x) {
        for (int y = 100; y < 200 && !inked; ++y)
            inked = dark(x, y);
    }
    QVERIFY(inked);
    // The column on the edge itself, 900, is left out, since smoothing of the glyphs may tint it.
    // Everything from there to the paper's edge must stay light.
    for (int x = 901; x < 1000; ++x) {
        for (int y = 100; y < 200; ++y)
            QVERIFY(!dark(x, y));
    }
}

// QTEST_MAIN creates the application object that fonts and painting depend on, then runs the
// slots. The moc output is included below because the class with Q_OBJECT is declared in a source
// file and not in a header.
QTEST_MAIN(TestReportLayout)
#include "tst_reportlayout.moc"
