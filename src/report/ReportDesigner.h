#pragma once

#include "report/ReportData.h"
#include "report/ReportTemplate.h"

#include <QDialog>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QVariant>

#include <optional>

class QAction;
class QFormLayout;
class QGraphicsScene;
class QGraphicsView;
class QScrollArea;
class QTreeWidget;
class QUndoStack;

namespace tulm::report {

class DesignerBandView;
class DesignerItemView;

// The graphical editor of report templates. The page is a QGraphicsScene in
// millimetres: the paper with its margins, the bands stacked in template
// order under a title strip, their items as movable and resizable graphics
// items on a 1 mm grid. Beside it the datasets offered (fields are dragged
// onto a band) and a property panel over the selected band or item, or the
// page setup when nothing is selected.
//
// Every edit, by mouse, panel or the public commands below, replaces the
// template through one undoable command, so undo covers moves, resizes and
// property changes alike. Templates are saved and opened only inside the
// template folder given at construction.
class ReportDesigner : public QDialog {
    Q_OBJECT
public:
    ReportDesigner(ReportTemplate tpl, const ReportDataRegistry& data, const QString& templateFolder,
                   QWidget* parent = nullptr);
    ~ReportDesigner() override;

    const ReportTemplate& currentTemplate() const { return m_tpl; }
    QString currentPath() const { return m_path; }
    bool isModified() const;

    // The folder file pictures are checked against when saving (none by default).
    void setPictureFolder(const QString& folder) { m_pictureFolder = folder; }
    // A folder of templates shipped with the program: load() also opens one
    // of them, and saving it writes a template of the same name in the
    // template folder, never into the shipped folder.
    void setShippedFolder(const QString& folder) { m_shippedFolder = folder; }

    // --- commands (the toolbar, the mouse and the tests use the same ones) ---
    // Each returns -1, an empty id or false after telling the user why
    // (French message through Messages) and changes nothing.

    // Adds a band of kind; data bands read dataset (the first offered when
    // empty). Returns its index in the template.
    int addBand(BandKind kind, const QString& dataset = {});
    // Adds an item to a band; returns its id (the item's name, unique in the template).
    QString addItem(int bandIndex, ItemKind kind, const QRectF& rectMm);
    // A text item showing [dataset."field"] at posMm in the band (what a drop does).
    QString dropField(int bandIndex, const QString& dataset, const QString& field, const QPointF& posMm);
    bool removeItem(const QString& itemId);
    bool removeBand(int bandIndex);

    // Item properties: "text", "format", "fontFamily", "fontSize", "bold",
    // "italic", "underline", "alignment" (Qt::Alignment as int), "wordWrap",
    // "rightToLeft", "frame" (FrameSide flags), "lineWidth", "pictureSource"
    // (PictureSource as int), "pictureRef", "keepAspect", "geometry" (QRectF),
    // "x", "y", "width", "height".
    bool setItemProperty(const QString& itemId, const QString& property, const QVariant& value);
    // Band properties: "name", "kind" (BandKind as int), "height", "dataset",
    // "stretch", "keepTogether", "range" (RowRange as int), "master",
    // "dataBand", "condition", "group".
    bool setBandProperty(int bandIndex, const QString& property, const QVariant& value);
    bool setPageSetup(const PageSetup& page);

    void undo();
    void redo();
    QUndoStack* undoStack() const { return m_undo; }

    // Paths are taken relative to the template folder; one outside it is refused.
    bool save(const QString& path);
    bool load(const QString& path);

    // The selection the panel shows: a band index (-1: none) and an item id (empty: the band).
    void select(int bandIndex, const QString& itemId = {});
    int selectedBand() const { return m_selBand; }
    QString selectedItem() const { return m_selItem; }

    // The kind the next click on a band places (a toolbar tool is armed), if any.
    std::optional<ItemKind> placing() const { return m_placing; }

    // Called by the graphics items (after a drag ends, on a drop). An item
    // dragged onto another band moves into it.
    void commitViewGeometry();
    void queueDropField(int bandIndex, const QString& dataset, const QString& field, const QPointF& posMm);

    // Closing asks "Enregistrer les modifications ?" while changes are unsaved.
    void reject() override;

    static constexpr double StripMm = 5;   // band title strip
    static constexpr double BandGapMm = 2; // between bands in the designer (not on paper)


protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    struct Found { int band = -1; int item = -1; };
    Found findItem(const QString& itemId) const;
    QString uniqueItemName(ItemKind kind) const;
    QString insertItem(int bandIndex, ItemKind kind, const QRectF& rectMm, const QString& text, const QString& undoText);
    QString uniqueBandName(BandKind kind) const;
    void nameUnnamedItems();
    bool commit(ReportTemplate next, const QString& text, int selBand, const QString& selItem);
    void applyTemplate(const ReportTemplate& tpl, int selBand, const QString& selItem);
    void scheduleRefresh();
    void refresh();
    void rebuildScene();
    void rebuildPanel();
    void buildPageSection(QFormLayout* form, bool immediate, PageSetup* target);
    void buildItemSection(QFormLayout* form, const QString& itemId);
    void buildBandSection(QFormLayout* form, int bandIndex);
    void onSceneSelection();
    void updateTitle();
    void updateActions();
    int targetBand() const;
    void arm(std::optional<ItemKind> kind);
    bool placeAt(const QPointF& scenePos);
    int bandAtScene(const QPointF& scenePos, bool nearest) const;
    void removeSelection();
    bool maybeSave();
    bool saveAs();
    void openFile();
    void pageSetupDialog();
    void preview();
    static QString insideFolder(const QString& folder, const QString& path, bool mustExist);
    ReportTemplate::Options saveOptions() const;

    friend class DesignerCommand;

    ReportTemplate m_tpl;
    const ReportDataRegistry& m_data;
    QString m_folder;
    QString m_pictureFolder;
    QString m_shippedFolder;
    QString m_path;
    int m_selBand = -1;
    QString m_selItem;
    bool m_refreshPending = false;
    bool m_rebuilding = false;

    QUndoStack* m_undo = nullptr;
    QGraphicsScene* m_scene = nullptr;
    QGraphicsView* m_view = nullptr;
    QScrollArea* m_panel = nullptr;
    QTreeWidget* m_fields = nullptr;
    QAction* m_undoAction = nullptr;
    QAction* m_redoAction = nullptr;
    QAction* m_removeAction = nullptr;
    QList<QAction*> m_tools; // the item kinds placed by a click, checked while armed
    std::optional<ItemKind> m_placing;
};

// French name of a band kind as the designer shows it ("Données maître", ...).
QString bandKindLabel(BandKind kind);

} // namespace tulm::report
