/*
 * Lets a user lay out a report template: bands stacked on a page, items on the bands, and a panel
 * of properties, with undo, files and a preview. An edit copies m_tpl, changes the copy and hands
 * it to commit(), which pushes a command holding the template before and after; the push runs
 * applyTemplate(), which installs the new one. The scene and the panel are pictures of m_tpl,
 * thrown away and rebuilt by refresh(), usually on the next turn of the event loop. They share the
 * selection kept in m_selBand, an index, and m_selItem, a name.
 */
#include "report/ReportDesigner.h"

#include "report/ReportDesignerItems.h"
#include "report/ReportExpression.h"
#include "report/ReportLayout.h"
#include "report/ReportPreview.h"
#include "widgets/Messages.h"
#include "widgets/ModalRunner.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QEvent>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QFontComboBox>
#include <QFormLayout>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QMimeData>
#include <QScrollArea>
#include <QSplitter>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QUndoCommand>
#include <QUndoStack>
#include <QVBoxLayout>

#include <cmath>
#include <functional>

using namespace Qt::StringLiterals;
using tulm::widgets::Messages;

namespace tulm::report {

namespace {

// Scene coordinates are millimetres and the view's transform applies this factor: 10 mm comes out
// near 37.8 pixels.
constexpr double PixelsPerMm = 96 / 25.4; // the scene is drawn at its real size on a 96 dpi screen

// The order of the band menu and of the panel's type list; the place a new band takes in the
// template comes from kindRank().
const BandKind AllKinds[] = {
    BandKind::ReportTitle, BandKind::PageHeader, BandKind::ColumnHeader, BandKind::GroupHeader,
    BandKind::MasterData, BandKind::DetailData, BandKind::GroupFooter, BandKind::ColumnFooter,
    BandKind::PageFooter, BandKind::ReportSummary,
};

bool isDataKind(BandKind k) { return k == BandKind::MasterData || k == BandKind::DetailData; }
// A template holds at most one band of each of these kinds: addBand() and setBandProperty() refuse
// a second.
bool isPageKind(BandKind k) { return !isDataKind(k) && k != BandKind::GroupHeader && k != BandKind::GroupFooter; }

// Where a kind sits among the bands: the page-level bands around the data section.
int kindRank(BandKind k)
{
    switch (k) {
    case BandKind::ReportTitle: return 0;
    case BandKind::PageHeader: return 1;
    case BandKind::ColumnHeader: return 2;
    case BandKind::ColumnFooter: return 4;
    case BandKind::PageFooter: return 5;
    case BandKind::ReportSummary: return 6;
    // Data and group bands share one rank, so among them the order is the one in which they were
    // inserted, not one the kind dictates.
    default: return 3;
    }
}

bool isName(const QString& s)
{
    // Accented letters pass, since QChar tests go by Unicode category. They look at one UTF-16
    // unit at a time, so a letter written as a surrogate pair is refused.
    if (s.isEmpty() || s.size() > 100 || !(s[0].isLetter() || s[0] == u'_'))
        return false;
    return std::all_of(s.begin(), s.end(), [](QChar c) { return c.isLetterOrNumber() || c == u'_'; });
}

// Sizes are in portrait, in millimetres; the orientation is kept apart from them in the page
// setup.
struct Paper { const char16_t* name; double w, h; };
const Paper Papers[] = {{u"A4", 210, 297}, {u"A5", 148, 210}, {u"Letter", 215.9, 279.4}};

QString num(double v) { return QString::number(v, 'f', 1); }

// One edit of the template: the whole template before and after, and the
// selection to show with each, so undo and redo cover every kind of change alike.
} // namespace

// The constructor reads the old selection from the designer, so a command must be created before
// the new template is applied. Pushing it on the stack calls redo() at once, and that first redo()
// is what carries out the edit.
class DesignerCommand : public QUndoCommand {
public:
    DesignerCommand(ReportDesigner* d, ReportTemplate before, ReportTemplate after, const QString& text,
                    int selBand, QString selItem)
        : QUndoCommand(text), m_d(d), m_before(std::move(before)), m_after(std::move(after)),
          m_beforeBand(d->m_selBand), m_beforeItem(d->m_selItem), m_afterBand(selBand), m_afterItem(std::move(selItem))
    {}
    void redo() override { m_d->applyTemplate(m_after, m_afterBand, m_afterItem); }
    void undo() override { m_d->applyTemplate(m_before, m_beforeBand, m_beforeItem); }

private:
    // Not owned. The designer deletes its undo stack, and the commands with it, in its own
    // destructor.
    ReportDesigner* m_d;
    ReportTemplate m_before, m_after;
    int m_beforeBand;
    QString m_beforeItem;
    int m_afterBand;
    QString m_afterItem;
};

namespace {

// The dataset tree: fields drag out as FieldMimeType.
class FieldTree : public QTreeWidget {
public:
    using QTreeWidget::QTreeWidget;

protected:
    QStringList mimeTypes() const override { return {QString::fromLatin1(FieldMimeType)}; }
    QMimeData* mimeData(const QList<QTreeWidgetItem*>& items) const override
    {
        // One field is dragged at a time. A top-level entry is a dataset, not a field, and gives
        // no data, so no drag starts from it.
        if (items.size() != 1 || !items[0]->parent())
            return nullptr;
        auto* mime = new QMimeData;
        // The payload is the dataset name, a tab and the field name in UTF-8, for example
        // B_Clients, tab, Nom. Whoever takes the drop has to split it at the tab.
        mime->setData(QString::fromLatin1(FieldMimeType),
                      (items[0]->parent()->text(0) + u'\t' + items[0]->text(0)).toUtf8());
        return mime;
    }
};

// Small builders of the property panel. An editor commits when the user is
// done with it (editing finished, box toggled, entry chosen); a guard keeps a
// message box raised by a commit from committing the same value twice.
struct PanelBuilder {
    QFormLayout* form;
    // The editors' handlers copy this pointer, not the builder, which is gone once the panel is
    // built. The flag must therefore outlive every editor.
    bool* busy;

    QLineEdit* text(const QString& label, const QString& value, std::function<void(const QString&)> commit) const
    {
        auto* e = new QLineEdit(value);
        // The signal comes on Return and again when the focus leaves. Comparing with the value the
        // panel was built with keeps a mere visit to the field from adding an undo step.
        QObject::connect(e, &QLineEdit::editingFinished, e, [e, value, commit, b = busy] {
            if (e->text() != value && !*b) { *b = true; commit(e->text()); *b = false; }
        });
        form->addRow(label, e);
        return e;
    }
    QDoubleSpinBox* number(const QString& label, double value, double min, double max, int decimals,
                           const QString& suffix, std::function<void(double)> commit) const
    {
        auto* s = new QDoubleSpinBox;
        // The range and the decimals are set before the value, because setValue() clamps and
        // rounds to those in force: with the default range a value of 210 would be cut to 99.99.
        s->setRange(min, max);
        s->setDecimals(decimals);
        s->setSuffix(suffix);
        s->setValue(value);
        s->setKeyboardTracking(false);
        // Clicks on the arrows are not committed one by one: the value goes out on Return or when
        // the box loses the focus, so a run of steps makes one undo step.
        QObject::connect(s, &QDoubleSpinBox::editingFinished, s, [s, value, commit, b = busy] {
            if (s->value() != value && !*b) { *b = true; commit(s->value()); *b = false; }
        });
        form->addRow(label, s);
        return s;
    }
    QCheckBox* check(const QString& text, bool value, std::function<void(bool)> commit, QHBoxLayout* row = nullptr) const
    {
        auto* c = new QCheckBox(text);
        // Set before the signal is connected, so that building the panel commits nothing.
        c->setChecked(value);
        QObject::connect(c, &QCheckBox::toggled, c, [commit, b = busy](bool on) {
            if (!*b) { *b = true; commit(on); *b = false; }
        });
        // Given a row, several boxes share one line of the form; without one, the box gets a line
        // of its own under an empty label.
        if (row)
            row->addWidget(c);
        else
            form->addRow(QString(), c);
        return c;
    }
    QComboBox* choice(const QString& label, const QList<std::pair<QString, QVariant>>& entries, const QVariant& current,
                      std::function<void(const QVariant&)> commit) const
    {
        auto* c = new QComboBox;
        for (const auto& [t, v] : entries)
            c->addItem(t, v);
        const int at = c->findData(current);
        if (at < 0 && current.isValid() && !current.toString().isEmpty()) {
            c->addItem(current.toString(), current); // a value the list does not offer stays visible
            c->setCurrentIndex(c->count() - 1);
        } else {
            // An empty current value is not in the list, so the index is -1 and the box shows
            // blank until the user chooses.
            c->setCurrentIndex(at);
        }
        // activated is sent for a choice by the user, not for setCurrentIndex(), so neither
        // filling nor presetting the box commits. Choosing the entry already current is ignored
        // too.
        QObject::connect(c, &QComboBox::activated, c, [c, current, commit, b = busy](int i) {
            if (c->itemData(i) != current && !*b) { *b = true; commit(c->itemData(i)); *b = false; }
        });
        form->addRow(label, c);
        return c;
    }
    // The layout returned belongs to a plain widget that takes the form's field column; what is
    // added to it sits side by side.
    QHBoxLayout* row(const QString& label) const
    {
        auto* w = new QWidget;
        auto* h = new QHBoxLayout(w);
        h->setContentsMargins(0, 0, 0, 0);
        form->addRow(label, w);
        return h;
    }
    void title(const QString& text) const
    {
        // The bold tags make the label rich text, so the name is escaped first; otherwise a name
        // holding "<" would be read as markup.
        auto* l = new QLabel(u"<b>"_s + text.toHtmlEscaped() + u"</b>"_s);
        form->addRow(l);
    }
};

// One flag serves every editor: while one commit runs, possibly with a message box open, what
// another editor emits is ignored.
bool panelBusy = false;

} // namespace

QString bandKindLabel(BandKind kind)
{
    switch (kind) {
    case BandKind::ReportTitle: return u"Titre du rapport"_s;
    case BandKind::PageHeader: return u"En-tête de page"_s;
    case BandKind::ColumnHeader: return u"En-tête de colonne"_s;
    case BandKind::MasterData: return u"Données maître"_s;
    case BandKind::DetailData: return u"Données détail"_s;
    case BandKind::GroupHeader: return u"En-tête de groupe"_s;
    case BandKind::GroupFooter: return u"Pied de groupe"_s;
    case BandKind::ColumnFooter: return u"Pied de colonne"_s;
    case BandKind::PageFooter: return u"Pied de page"_s;
    case BandKind::ReportSummary: return u"Résumé"_s;
    }
    return {};
}

// --- construction ------------------------------------------------------------

ReportDesigner::ReportDesigner(ReportTemplate tpl, const ReportDataRegistry& data, const QString& templateFolder,
                               QWidget* parent)
    : QDialog(parent), m_tpl(std::move(tpl)), m_data(data), m_folder(templateFolder)
{
    setObjectName(u"ReportDesigner"_s);
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    resize(1200, 800);

    // This comes before the first refresh(), since the scene, the panel and the selection look
    // items up by name. The names go straight into m_tpl and make no undo step.
    nameUnnamedItems();

    m_undo = new QUndoStack(this);
    m_scene = new QGraphicsScene(this);
    m_scene->setBackgroundBrush(QColor(0x8a, 0x8f, 0x96));
    connect(m_scene, &QGraphicsScene::selectionChanged, this, &ReportDesigner::onSceneSelection);

    // Commands.
    auto* bar = new QToolBar;
    bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // Each action is also added to the dialog itself, so its shortcut works anywhere in the window
    // and not just through the toolbar. SP_CustomBase stands here for an action without an icon.
    auto action = [&](const QString& name, const QString& text, QStyle::StandardPixmap icon, auto slot) {
        auto* a = new QAction(icon == QStyle::SP_CustomBase ? QIcon() : style()->standardIcon(icon), text, this);
        a->setObjectName(name);
        connect(a, &QAction::triggered, this, slot);
        addAction(a);
        return a;
    };
    auto* open = action(u"Ouvrir"_s, u"Ouvrir"_s, QStyle::SP_DialogOpenButton, [this] { openFile(); });
    open->setShortcut(QKeySequence::Open);
    // The first save of a new template has no path yet and asks for one; later saves write to the
    // same file.
    auto* saveAct = action(u"Enregistrer"_s, u"Enregistrer"_s, QStyle::SP_DialogSaveButton, [this] {
        if (m_path.isEmpty())
            saveAs();
        else
            save(m_path);
    });
    saveAct->setShortcut(QKeySequence::Save);
    auto* saveAsAct = action(u"EnregistrerSous"_s, u"Enregistrer sous…"_s, QStyle::SP_CustomBase, [this] { saveAs(); });
    bar->addAction(open);
    bar->addAction(saveAct);
    bar->addAction(saveAsAct);
    bar->addSeparator();

    m_undoAction = action(u"Annuler"_s, u"Annuler"_s, QStyle::SP_ArrowBack, [this] { undo(); });
    m_undoAction->setShortcut(QKeySequence::Undo);
    m_redoAction = action(u"Refaire"_s, u"Refaire"_s, QStyle::SP_ArrowForward, [this] { redo(); });
    m_redoAction->setShortcut(QKeySequence::Redo);
    bar->addAction(m_undoAction);
    bar->addAction(m_redoAction);
    bar->addSeparator();

    auto* bandMenu = new QMenu(this);
    for (BandKind k : AllKinds) {
        auto* a = bandMenu->addAction(bandKindLabel(k));
        // The tree's current entry chooses the dataset: a dataset itself, or the parent of a
        // field. With no entry the name stays empty and addBand() takes the first dataset offered.
        // m_fields is created further down, but this runs only when the menu is used.
        connect(a, &QAction::triggered, this, [this, k] {
            QString dataset;
            if (isDataKind(k) && m_fields->currentItem()) {
                QTreeWidgetItem* i = m_fields->currentItem();
                dataset = (i->parent() ? i->parent() : i)->text(0);
            }
            addBand(k, dataset);
        });
    }
    auto* addBandAct = new QAction(style()->standardIcon(QStyle::SP_FileDialogNewFolder), u"Bande"_s, this);
    addBandAct->setObjectName(u"AjouterBande"_s);
    addBandAct->setToolTip(u"Ajouter une bande"_s);
    addBandAct->setMenu(bandMenu);
    bar->addAction(addBandAct);
    // The action has no handler of its own, so a plain click must open the menu at once.
    if (auto* b = qobject_cast<QToolButton*>(bar->widgetForAction(addBandAct)))
        b->setPopupMode(QToolButton::InstantPopup);
    // An item tool is armed by its button; the next click on a band places
    // the item there (Échap or the button again disarms it).
    const std::tuple<const char16_t*, const char16_t*, ItemKind> tools[] = {
        {u"Texte", u"Texte", ItemKind::Text}, {u"TexteRiche", u"Texte riche", ItemKind::RichText},
        {u"Ligne", u"Ligne", ItemKind::Line}, {u"Rectangle", u"Rectangle", ItemKind::Rect},
        {u"Image", u"Image", ItemKind::Picture}, {u"CodeBarres", u"Code-barres", ItemKind::Barcode}};
    for (const auto& [name, label, kind] : tools) {
        const QString text = QString::fromUtf16(label);
        // The tools are checkable, so the handler receives the new state: true arms this kind,
        // false (the button pressed again) disarms it.
        QAction* a = action(u"Ajouter"_s + QString::fromUtf16(name), text, QStyle::SP_CustomBase, [this, kind](bool on) {
            arm(on ? std::optional<ItemKind>(kind) : std::nullopt);
        });
        a->setCheckable(true);
        // arm() compares this number with the armed kind to decide which button looks pressed.
        a->setData(int(kind));
        a->setToolTip(u"Cliquez ensuite sur une bande pour y placer l'élément"_s);
        m_tools.append(a);
        bar->addAction(a);
    }
    m_removeAction = action(u"Supprimer"_s, u"Supprimer"_s, QStyle::SP_TrashIcon, [this] { removeSelection(); });
    m_removeAction->setShortcut(QKeySequence::Delete);
    bar->addAction(m_removeAction);
    bar->addSeparator();
    bar->addAction(action(u"MiseEnPage"_s, u"Mise en page"_s, QStyle::SP_FileDialogDetailedView, [this] { pageSetupDialog(); }));
    auto* previewAct = action(u"Apercu"_s, u"Aperçu"_s, QStyle::SP_FileDialogContentsView, [this] { preview(); });
    bar->addAction(previewAct);
    previewAct->setShortcut(Qt::Key_F5);

    // Both signals are needed: an edit, an undo or a redo moves the index, while saving moves the
    // clean mark alone, which changes the star in the title.
    connect(m_undo, &QUndoStack::indexChanged, this, [this] { updateActions(); updateTitle(); });
    connect(m_undo, &QUndoStack::cleanChanged, this, [this] { updateTitle(); });

    // Datasets and fields.
    m_fields = new FieldTree;
    m_fields->setObjectName(u"Champs"_s);
    m_fields->setHeaderLabel(u"Données"_s);
    m_fields->setDragEnabled(true);
    m_fields->setDragDropMode(QAbstractItemView::DragOnly);
    // The tree is filled once; refresh() rebuilds the scene and the panel but not this list.
    for (const QString& name : m_data.names()) {
        const ReportDataset* ds = m_data.find(name);
        auto* top = new QTreeWidgetItem(m_fields, {ds->name()});
        // A dataset can be selected, to choose the source of a new band, but not dragged; its
        // fields below can be.
        top->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        for (const ReportField& f : ds->fields()) {
            auto* child = new QTreeWidgetItem(top, {f.name});
            child->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled);
        }
        top->setExpanded(true);
    }

    m_view = new QGraphicsView(m_scene);
    m_view->setObjectName(u"Page"_s);
    m_view->setRenderHint(QPainter::Antialiasing);
    m_view->setRenderHint(QPainter::TextAntialiasing);
    m_view->setDragMode(QGraphicsView::RubberBandDrag);
    m_view->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // A starting scale only: the viewport's resize events replace it in eventFilter().
    m_view->scale(PixelsPerMm, PixelsPerMm);
    // The filter sees presses on the page before the view does, which lets an armed tool take the
    // click, and follows the width of the viewport to set the zoom.
    m_view->viewport()->installEventFilter(this);

    m_panel = new QScrollArea;
    m_panel->setObjectName(u"Proprietes"_s);
    m_panel->setWidgetResizable(true);

    auto* split = new QSplitter;
    split->addWidget(m_fields);
    split->addWidget(m_view);
    split->addWidget(m_panel);
    // Width gained by the window goes to the page in the middle; the tree and the panel keep
    // theirs.
    split->setStretchFactor(1, 1);
    split->setSizes({170, 760, 340});

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(bar);
    layout->addWidget(split, 1);

    // Called directly rather than scheduled: no view exists yet whose handler could be running,
    // and the dialog is complete when the constructor returns.
    refresh();
    updateActions();
    updateTitle();
}

ReportDesigner::~ReportDesigner()
{
    // Children outlive this destructor and QDialog's deletes them with the
    // designer half gone: nothing they emit may reach it then. The undo stack
    // signals its clearing, the scene's items call back into the designer,
    // and an editor of the property panel commits what it holds when it
    // loses the focus (QDialog hides itself on destruction): all go now,
    // while the designer is whole.
    if (QWidget* panel = m_panel->widget()) {
        // findChildren() goes down through every level, so editors nested in a row of the form are
        // silenced as well.
        for (QObject* editor : panel->findChildren<QObject*>())
            editor->blockSignals(true);
        delete panel;
    }
    // The handlers reach updateActions(), which uses m_undo; cut off here, they cannot run while
    // the stack is being deleted.
    m_undo->disconnect(this);
    delete m_undo;
    m_undo = nullptr;
    m_scene->disconnect(this);
    m_scene->clear();
}

bool ReportDesigner::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_view->viewport() && m_placing && event->type() == QEvent::MouseButtonPress) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) {
            // The press is swallowed whether or not an item was placed, so a click beside the
            // bands does not change the selection either.
            placeAt(m_view->mapToScene(mouse->position().toPoint()));
            return true; // the click places; it neither selects nor starts a rubber band
        }
    }
    // The page is shown across the whole width of the view, up to its real size twice.
    if (watched == m_view->viewport() && event->type() == QEvent::Resize) {
        // The 20 mm are the scene's border of 10 mm on either side of the paper. For A4 upright
        // and a viewport 764 pixels wide, 760 / 230 gives about 3.3 pixels per mm, within the
        // limits of 1 and about 7.56.
        const double width = m_tpl.page.pageSizeMm().width() + 20;
        const double scale = std::clamp((m_view->viewport()->width() - 4) / width, 1.0, 2 * PixelsPerMm);
        m_view->setTransform(QTransform::fromScale(scale, scale));
    }
    return QDialog::eventFilter(watched, event);
}

// The undo stack remembers the state last saved or loaded, so undoing back to it makes the
// template unmodified again.
bool ReportDesigner::isModified() const { return !m_undo->isClean(); }

// --- the model ---------------------------------------------------------------

ReportDesigner::Found ReportDesigner::findItem(const QString& itemId) const
{
    for (int b = 0; b < int(m_tpl.bands.size()); ++b) {
        const auto& items = m_tpl.bands[b].items;
        for (int i = 0; i < int(items.size()); ++i) {
            // An empty id matches nothing, so "no selection" can be passed in as it is. Otherwise
            // the first item whose name matches without regard to case is taken; callers read a
            // negative band as not found.
            if (!itemId.isEmpty() && items[i].name.compare(itemId, Qt::CaseInsensitive) == 0)
                return {b, i};
        }
    }
    return {};
}

namespace {

// The item kind as the designer names it: the prefix of new item names and the panel's title.
QString kindWord(ItemKind kind, bool forName)
{
    // Names leave out the space and the hyphen that the title shows: "TexteRiche" gives
    // TexteRiche1, while the panel says "Texte riche".
    switch (kind) {
    case ItemKind::Text: return u"Texte"_s;
    case ItemKind::Line: return u"Ligne"_s;
    case ItemKind::Rect: return u"Rectangle"_s;
    case ItemKind::Picture: return u"Image"_s;
    case ItemKind::RichText: return forName ? u"TexteRiche"_s : u"Texte riche"_s;
    case ItemKind::Barcode: return forName ? u"CodeBarres"_s : u"Code-barres"_s;
    }
    return {};
}

} // namespace

QString ReportDesigner::uniqueItemName(ItemKind kind) const
{
    const QString prefix = kindWord(kind, true);
    // Numbers start at 1 each time, so gaps are filled: with Texte1 and Texte3 present the next
    // text is Texte2. The search covers all bands, since a name must be unique in the whole
    // template.
    for (int n = 1;; ++n) {
        const QString name = prefix + QString::number(n);
        if (findItem(name).band < 0)
            return name;
    }
}

void ReportDesigner::nameUnnamedItems()
{
    // The designer knows items by their name; a template written elsewhere may leave some unnamed.
    for (ReportBand& b : m_tpl.bands) {
        for (ReportItem& it : b.items) {
            // Each name is written into m_tpl before the next is sought, so two unnamed items
            // cannot receive the same one.
            if (it.name.isEmpty())
                it.name = uniqueItemName(it.kind);
        }
    }
}

QString ReportDesigner::uniqueBandName(BandKind kind) const
{
    static const QHash<BandKind, QString> prefixes{
        {BandKind::ReportTitle, u"Titre"_s}, {BandKind::PageHeader, u"EnTetePage"_s},
        {BandKind::ColumnHeader, u"EnTeteColonne"_s}, {BandKind::MasterData, u"Maitre"_s},
        {BandKind::DetailData, u"Detail"_s}, {BandKind::GroupHeader, u"EnTeteGroupe"_s},
        {BandKind::GroupFooter, u"PiedGroupe"_s}, {BandKind::ColumnFooter, u"PiedColonne"_s},
        {BandKind::PageFooter, u"PiedPage"_s}, {BandKind::ReportSummary, u"Resume"_s}};
    for (int n = 1;; ++n) {
        const QString name = prefixes.value(kind) + QString::number(n);
        // The search runs over m_tpl, not over a copy being edited, so the name must be taken
        // before the new band is committed.
        if (!m_tpl.band(name))
            return name;
    }
}

bool ReportDesigner::commit(ReportTemplate next, const QString& text, int selBand, const QString& selItem)
{
    // An edit that changes nothing leaves no undo step, yet the selection asked for still takes
    // effect.
    if (next == m_tpl) {
        select(selBand, selItem);
        return true;
    }
    // The push runs redo() before it returns, so m_tpl is already the new template on the next
    // line. Checks belong in the callers: nothing is refused from here on, and true is the only
    // result.
    m_undo->push(new DesignerCommand(this, m_tpl, std::move(next), text, selBand, selItem));
    return true;
}

void ReportDesigner::applyTemplate(const ReportTemplate& tpl, int selBand, const QString& selItem)
{
    m_tpl = tpl;
    // The selection stored with a command is checked against the template being installed: an
    // index past the last band, or an item that is not there, becomes no selection.
    m_selBand = selBand < int(m_tpl.bands.size()) ? selBand : -1;
    m_selItem = findItem(selItem).band >= 0 ? selItem : QString();
    scheduleRefresh();
}

void ReportDesigner::undo() { m_undo->undo(); }
void ReportDesigner::redo() { m_undo->redo(); }

// --- commands ----------------------------------------------------------------

int ReportDesigner::addBand(BandKind kind, const QString& dataset)
{
    ReportTemplate next = m_tpl;
    ReportBand band;
    band.kind = kind;
    band.name = uniqueBandName(kind);
    // Starting heights in millimetres: 8 for a band of rows, 12 for the others.
    band.heightMm = isDataKind(kind) ? 8 : 12;
    // Page-level bands occur once in a template, so a second is refused before anything is
    // changed.
    if (isPageKind(kind)) {
        for (const ReportBand& b : m_tpl.bands) {
            if (b.kind == kind) {
                Messages::warning(u"Le modèle a déjà une bande « %1 »."_s.arg(bandKindLabel(kind)));
                return -1;
            }
        }
    }
    if (isDataKind(kind)) {
        // With no name given, the first dataset offered is taken. If none is offered the name
        // stays empty, is not found, and the band is refused.
        band.dataset = dataset.isEmpty() && !m_data.names().isEmpty() ? m_data.names().first() : dataset;
        // The band stores the registry's spelling of the name, whatever case the caller used.
        if (const ReportDataset* ds = m_data.find(band.dataset))
            band.dataset = ds->name();
        else {
            Messages::warning(u"Le jeu de données « %1 » n'est pas proposé à ce modèle."_s.arg(band.dataset));
            return -1;
        }
    }
    // The data band nearest before the selection (or the last one) is the
    // one a detail or a group belongs to.
    auto nearestDataBand = [&]() -> int {
        // Searches upwards from the selected band, itself included, or from the last band when
        // none is selected. If nothing lies above, the first data band from the top is taken: with
        // a page header selected over two data bands, the upper one is chosen.
        const int from = m_selBand >= 0 ? m_selBand : int(m_tpl.bands.size()) - 1;
        for (int i = from; i >= 0; --i)
            if (isDataKind(m_tpl.bands[i].kind)) return i;
        for (int i = 0; i < int(m_tpl.bands.size()); ++i)
            if (isDataKind(m_tpl.bands[i].kind)) return i;
        return -1;
    };
    int at = -1;
    // A detail needs a master and a group header needs the band it groups, so without a data band
    // neither can be added. The link is by band name, and setBandProperty() carries it along when
    // that band is renamed.
    if (kind == BandKind::DetailData || kind == BandKind::GroupHeader) {
        const int d = nearestDataBand();
        if (d < 0) {
            Messages::warning(u"Ajoutez d'abord une bande de données."_s);
            return -1;
        }
        if (kind == BandKind::DetailData) {
            band.master = m_tpl.bands[d].name;
        } else {
            band.dataBand = m_tpl.bands[d].name;
            at = d; // a group header comes before the rows it groups
        }
    }
    if (kind == BandKind::GroupFooter) {
        // The loop does not stop at the first match, so the last open header wins. With headers G1
        // and G2 both open, the first footer added closes G2 and the next one G1; as each goes
        // after the bands of its rank, the groups nest properly.
        for (const ReportBand& h : m_tpl.bands) {
            const bool footed = std::any_of(m_tpl.bands.begin(), m_tpl.bands.end(), [&](const ReportBand& f) {
                return f.kind == BandKind::GroupFooter && f.group.compare(h.name, Qt::CaseInsensitive) == 0;
            });
            if (h.kind == BandKind::GroupHeader && !footed)
                band.group = h.name; // the innermost group still without a footer
        }
        if (band.group.isEmpty()) {
            Messages::warning(u"Ajoutez d'abord un en-tête de groupe sans pied de groupe."_s);
            return -1;
        }
    }
    if (at < 0) {
        // The new band goes after the last one whose rank is not above its own. With a title (0),
        // a data band (3) and a page footer (5), a page header (1) lands at index 1 and a column
        // footer (4) at index 2.
        at = 0;
        for (int i = 0; i < int(m_tpl.bands.size()); ++i) {
            if (kindRank(m_tpl.bands[i].kind) <= kindRank(kind))
                at = i + 1;
        }
    }
    // The index found in m_tpl holds for the copy too, since the copy's list of bands is still the
    // same.
    next.bands.insert(next.bands.begin() + at, band);
    commit(std::move(next), u"Ajouter une bande"_s, at, {});
    return at;
}

QString ReportDesigner::addItem(int bandIndex, ItemKind kind, const QRectF& rectMm)
{
    // New texts and codes start with something to see.
    const QString text = kind == ItemKind::Text ? u"Texte"_s
                       : kind == ItemKind::RichText ? u"Texte <b>riche</b>"_s
                       : kind == ItemKind::Barcode ? u"12345678"_s
                                                   : QString();
    return insertItem(bandIndex, kind, rectMm, text, u"Ajouter un élément"_s);
}

QString ReportDesigner::insertItem(int bandIndex, ItemKind kind, const QRectF& rectMm, const QString& text,
                                   const QString& undoText)
{
    // Both adding by tool and dropping a field end here, so the limits below hold for either.
    if (bandIndex < 0 || bandIndex >= int(m_tpl.bands.size())) {
        Messages::warning(u"Choisissez d'abord une bande."_s);
        return {};
    }
    const QRectF body = m_tpl.page.bodyRectMm();
    // The finite test is needed because every comparison with NaN is false, and such a rectangle
    // would slip past the limits. Sizes are compared by absolute value, as a line may run left or
    // up with a negative width or height; other kinds need both sides positive.
    if (!std::isfinite(rectMm.x()) || !std::isfinite(rectMm.y()) || !std::isfinite(rectMm.width())
        || !std::isfinite(rectMm.height()) || rectMm.x() < 0 || rectMm.y() < 0
        || std::abs(rectMm.width()) > body.width() || std::abs(rectMm.height()) > body.height()
        || (kind != ItemKind::Line && (rectMm.width() <= 0 || rectMm.height() <= 0))) {
        Messages::warning(u"Dimensions de l'élément hors limites."_s);
        return {};
    }
    ReportItem item;
    item.kind = kind;
    // The name is sought in m_tpl before the item is added, and returned to the caller as the
    // item's identity.
    item.name = uniqueItemName(kind);
    item.geometryMm = rectMm;
    item.text = text;
    ReportTemplate next = m_tpl;
    next.bands[bandIndex].items.push_back(item);
    commit(std::move(next), undoText, bandIndex, item.name);
    return item.name;
}

QString ReportDesigner::dropField(int bandIndex, const QString& dataset, const QString& field, const QPointF& posMm)
{
    // The field is checked against what the designer offers before the band is, so an unknown
    // field is reported even when it was dropped beside the bands.
    const ReportDataset* ds = m_data.find(dataset);
    const int fieldIndex = ds ? ds->fieldIndex(field) : -1;
    if (fieldIndex < 0) {
        Messages::warning(u"Le champ « %1.%2 » n'est pas proposé à ce modèle."_s.arg(dataset, field));
        return {};
    }
    if (bandIndex < 0 || bandIndex >= int(m_tpl.bands.size())) {
        Messages::warning(u"Déposez le champ sur une bande."_s);
        return {};
    }
    const ReportBand& band = m_tpl.bands[bandIndex];
    const double width = m_tpl.page.bodyRectMm().width();
    // Positions are rounded to whole millimetres and held at least 10 mm from the right edge of
    // the body and 1 mm above the bottom of the band, which leaves room for something visible.
    const QPointF pos(std::clamp(std::round(posMm.x()), 0.0, std::max(0.0, width - 10)),
                      std::clamp(std::round(posMm.y()), 0.0, std::max(0.0, band.heightMm - 1)));
    // The item is 40 by 5 mm, cut to the room left. In a body 190 mm wide and a band 8 mm high, a
    // drop at (175.4, 6.2) becomes (175, 6) with a size of 15 by 2.
    const QRectF rect(pos, QSizeF(std::min(40.0, width - pos.x()), std::min(5.0, std::max(1.0, band.heightMm - pos.y()))));
    // Dataset and field are written in the spelling of their source, giving for example
    // [B_Clients."Nom"].
    const QString text = u"[%1.\"%2\"]"_s.arg(ds->name(), ds->fields().at(fieldIndex).name);
    return insertItem(bandIndex, ItemKind::Text, rect, text, u"Déposer un champ"_s);
}

bool ReportDesigner::removeItem(const QString& itemId)
{
    const Found f = findItem(itemId);
    // An unknown item is no more than a false result: unlike setItemProperty(), no message is
    // shown.
    if (f.band < 0)
        return false;
    ReportTemplate next = m_tpl;
    next.bands[f.band].items.erase(next.bands[f.band].items.begin() + f.item);
    // The band that held the item becomes the selection.
    return commit(std::move(next), u"Supprimer un élément"_s, f.band, {});
}

bool ReportDesigner::removeBand(int bandIndex)
{
    if (bandIndex < 0 || bandIndex >= int(m_tpl.bands.size()))
        return false;
    const QString name = m_tpl.bands[bandIndex].name;
    // Links between bands are names, so removing a band that another one names would leave that
    // link pointing at nothing. The user has to remove the dependent band first; nothing is
    // removed in a chain.
    for (const ReportBand& b : m_tpl.bands) {
        if (b.master.compare(name, Qt::CaseInsensitive) == 0 || b.dataBand.compare(name, Qt::CaseInsensitive) == 0
            || b.group.compare(name, Qt::CaseInsensitive) == 0) {
            Messages::warning(u"La bande « %1 » est reliée à la bande « %2 » : supprimez d'abord celle-ci."_s.arg(name, b.name));
            return false;
        }
    }
    ReportTemplate next = m_tpl;
    next.bands.erase(next.bands.begin() + bandIndex);
    // No band is selected afterwards, since the following ones have each moved up by one index.
    return commit(std::move(next), u"Supprimer une bande"_s, -1, {});
}

bool ReportDesigner::setItemProperty(const QString& itemId, const QString& property, const QVariant& value)
{
    const Found f = findItem(itemId);
    if (f.band < 0) {
        Messages::warning(u"L'élément « %1 » n'existe pas."_s.arg(itemId));
        return false;
    }
    // The value is written into a copy, so a refusal at any point below leaves the template and
    // the undo stack as they were.
    ReportTemplate next = m_tpl;
    ReportItem& it = next.bands[f.band].items[f.item];
    const QRectF body = m_tpl.page.bodyRectMm();
    // Shows the message and yields false, so a refusal is a single return statement.
    auto refuse = [](const QString& message) { Messages::warning(message); return false; };
    const QString p = property;
    if (p == u"text") {
        QString error;
        // The length is tested before the text is parsed.
        if (value.toString().size() > ReportTemplate::MaxTextLength)
            return refuse(u"Le texte est trop long."_s);
        // Bar code data is checked against the item's present type; the text of any other kind is
        // parsed as a text template, of which only the error message is used here.
        if (it.kind == ItemKind::Barcode)
            error = checkBarcodeData(it.barcodeType, value.toString());
        else
            TextTemplate::parse(value.toString(), &error);
        if (!error.isEmpty())
            return refuse(error);
        it.text = value.toString();
    } else if (p == u"barcodeType") {
        const int v = value.toInt();
        // The number is checked against the first and last enumerators before the cast. This
        // relies on the bar code types being numbered without gaps.
        if (it.kind != ItemKind::Barcode || v < int(BarcodeType::Code128) || v > int(BarcodeType::DataMatrix))
            return refuse(u"Type de code-barres inconnu."_s);
        // The data already in the item must suit the new type as well, or the change is refused;
        // the data may have to be changed first.
        const QString error = checkBarcodeData(BarcodeType(v), it.text);
        if (!error.isEmpty())
            return refuse(error);
        it.barcodeType = BarcodeType(v);
    } else if (p == u"showText") {
        it.barcodeText = value.toBool();
    } else if (p == u"format") {
        const QString error = checkFormat(value.toString());
        if (!error.isEmpty())
            return refuse(error);
        it.format = value.toString();
    } else if (p == u"fontFamily") {
        if (value.toString().trimmed().isEmpty() || value.toString().size() > 100)
            return refuse(u"Police invalide."_s);
        it.font.family = value.toString().trimmed();
    } else if (p == u"fontSize") {
        const double v = value.toDouble();
        // Written as a negated "inside the range" so that NaN, which fails both comparisons, is
        // refused. A value that is not a number converts to 0 and is refused too.
        if (!(v >= 1 && v <= ReportTemplate::MaxFontPt))
            return refuse(u"La taille de police doit être comprise entre 1 et %1 points."_s.arg(ReportTemplate::MaxFontPt));
        it.font.sizePt = v;
    } else if (p == u"bold") {
        it.font.bold = value.toBool();
    } else if (p == u"italic") {
        it.font.italic = value.toBool();
    } else if (p == u"underline") {
        it.font.underline = value.toBool();
    } else if (p == u"alignment") {
        // Bits that belong to neither the horizontal nor the vertical alignment are dropped.
        it.alignment = Qt::Alignment(value.toInt()) & (Qt::AlignHorizontal_Mask | Qt::AlignVertical_Mask);
    } else if (p == u"wordWrap") {
        it.wordWrap = value.toBool();
    } else if (p == u"rightToLeft") {
        it.rightToLeft = value.toBool();
    } else if (p == u"frame") {
        // The value is a set of side flags; bits outside FrameAll are dropped rather than refused.
        it.frameSides = value.toInt() & FrameAll;
    } else if (p == u"lineWidth") {
        const double v = value.toDouble();
        if (!(v >= 0 && v <= 20))
            return refuse(u"L'épaisseur du trait doit être comprise entre 0 et 20 mm."_s);
        it.lineWidthMm = v;
    } else if (p == u"pictureSource") {
        const int v = value.toInt();
        if (v < int(PictureSource::Field) || v > int(PictureSource::Value))
            return refuse(u"Source d'image inconnue."_s);
        it.pictureSource = PictureSource(v);
    } else if (p == u"pictureRef") {
        if (value.toString().size() > 500)
            return refuse(u"Référence d'image trop longue."_s);
        // Only the length is checked here, not whether the field or file referred to exists.
        it.pictureRef = value.toString().trimmed();
    } else if (p == u"keepAspect") {
        it.keepAspect = value.toBool();
    } else if (p == u"geometry" || p == u"x" || p == u"y" || p == u"width" || p == u"height") {
        // One entry point for the whole rectangle and for its four numbers, so the same limits
        // apply to all. Moving an edge with x or y keeps the size, and changing the width or
        // height keeps the top-left corner: x = 30 on (10, 5, 40, 8) gives (30, 5, 40, 8).
        QRectF g = it.geometryMm;
        const double v = value.toDouble();
        if (p == u"geometry") g = value.toRectF();
        else if (p == u"x") g.moveLeft(v);
        else if (p == u"y") g.moveTop(v);
        else if (p == u"width") g.setWidth(v);
        else g.setHeight(v);
        const bool line = it.kind == ItemKind::Line;
        // A line may have one side zero, or negative to set its direction, but not both zero, as
        // it would then have no length. The other kinds need both sides positive.
        if (!std::isfinite(g.x()) || !std::isfinite(g.y()) || !std::isfinite(g.width()) || !std::isfinite(g.height())
            || g.x() < 0 || g.y() < 0 || std::abs(g.width()) > body.width() || std::abs(g.height()) > body.height()
            || (!line && (g.width() <= 0 || g.height() <= 0)) || (line && g.width() == 0 && g.height() == 0))
            return refuse(u"Dimensions de l'élément hors limites."_s);
        it.geometryMm = g;
    } else {
        return refuse(u"Propriété inconnue : %1."_s.arg(property));
    }
    // A property keeps its item selected, so the rebuilt panel shows the same item with the new
    // value.
    return commit(std::move(next), u"Modifier un élément"_s, f.band, itemId);
}

bool ReportDesigner::setBandProperty(int bandIndex, const QString& property, const QVariant& value)
{
    if (bandIndex < 0 || bandIndex >= int(m_tpl.bands.size())) {
        Messages::warning(u"Choisissez d'abord une bande."_s);
        return false;
    }
    ReportTemplate next = m_tpl;
    ReportBand& b = next.bands[bandIndex];
    auto refuse = [](const QString& message) { Messages::warning(message); return false; };
    // A band may link to a data band that exists and is not itself. The test for itself compares
    // addresses, which works because m_tpl.band() returns a pointer into m_tpl and not into the
    // copy.
    auto dataBandNamed = [&](const QString& name) {
        const ReportBand* d = m_tpl.band(name);
        return d && isDataKind(d->kind) && d != &m_tpl.bands[bandIndex];
    };
    const QString p = property;
    if (p == u"name") {
        const QString name = value.toString().trimmed();
        if (!isName(name))
            return refuse(u"Nom de bande invalide : « %1 » (lettres, chiffres et « _ »)."_s.arg(name.left(100)));
        // The band found may be this very one, which allows a change of case alone, such as
        // "detail1" to "Detail1".
        const ReportBand* other = m_tpl.band(name);
        if (other && other != &m_tpl.bands[bandIndex])
            return refuse(u"Une autre bande s'appelle déjà « %1 »."_s.arg(name));
        // Bands that point at this one follow the new name.
        for (ReportBand& o : next.bands) {
            if (o.master.compare(b.name, Qt::CaseInsensitive) == 0) o.master = name;
            if (o.dataBand.compare(b.name, Qt::CaseInsensitive) == 0) o.dataBand = name;
            if (o.group.compare(b.name, Qt::CaseInsensitive) == 0) o.group = name;
        }
        // Assigned last: the loop above still needs the old name in b.name to recognise the links
        // to this band.
        b.name = name;
    } else if (p == u"kind") {
        const int k = value.toInt();
        // The range test relies on ReportTitle and ReportSummary being the first and last kinds.
        if (k < int(BandKind::ReportTitle) || k > int(BandKind::ReportSummary))
            return refuse(u"Type de bande inconnu."_s);
        const BandKind kind = BandKind(k);
        if (isPageKind(kind)) {
            // The band itself is skipped, so choosing the kind it already has is not refused as a
            // duplicate.
            for (int i = 0; i < int(m_tpl.bands.size()); ++i) {
                if (i != bandIndex && m_tpl.bands[i].kind == kind)
                    return refuse(u"Le modèle a déjà une bande « %1 »."_s.arg(bandKindLabel(kind)));
            }
        }
        // Data bands have a minimum height that other bands lack. It is tested here and again
        // under "height", so a low band cannot become a data band, nor a data band be made low.
        if (isDataKind(kind) && b.heightMm < ReportTemplate::MinDataBandMm)
            return refuse(dataBandTooLow(b.name));
        b.kind = kind;
        // A band that was not a data band may have no dataset, so it takes the first one offered;
        // a dataset chosen before is kept.
        if (isDataKind(kind) && b.dataset.isEmpty() && !m_data.names().isEmpty())
            b.dataset = m_data.names().first();
        // Only a detail has a master, so the link goes with the kind. The band keeps its place in
        // the template whatever its new kind.
        if (kind != BandKind::DetailData)
            b.master.clear();
    } else if (p == u"height") {
        const double v = value.toDouble();
        // A band must fit on one page between the margins; setPageSetup() keeps the same rule from
        // the other side.
        const double max = m_tpl.page.bodyRectMm().height();
        if (!(v > 0 && v <= max))
            return refuse(u"La hauteur de la bande doit être comprise entre 0 et %1 mm."_s.arg(num(max)));
        if (isDataKind(b.kind) && v < ReportTemplate::MinDataBandMm)
            return refuse(dataBandTooLow(b.name));
        b.heightMm = v;
    } else if (p == u"dataset") {
        const ReportDataset* ds = m_data.find(value.toString());
        if (!ds)
            return refuse(u"Le jeu de données « %1 » n'est pas proposé à ce modèle."_s.arg(value.toString()));
        // Stores the source's own spelling of the name, as addBand() does.
        b.dataset = ds->name();
    } else if (p == u"stretch") {
        b.stretch = value.toBool();
    } else if (p == u"keepTogether") {
        b.keepTogether = value.toBool();
    } else if (p == u"range") {
        // Whatever is not CurrentRow is taken as AllRows, so this property is never refused.
        b.range = value.toInt() == int(RowRange::CurrentRow) ? RowRange::CurrentRow : RowRange::AllRows;
    } else if (p == u"master" || p == u"dataBand") {
        if (!dataBandNamed(value.toString()))
            return refuse(u"La bande de données « %1 » n'existe pas."_s.arg(value.toString()));
        (p == u"master" ? b.master : b.dataBand) = m_tpl.band(value.toString())->name;
    } else if (p == u"condition") {
        QString error;
        // The condition is stored as text; it is parsed here only to refuse one that cannot be
        // read.
        if (!TextTemplate::parse(value.toString(), &error))
            return refuse(error);
        b.condition = value.toString();
    } else if (p == u"group") {
        // A footer may close only a band that is a group header at this moment.
        const ReportBand* g = m_tpl.band(value.toString());
        if (!g || g->kind != BandKind::GroupHeader)
            return refuse(u"L'en-tête de groupe « %1 » n'existe pas."_s.arg(value.toString()));
        b.group = g->name;
    } else {
        return refuse(u"Propriété inconnue : %1."_s.arg(property));
    }
    return commit(std::move(next), u"Modifier une bande"_s, bandIndex, {});
}

bool ReportDesigner::setPageSetup(const PageSetup& page)
{
    const QRectF body = page.bodyRectMm();
    // The finite test refuses NaN and infinity along with values outside the limits.
    const auto in = [](double v, double lo, double hi) { return std::isfinite(v) && v >= lo && v <= hi; };
    if (!in(page.paperWidthMm, ReportTemplate::MinPageMm, ReportTemplate::MaxPageMm)
        || !in(page.paperHeightMm, ReportTemplate::MinPageMm, ReportTemplate::MaxPageMm)) {
        Messages::warning(u"Format de page hors limites."_s);
        return false;
    }
    // The margins must leave a body of at least 10 by 10 mm. On paper 210 mm wide, margins of 100
    // and 101 mm leave 9 mm and are refused.
    if (!in(page.leftMm, 0, 500) || !in(page.topMm, 0, 500) || !in(page.rightMm, 0, 500) || !in(page.bottomMm, 0, 500)
        || body.width() < 10 || body.height() < 10) {
        Messages::warning(u"Les marges ne laissent pas assez de place sur la page."_s);
        return false;
    }
    // The page cannot shrink below its tallest band: a band of 150 mm refuses a setup whose body
    // is 140 mm high. The message names the first band that does not fit.
    for (const ReportBand& b : m_tpl.bands) {
        if (b.heightMm > body.height()) {
            Messages::warning(u"La bande « %1 » ne tient plus sur la page."_s.arg(b.name));
            return false;
        }
    }
    ReportTemplate next = m_tpl;
    next.page = page;
    // The selection is kept, so a change of page does not take the user away from the band or item
    // in hand.
    return commit(std::move(next), u"Mise en page"_s, m_selBand, m_selItem);
}

void ReportDesigner::commitViewGeometry()
{
    // Runs in the opposite direction to the rest: the views have been moved or resized by hand,
    // and their geometry is read back into a copy of the template.
    ReportTemplate next = m_tpl;
    QHash<int, DesignerBandView*> bandViews;
    for (QGraphicsItem* g : m_scene->items()) {
        // Views are rebuilt late, so one may still stand for a band the template no longer has;
        // its index is checked before use.
        if (auto* bv = qgraphicsitem_cast<DesignerBandView*>(g); bv && bv->index() < int(next.bands.size())) {
            // Heights are read before any item is placed, because items are fitted below into the
            // new heights. A band dragged taller than the body is cut to it.
            next.bands[bv->index()].heightMm = std::min(bv->heightMm(), m_tpl.page.bodyRectMm().height());
            bandViews.insert(bv->index(), bv);
        }
    }
    // An item lands in the band under its top-left corner (the nearest band
    // when it was dropped beside them), kept inside that band.
    struct Move { QString id; int band; QRectF geometry; };
    std::vector<Move> moves;
    for (QGraphicsItem* g : m_scene->items()) {
        auto* iv = qgraphicsitem_cast<DesignerItemView*>(g);
        // Items the user did not touch keep the geometry of the template exactly, without the
        // rounding below.
        if (!iv || !iv->changedByView())
            continue;
        const Found f = findItem(iv->id());
        if (f.band < 0 || !bandViews.contains(f.band))
            continue;
        // The geometry is relative to the item's band. It is normalised to find the real top-left
        // corner, since a line may have a negative width or height.
        const QRectF own = iv->geometryMm();
        const QPointF corner = bandViews[f.band]->mapToScene(own.normalized().topLeft());
        const int band = bandAtScene(corner, true);
        DesignerBandView* target = bandViews.value(band);
        if (!target)
            continue;
        // Shifts the rectangle by the distance between the two bands' origins. With origins at y =
        // 20 and y = 50, an item at y = 32 in the first band is at y = 2 in the second. Within one
        // band the shift is zero.
        QRectF g2 = own.translated(target->mapFromScene(bandViews[f.band]->mapToScene(QPointF(0, 0))));
        const QRectF box = g2.normalized();
        const double height = next.bands[band].heightMm;
        // Moves the item up or down just enough to fit. In a band 8 mm high, a box 5 mm high at 6
        // mm goes to 3 mm; a box taller than the band starts at its top.
        g2.translate(0, std::clamp(box.top(), 0.0, std::max(0.0, height - box.height())) - box.top());
        // Snaps the origin to whole millimetres without changing the size. The rectangle itself is
        // moved, not its normalised box, so a line keeps its direction.
        g2.moveTopLeft(QPointF(std::round(g2.left()), std::round(g2.top())));
        moves.push_back({iv->id(), band, g2});
    }
    int selBand = m_selBand;
    std::vector<ReportItem> leaving;
    for (const Move& m : moves) {
        const Found f = findItem(m.id);
        if (f.band == m.band) { // stays in its band, at its place in the band's order
            next.bands[f.band].items[f.item].geometryMm = m.geometry;
            continue;
        }
        leaving.push_back(m_tpl.bands[f.band].items[f.item]);
        leaving.back().geometryMm = m.geometry;
        std::erase_if(next.bands[f.band].items, [&](const ReportItem& it) { return it.name == m.id; });
    }
    // An item that changed band is appended to the items of its new band.
    for (ReportItem& item : leaving) {
        const auto m = std::find_if(moves.begin(), moves.end(), [&](const Move& x) { return x.id == item.name; });
        next.bands[m->band].items.push_back(std::move(item));
        // The selection follows the selected item into its new band; the other moves leave it
        // alone.
        if (m->id.compare(m_selItem, Qt::CaseInsensitive) == 0)
            selBand = m->band;
    }
    commit(std::move(next), u"Déplacer"_s, selBand, m_selItem);
    scheduleRefresh(); // a refused or empty move still snaps the views back
}

void ReportDesigner::queueDropField(int bandIndex, const QString& dataset, const QString& field, const QPointF& posMm)
{
    // Runs once the drop event is over, so neither a message box nor a rebuild happens inside it.
    // The arguments are captured by copy because the caller's may be gone by then, and the timer
    // is dropped if the designer is destroyed first.
    QTimer::singleShot(0, this, [=, this] { dropField(bandIndex, dataset, field, posMm); });
}

// --- views ---------------------------------------------------------------------

void ReportDesigner::select(int bandIndex, const QString& itemId)
{
    // An index or a name that does not exist in the template means no selection, so callers may
    // pass what they have without testing it.
    m_selBand = bandIndex >= 0 && bandIndex < int(m_tpl.bands.size()) ? bandIndex : -1;
    m_selItem = findItem(itemId).band >= 0 ? itemId : QString();
    scheduleRefresh();
}

void ReportDesigner::scheduleRefresh()
{
    // Views are rebuilt once the current event is over: an edit often starts
    // inside a handler of the very item or editor the rebuild replaces.
    if (m_refreshPending)
        return;
    // Any number of requests within one event lead to a single rebuild.
    m_refreshPending = true;
    QTimer::singleShot(0, this, [this] { refresh(); });
}

void ReportDesigner::refresh()
{
    // Lowered before the work starts, so a request made during the rebuild gets a turn of its own
    // instead of being lost.
    m_refreshPending = false;
    rebuildScene();
    rebuildPanel();
    updateActions();
}

void ReportDesigner::rebuildScene()
{
    // Clearing the scene and selecting the new views both emit selectionChanged. Without this flag
    // onSceneSelection() would take that for the user's doing and overwrite m_selBand and
    // m_selItem while they are being shown.
    m_rebuilding = true;
    // Deletes every view, so no pointer to a band or item view may be kept across a refresh.
    m_scene->clear();
    const PageSetup& page = m_tpl.page;
    const QSizeF size = page.pageSizeMm();
    const QRectF body = page.bodyRectMm();

    // Bands are stacked down the page: each leaves StripMm for its title above its body and
    // BandGapMm below it. The first body therefore starts at the top margin plus StripMm.
    double y = body.top();
    QList<DesignerBandView*> views;
    for (int i = 0; i < int(m_tpl.bands.size()); ++i) {
        const ReportBand& b = m_tpl.bands[i];
        auto* v = new DesignerBandView(this, i, b, body.width());
        y += StripMm;
        v->setPos(body.left(), y);
        y += b.heightMm + BandGapMm;
        for (const ReportItem& it : b.items) {
            // The item view is a child of its band view: its position is relative to the band, and
            // it moves and dies with it.
            auto* iv = new DesignerItemView(it, v);
            iv->setSelected(m_selItem.compare(it.name, Qt::CaseInsensitive) == 0);
        }
        views.append(v);
    }
    // The paper grows with the bands: the designer stacks every band once.
    const double paperHeight = std::max(size.height(), y + page.bottomMm);
    // The negative z values stack the backdrop from the back: shadow, then paper, then the margin
    // frame and the end-of-page line.
    auto* shadow = m_scene->addRect(QRectF(1.5, 1.5, size.width(), paperHeight), Qt::NoPen, QColor(0x50, 0x50, 0x50));
    shadow->setZValue(-3);
    auto* paper = m_scene->addRect(QRectF(0, 0, size.width(), paperHeight), Qt::NoPen, Qt::white);
    paper->setZValue(-2);
    QPen marginPen(QColor(0x9c, 0xb8, 0xd8), 1, Qt::DashLine);
    // A cosmetic pen is one pixel wide at every zoom; otherwise its width of 1 would mean one
    // millimetre of the scene.
    marginPen.setCosmetic(true);
    auto* margins = m_scene->addRect(QRectF(body.left(), body.top(), body.width(), paperHeight - page.topMm - page.bottomMm),
                                     marginPen);
    margins->setZValue(-1);
    // The bands can take more height than a page has, with their strips and gaps. The paper is
    // then drawn longer, and this line marks where the real page ends: at 297 mm on A4 upright.
    if (paperHeight > size.height()) {
        QPen endPen(QColor(0xd0, 0x60, 0x60), 1, Qt::DashDotLine);
        endPen.setCosmetic(true);
        m_scene->addLine(QLineF(0, size.height(), size.width(), size.height()), endPen)->setZValue(-1);
    }
    for (DesignerBandView* v : views) {
        m_scene->addItem(v);
        // A band is shown selected only when no item is, since m_selBand is also set when one of
        // its items is selected.
        v->setSelected(m_selItem.isEmpty() && v->index() == m_selBand);
    }
    // A border of 10 mm around the paper; eventFilter() counts on it when it fits the width.
    m_scene->setSceneRect(QRectF(-10, -10, size.width() + 20, paperHeight + 20));
    m_rebuilding = false;
}

void ReportDesigner::onSceneSelection()
{
    if (m_rebuilding)
        return;
    const QList<QGraphicsItem*> sel = m_scene->selectedItems();
    // The selection is read afresh from the scene, so a click on empty paper leaves both unset and
    // the panel shows the page setup.
    m_selBand = -1;
    m_selItem.clear();
    for (QGraphicsItem* g : sel) {
        if (auto* iv = qgraphicsitem_cast<DesignerItemView*>(g)) {
            m_selItem = iv->id();
            // The cast holds because rebuildScene() gives every item view a band view as its
            // parent. An item wins over a band, and of several items the panel shows the first one
            // listed.
            m_selBand = static_cast<DesignerBandView*>(iv->parentItem())->index();
            break;
        }
        if (auto* bv = qgraphicsitem_cast<DesignerBandView*>(g))
            m_selBand = bv->index();
    }
    // Only the panel is rebuilt. The scene is left alone, as it is what sent this signal and its
    // views may be in the middle of handling a mouse event.
    rebuildPanel();
    updateActions();
}

void ReportDesigner::rebuildPanel()
{
    auto* content = new QWidget;
    auto* form = new QFormLayout(content);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    // The most specific selection wins: an item, then a band, then the page when nothing is
    // selected.
    if (!m_selItem.isEmpty() && findItem(m_selItem).band >= 0)
        buildItemSection(form, m_selItem);
    else if (m_selBand >= 0 && m_selBand < int(m_tpl.bands.size()))
        buildBandSection(form, m_selBand);
    else
        buildPageSection(form, true, nullptr);
    // The old panel may be the sender of the edit that got us here.
    if (QWidget* old = m_panel->takeWidget()) {
        // setWidget() deletes the content it replaces at once, so the old one has been taken out
        // first; it is hidden now and deleted when control returns to the event loop.
        old->hide();
        old->deleteLater();
    }
    m_panel->setWidget(content);
}

void ReportDesigner::buildPageSection(QFormLayout* form, bool immediate, PageSetup* target)
{
    // Serves two places. In the panel (immediate) each change goes through setPageSetup() and
    // makes its own undo step. In the dialog, changes go into *target, which must then be given
    // and outlive the form, and they are checked only when the dialog is accepted.
    const PageSetup current = immediate ? m_tpl.page : *target;
    auto apply = [this, immediate, target](const std::function<void(PageSetup&)>& change) {
        if (immediate) {
            // Starts from the page as it is at that moment, so changing one field does not bring
            // back older values of the others.
            PageSetup p = m_tpl.page;
            change(p);
            // A refused value is still shown in its editor; the refresh rebuilds the panel with
            // the value the template kept.
            if (!setPageSetup(p))
                scheduleRefresh();
        } else {
            change(*target);
        }
    };
    const PanelBuilder ui{form, &panelBusy};
    if (immediate)
        ui.title(u"Mise en page"_s);
    QList<std::pair<QString, QVariant>> papers;
    QString currentPaper;
    for (const Paper& p : Papers) {
        papers.append({QString::fromUtf16(p.name), QString::fromUtf16(p.name)});
        // Sizes within 0.05 mm of a known paper count as that paper, so a small rounding
        // difference does not turn A4 into a custom size.
        if (std::abs(p.w - current.paperWidthMm) < 0.05 && std::abs(p.h - current.paperHeightMm) < 0.05)
            currentPaper = QString::fromUtf16(p.name);
    }
    // A size not in the list is shown by its measurements, such as "200.0 x 300.0 mm". choice()
    // adds it as an extra entry, and as no paper bears that name, choosing it changes nothing.
    if (currentPaper.isEmpty())
        currentPaper = u"%1 x %2 mm"_s.arg(num(current.paperWidthMm), num(current.paperHeightMm));
    ui.choice(u"Format"_s, papers, currentPaper, [apply](const QVariant& v) {
        for (const Paper& p : Papers) {
            if (QString::fromUtf16(p.name) == v.toString())
                apply([&](PageSetup& s) { s.paperWidthMm = p.w; s.paperHeightMm = p.h; });
        }
    })->setObjectName(u"Format"_s);
    // The orientation is a field of its own: changing it leaves the paper's width and height as
    // they are.
    ui.choice(u"Orientation"_s, {{u"Portrait"_s, int(Orientation::Portrait)}, {u"Paysage"_s, int(Orientation::Landscape)}},
              int(current.orientation), [apply](const QVariant& v) {
                  apply([&](PageSetup& s) { s.orientation = Orientation(v.toInt()); });
              })->setObjectName(u"Orientation"_s);
    // Pointers to members let one loop build the four margin fields, each editor writing to its
    // own member.
    const std::pair<const char16_t*, double PageSetup::*> margins[] = {
        {u"Marge gauche", &PageSetup::leftMm}, {u"Marge haute", &PageSetup::topMm},
        {u"Marge droite", &PageSetup::rightMm}, {u"Marge basse", &PageSetup::bottomMm}};
    for (const auto& [label, member] : margins) {
        ui.number(QString::fromUtf16(label), current.*member, 0, 500, 1, u" mm"_s, [apply, member](double v) {
            apply([&](PageSetup& s) { s.*member = v; });
        });
    }
}

void ReportDesigner::buildItemSection(QFormLayout* form, const QString& id)
{
    // The item must exist: rebuildPanel() checks that before it calls this.
    const Found f = findItem(id);
    const ReportItem it = m_tpl.bands[f.band].items[f.item];
    const PanelBuilder ui{form, &panelBusy};
    // Makes the commit function of one property. It holds the item's name, not its position, so it
    // finds the item even if the order has changed; after a refusal the refresh puts the old value
    // back in the editor.
    auto set = [this, id](const QString& property) {
        return [this, id, property](const QVariant& v) {
            if (!setItemProperty(id, property, v))
                scheduleRefresh();
        };
    };
    ui.title(u"%1 « %2 »"_s.arg(kindWord(it.kind, false), it.name));
    const QRectF g = it.geometryMm;
    // The editors allow up to the largest page; the tighter limit, the body of the present page,
    // is applied by setItemProperty(), which can explain a refusal.
    const double big = ReportTemplate::MaxPageMm;
    // A line may have negative width or height, which is how it runs to the left or upwards.
    const bool line = it.kind == ItemKind::Line;
    ui.number(u"Gauche"_s, g.x(), 0, big, 1, u" mm"_s, set(u"x"_s));
    ui.number(u"Haut"_s, g.y(), 0, big, 1, u" mm"_s, set(u"y"_s));
    ui.number(u"Largeur"_s, g.width(), line ? -big : 0, big, 1, u" mm"_s, set(u"width"_s));
    ui.number(u"Hauteur"_s, g.height(), line ? -big : 0, big, 1, u" mm"_s, set(u"height"_s));

    if (it.kind == ItemKind::Text || it.kind == ItemKind::RichText) {
        const bool plain = it.kind == ItemKind::Text;
        ui.text(u"Texte"_s, it.text, set(u"text"_s))->setObjectName(u"Texte"_s);
        ui.text(u"Format"_s, it.format, set(u"format"_s))->setObjectName(u"FormatTexte"_s);
        auto* font = new QFontComboBox;
        font->setCurrentFont(QFont(it.font.family));
        // Shows the family the template names even when this machine does not have that font and
        // the box has settled on another.
        font->setEditText(it.font.family);
        // Connected after the font has been preset, so building the panel commits nothing. This
        // editor is not made by PanelBuilder and so repeats its guard by hand.
        connect(font, &QFontComboBox::currentFontChanged, font, [family = it.font.family, commit = set(u"fontFamily"_s)](const QFont& f) {
            if (f.family() != family && !panelBusy) { panelBusy = true; commit(f.family()); panelBusy = false; }
        });
        form->addRow(plain ? u"Police"_s : u"Police par défaut"_s, font);
        ui.number(u"Taille"_s, it.font.sizePt, 1, ReportTemplate::MaxFontPt, 1, u" pt"_s, set(u"fontSize"_s));
        if (plain) { // rich text says these in its own markup
            QHBoxLayout* style = ui.row(u"Style"_s);
            ui.check(u"Gras"_s, it.font.bold, set(u"bold"_s), style);
            ui.check(u"Italique"_s, it.font.italic, set(u"italic"_s), style);
            ui.check(u"Souligné"_s, it.font.underline, set(u"underline"_s), style);
            // Both alignments live in one value, so each list commits its own choice joined with
            // the half it does not show. For an item aligned right and top, choosing "Centré"
            // commits AlignHCenter | AlignTop.
            const int h = int(it.alignment & Qt::AlignHorizontal_Mask), v = int(it.alignment & Qt::AlignVertical_Mask);
            ui.choice(u"Alignement"_s, {{u"Gauche"_s, int(Qt::AlignLeft)}, {u"Centré"_s, int(Qt::AlignHCenter)}, {u"Droite"_s, int(Qt::AlignRight)}},
                      h, [v, commit = set(u"alignment"_s)](const QVariant& x) { commit(x.toInt() | v); });
            ui.choice(u"Vertical"_s, {{u"Haut"_s, int(Qt::AlignTop)}, {u"Milieu"_s, int(Qt::AlignVCenter)}, {u"Bas"_s, int(Qt::AlignBottom)}},
                      v, [h, commit = set(u"alignment"_s)](const QVariant& x) { commit(x.toInt() | h); });
            ui.check(u"Retour à la ligne"_s, it.wordWrap, set(u"wordWrap"_s));
            ui.check(u"De droite à gauche"_s, it.rightToLeft, set(u"rightToLeft"_s));
        }
        QHBoxLayout* frame = ui.row(u"Cadre"_s);
        const std::pair<const char16_t*, int> sides[] = {
            {u"G", FrameLeft}, {u"H", FrameTop}, {u"D", FrameRight}, {u"B", FrameBottom}};
        // Each box sets or clears one bit and commits the whole set: with left and top framed,
        // clearing "H" commits left alone. The set captured is the one the panel was built with,
        // and it is renewed by the rebuild that follows each commit.
        for (const auto& [label, side] : sides) {
            ui.check(QString::fromUtf16(label), it.frameSides & side, [side, sides = it.frameSides, commit = set(u"frame"_s)](bool on) {
                commit(on ? sides | side : sides & ~side);
            }, frame);
        }
    }
    if (it.kind == ItemKind::Barcode) {
        QList<std::pair<QString, QVariant>> types;
        for (const BarcodeType t : AllBarcodeTypes)
            types.append({barcodeTypeLabel(t), int(t)});
        ui.choice(u"Type"_s, types, int(it.barcodeType), set(u"barcodeType"_s))->setObjectName(u"TypeCode"_s);
        // Bar code data uses the same "text" property as texts, which checks it by the rules of
        // the bar code type.
        ui.text(u"Données"_s, it.text, set(u"text"_s))->setObjectName(u"Donnees"_s);
        ui.text(u"Format"_s, it.format, set(u"format"_s))->setObjectName(u"FormatTexte"_s);
        // Text under the bars is offered for linear codes only; a matrix code has no such line.
        if (isLinear(it.barcodeType))
            ui.check(u"Texte sous les barres"_s, it.barcodeText, set(u"showText"_s));
    }
    if (it.kind != ItemKind::Picture && it.kind != ItemKind::Barcode)
        ui.number(u"Trait"_s, it.lineWidthMm, 0, 20, 2, u" mm"_s, set(u"lineWidth"_s));
    if (it.kind == ItemKind::Picture) {
        // The reference below is read according to this source: as a field, a file or a value.
        ui.choice(u"Source"_s, {{u"Champ"_s, int(PictureSource::Field)}, {u"Fichier"_s, int(PictureSource::File)},
                                {u"Valeur"_s, int(PictureSource::Value)}},
                  int(it.pictureSource), set(u"pictureSource"_s));
        ui.text(u"Référence"_s, it.pictureRef, set(u"pictureRef"_s));
        ui.check(u"Garder les proportions"_s, it.keepAspect, set(u"keepAspect"_s));
    }
}

void ReportDesigner::buildBandSection(QFormLayout* form, int index)
{
    // The index must be valid: rebuildPanel() checks it before it calls this.
    const ReportBand b = m_tpl.bands[index];
    const PanelBuilder ui{form, &panelBusy};
    // As for items, but the band is held by its index. That works because each change to the list
    // of bands schedules a new panel, so an editor does not outlast the order it was built for.
    auto set = [this, index](const QString& property) {
        return [this, index, property](const QVariant& v) {
            if (!setBandProperty(index, property, v))
                scheduleRefresh();
        };
    };
    ui.title(u"Bande « %1 »"_s.arg(b.name));
    ui.text(u"Nom"_s, b.name, set(u"name"_s));
    QList<std::pair<QString, QVariant>> kinds;
    for (BandKind k : AllKinds)
        kinds.append({bandKindLabel(k), int(k)});
    ui.choice(u"Type"_s, kinds, int(b.kind), set(u"kind"_s))->setObjectName(u"TypeBande"_s);
    ui.number(u"Hauteur"_s, b.heightMm, 1, m_tpl.page.bodyRectMm().height(), 1, u" mm"_s, set(u"height"_s));
    QList<std::pair<QString, QVariant>> dataBands;
    // The candidates for a master or a grouped band: every data band but this one, the same rule
    // that setBandProperty() applies.
    for (const ReportBand& o : m_tpl.bands) {
        if (isDataKind(o.kind) && o.name != b.name)
            dataBands.append({o.name, o.name});
    }
    // Fields are shown by kind, so that a band offers only the links and settings that go with
    // what it is. Changing the kind rebuilds the panel with the others.
    if (isDataKind(b.kind)) {
        QList<std::pair<QString, QVariant>> datasets;
        for (const QString& n : m_data.names())
            datasets.append({n, n});
        ui.choice(u"Données"_s, datasets, b.dataset, set(u"dataset"_s));
        ui.choice(u"Lignes"_s, {{u"Toutes les lignes"_s, int(RowRange::AllRows)}, {u"Ligne courante"_s, int(RowRange::CurrentRow)}},
                  int(b.range), set(u"range"_s));
        if (b.kind == BandKind::DetailData)
            ui.choice(u"Maître"_s, dataBands, b.master, set(u"master"_s));
        ui.check(u"Garder ensemble"_s, b.keepTogether, set(u"keepTogether"_s));
    }
    if (b.kind == BandKind::GroupHeader) {
        ui.choice(u"Bande groupée"_s, dataBands, b.dataBand, set(u"dataBand"_s));
        ui.text(u"Condition"_s, b.condition, set(u"condition"_s));
    }
    if (b.kind == BandKind::GroupFooter) {
        // A footer is tied to a group header by name; the list shows every header, whether or not
        // it already has a footer.
        QList<std::pair<QString, QVariant>> groups;
        for (const ReportBand& o : m_tpl.bands) {
            if (o.kind == BandKind::GroupHeader)
                groups.append({o.name, o.name});
        }
        ui.choice(u"Groupe"_s, groups, b.group, set(u"group"_s));
    }
    ui.check(u"Étirable"_s, b.stretch, set(u"stretch"_s));
}

void ReportDesigner::updateTitle()
{
    const QString name = m_path.isEmpty() ? u"Nouveau modèle"_s : QFileInfo(m_path).fileName();
    // The star stands for changes since the last save or load.
    setWindowTitle(u"Concepteur d'états - %1%2"_s.arg(name, isModified() ? u" *"_s : QString()));
}

void ReportDesigner::updateActions()
{
    m_undoAction->setEnabled(m_undo->canUndo());
    m_redoAction->setEnabled(m_undo->canRedo());
    // An item or a band can be removed; the page itself cannot, so with nothing selected the
    // action is off.
    m_removeAction->setEnabled(m_selBand >= 0 || !m_selItem.isEmpty());
}

// --- toolbar -------------------------------------------------------------------

int ReportDesigner::targetBand() const
{
    // The item's band is looked up rather than taken from m_selBand, which serves only when no
    // item is selected.
    const Found f = findItem(m_selItem);
    return f.band >= 0 ? f.band : m_selBand;
}

void ReportDesigner::arm(std::optional<ItemKind> kind)
{
    m_placing = kind;
    // At most one tool looks pressed: arming one releases the others, and disarming, with no kind,
    // releases them all.
    for (QAction* a : std::as_const(m_tools)) {
        const QSignalBlocker block(a);
        a->setChecked(kind && a->data().toInt() == int(*kind));
    }
    m_view->viewport()->setCursor(kind ? Qt::CrossCursor : Qt::ArrowCursor);
}

void ReportDesigner::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && m_placing) {
        arm(std::nullopt); // Échap puts the tool down rather than closing the designer
        return;
    }
    QDialog::keyPressEvent(event);
}

int ReportDesigner::bandAtScene(const QPointF& scenePos, bool nearest) const
{
    // A band owns its title strip above it and the gap below it.
    int best = -1;
    // The distance is vertical only, and zero anywhere from the top of a band's strip to the end
    // of its gap, so neighbouring bands leave no hole between them.
    double bestDistance = 0;
    for (QGraphicsItem* g : m_scene->items()) {
        auto* bv = qgraphicsitem_cast<DesignerBandView*>(g);
        if (!bv)
            continue;
        const QPointF local = bv->mapFromScene(scenePos);
        const double top = -StripMm, bottom = bv->heightMm() + BandGapMm;
        const double distance = local.y() < top ? top - local.y() : local.y() > bottom ? local.y() - bottom : 0;
        // Without "nearest" the point must also lie within the band's width, so a click beside the
        // page hits nothing. With it the horizontal position is ignored, and -1 comes back only
        // when the scene has no band.
        const bool across = local.x() >= 0 && local.x() <= bv->boundingRect().width();
        if (distance == 0 && (across || nearest))
            return bv->index();
        if (nearest && (best < 0 || distance < bestDistance)) {
            best = bv->index();
            bestDistance = distance;
        }
    }
    return best;
}

bool ReportDesigner::placeAt(const QPointF& scenePos)
{
    // A tool must be armed: eventFilter() checks that before it calls this.
    const ItemKind kind = *m_placing;
    const int band = bandAtScene(scenePos, false);
    if (band < 0)
        return false; // a click beside the bands leaves the tool armed
    DesignerBandView* view = nullptr;
    for (QGraphicsItem* g : m_scene->items())
        if (auto* bv = qgraphicsitem_cast<DesignerBandView*>(g); bv && bv->index() == band)
            view = bv;
    const double width = m_tpl.page.bodyRectMm().width();
    const double height = m_tpl.bands[band].heightMm;
    // The starting size by kind, in millimetres. A line starts horizontal, with no height.
    const QSizeF wanted = kind == ItemKind::Line ? QSizeF(40, 0)
                        : kind == ItemKind::Rect ? QSizeF(40, 10)
                        : kind == ItemKind::Picture ? QSizeF(20, 20)
                        : kind == ItemKind::RichText ? QSizeF(60, 10)
                        : kind == ItemKind::Barcode ? QSizeF(40, 15)
                                                    : QSizeF(40, 5);
    // The size is cut to the body's width and the band's height: a picture of 20 by 20 in a band 8
    // mm high becomes 20 by 8.
    const QSizeF size(std::min(wanted.width(), width), kind == ItemKind::Line ? 0 : std::min(wanted.height(), height));
    // The item's corner goes where the click was, moved back just enough for it to fit in the band.
    const QPointF at = view->mapFromScene(scenePos);
    // With a body 190 mm wide and an item 40 mm wide, a click at x = 175.6 is rounded to 176 and
    // moved back to 150, the last place where the item fits.
    const QPointF corner(std::clamp(std::round(at.x()), 0.0, width - size.width()),
                         std::clamp(std::round(at.y()), 0.0, std::max(0.0, height - size.height())));
    // A tool serves for one click and is put down before the item is added, even if the addition
    // is then refused.
    arm(std::nullopt);
    return !addItem(band, kind, QRectF(corner, size)).isEmpty();
}

void ReportDesigner::removeSelection()
{
    // The scene may have several items selected while m_selItem names only one, so the scene is
    // asked first.
    QStringList ids;
    for (QGraphicsItem* g : m_scene->selectedItems()) {
        if (auto* iv = qgraphicsitem_cast<DesignerItemView*>(g))
            ids.append(iv->id());
    }
    if (ids.isEmpty() && !m_selItem.isEmpty())
        ids.append(m_selItem);
    if (ids.isEmpty()) {
        // With no item selected the band goes. If there is no band either, the index is -1 and
        // removeBand() does nothing.
        removeBand(m_selBand);
        return;
    }
    // Several items go in one step.
    ReportTemplate next = m_tpl;
    for (ReportBand& b : next.bands) {
        std::erase_if(b.items, [&](const ReportItem& it) { return ids.contains(it.name, Qt::CaseInsensitive); });
    }
    // targetBand() is worked out from m_tpl while the items are still in it, so the band of the
    // item that was selected stays selected.
    commit(std::move(next), u"Supprimer"_s, targetBand(), {});
}

void ReportDesigner::pageSetupDialog()
{
    QDialog dialog(this);
    dialog.setObjectName(u"MiseEnPage"_s);
    dialog.setWindowTitle(u"Mise en page"_s);
    // The dialog edits this copy. Cancelling drops it, and accepting applies all its fields in one
    // undo step, so values that are valid only together can be entered in any order.
    PageSetup page = m_tpl.page;
    auto* form = new QFormLayout(&dialog);
    buildPageSection(form, false, &page);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    form->addRow(buttons);
    if (widgets::ModalRunner::run(dialog) == QDialog::Accepted)
        setPageSetup(page);
}

void ReportDesigner::preview()
{
    // The template as it stands, over the datasets the designer offers.
    const QString error = m_tpl.validate(saveOptions());
    // The template is validated under the same options as when it is saved, so an error shows up
    // here before any page is laid out.
    if (!error.isEmpty()) {
        Messages::critical(error);
        return;
    }
    LayoutOptions options;
    options.pictureFolder = m_pictureFolder;
    std::vector<LaidOutPage> pages;
    // A template may be valid in itself and still fail on the data, for instance when a link field
    // is missing from a dataset; that comes as a ReportError and no preview opens.
    try {
        pages = ReportLayout::layout(m_tpl, m_data, options);
    } catch (const ReportError& e) {
        Messages::critical(e.message());
        return;
    }
    // The pages are moved into the dialog, which therefore shows the result of this layout and
    // needs neither the template nor the data any more.
    ReportPreview dialog(std::move(pages), m_path.isEmpty() ? u"Aperçu"_s : QFileInfo(m_path).completeBaseName(), this);
    widgets::ModalRunner::run(dialog);
}

// --- files ---------------------------------------------------------------------

QString ReportDesigner::insideFolder(const QString& folderPath, const QString& path, bool mustExist)
{
    // The canonical path has links and ".." resolved; it is empty when the folder does not exist,
    // and then no path counts as inside it.
    const QString folder = QFileInfo(folderPath).canonicalFilePath();
    if (folder.isEmpty() || path.trimmed().isEmpty())
        return {};
    // A relative path is taken from the folder; an absolute one stays as it is.
    const QFileInfo fi(QDir(folder).absoluteFilePath(path));
    QString resolved;
    if (fi.exists()) {
        resolved = fi.canonicalFilePath(); // links are followed to where they really lead
    } else if (!mustExist) {
        // A file yet to be created has no canonical path, so its directory is resolved instead and
        // the file name added. A directory that does not exist gives an empty result.
        const QString dir = QFileInfo(fi.absolutePath()).canonicalFilePath();
        if (!dir.isEmpty())
            resolved = dir + u'/' + fi.fileName();
    }
    // The slash makes the comparison stop at a whole folder name: for the folder /data/etats, a
    // file in /data/etats2 begins with the same letters but is refused.
    if (resolved.isEmpty() || !resolved.startsWith(folder + u'/'))
        return {};
    return resolved;
}

ReportTemplate::Options ReportDesigner::saveOptions() const
{
    // One set of options for loading, saving and validating, so that all three judge a template by
    // the same picture folder.
    ReportTemplate::Options options;
    options.pictureFolder = m_pictureFolder;
    return options;
}

bool ReportDesigner::save(const QString& path)
{
    QString target = path;
    // "Facture" becomes "Facture.trep", while a name that already has a suffix keeps it. This is
    // done before the folder check, so that the check sees the name really written.
    if (!target.isEmpty() && QFileInfo(target).suffix().isEmpty())
        target += u".trep"_s;
    const QString resolved = insideFolder(m_folder, target, false);
    if (resolved.isEmpty()) {
        Messages::critical(u"Le fichier « %1 » n'est pas dans le dossier des modèles « %2 »."_s
                               .arg(QDir::toNativeSeparators(path), QDir::toNativeSeparators(m_folder)));
        return false;
    }
    try {
        m_tpl.save(resolved, saveOptions());
    } catch (const ReportError& e) {
        Messages::critical(e.message());
        return false;
    }
    // Path and clean mark change only after the file has been written; after a failure the
    // template still counts as modified and keeps its former path.
    m_path = resolved;
    m_undo->setClean();
    updateTitle();
    return true;
}

bool ReportDesigner::load(const QString& path)
{
    // Two paths are followed from here: "resolved" is the file to read and "target" the one a
    // later save writes to. They differ only for a shipped template.
    QString resolved = insideFolder(m_folder, path, true);
    QString target = resolved;
    if (resolved.isEmpty() && !m_shippedFolder.isEmpty()) {
        // A shipped template is read where it lies and saved as the office's own.
        resolved = insideFolder(m_shippedFolder, path, true);
        const QString folder = QFileInfo(m_folder).canonicalFilePath();
        // With the shipped folder as source, Facture.trep there gives Facture.trep in the user's
        // folder as target. If that folder does not exist there is nowhere to save, and the load
        // is refused.
        if (!resolved.isEmpty() && !folder.isEmpty())
            target = folder + u'/' + QFileInfo(resolved).fileName();
        else
            resolved.clear();
    }
    if (resolved.isEmpty()) {
        Messages::critical(u"Le fichier « %1 » n'est pas dans le dossier des modèles « %2 »."_s
                               .arg(QDir::toNativeSeparators(path), QDir::toNativeSeparators(m_folder)));
        return false;
    }
    // Read into a local first, so a file that cannot be loaded leaves the open template and its
    // undo history untouched.
    ReportTemplate tpl;
    try {
        tpl = ReportTemplate::load(resolved, saveOptions());
    } catch (const ReportError& e) {
        Messages::critical(e.message());
        return false;
    }
    // The recorded steps hold whole templates of the former document; undoing one would bring that
    // document back over the new one.
    m_undo->clear();
    m_tpl = std::move(tpl);
    // Names given here are not an edit: the template still counts as unmodified after loading.
    nameUnnamedItems();
    m_path = target;
    m_selBand = -1;
    m_selItem.clear();
    m_undo->setClean();
    scheduleRefresh();
    updateTitle();
    return true;
}

bool ReportDesigner::saveAs()
{
    // A new template is offered a default name in the template folder; one that has a file is
    // offered that file.
    const QString suggested = m_path.isEmpty() ? QDir(m_folder).filePath(u"Modele.trep"_s) : m_path;
    const QString path = Messages::instance().chooseSaveFile(u"Enregistrer le modèle"_s, suggested,
                                                             u"Modèles d'état (*.trep)"_s);
    if (path.isEmpty())
        return false;
    return save(path);
}

bool ReportDesigner::maybeSave()
{
    if (!isModified())
        return true;
    // False from maybeSave() means "do not go on". Declining to save returns true and lets the
    // caller discard the changes; agreeing returns the result of the save, so a failed or
    // cancelled save stops the caller.
    if (!Messages::question(u"Enregistrer les modifications ?"_s))
        return true;
    return m_path.isEmpty() ? saveAs() : save(m_path);
}

void ReportDesigner::openFile()
{
    // Settled before the file is chosen, so the present template is either saved or given up by
    // the time another one is loaded.
    if (!maybeSave())
        return;
    const QString path = Messages::instance().chooseOpenFile(u"Ouvrir un modèle"_s, m_folder, u"Modèles d'état (*.trep)"_s);
    if (!path.isEmpty())
        load(path);
}

void ReportDesigner::reject()
{
    // Escape and the window's close button both arrive here, as QDialog turns a close into
    // reject(). If the user wants to save and the save does not succeed, the designer stays open.
    if (maybeSave())
        QDialog::reject();
}

} // namespace tulm::report
