#include "widgets/DataGrid.h"

#include "db/DatasetModel.h"
#include "db/Money.h"
#include "widgets/Application.h"
#include "widgets/FieldEditors.h"
#include "widgets/GridTextCache.h"
#include "widgets/Messages.h"

#include <QApplication>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QGuiApplication>
#include <QHeaderView>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QSpinBox>
#include <QStyleOptionButton>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QTableView>
#include <QTimeEdit>
#include <QTimer>
#include <QVBoxLayout>

namespace tulm::widgets {

using db::Dataset;
using db::DatasetModel;
using db::Money;
using db::Type;

namespace {

// The find panel waits this long after a keystroke before searching, so
// that fast typing searches once.
constexpr int FindDelayMs = 20;

// Room around a footer's text inside its cell (the cell's frame and margins).
constexpr int FooterPadding = 14;

const char* const InitialValue = "tulmInitialValue";
// The user closed the editor with Enter: what it shows is meant.
const char* const Confirmed = "tulmConfirmed";

// The width of the tick column: its check box and a margin.
constexpr int TickWidth = 30;

bool isEnter(const QKeyEvent* key)
{
    return (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
           && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

// An amount as typed back into an editor: every significant decimal, at
// least two ("12.50", "0.1234").
QString moneyEditText(const Money& m)
{
    QString s = m.toString(4);
    while (s.endsWith(u'0') && s.indexOf(u'.') >= 0 && s.size() - s.indexOf(u'.') > 3)
        s.chop(1);
    return s;
}

bool sameVariant(const QVariant& a, const QVariant& b)
{
    if (a.isNull() || b.isNull())
        return a.isNull() == b.isNull();
    return a == b;
}

// --- cells of one line of text ---------------------------------------------------
// The style draws a cell by laying its text out five or six times (for the
// rectangles of its check box, picture and text, then for the eliding, then
// to draw it): the main cost of painting a list. A cell that is one line of
// text and nothing else (no check box, picture, wrapping, focus frame or open
// editor) is drawn here the way the style draws it: the same panel, colours,
// margins, alignment and eliding, from the grid's lines laid out once for
// measuring and painting (GridTextCache). Under a style sheet the style keeps
// every cell: its rules may change any of these.

bool isPlainText(const QStyleOptionViewItem& opt, const QStyle* style)
{
    const auto extras = QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDecoration
                        | QStyleOptionViewItem::WrapText;
    return !(opt.features & extras) && !(opt.state & (QStyle::State_HasFocus | QStyle::State_Editing))
           && !opt.text.contains(QChar::LineSeparator) && !opt.text.contains(QChar::ParagraphSeparator)
           && !opt.text.contains(u'\n')
           && !style->inherits("QStyleSheetStyle");
}

// The room the style leaves on each side of a cell's text (the style asks
// with the cell's option when it measures, without when it draws).
int textMargin(const QStyle* style, const QWidget* widget, const QStyleOption* option = nullptr)
{
    return style->pixelMetric(QStyle::PM_FocusFrameHMargin, option, widget) + 1;
}

// Whether an event changes how the grid's texts look.
bool changesLook(const QEvent* event)
{
    return event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange
           || event->type() == QEvent::PaletteChange;
}

void paintPlainText(QPainter* painter, const QStyleOptionViewItem& opt, const QStyle* style, GridTextCache& texts)
{
    const QWidget* widget = opt.widget;
    painter->save();
    painter->setClipRect(opt.rect, painter->hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, painter, widget);
    if (!opt.text.isEmpty()) {
        QPalette::ColorGroup group = opt.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
        if (group == QPalette::Normal && !(opt.state & QStyle::State_Active))
            group = QPalette::Inactive;
        painter->setPen(opt.palette.color(group, opt.state & QStyle::State_Selected ? QPalette::HighlightedText
                                                                                    : QPalette::Text));
        const int margin = textMargin(style, widget);
        texts.draw(painter, opt.text, opt.font, opt.direction, opt.displayAlignment, opt.textElideMode,
                   opt.rect.adjusted(margin, 0, -margin, 0));
    }
    painter->restore();
}

// Measures a cell of one line of text as the style does (QCommonStyle, which
// Fusion leaves as it is): the text's natural width rounded up between the
// margins, the line's height rounded up. Another style may measure its own
// way and keeps every cell.
bool measuresLikeCommonStyle(const QStyle* style)
{
    const char* name = style->metaObject()->className();
    return qstrcmp(name, "QFusionStyle") == 0 || qstrcmp(name, "QCommonStyle") == 0;
}

} // namespace

// How the grid's cells are drawn and measured (one line of text as above)
// and edited (an editor chosen by the field's type).
class GridDelegate : public QStyledItemDelegate {
public:
    explicit GridDelegate(DataGrid* grid) : QStyledItemDelegate(grid), m_grid(grid) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const QStyle* style = opt.widget ? opt.widget->style() : QApplication::style();
        if (isPlainText(opt, style) && GridTextCache::canDraw(opt.displayAlignment))
            paintPlainText(painter, opt, style, m_texts);
        else
            QStyledItemDelegate::paint(painter, option, index);
    }

    // A cell of one line of text is measured from the line laid out once for
    // both measuring and painting; its size is the style's own.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QVariant hint = index.data(Qt::SizeHintRole);
        if (hint.isValid())
            return qvariant_cast<QSize>(hint);
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const QWidget* widget = opt.widget;
        const QStyle* style = widget ? widget->style() : QApplication::style();
        if (!(opt.features & QStyleOptionViewItem::HasDisplay) || opt.text.isEmpty() || !isPlainText(opt, style)
            || !measuresLikeCommonStyle(style)
            || (opt.decorationPosition != QStyleOptionViewItem::Left
                && opt.decorationPosition != QStyleOptionViewItem::Right))
            return style->sizeFromContents(QStyle::CT_ItemViewItem, &opt, QSize(), widget);
        const int margin = textMargin(style, widget, &opt);
        const QSize text = m_texts.measure(opt.text, opt.font);
        return {text.width() + 2 * margin, text.height()};
    }

    // The lines laid out are dropped when the look changes.
    void clearTexts() { m_texts.clear(); }

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const db::FieldDef* f = m_grid->model()->fieldDef(index.column());
        if (!f)
            return QStyledItemDelegate::createEditor(parent, option, index);
        const QStringList pick = m_grid->pickList(f->name);
        if (!pick.isEmpty()) {
            auto* combo = new QComboBox(parent);
            combo->addItems(pick);
            return combo;
        }
        if (f->type == Type::Bool)
            return nullptr; // a check box: toggled in place
        if (f->type == Type::Blob)
            return nullptr; // pictures and files are not typed in
        return createTypedEditor(f->type, f->size, parent);
    }

    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        const QVariant v = index.data(Qt::EditRole);
        if (auto* combo = qobject_cast<QComboBox*>(editor)) {
            combo->setCurrentIndex(v.isNull() ? -1 : combo->findText(v.toString()));
        } else if (auto* date = qobject_cast<DateEdit*>(editor)) {
            date->setDate(v.isNull() ? QDate::currentDate() : v.toDate());
        } else if (auto* time = qobject_cast<QTimeEdit*>(editor)) {
            time->setTime(v.isNull() ? QTime(0, 0) : v.toTime());
        } else if (auto* dateTime = qobject_cast<QDateTimeEdit*>(editor)) {
            dateTime->setDateTime(v.isNull() ? QDateTime(QDate::currentDate(), QTime(0, 0)) : v.toDateTime());
        } else if (auto* spin = qobject_cast<QSpinBox*>(editor)) {
            spin->setValue(v.toInt());
        } else if (auto* line = qobject_cast<QLineEdit*>(editor)) {
            line->setText(v.metaType() == QMetaType::fromType<Money>() ? moneyEditText(v.value<Money>())
                                                                        : DatasetModel::displayText(v));
        } else {
            QStyledItemDelegate::setEditorData(editor, index);
            return;
        }
        // What the editor showed first: closing it unchanged edits nothing
        // (a NULL date must not become today's date by a look at it).
        editor->setProperty(InitialValue, editorValue(editor));
    }

    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        if (!m_grid->model()->fieldDef(index.column())) {
            QStyledItemDelegate::setModelData(editor, model, index);
            return;
        }
        if (auto* date = qobject_cast<DateEdit*>(editor); date && !date->commit()) {
            m_refused = true; // text that is no date: said, the cell keeps its value
            return;
        }
        const QVariant value = editorValue(editor);
        // Unchanged, nothing is written, except that Enter stores what an
        // editor proposed for an empty cell (a date editor shows today).
        if (sameVariant(value, editor->property(InitialValue))
            && !(editor->property(Confirmed).toBool() && index.data(Qt::EditRole).isNull()))
            return;
        const db::FieldDef* f = m_grid->model()->fieldDef(index.column());
        QVariant typed = value;
        // An amount is read here, so that a refusal leaves the row untouched.
        if (f && f->type == Type::Money && value.metaType().id() == QMetaType::QString) {
            const auto m = Money::parse(value.toString());
            if (!m) {
                m_refused = true;
                // Said the way the dataset says it of any value a field refuses.
                Messages::warning(QStringLiteral("La valeur « %1 » n'est pas valide pour le champ « %2 ».")
                                      .arg(value.toString(),
                                           model->headerData(index.column(), Qt::Horizontal).toString()));
                return;
            }
            typed = QVariant::fromValue(*m);
        }
        if (!model->setData(index, typed, Qt::EditRole))
            m_refused = true;
    }

    // Enter stores the editor's value and closes it; in a grid where Enter
    // moves on, the next editable cell follows unless the value was refused.
    bool eventFilter(QObject* object, QEvent* event) override
    {
        auto* editor = qobject_cast<QWidget*>(object);
        if (editor && event->type() == QEvent::KeyPress && isEnter(static_cast<QKeyEvent*>(event))) {
            editor->setProperty(Confirmed, true);
            m_refused = false;
            Q_EMIT commitData(editor);
            Q_EMIT closeEditor(editor, QAbstractItemDelegate::NoHint);
            if (m_grid->enterMovesToNextCell() && !m_refused)
                m_grid->moveToNextCell();
            return true;
        }
        return QStyledItemDelegate::eventFilter(object, event);
    }

private:
    // The editor's value; empty text is NULL.
    static QVariant editorValue(QWidget* editor)
    {
        const auto text = [](const QString& s) { return s.trimmed().isEmpty() ? QVariant() : QVariant(s); };
        if (auto* combo = qobject_cast<QComboBox*>(editor))
            return text(combo->currentText());
        if (auto* date = qobject_cast<DateEdit*>(editor))
            return date->date().isValid() ? QVariant(date->date()) : QVariant();
        if (auto* time = qobject_cast<QTimeEdit*>(editor))
            return time->time();
        if (auto* dateTime = qobject_cast<QDateTimeEdit*>(editor))
            return dateTime->dateTime();
        if (auto* spin = qobject_cast<QSpinBox*>(editor))
            return spin->value();
        if (auto* line = qobject_cast<QLineEdit*>(editor))
            return text(line->text());
        return {};
    }

    DataGrid* m_grid;
    mutable bool m_refused = false; // the last value committed was refused
    mutable GridTextCache m_texts;
};

namespace {

// The grid's header, with a check box over the tick column that ticks or
// unticks every shown row.
class TickHeader : public QHeaderView {
public:
    explicit TickHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) { setSectionsClickable(true); }

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override
    {
        painter->save();
        QHeaderView::paintSection(painter, rect, logicalIndex);
        painter->restore();
        const QVariant state = tickState(logicalIndex);
        if (!state.isValid())
            return;
        QStyleOptionButton box;
        box.rect = boxRect(rect);
        box.state = QStyle::State_Enabled;
        switch (state.toInt()) {
        case Qt::Checked: box.state |= QStyle::State_On; break;
        case Qt::PartiallyChecked: box.state |= QStyle::State_NoChange; break;
        default: box.state |= QStyle::State_Off; break;
        }
        style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, painter, this);
    }

    void mousePressEvent(QMouseEvent* event) override
    {
        const int logicalIndex = logicalIndexAt(event->position().toPoint());
        const QVariant state = tickState(logicalIndex);
        if (state.isValid() && event->button() == Qt::LeftButton) {
            model()->setHeaderData(logicalIndex, Qt::Horizontal,
                                   state.toInt() == Qt::Checked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
            event->accept();
            return;
        }
        QHeaderView::mousePressEvent(event);
    }

private:
    QVariant tickState(int logicalIndex) const
    {
        return logicalIndex >= 0 && model() ? model()->headerData(logicalIndex, Qt::Horizontal, Qt::CheckStateRole)
                                            : QVariant();
    }
    QRect boxRect(const QRect& section) const
    {
        const int w = style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, this);
        const int h = style()->pixelMetric(QStyle::PM_IndicatorHeight, nullptr, this);
        return QRect(section.center().x() - w / 2, section.center().y() - h / 2, w, h);
    }
};

} // namespace

// The footer strip: one cell under each summarised column, following the
// columns' widths and the horizontal scroll.
class GridFooter : public QWidget {
public:
    explicit GridFooter(DataGrid* grid) : QWidget(grid), m_grid(grid)
    {
        setObjectName(QStringLiteral("Footer"));
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }

    QSize sizeHint() const override { return {100, fontMetrics().height() + 10}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        const QPalette& pal = palette();
        p.fillRect(rect(), pal.window().color().darker(104));
        p.setPen(pal.mid().color());
        p.drawLine(0, 0, width(), 0);
        QTableView* view = m_grid->view();
        const QHeaderView* header = view->horizontalHeader();
        const QHeaderView* rows = view->verticalHeader();
        const int left = view->frameWidth() + (rows->isVisible() ? rows->width() : 0);
        p.setClipRect(QRect(left, 0, view->viewport()->width(), height()));
        GridModel* model = m_grid->model();
        for (int column = 0; column < model->columnCount(); ++column) {
            if (header->isSectionHidden(column))
                continue;
            const QString field = model->fieldName(column);
            if (m_grid->m_summaries.value(field.toLower(), Summary::None) == Summary::None)
                continue;
            const QString text = m_grid->footerText(field);
            const int needed = fontMetrics().horizontalAdvance(text) + FooterPadding;
            if (header->sectionSize(column) < needed)
                m_grid->widenForFooter(column, needed);
            const QRect cell(left + header->sectionViewportPosition(column) + 1, 3, header->sectionSize(column) - 3,
                             height() - 6);
            p.fillRect(cell, pal.base());
            p.setPen(pal.mid().color());
            p.drawRect(cell.adjusted(0, 0, -1, -1));
            p.setPen(pal.text().color());
            const db::FieldDef* f = model->fieldDef(column);
            const bool number = f && (f->type == Type::Money || f->type == Type::Integer || f->type == Type::BigInt
                                      || f->type == Type::Real);
            p.drawText(cell.adjusted(4, 0, -4, 0), (number ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter,
                       text);
        }
    }

private:
    DataGrid* m_grid;
};

// ---------------------------------------------------------------------------

DataGrid::DataGrid(Dataset* dataset, QWidget* parent) : QWidget(parent), m_dataset(dataset)
{
    m_source = new DatasetModel(dataset, this);
    m_model = new GridModel(m_source, this);

    m_find = new QLineEdit(this);
    m_find->setObjectName(QStringLiteral("FindPanel"));
    m_find->setClearButtonEnabled(true);
    m_findTimer = new QTimer(this);
    m_findTimer->setSingleShot(true);
    m_findTimer->setInterval(FindDelayMs);
    connect(m_findTimer, &QTimer::timeout, this, &DataGrid::applyFind);
    connect(m_find, &QLineEdit::textChanged, m_findTimer, qOverload<>(&QTimer::start));
    connect(m_find, &QLineEdit::returnPressed, this, &DataGrid::applyFind);

    m_filterBar = new QWidget(this);
    m_filterBar->setObjectName(QStringLiteral("FilterBar"));
    auto* filterLayout = new QHBoxLayout(m_filterBar);
    filterLayout->setContentsMargins(4, 0, 0, 0);
    m_filterLabel = new QLabel(m_filterBar);
    m_filterLabel->setObjectName(QStringLiteral("FilterText"));
    auto* clearFilter = new QToolButton(m_filterBar);
    clearFilter->setObjectName(QStringLiteral("ClearFilter"));
    clearFilter->setText(QStringLiteral("Effacer"));
    filterLayout->addWidget(m_filterLabel, 1);
    filterLayout->addWidget(clearFilter);
    m_filterBar->hide();
    connect(clearFilter, &QToolButton::clicked, this, [this] {
        clearRowFilter();
        Q_EMIT rowFilterCleared();
    });

    m_view = new QTableView(this);
    m_view->setHorizontalHeader(new TickHeader(m_view));
    m_view->setModel(m_model);
    m_delegate = new GridDelegate(this);
    m_view->setItemDelegate(m_delegate);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    m_view->setAlternatingRowColors(true);
    m_view->setWordWrap(false);
    m_view->verticalHeader()->hide();
    m_view->verticalHeader()->setDefaultSectionSize(m_view->fontMetrics().height() + 8);
    m_view->horizontalHeader()->setStretchLastSection(true);
    m_view->horizontalHeader()->setHighlightSections(false);
    m_view->installEventFilter(this);
    setReadOnly(false);

    m_footer = new GridFooter(this);
    m_footer->hide();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(m_find);
    layout->addWidget(m_filterBar);
    layout->addWidget(m_view, 1);
    layout->addWidget(m_footer);

    connect(this, &QObject::objectNameChanged, this,
            [this](const QString& name) { m_view->setObjectName(name + QStringLiteral("View")); });
    connect(m_view, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        if (index.isValid())
            Q_EMIT rowActivated();
    });
    connect(m_view->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) { syncToDataset(current); });

    // The footer follows the columns and the rows.
    QHeaderView* header = m_view->horizontalHeader();
    const auto repaintFooter = [this] { m_footer->update(); };
    connect(header, &QHeaderView::sectionResized, m_footer, repaintFooter);
    connect(header, &QHeaderView::sectionMoved, m_footer, repaintFooter);
    connect(header, &QHeaderView::geometriesChanged, m_footer, repaintFooter);
    connect(m_view->horizontalScrollBar(), &QScrollBar::valueChanged, m_footer, repaintFooter);
    connect(m_model, &GridModel::ticksChanged, this, &DataGrid::ticksChanged);
    connect(m_model, &QAbstractItemModel::dataChanged, this, &DataGrid::footerChanged);
    connect(m_model, &QAbstractItemModel::rowsInserted, this, &DataGrid::footerChanged);
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, &DataGrid::footerChanged);
    connect(m_model, &QAbstractItemModel::modelAboutToBeReset, this, &DataGrid::keepWidths);
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        footerChanged();
        restoreWidths();
    });
    // A re-read of the dataset applies the find text again; the cursor then
    // follows once the dataset has finished its own moves.
    connect(m_model, &GridModel::refiltered, this, [this] {
        if (!m_finding)
            QMetaObject::invokeMethod(this, &DataGrid::followFind, Qt::QueuedConnection);
    });
    if (dataset)
        connect(dataset, &Dataset::currentChanged, this, &DataGrid::syncFromDataset);
    restoreWidths();
    syncFromDataset();
}

DataGrid::~DataGrid()
{
    // The children go after this part of the grid: nothing the dataset, the
    // models or the selection say meanwhile may reach it. The view goes
    // first, while the models it shows still exist.
    if (m_dataset)
        disconnect(m_dataset, nullptr, this, nullptr);
    disconnect(m_model, nullptr, this, nullptr);
    disconnect(m_view->selectionModel(), nullptr, this, nullptr);
    delete m_view;
    m_view = nullptr;
}

void DataGrid::setColumns(const QList<GridColumn>& columns)
{
    QStringList names;
    for (const GridColumn& c : columns)
        names << c.field;
    m_source->setColumns(names);
    m_columns = columns;
    for (int i = 0; i < columns.size(); ++i) {
        if (!columns[i].caption.isEmpty())
            m_source->setHeaderData(i, Qt::Horizontal, columns[i].caption);
        if (columns[i].width > 0)
            m_widths.insert(columns[i].field.toLower(), columns[i].width);
    }
    m_sized = false;
    restoreWidths();
    syncFromDataset();
}

// --- finding -----------------------------------------------------------------

void DataGrid::setFindPanelVisible(bool visible)
{
    m_find->setVisible(visible);
}

void DataGrid::setFindText(const QString& text)
{
    m_find->setText(text);
    applyFind();
}

QString DataGrid::findText() const
{
    return m_model->findText();
}

void DataGrid::applyFind()
{
    m_findTimer->stop();
    refilterFollowing([this] { m_model->setFindText(m_find->text()); });
}

// The rows shown change: the dataset's cursor follows once they have.
void DataGrid::refilterFollowing(const std::function<void()>& change)
{
    m_finding = true;
    change();
    m_finding = false;
    followFind();
}

void DataGrid::setRowFilter(const QString& description, std::function<bool(const db::RowView&)> filter)
{
    m_filterLabel->setText(QStringLiteral("Filtre : %1").arg(description));
    m_filterBar->setVisible(bool(filter));
    refilterFollowing([&] { m_model->setRowFilter(std::move(filter)); });
}

void DataGrid::clearRowFilter()
{
    setRowFilter(QString(), {});
}

bool DataGrid::hasRowFilter() const
{
    return m_model->hasRowFilter();
}

// --- ticks ---------------------------------------------------------------------

void DataGrid::setTickColumn(const QStringList& keyFields, const QString& caption)
{
    keepWidths();
    m_model->setTickColumn(keyFields, caption);
    restoreWidths();
    syncFromDataset();
}

bool DataGrid::isTicked(int datasetRow) const
{
    return m_model->isTicked(datasetRow);
}

void DataGrid::setTicked(int datasetRow, bool ticked)
{
    m_model->setTicked(datasetRow, ticked);
}

QList<int> DataGrid::tickedRows() const
{
    return m_model->tickedRows();
}

void DataGrid::clearTicks()
{
    m_model->clearTicks();
}

void DataGrid::followFind()
{
    Dataset* ds = m_dataset;
    if (ds && ds->isActive() && !ds->isEditing() && m_model->rowCount() > 0 && m_model->rowOf(ds->recNo()) < 0) {
        m_syncing = true;
        runGuarded([&] { ds->moveTo(m_model->sourceRow(0)); });
        m_syncing = false;
    }
    syncFromDataset();
}

int DataGrid::rowCount() const
{
    return m_model->rowCount();
}

int DataGrid::datasetRow(int gridRow) const
{
    return m_model->sourceRow(gridRow);
}

int DataGrid::gridRow(int datasetRow) const
{
    return m_model->rowOf(datasetRow);
}

bool DataGrid::hasCurrentRow() const
{
    return m_dataset && m_dataset->isActive() && m_model->rowOf(m_dataset->recNo()) >= 0;
}

// --- cursor ---------------------------------------------------------------------

void DataGrid::syncFromDataset()
{
    if (m_syncing)
        return;
    QItemSelectionModel* selection = m_view->selectionModel();
    const int row = m_dataset && m_dataset->isActive() ? m_model->rowOf(m_dataset->recNo()) : -1;
    m_syncing = true;
    if (row >= 0) {
        int column = m_view->currentIndex().column();
        if (column < 0)
            column = std::max(0, m_view->horizontalHeader()->logicalIndexAt(0));
        const QModelIndex index = m_model->index(row, column);
        if (m_view->currentIndex() != index)
            selection->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        m_view->scrollTo(index);
    } else if (selection->currentIndex().isValid() || selection->hasSelection()) {
        selection->clear();
    }
    m_syncing = false;
}

void DataGrid::syncToDataset(const QModelIndex& current)
{
    Dataset* ds = m_dataset;
    // Rows coming and going (a cancelled insert, a delete, a re-read) move
    // the view's current row: the dataset places its own cursor then.
    if (m_syncing || m_model->isChangingRows() || !ds || !ds->isActive())
        return;
    const int row = m_model->sourceRow(current.row());
    if (row < 0 || row == ds->recNo())
        return;
    m_syncing = true;
    runGuarded([&] { ds->moveTo(row); });
    m_syncing = false;
    // Refused (a failed post keeps the row in edit) or moved elsewhere by a
    // handler: the grid goes back to the dataset's row once the view is done
    // with the click.
    if (ds->recNo() != row)
        QMetaObject::invokeMethod(this, &DataGrid::syncFromDataset, Qt::QueuedConnection);
}

bool DataGrid::moveToNextCell()
{
    const QModelIndex current = m_view->currentIndex();
    if (!current.isValid())
        return false;
    const QHeaderView* header = m_view->horizontalHeader();
    for (int row = current.row(); row < m_model->rowCount(); ++row) {
        for (int v = row == current.row() ? header->visualIndex(current.column()) + 1 : 0; v < header->count(); ++v) {
            const int column = header->logicalIndex(v);
            if (header->isSectionHidden(column) || m_model->isTickColumn(column))
                continue;
            const QModelIndex next = m_model->index(row, column);
            const Qt::ItemFlags flags = m_model->flags(next);
            if (!(flags & (Qt::ItemIsEditable | Qt::ItemIsUserCheckable)))
                continue;
            m_view->setCurrentIndex(next);
            // Another row: the dataset moved there (the row left was
            // posted), unless the post was refused.
            if (m_view->currentIndex() != next || (m_dataset && m_dataset->recNo() != m_model->sourceRow(row)))
                return false;
            if (flags & Qt::ItemIsEditable)
                m_view->edit(next);
            return true;
        }
    }
    return false;
}

void DataGrid::setEnterMovesToNextCell(bool moves)
{
    m_enterMoves = moves;
}

// The lines the grid laid out are dropped when its look changes: they
// would not be drawn again in the old font or style.
void DataGrid::changeEvent(QEvent* event)
{
    if (m_delegate && changesLook(event))
        m_delegate->clearTexts();
    QWidget::changeEvent(event);
}

bool DataGrid::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_view && changesLook(event))
        m_delegate->clearTexts();
    if (watched == m_view && event->type() == QEvent::KeyPress && m_enterMoves
        && isEnter(static_cast<QKeyEvent*>(event))) {
        moveToNextCell();
        return true;
    }
    if (watched == m_view && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape && m_dataset && m_dataset->isEditing()) {
        runGuarded([&] { m_dataset->cancel(); });
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// --- footer -----------------------------------------------------------------------

void DataGrid::setFooter(const QString& field, Summary summary)
{
    m_summaries.insert(field.toLower(), summary);
    bool any = false;
    for (Summary s : std::as_const(m_summaries))
        any = any || s != Summary::None;
    m_footer->setVisible(any);
    footerChanged();
}

void DataGrid::widenForFooter(int column, int width)
{
    m_footerWidths.insert(column, width);
    if (!m_fitPending) {
        m_fitPending = true;
        QMetaObject::invokeMethod(this, &DataGrid::fitFooters, Qt::QueuedConnection);
    }
}

void DataGrid::footerChanged()
{
    m_sumsDirty = true;
    m_footer->update();
}

void DataGrid::ensureSummaries() const
{
    if (!m_sumsDirty)
        return;
    m_sumsDirty = false;
    m_sums.clear();
    const Dataset* ds = m_dataset;
    if (!ds || !ds->isActive())
        return;
    const int rows = m_model->rowCount();
    for (auto it = m_summaries.cbegin(); it != m_summaries.cend(); ++it) {
        const int field = ds->fieldIndex(it.key());
        if (field < 0 || it.value() == Summary::None)
            continue;
        if (it.value() == Summary::Count) {
            m_sums.insert(it.key(), rows);
            continue;
        }
        switch (ds->field(field).type) {
        case Type::Money: {
            Money total;
            for (int r = 0; r < rows; ++r) {
                const QVariant v = ds->value(m_model->sourceRow(r), field);
                if (v.metaType() == QMetaType::fromType<Money>())
                    total += v.value<Money>();
            }
            m_sums.insert(it.key(), QVariant::fromValue(total));
            break;
        }
        case Type::Integer:
        case Type::BigInt: {
            qlonglong total = 0;
            for (int r = 0; r < rows; ++r)
                total += ds->value(m_model->sourceRow(r), field).toLongLong();
            m_sums.insert(it.key(), total);
            break;
        }
        case Type::Real: {
            double total = 0;
            for (int r = 0; r < rows; ++r)
                total += ds->value(m_model->sourceRow(r), field).toDouble();
            m_sums.insert(it.key(), total);
            break;
        }
        default: break; // nothing to add up
        }
    }
}

QVariant DataGrid::footerValue(const QString& field) const
{
    ensureSummaries();
    return m_sums.value(field.toLower());
}

QString DataGrid::footerText(const QString& field) const
{
    const QVariant v = footerValue(field);
    if (!v.isValid())
        return {};
    if (v.metaType().id() == QMetaType::Int)
        return QString::number(v.toInt());
    return DatasetModel::displayText(v);
}

// --- look and editing ---------------------------------------------------------------

void DataGrid::setRowStyle(std::function<RowStyle(const db::RowView&)> style)
{
    m_model->setRowStyle(std::move(style));
}

void DataGrid::setPickList(const QString& field, const QStringList& items)
{
    m_pickLists.insert(field.toLower(), items);
}

QStringList DataGrid::pickList(const QString& field) const
{
    return m_pickLists.value(field.toLower());
}

void DataGrid::setColumnFormat(const QString& field, GridModel::FormatFn format)
{
    m_model->setColumnFormat(field, std::move(format));
}

void DataGrid::setColumnReadOnly(const QString& field, bool readOnly)
{
    m_model->setColumnReadOnly(field, readOnly);
}

void DataGrid::setRowEditable(std::function<bool(int)> editable)
{
    m_source->setRowEditable(std::move(editable));
}

void DataGrid::setCellEditable(std::function<bool(int, const QString&)> editable)
{
    m_model->setCellEditable(std::move(editable));
}

void DataGrid::setEditHandler(const QString& field, std::function<void(int, const QVariant&)> handler)
{
    m_model->setEditHandler(field, std::move(handler));
}

void DataGrid::refreshEditability()
{
    if (m_model->rowCount() > 0 && m_model->columnCount() > 0)
        Q_EMIT m_model->dataChanged(m_model->index(0, 0),
                                    m_model->index(m_model->rowCount() - 1, m_model->columnCount() - 1), {});
}

void DataGrid::setReadOnly(bool readOnly)
{
    m_model->setReadOnly(readOnly);
    m_view->setEditTriggers(readOnly ? QAbstractItemView::NoEditTriggers
                                     : QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                                           | QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
}

bool DataGrid::isReadOnly() const
{
    return m_model->isReadOnly();
}

// --- widths -------------------------------------------------------------------------

void DataGrid::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_sizeWhenShown && !m_sized)
        restoreWidths();
}

// A re-read or a new find text resets the model, which must not undo the
// widths the user gave the columns.
void DataGrid::keepWidths()
{
    const QHeaderView* header = m_view->horizontalHeader();
    for (int c = 0; c < header->count(); ++c)
        m_widths.insert(m_model->fieldName(c).toLower(), header->sectionSize(c));
}

void DataGrid::restoreWidths()
{
    QHeaderView* header = m_view->horizontalHeader();
    if (!m_sized && m_model->rowCount() > 0) {
        // Measuring cells is the costly part of a first show: a grid on a
        // page not shown yet is sized when it is first shown, and only to
        // the rows a screen holds from the top (the header always counts).
        if (!isVisible()) {
            m_sizeWhenShown = true;
            return;
        }
        m_sizeWhenShown = false;
        header->setResizeContentsPrecision(screenRows());
        m_view->resizeColumnsToContents();
        for (int c = 0; c < header->count(); ++c) {
            const QString field = m_model->fieldName(c);
            int fixed = m_model->isTickColumn(c) ? TickWidth : 0;
            for (const GridColumn& column : std::as_const(m_columns))
                if (column.width > 0 && column.field.compare(field, Qt::CaseInsensitive) == 0)
                    fixed = column.width;
            header->resizeSection(c, fixed > 0 ? fixed : std::clamp(header->sectionSize(c), 60, 320));
        }
        m_sized = true;
        return;
    }
    for (int c = 0; c < header->count(); ++c) {
        const auto it = m_widths.constFind(m_model->fieldName(c).toLower());
        if (it != m_widths.constEnd())
            header->resizeSection(c, *it);
    }
}

// The rows a screen shows at once, at the grid's row height.
int DataGrid::screenRows() const
{
    const QScreen* shown = screen() ? screen() : QGuiApplication::primaryScreen();
    const int height = shown ? shown->availableGeometry().height() : 1080;
    return std::max(1, height / std::max(1, m_view->verticalHeader()->defaultSectionSize()) + 1);
}

// A total is never cut: the footer, which measures its texts as it paints
// them, asks for the columns too narrow to show them whole.
void DataGrid::fitFooters()
{
    m_fitPending = false;
    QHeaderView* header = m_view->horizontalHeader();
    for (auto it = m_footerWidths.cbegin(); it != m_footerWidths.cend(); ++it)
        if (it.key() < header->count() && header->sectionSize(it.key()) < it.value())
            header->resizeSection(it.key(), it.value());
    m_footerWidths.clear();
}

// --- export ---------------------------------------------------------------------------

GridRows DataGrid::exportRows() const
{
    GridRows out;
    const Dataset* ds = m_dataset;
    const QHeaderView* header = m_view->horizontalHeader();
    std::vector<int> fields;
    for (int v = 0; v < header->count(); ++v) {
        const int column = header->logicalIndex(v);
        if (header->isSectionHidden(column) || m_model->isTickColumn(column))
            continue;
        out.fields << m_model->fieldName(column);
        out.captions << m_model->headerData(column, Qt::Horizontal).toString();
        fields.push_back(m_model->fieldIndex(column));
    }
    if (!ds || !ds->isActive())
        return out;
    const int rows = m_model->rowCount();
    out.rows.reserve(rows);
    for (int r = 0; r < rows; ++r) {
        const int source = m_model->sourceRow(r);
        QVariantList values;
        values.reserve(qsizetype(fields.size()));
        for (int f : fields)
            values << (f >= 0 ? ds->value(source, f) : QVariant());
        out.rows << values;
    }
    return out;
}

} // namespace tulm::widgets
