// The report designer: templates built through its own commands, saved,
// reopened and laid out; undo and redo; refused edits and paths.
#include "report/ReportDesigner.h"
#include "report/ReportDesignerItems.h"
#include "report/ReportLayout.h"
#include "report/ReportPreview.h"
#include "support/TestDatabase.h"
#include "widgets/ModalRunner.h"
#include "widgets/ScriptedMessages.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QUndoStack>
#include <QtTest>

using namespace tulm;
using namespace tulm::report;
using namespace Qt::StringLiterals;
using widgets::ScriptedMessages;

namespace {

// Two clients; the designer offers them as B_Client.
struct Fixture {
    QTemporaryDir root;
    QString folder = root.filePath(u"Modeles"_s);
    ReportDataRegistry data;
    ScriptedMessages messages;
    widgets::ScopedMessages scoped{messages};

    Fixture()
    {
        QDir().mkpath(folder);
        data.add(ReportDataset::fromRows(u"B_Client"_s,
                                         {{u"Nom"_s, db::Type::Text}, {u"Ville"_s, db::Type::Text}},
                                         {{u"Benali"_s, u"Alger"_s}, {u"Haddad"_s, u"Oran"_s}}));
    }
    // Settles the views, which the designer rebuilds after the event that changed the template.
    static void settle() { QCoreApplication::processEvents(); }
    bool said(ScriptedMessages::Kind kind, const QString& part) const
    {
        return std::any_of(messages.said().begin(), messages.said().end(),
                           [&](const auto& s) { return s.kind == kind && s.text.contains(part); });
    }
};

// A client list: a page header with the page number and a master band
// holding a label and a dropped field.
void buildClientList(ReportDesigner& d)
{
    const int master = d.addBand(BandKind::MasterData, u"B_Client"_s);
    QCOMPARE(master, 0);
    const QString label = d.addItem(master, ItemKind::Text, QRectF(0, 0, 25, 6));
    QVERIFY(d.setItemProperty(label, u"text"_s, u"Client :"_s));
    QVERIFY(d.setItemProperty(label, u"bold"_s, true));
    QVERIFY(d.setBandProperty(master, u"height"_s, 7.0));
    QVERIFY(!d.dropField(master, u"B_Client"_s, u"Nom"_s, QPointF(30.4, 0.2)).isEmpty());
    // The page header goes above the data whatever the order of the adds.
    const int header = d.addBand(BandKind::PageHeader);
    QCOMPARE(header, 0);
    const QString page = d.addItem(header, ItemKind::Text, QRectF(150, 2, 40, 6));
    QVERIFY(d.setItemProperty(page, u"text"_s, u"Page [Page]"_s));
    QVERIFY(d.setItemProperty(page, u"alignment"_s, int(Qt::AlignRight | Qt::AlignTop)));
}

QGraphicsItem* viewOf(const ReportDesigner& d, const QString& id)
{
    const auto* view = d.findChild<QGraphicsView*>(u"Page"_s);
    for (QGraphicsItem* g : view->scene()->items()) {
        if (auto* iv = qgraphicsitem_cast<DesignerItemView*>(g); iv && iv->id() == id)
            return iv;
    }
    return nullptr;
}

} // namespace

class TestReportDesigner : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void buildSaveReloadRender();
    void undoRedo_data();
    void undoRedo();
    void refusedChanges_data();
    void refusedChanges();
    void previewShowsTheTemplate();
    void closingAsksToSave_data();
    void closingAsksToSave();
    void destroyedDesignerHearsNothing();
    void barcodeAndRichTextItems();
    void screenshot();
};

void TestReportDesigner::buildSaveReloadRender()
{
    Fixture f;
    ReportDesigner d(ReportTemplate{}, f.data, f.folder);
    buildClientList(d);
    QCOMPARE(d.currentTemplate().bands.size(), size_t(2));
    const ReportItem& dropped = d.currentTemplate().bands[1].items[1];
    QCOMPARE(dropped.text, u"[B_Client.\"Nom\"]"_s);
    QCOMPARE(dropped.geometryMm.topLeft(), QPointF(30, 0)); // snapped to the millimetre
    QVERIFY(d.isModified());

    QVERIFY(d.save(u"clients"_s)); // relative to the folder; the extension is added
    QVERIFY(!d.isModified());
    const QString path = QDir(f.folder).filePath(u"clients.trep"_s);
    QVERIFY(QFile::exists(path));

    ReportDesigner reopened(ReportTemplate{}, f.data, f.folder);
    QVERIFY(reopened.load(path));
    QCOMPARE(reopened.currentTemplate(), d.currentTemplate());
    QVERIFY(!reopened.isModified());
    QVERIFY(f.messages.said().isEmpty());

    LayoutOptions options;
    options.today = QDate(2024, 3, 1);
    const QStringList dump =
        ReportLayout::dumpText(ReportLayout::layout(reopened.currentTemplate(), f.data, options)).split(u'\n');
    const QStringList expected{
        u"page 1 | text | 160.0,12.0,40.0,6.0 | Page 1"_s,
        u"page 1 | text | 10.0,22.0,25.0,6.0 | Client :"_s,
        u"page 1 | text | 40.0,22.0,40.0,5.0 | Benali"_s,
        u"page 1 | text | 10.0,29.0,25.0,6.0 | Client :"_s,
        u"page 1 | text | 40.0,29.0,40.0,5.0 | Haddad"_s,
    };
    for (const QString& line : expected)
        QVERIFY2(dump.contains(line), qPrintable(line + u"\nnot in:\n"_s + dump.join(u'\n')));
}

enum class Edit { AddBand, AddItem, Property, DropField, MouseMove, Remove, PlaceByClick, DragToBand };

// Presses at one scene point and releases at another, through the view as a user would.
void dragInScene(ReportDesigner& d, const QPointF& from, const QPointF& to)
{
    auto* view = d.findChild<QGraphicsView*>(u"Page"_s);
    const QPoint a = view->mapFromScene(from), b = view->mapFromScene(to);
    QTest::mousePress(view->viewport(), Qt::LeftButton, {}, a);
    QTest::mouseMove(view->viewport(), (a + b) / 2);
    QTest::mouseMove(view->viewport(), b);
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, b);
    Fixture::settle();
}

QGraphicsItem* bandView(const ReportDesigner& d, int index)
{
    for (QGraphicsItem* g : d.findChild<QGraphicsView*>(u"Page"_s)->scene()->items()) {
        if (auto* bv = qgraphicsitem_cast<DesignerBandView*>(g); bv && bv->index() == index)
            return bv;
    }
    return nullptr;
}

void TestReportDesigner::undoRedo_data()
{
    QTest::addColumn<Edit>("edit");
    QTest::newRow("add a band") << Edit::AddBand;
    QTest::newRow("add an item") << Edit::AddItem;
    QTest::newRow("property change") << Edit::Property;
    QTest::newRow("dropped field") << Edit::DropField;
    QTest::newRow("move with the mouse") << Edit::MouseMove;
    QTest::newRow("remove the selection") << Edit::Remove;
    QTest::newRow("tool placed by a click") << Edit::PlaceByClick;
    QTest::newRow("dragged into another band") << Edit::DragToBand;
}

void TestReportDesigner::undoRedo()
{
    QFETCH(Edit, edit);
    Fixture f;
    ReportDesigner d(ReportTemplate{}, f.data, f.folder);
    const int band = d.addBand(BandKind::MasterData, u"B_Client"_s);
    const QString id = d.addItem(band, ItemKind::Text, QRectF(10, 1, 30, 5));
    if (edit == Edit::DragToBand)
        QCOMPARE(d.addBand(BandKind::ReportSummary), 1);
    if (edit == Edit::PlaceByClick || edit == Edit::DragToBand) {
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        Fixture::settle();
    }
    const ReportTemplate before = d.currentTemplate();
    const int steps = d.undoStack()->count();

    switch (edit) {
    case Edit::AddBand: QCOMPARE(d.addBand(BandKind::ReportSummary), 1); break;
    case Edit::AddItem: QVERIFY(!d.addItem(band, ItemKind::Rect, QRectF(0, 0, 10, 5)).isEmpty()); break;
    case Edit::Property: QVERIFY(d.setItemProperty(id, u"format"_s, u"### ###.00"_s)); break;
    case Edit::DropField: QVERIFY(!d.dropField(band, u"b_client"_s, u"ville"_s, QPointF(50, 0)).isEmpty()); break;
    case Edit::MouseMove: {
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        Fixture::settle();
        auto* view = d.findChild<QGraphicsView*>(u"Page"_s);
        QGraphicsItem* item = viewOf(d, id);
        QVERIFY(item);
        const QPoint from = view->mapFromScene(item->sceneBoundingRect().center());
        const QPoint to = view->mapFromScene(item->sceneBoundingRect().center() + QPointF(12.2, 0));
        QTest::mousePress(view->viewport(), Qt::LeftButton, {}, from);
        QTest::mouseMove(view->viewport(), (from + to) / 2);
        QTest::mouseMove(view->viewport(), to);
        QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, to);
        Fixture::settle();
        QCOMPARE(d.currentTemplate().bands[0].items[0].geometryMm, QRectF(22, 1, 30, 5));
        break;
    }
    case Edit::PlaceByClick: {
        // The tool is armed, then the item lands where the band is clicked,
        // not at the band's corner; the tool is put down afterwards.
        auto* tool = d.findChild<QAction*>(u"AjouterRectangle"_s);
        tool->trigger();
        QCOMPARE(d.placing(), std::optional<ItemKind>(ItemKind::Rect));
        // Échap puts the tool down and leaves the designer open.
        QTest::keyClick(d.findChild<QGraphicsView*>(u"Page"_s), Qt::Key_Escape);
        QVERIFY(!d.placing());
        QVERIFY(d.isVisible());
        tool->trigger();
        QVERIFY(tool->isChecked());
        auto* view = d.findChild<QGraphicsView*>(u"Page"_s);
        const QPointF at = bandView(d, band)->mapToScene(QPointF(60.2, 0.8));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->mapFromScene(at));
        Fixture::settle();
        const auto& items = d.currentTemplate().bands[0].items;
        QCOMPARE(items.size(), size_t(2));
        QCOMPARE(items[1].kind, ItemKind::Rect);
        // 40 x 10 by default, lowered to the band's 8 mm; its corner at the click.
        QCOMPARE(items[1].geometryMm, QRectF(60, 0, 40, 8));
        QVERIFY(!d.placing());
        QVERIFY(!tool->isChecked());
        break;
    }
    case Edit::DragToBand: {
        QGraphicsItem* item = viewOf(d, id);
        QVERIFY(item);
        // From the item's top-left area to 4 mm into the summary band, 20 mm to the right.
        const QPointF grab = item->mapToScene(QPointF(1, 1));
        const QPointF drop = bandView(d, 1)->mapToScene(QPointF(31, 2));
        dragInScene(d, grab, drop);
        QVERIFY(d.currentTemplate().bands[0].items.empty());
        QCOMPARE(d.currentTemplate().bands[1].items.size(), size_t(1));
        QCOMPARE(d.currentTemplate().bands[1].items[0].name, id);
        // The band is 12 mm high: the 5 mm text fits from 1 mm down.
        QCOMPARE(d.currentTemplate().bands[1].items[0].geometryMm, QRectF(30, 1, 30, 5));
        QCOMPARE(d.selectedItem(), id);
        QCOMPARE(d.selectedBand(), 1);
        break;
    }
    case Edit::Remove:
        d.select(band, id);
        d.findChild<QAction*>(u"Supprimer"_s)->trigger();
        QVERIFY(d.currentTemplate().bands[0].items.empty());
        break;
    }
    const ReportTemplate after = d.currentTemplate();
    QVERIFY(after != before);
    QCOMPARE(d.undoStack()->count(), steps + 1); // one edit, one step

    d.findChild<QAction*>(u"Annuler"_s)->trigger();
    QCOMPARE(d.currentTemplate(), before);
    d.findChild<QAction*>(u"Refaire"_s)->trigger();
    QCOMPARE(d.currentTemplate(), after);
    d.undo();
    QCOMPARE(d.currentTemplate(), before);
    QVERIFY(f.messages.said().isEmpty());
}

enum class Refused { BadExpression, BadFormat, FontSize, BandHeight, FlatDataBand, SecondPageHeader, UnknownField, Margins,
                     SaveOutside, SaveParent, SaveThroughLink, OpenOutside };

void TestReportDesigner::refusedChanges_data()
{
    QTest::addColumn<Refused>("change");
    QTest::addColumn<QString>("message");
    QTest::newRow("unknown expression") << Refused::BadExpression << u"Montant("_s;
    QTest::newRow("format too long") << Refused::BadFormat << u"Format trop long"_s;
    QTest::newRow("font size 0") << Refused::FontSize << u"taille de police"_s;
    QTest::newRow("band taller than the page") << Refused::BandHeight << u"hauteur de la bande"_s;
    QTest::newRow("flat data band") << Refused::FlatDataBand << u"au moins 1 mm"_s;
    QTest::newRow("second page header") << Refused::SecondPageHeader << u"En-tête de page"_s;
    QTest::newRow("field not offered") << Refused::UnknownField << u"B_Client.Solde"_s;
    QTest::newRow("margins eat the page") << Refused::Margins << u"marges"_s;
    QTest::newRow("save outside the folder") << Refused::SaveOutside << u"dossier des modèles"_s;
    QTest::newRow("save to ../") << Refused::SaveParent << u"dossier des modèles"_s;
    QTest::newRow("save through a link") << Refused::SaveThroughLink << u"dossier des modèles"_s;
    QTest::newRow("open outside the folder") << Refused::OpenOutside << u"dossier des modèles"_s;
}

void TestReportDesigner::refusedChanges()
{
    QFETCH(Refused, change);
    QFETCH(QString, message);
    Fixture f;
    ReportDesigner d(ReportTemplate{}, f.data, f.folder);
    buildClientList(d);
    const ReportTemplate before = d.currentTemplate();
    const int steps = d.undoStack()->count();
    const QString id = before.bands[1].items[0].name;
    const QString outside = f.root.filePath(u"dehors.trep"_s);

    bool ok = true;
    switch (change) {
    case Refused::BadExpression: ok = d.setItemProperty(id, u"text"_s, u"Total [Montant(]"_s); break;
    case Refused::BadFormat: ok = d.setItemProperty(id, u"format"_s, u"#"_s.repeated(101)); break;
    case Refused::FontSize: ok = d.setItemProperty(id, u"fontSize"_s, 0); break;
    case Refused::BandHeight: ok = d.setBandProperty(1, u"height"_s, 400.0); break;
    case Refused::FlatDataBand: ok = d.setBandProperty(1, u"height"_s, 0.4); break;
    case Refused::SecondPageHeader: ok = d.addBand(BandKind::PageHeader) >= 0; break;
    case Refused::UnknownField: ok = !d.dropField(1, u"B_Client"_s, u"Solde"_s, QPointF()).isEmpty(); break;
    case Refused::Margins: {
        PageSetup p = before.page;
        p.leftMm = p.rightMm = 101;
        ok = d.setPageSetup(p);
        break;
    }
    case Refused::SaveOutside: ok = d.save(outside); break;
    case Refused::SaveParent: ok = d.save(u"../dehors.trep"_s); break;
    case Refused::SaveThroughLink:
        QVERIFY(QFile::link(f.root.path(), QDir(f.folder).filePath(u"lien"_s)));
        ok = d.save(u"lien/dehors.trep"_s);
        break;
    case Refused::OpenOutside:
        QVERIFY(QFile(outside).open(QIODevice::WriteOnly));
        ok = d.load(outside);
        break;
    }
    QVERIFY(!ok);
    QCOMPARE(d.currentTemplate(), before);
    QCOMPARE(d.undoStack()->count(), steps);
    QCOMPARE(f.messages.said().size(), 1);
    QVERIFY2(f.messages.said().first().text.contains(message, Qt::CaseInsensitive),
             qPrintable(f.messages.said().first().text));
    if (change != Refused::OpenOutside)
        QVERIFY(!QFile::exists(outside));
    QVERIFY(d.isModified()); // nothing was saved
}

void TestReportDesigner::previewShowsTheTemplate()
{
    Fixture f;
    ReportDesigner d(ReportTemplate{}, f.data, f.folder);
    buildClientList(d);
    widgets::ScriptedModalRunner runner;
    widgets::ScopedModalRunner scopedRunner(runner);
    int pages = -1;
    runner.on(u"ReportPreview"_s, [&](QDialog& dialog) {
        pages = static_cast<ReportPreview&>(dialog).pageCount();
        return int(QDialog::Rejected);
    });
    d.findChild<QAction*>(u"Apercu"_s)->trigger();
    QCOMPARE(runner.ran(), QStringList{u"ReportPreview"_s});
    QCOMPARE(pages, 1);

    // A template the layout refuses is told, not previewed.
    const QString bad = d.addItem(0, ItemKind::Picture, QRectF(0, 0, 10, 10)); // no reference yet
    QVERIFY(!bad.isEmpty());
    d.findChild<QAction*>(u"Apercu"_s)->trigger();
    QCOMPARE(runner.ran().size(), 1);
    QCOMPARE(f.messages.said().size(), 1);
    QVERIFY(f.said(ScriptedMessages::Error, u"Image sans référence"_s));
}

void TestReportDesigner::closingAsksToSave_data()
{
    QTest::addColumn<bool>("answer");
    QTest::newRow("save") << true;
    QTest::newRow("discard") << false;
}

void TestReportDesigner::closingAsksToSave()
{
    QFETCH(bool, answer);
    Fixture f;
    ReportDesigner d(ReportTemplate{}, f.data, f.folder);
    d.show();
    buildClientList(d);
    const QString path = QDir(f.folder).filePath(u"fermeture.trep"_s);
    f.messages.answerConfirm(answer);
    if (answer)
        f.messages.answerFile(path);
    d.reject();
    QVERIFY(!d.isVisible());
    QCOMPARE(f.messages.said().first(), (ScriptedMessages::Said{ScriptedMessages::Confirm, u"Enregistrer les modifications ?"_s}));
    QCOMPARE(QFile::exists(path), answer);
    QCOMPARE(f.messages.pendingAnswers(), 0);
    if (answer)
        QCOMPARE(ReportTemplate::load(path), d.currentTemplate());

    // An unchanged designer closes without a question.
    ReportDesigner clean(ReportTemplate{}, f.data, f.folder);
    clean.show();
    clean.reject();
    QVERIFY(!clean.isVisible());
    QCOMPARE(f.messages.said().size(), answer ? 2 : 1);
}

void TestReportDesigner::destroyedDesignerHearsNothing()
{
    // Designers closed with items, a saved path and undo history on either
    // side of the clean state: while one is destroyed nothing of it (its
    // undo stack, its scene) may call back into it. Its title is the witness:
    // only the designer's own slots change it. Under a memory checker this
    // loop also shows a read of its freed members.
    Fixture f;
    for (int n = 0; n < 12; ++n) {
        auto* d = new ReportDesigner(ReportTemplate{}, f.data, f.folder);
        d->show();
        buildClientList(*d);
        if (n % 2 == 0)
            QVERIFY(d->save(u"fermeture%1"_s.arg(n)));
        const int band = d->addBand(BandKind::ReportSummary);
        d->addItem(band, ItemKind::Rect, QRectF(0, 0, 10, 5));
        for (int i = 0; i < (n / 2) % 2; ++i)
            d->undo();
        Fixture::settle();
        QVERIFY(d->isModified());
        int titleChanges = 0;
        QObject witness;
        connect(d, &QWidget::windowTitleChanged, &witness, [&] { ++titleChanges; });
        delete d;
        QCOMPARE(titleChanges, 0);
    }
    QVERIFY(f.messages.said().isEmpty());

    // A designer destroyed while shown, an edit typed in its panel but not
    // yet committed: the editor loses the focus when the dialog hides itself
    // on destruction, and must not commit into the half-destroyed designer.
    auto* d = new ReportDesigner(ReportTemplate{}, f.data, f.folder);
    buildClientList(*d);
    d->show();
    d->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(d));
    d->select(1, d->currentTemplate().bands[1].items[0].name);
    Fixture::settle();
    auto* edit = d->findChild<QLineEdit*>(u"Texte"_s);
    QVERIFY(edit);
    edit->setFocus();
    QTRY_VERIFY(edit->hasFocus());
    QTest::keyClicks(edit, u" plus"_s);
    const int steps = d->undoStack()->count();
    int titleChanges = 0, highestStep = 0;
    QObject witness;
    connect(d, &QWidget::windowTitleChanged, &witness, [&] { ++titleChanges; });
    // Clearing the stack says step 0; a commit would say one more than there were.
    connect(d->undoStack(), &QUndoStack::indexChanged, &witness, [&](int i) { highestStep = std::max(highestStep, i); });
    delete d;
    QCOMPARE(titleChanges, 0);
    QVERIFY(highestStep <= steps);
    QVERIFY(f.messages.said().isEmpty());
}

void TestReportDesigner::barcodeAndRichTextItems()
{
    Fixture f;
    ReportDesigner d(ReportTemplate{}, f.data, f.folder);
    const int band = d.addBand(BandKind::MasterData, u"B_Client"_s);
    QVERIFY(d.setBandProperty(band, u"height"_s, 25.0));
    d.resize(1280, 820);
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    Fixture::settle();
    auto* view = d.findChild<QGraphicsView*>(u"Page"_s);
    const auto place = [&](const QString& tool, const QPointF& at) {
        d.findChild<QAction*>(tool)->trigger();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->mapFromScene(bandView(d, band)->mapToScene(at)));
        Fixture::settle();
        return d.currentTemplate().bands[0].items.back();
    };
    const ReportItem code = place(u"AjouterCodeBarres"_s, QPointF(10, 2));
    QCOMPARE(code.kind, ItemKind::Barcode);
    QCOMPARE(code.geometryMm, QRectF(10, 2, 40, 15));
    QCOMPARE(code.barcodeType, BarcodeType::Code128);
    const ReportItem letter = place(u"AjouterTexteRiche"_s, QPointF(80, 2));
    QCOMPARE(letter.kind, ItemKind::RichText);
    QCOMPARE(letter.geometryMm, QRectF(80, 2, 60, 10));

    // Fixed data is checked against the code as it is typed; data from a field when printing.
    QVERIFY(!d.setItemProperty(code.name, u"barcodeType"_s, int(BarcodeType::Ean13)));
    QVERIFY(d.setItemProperty(code.name, u"text"_s, u"400638133393"_s));
    QVERIFY(d.setItemProperty(code.name, u"barcodeType"_s, int(BarcodeType::Ean13)));
    QVERIFY(!d.setItemProperty(code.name, u"text"_s, u"40063813339A"_s));
    QCOMPARE(f.messages.said(), (QList<ScriptedMessages::Said>{
        {ScriptedMessages::Warn, u"Code-barres EAN-13 invalide : 12 chiffres (ou 13 avec la clé) sont attendus, « 12345678 » en compte 8."_s},
        {ScriptedMessages::Warn, u"Code-barres EAN-13 invalide : « 40063813339A » ne doit contenir que des chiffres."_s}}));
    QCOMPARE(d.currentTemplate().bands[0].items[0].text, u"400638133393"_s);
    d.select(band, code.name);
    Fixture::settle();
    QCOMPARE(d.findChild<QComboBox*>(u"TypeCode"_s)->currentText(), u"EAN-13"_s);
    QVERIFY(d.grab().save(test::screenshotFolder() + u"/report-ReportDesigner-codes.png"_s));
    QVERIFY(d.setItemProperty(code.name, u"text"_s, u"[B_Client.\"Nom\"]"_s));
    QVERIFY(d.setItemProperty(letter.name, u"text"_s, u"<b>Client :</b> [B_Client.\"Nom\"]"_s));

    QVERIFY(d.save(u"codes"_s));
    ReportDesigner reopened(ReportTemplate{}, f.data, f.folder);
    QVERIFY(reopened.load(QDir(f.folder).filePath(u"codes.trep"_s)));
    QCOMPARE(reopened.currentTemplate(), d.currentTemplate());

    // Printed: a name is no EAN-13, which the page says in place of the code.
    const QStringList dump = ReportLayout::dumpText(ReportLayout::layout(d.currentTemplate(), f.data)).split(u'\n');
    for (const QString& line : {
             u"page 1 | barcode | 20.0,12.0,40.0,15.0 | ean13 Benali (Code-barres EAN-13 invalide : « Benali » ne doit contenir que des chiffres.)"_s,
             u"page 1 | richtext | 90.0,12.0,60.0,10.0 | Client : Benali"_s,
             u"page 1 | richtext | 90.0,37.0,60.0,10.0 | Client : Haddad"_s})
        QVERIFY2(dump.contains(line), qPrintable(line + u"\nnot in:\n"_s + dump.join(u'\n')));

    d.undo();
    QCOMPARE(d.currentTemplate().bands[0].items[1].text, u"Texte <b>riche</b>"_s);
    QCOMPARE(f.messages.said().size(), 2);
}

void TestReportDesigner::screenshot()
{
    Fixture f;
    ReportDesigner d(ReportTemplate{}, f.data, f.folder);
    buildClientList(d);
    const int title = d.addBand(BandKind::ReportTitle);
    const QString t = d.addItem(title, ItemKind::Text, QRectF(0, 2, 190, 10));
    d.setItemProperty(t, u"text"_s, u"Liste des clients"_s);
    d.setItemProperty(t, u"fontSize"_s, 16);
    d.setItemProperty(t, u"bold"_s, true);
    d.setItemProperty(t, u"alignment"_s, int(Qt::AlignHCenter | Qt::AlignVCenter));
    const int master = 2;
    d.dropField(master, u"B_Client"_s, u"Ville"_s, QPointF(80, 0));
    const int summary = d.addBand(BandKind::ReportSummary);
    d.addItem(summary, ItemKind::Line, QRectF(0, 1, 190, 0));
    const QString count = d.addItem(summary, ItemKind::Text, QRectF(0, 3, 60, 6));
    d.setItemProperty(count, u"text"_s, u"Clients : [COUNT(Maitre1)]"_s);
    d.select(master, d.currentTemplate().bands[master].items[0].name);
    d.resize(1280, 820);
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    Fixture::settle();
    QVERIFY(f.messages.said().isEmpty());
    QVERIFY(d.grab().save(test::screenshotFolder() + u"/report-ReportDesigner.png"_s));
}

QTEST_MAIN(TestReportDesigner)
#include "tst_reportdesigner.moc"
