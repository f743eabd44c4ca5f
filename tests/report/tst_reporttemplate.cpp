/*
 * Checks that a report template survives being written as XML and read back, and that bad
 * templates are refused with the exact French message. richTemplate() supplies one valid model to
 * the round trip, the file test and the invalid-model test, while the refused documents are raw
 * XML, many of them built around Head. The tests share one temporary directory that lasts as long
 * as the test object, so each writes under its own file names. init() must have set the picture
 * folder before a test passes it in the options.
 */
#include "report/ReportTemplate.h"

#include <QTemporaryDir>
#include <QtTest>

#include "ReportTestSupport.h"

using namespace tulm;
using namespace Qt::StringLiterals;
using namespace tulm::report;

class TestReportTemplate : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void roundTripKeepsEverything();
    void savesAndLoadsFile();
    void refusesHostileTemplates_data();
    void refusesHostileTemplates();
    void refusesInvalidModel();
    void picturePathsStayInTheirFolder();

private:
    QTemporaryDir m_dir;
    // The folder that template pictures may come from, given to ReportTemplate as an option. Empty
    // until init() has run.
    QString m_pictures;
};

namespace {

// A template using every kind of band and item and most attributes.
ReportTemplate richTemplate()
{
    ReportTemplate t;
    t.page = PageSetup{297, 210, Orientation::Landscape, 12.5, 8, 12.5, 9.25};
    // The returned reference points into t.bands, and the next call may reallocate that container.
    // So each block finishes with its band before it calls band() again; using group after master
    // has been added could touch freed memory.
    const auto band = [&](BandKind kind, const char* name, double h) -> ReportBand& {
        ReportBand b;
        b.kind = kind;
        b.name = QString::fromUtf8(name);
        b.heightMm = h;
        t.bands.push_back(b);
        return t.bands.back();
    };
    ReportItem title;
    title.name = u"Titre"_s;
    title.geometryMm = QRectF(0, 0, 150.3, 12);
    // The line break, the quotes and the characters <, & and > have to come back unchanged;
    // written raw, the last ones could break the XML.
    title.text = u"Etat Facture du [Date]\nsur deux lignes <&> \"ok\""_s;
    title.format = u"dd/MM/yyyy"_s;
    title.font = FontSpec{u"DejaVu Serif"_s, 14.5, true, true, true, QColor(u"#204080"_s)};
    title.alignment = Qt::AlignHCenter | Qt::AlignVCenter;
    title.frameSides = FrameLeft | FrameBottom;
    title.lineWidthMm = 0.5;
    band(BandKind::ReportTitle, "Titre1", 20).items.push_back(title);

    ReportItem logo;
    logo.kind = ItemKind::Picture;
    logo.geometryMm = QRectF(200, 0, 30, 15);
    logo.pictureSource = PictureSource::File;
    // A path relative to the picture folder. The round trip runs without creating this file, so
    // validation must accept a picture that is still absent.
    logo.pictureRef = u"logos/agence.png"_s;
    logo.keepAspect = false;
    band(BandKind::PageHeader, "EnTete", 18).items.push_back(logo);
    ReportItem line;
    line.kind = ItemKind::Line;
    line.geometryMm = QRectF(0, 17, 270, 0);
    t.bands.back().items.push_back(line);

    band(BandKind::ColumnHeader, "Colonnes", 6);
    ReportBand& group = band(BandKind::GroupHeader, "Groupe", 7);
    // Names a band added further down, so references between bands can be resolved only once the
    // whole list is there.
    group.dataBand = u"Maitre"_s;
    group.condition = u"[B_Client.\"Ville\"]"_s;
    ReportBand& master = band(BandKind::MasterData, "Maitre", 6);
    master.dataset = u"B_Client"_s;
    master.stretch = true;
    master.keepTogether = true;
    ReportItem arabic;
    arabic.geometryMm = QRectF(100, 0, 60, 6);
    arabic.text = u"[B_Client.\"Nom_Ar\"]"_s;
    arabic.rightToLeft = true;
    arabic.wordWrap = true;
    arabic.alignment = Qt::AlignRight | Qt::AlignTop;
    master.items.push_back(arabic);
    ReportBand& detail = band(BandKind::DetailData, "Detail", 5);
    detail.dataset = u"B_Debiteur"_s;
    detail.master = u"Maitre"_s;
    detail.linkFields = {u"Num_Client"_s, u"Num Agence"_s};
    detail.range = RowRange::CurrentRow;
    ReportItem photo;
    photo.kind = ItemKind::Picture;
    photo.geometryMm = QRectF(0, 0, 20, 5);
    photo.pictureSource = PictureSource::Field;
    photo.pictureRef = u"B_Debiteur.\"Photo\""_s;
    detail.items.push_back(photo);
    ReportBand& footer = band(BandKind::GroupFooter, "PiedGroupe", 6);
    footer.group = u"Groupe"_s;
    ReportItem sum;
    sum.geometryMm = QRectF(0, 0, 40, 6);
    // SUM takes a field and the band whose rows it adds up; that band has to run over the field's
    // dataset, here Detail over B_Debiteur. COUNT takes just the band.
    sum.text = u"[SUM(B_Debiteur.\"Montant\", Detail)] / [COUNT(Maitre)]"_s;
    sum.format = u"### ### ###.00"_s;
    footer.items.push_back(sum);
    band(BandKind::ColumnFooter, "PiedColonnes", 5);
    ReportBand& pageFooter = band(BandKind::PageFooter, "PiedPage", 8);
    ReportItem page;
    page.geometryMm = QRectF(0, 1, 50, 5);
    page.text = u"Page [Page] / [TotalPages]"_s;
    page.alignment = Qt::AlignRight | Qt::AlignBottom;
    pageFooter.items.push_back(page);
    ReportBand& summary = band(BandKind::ReportSummary, "Resume", 35);
    ReportItem box;
    box.kind = ItemKind::Rect;
    box.name = u"Cadre"_s;
    box.geometryMm = QRectF(0, 0, 100, 10);
    box.lineWidthMm = 0.3;
    summary.items.push_back(box);
    ReportItem letter;
    letter.kind = ItemKind::RichText;
    letter.name = u"Lettre"_s;
    letter.geometryMm = QRectF(0, 12, 150, 20);
    // The markup is held as a plain string, so it must be escaped in the XML: a child element
    // inside a richtext element is refused, as the hostile rows show.
    letter.text = u"<p align=\"justify\">Cher <b>[B_Client.\"Nom\"]</b>,<br/>vous devez <font color=\"#c00000\">[SUM(B_Debiteur.\"Montant\", Detail)]</font></p>"_s;
    letter.format = u"### ###.00"_s;
    letter.font = FontSpec{u"DejaVu Serif"_s, 11, false, false, false, QColor(u"#202020"_s)};
    letter.frameSides = FrameTop;
    summary.items.push_back(letter);
    ReportItem ean;
    ean.kind = ItemKind::Barcode;
    ean.geometryMm = QRectF(160, 0, 40, 15);
    ean.barcodeType = BarcodeType::Ean13;
    // The 13th digit is the key. The first twelve, weighted 1 and 3 in turn, give 20 + 3 x 23 =
    // 89, and 1 brings that to 90, a multiple of ten.
    ean.text = u"4006381333931"_s;
    ean.barcodeText = false;
    summary.items.push_back(ean);
    ReportItem qr = ean;
    qr.name = u"QR"_s;
    qr.geometryMm = QRectF(210, 0, 20, 20);
    qr.barcodeType = BarcodeType::QrCode;
    qr.text = u"Client [B_Client.\"Nom\"] <&>"_s;
    qr.barcodeText = true;
    summary.items.push_back(qr);
    ReportItem logoValue;
    logoValue.kind = ItemKind::Picture;
    logoValue.geometryMm = QRectF(110, 0, 10, 10);
    logoValue.pictureRef = u"Cachet"_s;
    summary.items.push_back(logoValue);
    return t;
}

const char* const Head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<report version=\"1\">"
                         "<page width=\"210\" height=\"297\"/>";

} // namespace

// Runs before each test and again before each data row. mkpath() also succeeds when the folders
// exist, so repeating it does no harm.
void TestReportTemplate::init()
{
    QVERIFY(m_dir.isValid());
    m_pictures = m_dir.filePath(u"BASE"_s);
    QDir().mkpath(m_pictures + u"/logos"_s);
}

void TestReportTemplate::roundTripKeepsEverything()
{
    const ReportTemplate t = richTemplate();
    const ReportTemplate::Options options{m_pictures};
    QCOMPARE(t.validate(options), QString());
    const QByteArray xml = t.toXml();
    const ReportTemplate back = ReportTemplate::fromXml(xml, options);
    QCOMPARE(back.bands.size(), t.bands.size());
    // Comparing band by band puts the name of the one that differs in the failure message, which
    // the comparison of whole templates below cannot do.
    for (size_t i = 0; i < t.bands.size(); ++i)
        QVERIFY2(back.bands[i] == t.bands[i], qPrintable(t.bands[i].name));
    QVERIFY(back.page == t.page);
    QVERIFY(back == t);
    QCOMPARE(back.toXml(), xml); // writing is stable
}

void TestReportTemplate::savesAndLoadsFile()
{
    const ReportTemplate t = richTemplate();
    const QString path = m_dir.filePath(u"FACTURE.trep"_s);
    const ReportTemplate::Options options{m_pictures};
    // A file picture needs the folder it is allowed to come from.
    QCOMPARE(test::reportErrorOf([&] { t.save(path); }), u"Le chemin d'image « logos/agence.png » est en dehors du dossier autorisé."_s);
    // The refusal must come before the file is created; otherwise a failed save could leave a
    // partial template behind.
    QVERIFY(!QFile::exists(path));
    t.save(path, options);
    QVERIFY(ReportTemplate::load(path, options) == t);
    const QString absent = m_dir.filePath(u"absent.trep"_s);
    QCOMPARE(test::reportErrorOf([&] { ReportTemplate::load(absent); }),
             u"Impossible d'ouvrir le modèle « %1 »."_s.arg(QDir::toNativeSeparators(absent)));
}

void TestReportTemplate::refusesHostileTemplates_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<QString>("message");
    const auto doc = [](const char* body) { return QByteArray(QByteArray(Head) + body + "</report>"); };
    const auto band = [&](const char* items) {
        const QByteArray body = QByteArray("<band kind=\"masterData\" name=\"M\" height=\"6\" dataset=\"B_X\">")
            + items + "</band>";
        return doc(body.constData());
    };
    QTest::newRow("not a template") << QByteArray("<html><body/></html>")
                                    << u"Ce fichier n'est pas un modèle de rapport."_s;
    QTest::newRow("future version") << QByteArray("<report version=\"9\"><page/></report>")
                                    << u"Version de modèle non prise en charge : « 9 »."_s;
    // Unknown names are refused rather than skipped, for elements, items and attributes alike.
    QTest::newRow("unknown element") << doc("<script>run()</script>")
                                     << u"Élément inconnu « script » dans le modèle (ligne 2)."_s;
    QTest::newRow("unknown item") << band("<ole x=\"0\"/>") << u"Élément inconnu « ole » dans le modèle (ligne 2)."_s;
    QTest::newRow("element inside a text") << band("<text>a<b/>c</text>")
                                           << u"Élément inconnu « b » dans le modèle (ligne 2)."_s;
    QTest::newRow("unknown attribute") << band("<text x=\"0\" onprint=\"x\">a</text>")
                                       << u"Attribut inconnu « onprint » sur « text » (ligne 2)."_s;
    // Entities can expand a small file into a huge text, so the declaration is refused even though
    // this entity is not used in the document.
    QTest::newRow("entity declaration")
        << QByteArray("<?xml version=\"1.0\"?><!DOCTYPE report [<!ENTITY a \"aaaaaaaaaa\">]>"
                      "<report version=\"1\"><page/></report>")
        << u"Le modèle ne doit pas contenir de déclaration DTD ni d'entité."_s;
    QTest::newRow("absurd page") << doc("").replace("width=\"210\"", "width=\"1e9\"")
                                 << u"Format de page hors limites : 1e+09 x 297 mm."_s;
    // Qt's conversion to double accepts nan, and ordering comparisons with NaN are false, so a
    // range check alone might let it through. Here it is refused as a value.
    QTest::newRow("not a number") << doc("").replace("width=\"210\"", "width=\"nan\"")
                                  << u"Valeur invalide pour « width » : « nan » (ligne 2)."_s;
    QTest::newRow("margins eat the page") << doc("").replace("height=\"297\"", "height=\"297\" left=\"205\"")
                                          << u"Marges de page hors limites."_s;
    QTest::newRow("band taller than the page")
        << doc("<band kind=\"pageHeader\" name=\"H\" height=\"5000\"/>")
        << u"Hauteur de la bande « H » hors limites : 5000 mm."_s;
    // A data band repeats for the rows of its dataset, so a height near zero would let a page take
    // a nearly endless number of them. Master and detail bands both need at least 1 mm; 0.2 is
    // refused like 0.
    QTest::newRow("data band of height 0")
        << doc("<band kind=\"masterData\" name=\"M\" height=\"0\" dataset=\"B_X\"/>")
        << u"La bande de données « M » doit avoir une hauteur d'au moins 1 mm."_s;
    QTest::newRow("flat detail band")
        << doc("<band kind=\"masterData\" name=\"M\" height=\"5\" dataset=\"B_X\"/>"
               "<band kind=\"detailData\" name=\"D\" height=\"0.2\" dataset=\"B_Y\" master=\"M\"/>")
        << u"La bande de données « D » doit avoir une hauteur d'au moins 1 mm."_s;
    QTest::newRow("raw markup in rich text") << band("<richtext x=\"0\"><b>a</b></richtext>")
                                             << u"Élément inconnu « b » dans le modèle (ligne 2)."_s;
    QTest::newRow("unknown bar code") << band("<barcode type=\"pdf417\">1</barcode>")
                                      << u"Valeur invalide pour « type » : « pdf417 » (ligne 2)."_s;
    QTest::newRow("EAN-13 with letters") << band("<barcode type=\"ean13\" width=\"30\" height=\"10\">40063813339A</barcode>")
                                         << u"Code-barres EAN-13 invalide : « 40063813339A » ne doit contenir que des chiffres."_s;
    QTest::newRow("EAN-13 too short") << band("<barcode type=\"ean13\" width=\"30\" height=\"10\">4006381</barcode>")
                                      << u"Code-barres EAN-13 invalide : 12 chiffres (ou 13 avec la clé) sont attendus, « 4006381 » en compte 7."_s;
    // The valid sample ends in 1. With 2 the weighted sum is 91, not a multiple of ten, and the
    // message gives the key that was computed.
    QTest::newRow("EAN-13 wrong key") << band("<barcode type=\"ean13\" width=\"30\" height=\"10\">4006381333932</barcode>")
                                      << u"Code-barres EAN-13 invalide : la clé de « 4006381333932 » devrait être 1."_s;
    QTest::newRow("Code 128 beyond Latin") << band("<barcode width=\"30\" height=\"10\">تولم</barcode>")
                                           << u"Code-barres Code 128 invalide : « تولم » contient des caractères que ce code ne peut pas écrire."_s;
    QTest::newRow("empty bar code") << band("<barcode type=\"qrcode\" width=\"30\" height=\"30\"></barcode>")
                                    << u"Code-barres QR Code invalide : aucune donnée à coder."_s;
    QTest::newRow("code in bar-code data") << band("<barcode>[Shell(\"x\")]</barcode>")
                                           << u"Expression invalide : [Shell(\"x\")]"_s;
    QTest::newRow("huge item") << band("<rect x=\"0\" y=\"0\" width=\"99999\" height=\"5\"/>")
                               << u"Dimensions hors limites pour un élément de la bande « M »."_s;
    QTest::newRow("huge font") << band("<text font-size=\"5000\">a</text>")
                               << u"Taille de police hors limites (5000) dans la bande « M »."_s;
    QTest::newRow("code in an expression") << band("<text>[System(\"cmd\")]</text>")
                                           << u"Expression invalide : [System(\"cmd\")]"_s;
    QTest::newRow("bad format") << band("<text format=\"#x#.00\">[B_X.\"A\"]</text>")
                                << u"Format invalide : #x#.00"_s;
    QTest::newRow("picture outside the folder")
        << band("<picture source=\"file\" ref=\"../../etc/passwd\"/>")
        << u"Le chemin d'image « ../../etc/passwd » est en dehors du dossier autorisé."_s;
    QTest::newRow("absolute picture path") << band("<picture source=\"file\" ref=\"/etc/passwd\"/>")
                                           << u"Le chemin d'image « /etc/passwd » est en dehors du dossier autorisé."_s;
    // With the C++ escapes resolved the reference is \\host\share\a.png. It must also be refused
    // on systems where a backslash is an ordinary character in a file name.
    QTest::newRow("network picture path") << band("<picture source=\"file\" ref=\"\\\\host\\share\\a.png\"/>")
                                          << u"Le chemin d'image « \\\\host\\share\\a.png » est en dehors du dossier autorisé."_s;
    QTest::newRow("picture field not a field") << band("<picture source=\"field\" ref=\"Page\"/>")
                                               << u"Champ d'image invalide : « Page »."_s;
    QTest::newRow("two page headers")
        << doc("<band kind=\"pageHeader\" name=\"H1\" height=\"5\"/><band kind=\"pageHeader\" name=\"H2\" height=\"5\"/>")
        << u"Une seule bande « pageHeader » est permise."_s;
    // Band names are compared without regard to case: a is taken as a repeat of A, and the message
    // names the later one.
    QTest::newRow("duplicate band name")
        << doc("<band kind=\"pageHeader\" name=\"A\" height=\"5\"/><band kind=\"pageFooter\" name=\"a\" height=\"5\"/>")
        << u"La bande « a » est en double."_s;
    QTest::newRow("detail without master")
        << doc("<band kind=\"detailData\" name=\"D\" height=\"5\" dataset=\"B_X\" master=\"Nope\"/>")
        << u"La bande de détail « D » n'est reliée à aucune bande maître."_s;
    // Each master named here exists, so looking the name up is not enough. The chain has to be
    // followed until it reaches a master data band; D1 to D2 and back to D1 never does, and the
    // walk must still end.
    QTest::newRow("details in a loop")
        << doc("<band kind=\"detailData\" name=\"D1\" height=\"5\" dataset=\"B_X\" master=\"D2\"/>"
               "<band kind=\"detailData\" name=\"D2\" height=\"5\" dataset=\"B_Y\" master=\"D1\"/>")
        << u"La bande de détail « D1 » n'est reliée à aucune bande maître."_s;
    QTest::newRow("sum over another dataset") << band("<text>[SUM(B_Y.\"A\", M)]</text>")
                                              << u"La bande « M » ne parcourt pas « B_Y » (SUM(B_Y.\"A\", M))."_s;
    QTest::newRow("count of an unknown band") << band("<text>[COUNT(Autre)]</text>")
                                              << u"La bande de données « Autre » n'existe pas (COUNT(Autre))."_s;
    QTest::newRow("group footer without header")
        << doc("<band kind=\"groupFooter\" name=\"F\" height=\"5\" group=\"G\"/>")
        << u"Le pied de groupe « F » n'est relié à aucun en-tête de groupe."_s;
    QTest::newRow("stray text") << doc("bonjour") << u"Texte inattendu dans le modèle (ligne 2)."_s;
    QTest::newRow("truncated") << QByteArray(Head) << u"Modèle incomplet."_s;
    QTest::newRow("not well-formed") << doc("<band kind=\"pageHeader\" name=\"H\" height=\"5\"></text>")
                                     << u"Modèle illisible (ligne 2, colonne 103)."_s;
    // The letters alone fill MaxFileBytes, so with the tags around them the document is over the
    // limit. The size is judged before the XML is.
    QByteArray big = doc("<band kind=\"pageHeader\" name=\"H\" height=\"5\"><text>");
    big += QByteArray(ReportTemplate::MaxFileBytes, 'a') + "</text></band>";
    QTest::newRow("file too big") << big << u"Le modèle est trop volumineux."_s;
    QByteArray many = QByteArray(Head);
    // The loop includes MaxBands, giving one band too many: G0 to G200 are 201. Group headers may
    // repeat and the names differ, so the count is what gets refused.
    for (int i = 0; i <= ReportTemplate::MaxBands; ++i)
        many += "<band kind=\"groupHeader\" name=\"G" + QByteArray::number(i) + "\" height=\"1\"/>";
    QTest::newRow("too many bands") << many + "</report>" << u"Le modèle a trop de bandes (plus de 200)."_s;
}

void TestReportTemplate::refusesHostileTemplates()
{
    QFETCH(QByteArray, xml);
    QFETCH(QString, message);
    QCOMPARE(test::reportErrorOf([&] { ReportTemplate::fromXml(xml, {m_pictures}); }), message);
}

void TestReportTemplate::refusesInvalidModel()
{
    // A template built in code (the designer) is checked the same way before it is saved.
    ReportTemplate t = richTemplate();
    // bands[1] is the page header and its first item the logo; changing the order in
    // richTemplate() would make this line alter something else.
    t.bands[1].items[0].pictureRef = u"../x.png"_s;
    const QString path = m_dir.filePath(u"bad.trep"_s);
    QCOMPARE(test::reportErrorOf([&] { t.save(path, {m_pictures}); }),
             u"Le chemin d'image « ../x.png » est en dehors du dossier autorisé."_s);
    QVERIFY(!QFile::exists(path));
}

void TestReportTemplate::picturePathsStayInTheirFolder()
{
    QFile outside(m_dir.filePath(u"secret.png"_s));
    QVERIFY(outside.open(QIODevice::WriteOnly));
    outside.close();
    QFile inside(m_pictures + u"/logos/agence.png"_s);
    QVERIFY(inside.open(QIODevice::WriteOnly));
    inside.close();
    QVERIFY(QFile::link(outside.fileName(), m_pictures + u"/lien.png"_s));

    // canonicalFilePath() returns an empty string for a file that does not exist, so this comes
    // after the files are made. The canonical form is needed because the temporary directory may
    // itself be reached through a link.
    const QString real = QFileInfo(inside.fileName()).canonicalFilePath();
    QCOMPARE(ReportTemplate::resolvePicturePath(m_pictures, u"logos/agence.png"_s), real);
    QCOMPARE(ReportTemplate::resolvePicturePath(m_pictures, u"lien.png"_s), QString()); // a link out of the folder
    // This path leads back into the folder and to a file that exists, yet its .. part gets it
    // refused.
    QCOMPARE(ReportTemplate::resolvePicturePath(m_pictures, u"logos/../logos/agence.png"_s), QString());
    QCOMPARE(ReportTemplate::resolvePicturePath(m_pictures, u"C:/x.png"_s), QString());
    // No folder means no picture is allowed, rather than a path relative to the working directory.
    QCOMPARE(ReportTemplate::resolvePicturePath(QString(), u"logos/agence.png"_s), QString());
    // A file not there yet (the designer may save before it is copied) stays inside the folder.
    QCOMPARE(ReportTemplate::resolvePicturePath(m_pictures, u"a/b.png"_s), QDir(m_pictures).absoluteFilePath(u"a/b.png"_s));
}

// A core application is enough: no window is opened, and QColor is a plain value. The .moc include
// is required because a class with Q_OBJECT is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestReportTemplate)
#include "tst_reporttemplate.moc"
