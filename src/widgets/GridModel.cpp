/*
 * Stands between a DatasetModel and a grid's view, adding a find text, a row predicate, a tick
 * column, and formats and edit rules by column. Rows have two numberings: the source's, used for
 * the dataset, the cached texts and the ticks, and the shown one, used by the view. While a filter
 * is on, m_rows and m_shownAt translate between them, through sourceRow and rowOf. The source's
 * signals are passed on with rows and columns shifted, and their slots must keep the cached texts,
 * m_rows and the header's tick state in step. A filter change runs as a model reset, which
 * refilter ends.
 */
#include "widgets/GridModel.h"

#include "db/Money.h"
#include "widgets/Application.h"
#include "widgets/TextFold.h"

#include <QDate>
#include <QDateTime>
#include <QFont>
#include <QTime>

#include <algorithm>
#include <string>
#include <system_error>
#include <thread>

namespace tulm::widgets {

using db::Dataset;
using db::DatasetModel;

// The slots for resets, insertions and removals work in pairs: the first opens the change on this
// model and sets m_changing, the second brings the tables up to date and closes it.
GridModel::GridModel(DatasetModel* source, QObject* parent) : QAbstractTableModel(parent), m_source(source)
{
    // While rows come and go the view may move its current row: that is
    // no choice of the user's (see isChangingRows).
    connect(source, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        m_changing = true;
        beginResetModel();
    });
    connect(source, &QAbstractItemModel::modelReset, this, [this] {
        // The texts are kept by source row number, and after a reset a number may stand for
        // another row.
        forgetTexts();
        refilter(false);
    });
    connect(source, &QAbstractItemModel::headerDataChanged, this,
            [this](Qt::Orientation orientation, int first, int last) {
                // The tick column comes first, so with one, the source's section 0 is section 1
                // here. Vertical sections get no shift.
                const int shift = orientation == Qt::Horizontal ? columnCount() - m_source->columnCount() : 0;
                Q_EMIT headerDataChanged(orientation, first + shift, last + shift);
            });
    connect(source, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles) {
                const int first = topLeft.row(), last = bottomRight.row();
                for (int r = std::max(first, 0); r <= last && size_t(r) < m_texts.size(); ++r)
                    dropText(r);
                // A changed row stays where it is even if it no longer matches. The next find must
                // test every row instead of narrowing, since a row hidden before may match now.
                m_changedSinceFind = true;
                m_headerTick = -1;
                int begin = first, end = last + 1;
                if (m_filtered)
                    std::tie(begin, end) = shownRange(first, last);
                const int shift = columnCount() - m_source->columnCount();
                if (begin < end)
                    Q_EMIT dataChanged(index(begin, topLeft.column() + shift),
                                       index(end - 1, bottomRight.column() + shift), roles);
            });
    connect(source, &QAbstractItemModel::rowsAboutToBeInserted, this, [this](const QModelIndex&, int first, int last) {
        int at = first;
        // m_rows is ascending, so the new rows go before the first entry that isn't below first.
        // With {1, 4, 6} shown and source rows 4 and 5 coming in, at is 1 and shown rows 1 to 2
        // are announced.
        if (m_filtered)
            at = int(std::lower_bound(m_rows.begin(), m_rows.end(), first) - m_rows.begin());
        m_changing = true;
        beginInsertRows({}, at, at + last - first);
    });
    connect(source, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex&, int first, int last) {
        const int count = last - first + 1;
        // True only if the texts were in step before the insertion: the new rows then get refs
        // without text and the others keep theirs. Otherwise everything is built again when next
        // needed.
        if (m_texts.size() + size_t(count) == size_t(m_source->rowCount())) {
            m_texts.insert(m_texts.begin() + first, size_t(count), TextRef{});
        } else {
            forgetTexts();
        }
        if (m_filtered) {
            // In the same example 4 and 6 first move to 6 and 8, then 4 and 5 go in before them,
            // giving {1, 4, 5, 6, 8}. New rows are shown untested until the next refilter.
            const auto at = std::lower_bound(m_rows.begin(), m_rows.end(), first);
            for (auto it = at; it != m_rows.end(); ++it)
                *it += count;
            std::vector<int> added(static_cast<size_t>(count));
            for (int i = 0; i < count; ++i)
                added[size_t(i)] = first + i;
            m_rows.insert(at, added.begin(), added.end());
            rebuildReverse();
        }
        endInsertRows();
        m_headerTick = -1;
        m_changing = false;
    });
    connect(source, &QAbstractItemModel::rowsAboutToBeRemoved, this, [this](const QModelIndex&, int first, int last) {
        // Worked out while m_rows still has the old numbers, and kept for rowsRemoved. The pair is
        // half-open; when it is empty the filter hides all the rows that go, and neither
        // beginRemoveRows nor endRemoveRows may be called.
        m_removing = m_filtered ? shownRange(first, last) : std::pair{first, last + 1};
        m_changing = true;
        if (m_removing.first < m_removing.second)
            beginRemoveRows({}, m_removing.first, m_removing.second - 1);
    });
    connect(source, &QAbstractItemModel::rowsRemoved, this, [this](const QModelIndex&, int first, int last) {
        const int count = last - first + 1;
        if (m_texts.size() == size_t(m_source->rowCount() + count)) {
            // Dropped before they are erased, so that m_dropped counts the characters they leave
            // in the blocks.
            for (int r = first; r <= last; ++r)
                dropText(r);
            m_texts.erase(m_texts.begin() + first, m_texts.begin() + last + 1);
        } else {
            forgetTexts();
        }
        if (m_filtered) {
            // With {1, 4, 6} shown and source rows 3 and 4 gone, m_removing is {1, 2}: 4 is erased
            // and 6 becomes 4, leaving {1, 4}.
            m_rows.erase(m_rows.begin() + m_removing.first, m_rows.begin() + m_removing.second);
            for (auto it = m_rows.begin() + m_removing.first; it != m_rows.end(); ++it)
                *it -= count;
            rebuildReverse();
        }
        if (m_removing.first < m_removing.second)
            endRemoveRows();
        m_headerTick = -1;
        m_changing = false;
    });
}

// --- finding -------------------------------------------------------------------

void GridModel::setFindText(const QString& text)
{
    if (text == m_findText)
        return;
    QString needle = folded(text);
    // Separators between columns never come from what the user types.
    needle.remove(u'\x1f');
    // A row that lacks the old needle also lacks any longer one containing it, so going from du to
    // dup needs to test only the rows shown. That fails if there was no needle before or if rows
    // have changed since.
    const bool narrowing = m_filtered && !m_changedSinceFind && !m_needle.isEmpty() && needle.contains(m_needle);
    m_findText = text;
    // Texts that fold to the same needle find the same rows, so the view is spared a reset.
    if (needle == m_needle)
        return;
    m_needle = needle;
    m_changing = true;
    beginResetModel();
    refilter(narrowing);
}

void GridModel::setRowFilter(RowFilterFn filter)
{
    // Two functions can't be compared, so setting one always filters again; only clearing what is
    // already clear is skipped.
    if (!filter && !m_rowFilter)
        return;
    m_rowFilter = std::move(filter);
    m_changing = true;
    beginResetModel();
    refilter(false);
}

void GridModel::forgetTexts() const
{
    // The refs hold indexes into m_blocks, so the two lists must be emptied together, along with
    // the loose block's index and both counts.
    m_texts.clear();
    m_blocks.clear();
    m_looseBlock = -1;
    m_textSize = 0;
    m_dropped = 0;
}

void GridModel::dropText(int sourceRow)
{
    // Only the ref is cleared; the characters stay in their block until prepareTexts starts
    // afresh. The row must lie within m_texts. A second call on the same row counts nothing twice.
    TextRef& ref = m_texts[size_t(sourceRow)];
    if (ref.block >= 0) {
        ref.block = -1;
        m_dropped += ref.length;
    }
}

namespace {

// The row texts are written into plain UTF-16 strings: appending a few
// characters at a time costs far less there than through QString.
using Text = std::u16string;

// Fills the buffer from its end, with leading zeros up to width: 7 in width 2 gives 07. The do
// loop makes 0 one digit. A 64-bit number has at most 20 digits, so 24 places are enough as long
// as width stays within them.
void appendDigits(Text& out, unsigned long long n, int width = 1)
{
    char16_t buffer[24];
    int i = 24;
    do {
        buffer[--i] = char16_t(u'0' + n % 10);
        n /= 10;
        --width;
    } while (n > 0 || width > 0);
    out.append(buffer + i, size_t(24 - i));
}

void appendNumber(Text& out, long long n)
{
    // The smallest long long can't be negated without overflow, so the subtraction is unsigned and
    // gives 9223372036854775808 for it.
    if (n < 0) {
        out += u'-';
        appendDigits(out, 0ULL - static_cast<unsigned long long>(n));
    } else {
        appendDigits(out, static_cast<unsigned long long>(n));
    }
}

// Writes nothing when it returns false, so the caller can fall back on DatasetModel's text. That
// covers years without four digits and invalid dates, for which getDate gives year 0.
bool appendDate(Text& out, QDate d)
{
    int y, m, day;
    d.getDate(&y, &m, &day);
    if (y < 1000 || y > 9999)
        return false;
    appendDigits(out, unsigned(day), 2);
    out += u'/';
    appendDigits(out, unsigned(m), 2);
    out += u'/';
    appendDigits(out, unsigned(y), 4);
    return true;
}

void appendTime(Text& out, QTime t)
{
    appendDigits(out, unsigned(t.hour()), 2);
    out += u':';
    appendDigits(out, unsigned(t.minute()), 2);
    out += u':';
    appendDigits(out, unsigned(t.second()), 2);
}

// Makes room for the unfolded length, folds straight into it, then cuts back to the end that
// foldInto returns. This relies on a folded text being no longer than its source.
void appendFolded(Text& out, QStringView text)
{
    const size_t start = out.size();
    out.resize(start + size_t(text.size()));
    char16_t* begin = out.data();
    out.resize(size_t(foldInto(begin + start, text) - begin));
}

// Appends the folded display text of a value: the text DatasetModel shows,
// written directly for the common types (digits need no folding), so that
// folding every row of a large list stays quick.
void appendFoldedDisplay(Text& out, const QVariant& v)
{
    if (v.isNull())
        return;
    const QMetaType type = v.metaType();
    switch (type.id()) {
    case QMetaType::QString: appendFolded(out, *static_cast<const QString*>(v.constData())); return;
    case QMetaType::Int: appendNumber(out, v.toInt()); return;
    case QMetaType::LongLong: appendNumber(out, v.toLongLong()); return;
    case QMetaType::Bool: return; // a check box: no text
    case QMetaType::QDate:
        if (appendDate(out, v.toDate()))
            return;
        break;
    case QMetaType::QTime:
        if (v.toTime().isValid()) {
            appendTime(out, v.toTime());
            return;
        }
        break;
    case QMetaType::QDateTime: {
        const QDateTime dt = v.toDateTime();
        const size_t mark = out.size();
        if (dt.isValid() && appendDate(out, dt.date())) {
            // A date kept in a date-and-time column (no time part) reads as a date.
            if (dt.time() != QTime(0, 0)) {
                out += u' ';
                appendTime(out, dt.time());
            }
            return;
        }
        out.resize(mark);
        break;
    }
    default:
        if (type == QMetaType::fromType<db::Money>()) {
            // Two decimals, half to even, as Money::toString(2).
            const long long cents = db::divideHalfEven(v.value<db::Money>().raw(), 100);
            const unsigned long long mag = cents < 0 ? 0ULL - static_cast<unsigned long long>(cents)
                                                     : static_cast<unsigned long long>(cents);
            // The sign is written apart because -5 cents has 0 before the point and would lose it;
            // it reads -0.05. A raw value of 12450 is 124.5 cents, goes to the even 124 and reads
            // 1.24.
            if (cents < 0)
                out += u'-';
            appendDigits(out, mag / 100);
            out += u'.';
            appendDigits(out, mag % 100, 2);
            return;
        }
        break;
    }
    appendFolded(out, DatasetModel::displayText(v));
}

} // namespace

// Runs on several threads at once from buildTexts, so it must do no more than read the model and
// the dataset.
void GridModel::appendRowText(std::u16string& out, int sourceRow) const
{
    const Dataset* ds = dataset();
    for (int c = 0, columns = m_source->columnCount(); c < columns; ++c) {
        const int field = m_source->fieldIndex(c);
        if (field < 0)
            continue;
        appendFoldedDisplay(out, ds->value(sourceRow, field));
        // Written even after a NULL. It keeps a find from matching across two columns: ab next to
        // cd isn't found by bc.
        out += u'\x1f';
    }
}

// Must run before m_texts is indexed, as it leaves one ref for each source row. m_textSize
// includes dropped texts, so out of 20000 characters more than 10000 must be dropped before all
// are built again; the floor of 4096 keeps a few edits in a short list from causing it.
void GridModel::prepareTexts() const
{
    const size_t n = size_t(m_source->rowCount());
    // Texts of rows that changed are left behind in their blocks: once they
    // make up half of the texts, every text is built again.
    if (m_texts.size() != n || (m_dropped > 4096 && m_dropped * 2 > m_textSize)) {
        forgetTexts();
        m_texts.assign(n, TextRef{});
    }
}

void GridModel::buildTexts() const
{
    prepareTexts();
    std::vector<int> missing;
    for (size_t r = 0; r < m_texts.size(); ++r)
        if (m_texts[r].block < 0)
            missing.push_back(int(r));
    if (missing.empty())
        return;
    // A long list is folded on several cores, one block of rows each; the
    // dataset is only read meanwhile (this thread waits for the others).
    constexpr size_t ParallelFrom = 20000;
    // hardware_concurrency may return 0 when it can't tell, which clamp raises to 1. The chunk is
    // rounded up so that no row is left over: 20001 rows in 8 parts make chunks of 2501, the last
    // holding 2494.
    const size_t parts =
        missing.size() < ParallelFrom ? 1 : std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 8);
    const size_t chunk = (missing.size() + parts - 1) / parts;
    // Room for each block at once, judged on the first row's text.
    std::u16string sample;
    appendRowText(sample, missing.front());
    const size_t room = chunk * (sample.size() + sample.size() / 4 + 8);
    // m_blocks gets its full size before a thread starts, since growing it later would move the
    // blocks the threads store into.
    const int firstBlock = int(m_blocks.size());
    m_blocks.resize(m_blocks.size() + parts);
    const auto build = [&](size_t part) {
        // A block of its own for each thread until all are done: threads
        // writing next to each other would slow each other down.
        std::u16string block;
        block.reserve(room);
        const size_t end = std::min(missing.size(), (part + 1) * chunk);
        for (size_t i = part * chunk; i < end; ++i) {
            // A row stands once in missing, so no two threads write the same ref and no lock is
            // needed. The text reaches m_blocks only at the end of the part, so refs mustn't be
            // followed before the join.
            TextRef& ref = m_texts[size_t(missing[i])];
            ref.start = qsizetype(block.size());
            appendRowText(block, missing[i]);
            ref.length = int(qsizetype(block.size()) - ref.start);
            ref.block = firstBlock + int(part);
        }
        m_blocks[size_t(firstBlock) + part] = std::move(block);
    };
    std::vector<std::thread> workers;
    for (size_t part = 1; part < parts; ++part) {
        try {
            workers.emplace_back(build, part);
        } catch (const std::system_error&) {
            build(part); // no thread to be had: this one does the part
        }
    }
    // This thread does the first part itself, which is the whole work for a short list.
    build(0);
    for (std::thread& w : workers)
        w.join();
    // Added up after the join because the threads share m_textSize.
    for (size_t part = 0; part < parts; ++part)
        m_textSize += qsizetype(m_blocks[size_t(firstBlock) + part].size());
}

// The view points into a block and must be used at once: building another row's text may move the
// loose block, and forgetTexts frees them all.
QStringView GridModel::rowText(int sourceRow) const
{
    prepareTexts();
    TextRef& ref = m_texts[size_t(sourceRow)];
    if (ref.block < 0) {
        // A single row goes to the block kept for rows built one at a time.
        if (m_looseBlock < 0) {
            m_looseBlock = int(m_blocks.size());
            m_blocks.emplace_back();
        }
        std::u16string& block = m_blocks[size_t(m_looseBlock)];
        // An offset rather than a pointer, as the block moves when it grows.
        ref.start = qsizetype(block.size());
        appendRowText(block, sourceRow);
        ref.length = int(qsizetype(block.size()) - ref.start);
        ref.block = m_looseBlock;
        m_textSize += ref.length;
    }
    return QStringView(m_blocks[size_t(ref.block)].data() + ref.start, ref.length);
}

bool GridModel::matches(int sourceRow, const QString& needle) const
{
    return rowText(sourceRow).contains(needle);
}

// Called between beginResetModel and the end of the reset, which it ends.
void GridModel::refilter(bool narrowing)
{
    const Dataset* ds = dataset();
    const int n = m_source ? m_source->rowCount() : 0;
    // Without a filter shown and source rows are the same, so both tables are emptied and
    // sourceRow and rowOf return the number they are given.
    if ((m_needle.isEmpty() && !m_rowFilter) || !ds) {
        m_filtered = false;
        m_rows.clear();
        m_shownAt.clear();
    } else {
        // The row being edited stays in sight whatever the find text.
        const int pinned = ds->isEditing() ? ds->recNo() : -1;
        std::vector<int> rows;
        // The text is tested first, so the row predicate is called only for rows that contain the
        // needle.
        const auto test = [&](int r) {
            if (r == pinned
                || ((m_needle.isEmpty() || matches(r, m_needle))
                    && (!m_rowFilter || m_rowFilter(db::RowView(*ds, ds->bufferRow(r))))))
                rows.push_back(r);
        };
        // Few rows are left to test when narrowing, so texts still missing are built one by one.
        // Results go to a list of their own because m_rows is being read. Both loops run upwards,
        // which keeps m_rows ascending for the binary searches.
        if (narrowing) {
            for (int r : m_rows)
                test(r);
        } else {
            if (!m_needle.isEmpty())
                buildTexts();
            rows.reserve(size_t(n));
            for (int r = 0; r < n; ++r)
                test(r);
        }
        m_rows = std::move(rows);
        m_filtered = true;
        rebuildReverse();
    }
    m_changedSinceFind = false;
    m_headerTick = -1;
    // The view reacts during endResetModel and may move its current row, so m_changing stays true
    // until it returns. refiltered comes last, when the model is settled.
    endResetModel();
    m_changing = false;
    Q_EMIT refiltered();
}

// The inverse of m_rows, to be rebuilt after every change to it: {2, 5} out of 6 source rows gives
// {-1, -1, 0, -1, -1, 1}, with -1 for a hidden row.
void GridModel::rebuildReverse()
{
    m_shownAt.assign(size_t(m_source->rowCount()), -1);
    for (size_t i = 0; i < m_rows.size(); ++i)
        if (size_t(m_rows[i]) < m_shownAt.size())
            m_shownAt[size_t(m_rows[i])] = int(i);
}

// Turns source rows first to last, both included, into a half-open range of shown rows. With {1,
// 4, 6, 9} shown, 4 to 8 gives {1, 3}; equal ends mean that none of them is shown.
std::pair<int, int> GridModel::shownRange(int first, int last) const
{
    const auto b = std::lower_bound(m_rows.begin(), m_rows.end(), first);
    const auto e = std::upper_bound(b, m_rows.end(), last);
    return {int(b - m_rows.begin()), int(e - m_rows.begin())};
}

// Gives -1 for a row out of range, an invalid index's -1 included, so callers need to test only
// the result.
int GridModel::sourceRow(int row) const
{
    if (row < 0 || row >= rowCount())
        return -1;
    return m_filtered ? m_rows[size_t(row)] : row;
}

// Gives -1 both for a row that doesn't exist and for one the filter hides.
int GridModel::rowOf(int sourceRow) const
{
    if (sourceRow < 0 || !m_source || sourceRow >= m_source->rowCount())
        return -1;
    if (!m_filtered)
        return sourceRow;
    return size_t(sourceRow) < m_shownAt.size() ? m_shownAt[size_t(sourceRow)] : -1;
}

// --- options ---------------------------------------------------------------------

QString GridModel::fieldName(int column) const
{
    if (isTickColumn(column))
        return {};
    return m_source->headerData(sourceColumn(column), Qt::Horizontal, Qt::UserRole).toString();
}

// The pointer leads into the dataset's own field list, so don't keep it past a change of fields.
// It is nullptr for a column without a field.
const db::FieldDef* GridModel::fieldDef(int column) const
{
    const int f = fieldIndex(column);
    const Dataset* ds = dataset();
    return f >= 0 && ds && size_t(f) < ds->fields().size() ? &ds->field(f) : nullptr;
}

void GridModel::setRowStyle(StyleFn style)
{
    m_style = std::move(style);
    // Styles aren't stored by cell but asked for in data, so the view must be told to fetch them
    // again. An empty grid has no valid corner indexes to send.
    if (rowCount() > 0 && columnCount() > 0)
        Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

void GridModel::setReadOnly(bool readOnly)
{
    m_readOnly = readOnly;
    if (rowCount() > 0 && columnCount() > 0)
        Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1), {});
}

void GridModel::setColumnReadOnly(const QString& field, bool readOnly)
{
    // Field names are lowered here and wherever they are looked up, so callers may write them in
    // any case.
    if (readOnly)
        m_readOnlyFields.insert(field.toLower());
    else
        m_readOnlyFields.remove(field.toLower());
}

void GridModel::setColumnFormat(const QString& field, FormatFn format)
{
    // Changes only what is shown: the find text is built from the field's value, not from this
    // format.
    if (format)
        m_formats.insert(field.toLower(), std::move(format));
    else
        m_formats.remove(field.toLower());
    if (rowCount() > 0 && columnCount() > 0)
        Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1), {Qt::DisplayRole});
}

void GridModel::setCellEditable(CellFn editable)
{
    m_cellEditable = std::move(editable);
    if (rowCount() > 0 && columnCount() > 0)
        Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1), {});
}

void GridModel::setEditHandler(const QString& field, EditFn handler)
{
    if (handler)
        m_editHandlers.insert(field.toLower(), std::move(handler));
    else
        m_editHandlers.remove(field.toLower());
}

bool GridModel::isColumnReadOnly(int column) const
{
    return m_readOnly || m_readOnlyFields.contains(fieldName(column).toLower());
}

// --- model -------------------------------------------------------------------------

int GridModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid() || !m_source)
        return 0;
    return m_filtered ? int(m_rows.size()) : m_source->rowCount();
}

int GridModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() || !m_source ? 0 : m_source->columnCount() + (hasTickColumn() ? 1 : 0);
}

QVariant GridModel::data(const QModelIndex& index, int role) const
{
    const int row = sourceRow(index.row());
    if (!index.isValid() || row < 0)
        return {};
    if (isTickColumn(index.column())) {
        if (role == Qt::CheckStateRole)
            return isTicked(row) ? Qt::Checked : Qt::Unchecked;
        if (role == Qt::TextAlignmentRole)
            return QVariant::fromValue(Qt::AlignCenter);
        // The two colour roles go on to the switch so that a row's style also covers its tick box.
        if (role != Qt::BackgroundRole && role != Qt::ForegroundRole)
            return {};
    }
    switch (role) {
    case Qt::BackgroundRole:
    case Qt::ForegroundRole:
    case Qt::FontRole: {
        const Dataset* ds = dataset();
        if (!m_style || !ds)
            return {};
        // The function is called for each colour or font role of each cell, so it should be quick.
        const RowStyle style = m_style(db::RowView(*ds, ds->bufferRow(row)));
        if (role == Qt::FontRole) {
            if (!style.bold)
                return {};
            QFont font;
            font.setBold(true);
            return font;
        }
        const QColor& colour = role == Qt::BackgroundRole ? style.background : style.foreground;
        return colour.isValid() ? QVariant(colour) : QVariant();
    }
    case Qt::TextAlignmentRole: {
        const db::FieldDef* f = fieldDef(index.column());
        if (!f)
            return {};
        switch (f->type) {
        case db::Type::Money:
        case db::Type::Integer:
        case db::Type::BigInt:
        case db::Type::Real: return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        default: return {};
        }
    }
    case Qt::DisplayRole:
        if (!m_formats.isEmpty()) {
            const auto format = m_formats.constFind(fieldName(index.column()).toLower());
            if (format != m_formats.cend()) {
                const QVariant value = m_source->data(m_source->index(row, sourceColumn(index.column())), Qt::EditRole);
                // The format never sees a NULL, which shows as nothing, and it gets the edit value
                // rather than the source's display text.
                const QString text = value.isNull() ? QString() : (*format)(value);
                return text.isEmpty() ? QVariant() : QVariant(text);
            }
        }
        [[fallthrough]];
    default: return m_source->data(m_source->index(row, sourceColumn(index.column())), role);
    }
}

QVariant GridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && isTickColumn(section)) {
        // The header shows its box; the caption is its hint.
        if (role == Qt::ToolTipRole)
            return m_tickCaption;
        if (role == Qt::CheckStateRole)
            return headerTickState();
        return {};
    }
    if (orientation == Qt::Horizontal)
        return m_source->headerData(sourceColumn(section), orientation, role);
    return QAbstractTableModel::headerData(section, orientation, role);
}

bool GridModel::setHeaderData(int section, Qt::Orientation orientation, const QVariant& value, int role)
{
    if (orientation == Qt::Horizontal && isTickColumn(section)) {
        if (role != Qt::CheckStateRole)
            return false;
        // A partly checked value counts as unticking. Only the rows shown are affected.
        setAllTicked(value.toInt() == Qt::Checked);
        return true;
    }
    return orientation == Qt::Horizontal && m_source->setHeaderData(sourceColumn(section), orientation, value, role);
}

Qt::ItemFlags GridModel::flags(const QModelIndex& index) const
{
    const int row = sourceRow(index.row());
    if (!index.isValid() || row < 0)
        return Qt::NoItemFlags;
    // Ticking a row changes no data: allowed in any grid.
    if (isTickColumn(index.column()))
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable;
    Qt::ItemFlags flags = m_source->flags(m_source->index(row, sourceColumn(index.column())));
    // The user-checkable flag goes too, or a Boolean could still be changed through its box.
    // m_cellEditable gets a source row, not a shown one.
    if (isColumnReadOnly(index.column()) || (m_cellEditable && !m_cellEditable(row, fieldName(index.column()))))
        flags &= ~(Qt::ItemIsEditable | Qt::ItemIsUserCheckable);
    return flags;
}

bool GridModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    // The flags are asked again here so that a direct call can't write to a cell that is closed to
    // the user.
    const int row = sourceRow(index.row());
    if (row < 0 || !(flags(index) & (Qt::ItemIsEditable | Qt::ItemIsUserCheckable)))
        return false;
    if (isTickColumn(index.column())) {
        if (role != Qt::CheckStateRole)
            return false;
        setTicked(row, value.toInt() == Qt::Checked);
        return true;
    }
    bool done = false;
    const auto handler = m_editHandlers.constFind(fieldName(index.column()).toLower());
    if (handler != m_editHandlers.cend() && (role == Qt::EditRole || role == Qt::CheckStateRole)) {
        // A check box sends a Qt::CheckState, whose checked value is 2; the handler gets a plain
        // true or false.
        const QVariant v = role == Qt::CheckStateRole ? QVariant(value.toInt() == Qt::Checked) : value;
        const EditFn fn = *handler; // the handler may replace the handlers
        runGuarded([&] {
            db::Dataset* ds = dataset();
            // The handler works on the dataset's current row. The move may not succeed, so the
            // position is read again, and without it the handler isn't called and the result stays
            // false.
            if (ds->recNo() != row)
                ds->moveTo(row);
            if (ds->recNo() == row) {
                fn(row, v);
                done = true;
            }
        });
        return done;
    }
    runGuarded([&] { done = m_source->setData(m_source->index(row, sourceColumn(index.column())), value, role); });
    return done;
}

// --- ticks -------------------------------------------------------------------------

void GridModel::setTickColumn(const QStringList& keyFields, const QString& caption)
{
    // A full reset, because the column count may change and shift every column. Ticks made under
    // the old key fields can't be matched to new ones and are dropped.
    m_changing = true;
    beginResetModel();
    m_tickKeys = keyFields;
    m_tickCaption = caption;
    m_ticked.clear();
    m_headerTick = -1;
    endResetModel();
    m_changing = false;
}

// A tick follows the key values, not the row number, so it survives sorting and reloading; rows
// with equal keys share one. The separator keeps 1, 23 apart from 12, 3, and the mark for NULL
// keeps it apart from an empty text. An unknown field counts as NULL.
QString GridModel::tickKey(int sourceRow) const
{
    const Dataset* ds = dataset();
    QString key;
    for (const QString& field : m_tickKeys) {
        const int index = ds->fieldIndex(field);
        const QVariant v = index >= 0 ? ds->value(sourceRow, index) : QVariant();
        key += (v.isNull() ? QStringLiteral("\x1e") : v.toString()) + u'\x1f';
    }
    return key;
}

bool GridModel::isTicked(int sourceRow) const
{
    const Dataset* ds = dataset();
    if (!hasTickColumn() || !ds || sourceRow < 0 || sourceRow >= m_source->rowCount())
        return false;
    return m_ticked.contains(tickKey(sourceRow));
}

void GridModel::setTicked(int sourceRow, bool ticked)
{
    if (!hasTickColumn() || sourceRow < 0 || sourceRow >= m_source->rowCount() || isTicked(sourceRow) == ticked)
        return;
    if (ticked)
        m_ticked.insert(tickKey(sourceRow));
    else
        m_ticked.remove(tickKey(sourceRow));
    // A row hidden by the filter gives -1 here: ticksTouched then reports no cell but still
    // announces the change.
    const int row = rowOf(sourceRow);
    ticksTouched(row, row);
}

void GridModel::setAllTicked(bool ticked)
{
    if (!hasTickColumn())
        return;
    // Goes through the shown rows, so hidden ones keep their ticks, and reports once at the end
    // instead of for each row. With no rows the range is 0 to -1, which ticksTouched accepts.
    const int rows = rowCount();
    for (int r = 0; r < rows; ++r) {
        if (ticked)
            m_ticked.insert(tickKey(sourceRow(r)));
        else
            m_ticked.remove(tickKey(sourceRow(r)));
    }
    ticksTouched(0, rows - 1);
}

void GridModel::clearTicks()
{
    m_ticked.clear();
    ticksTouched(0, rowCount() - 1);
}

void GridModel::ticksTouched(int firstRow, int lastRow)
{
    // Cleared before the signals go out, since listeners may ask for the header's state at once.
    m_headerTick = -1;
    if (firstRow >= 0 && lastRow >= firstRow)
        Q_EMIT dataChanged(index(firstRow, 0), index(lastRow, 0), {Qt::CheckStateRole});
    Q_EMIT headerDataChanged(Qt::Horizontal, 0, 0);
    Q_EMIT ticksChanged();
}

QList<int> GridModel::tickedRows() const
{
    QList<int> out;
    if (!hasTickColumn() || m_ticked.isEmpty())
        return out;
    // Goes through the source's rows, so the result includes ticked rows the filter hides, in
    // source order. A ticked key whose row is gone gives nothing.
    for (int r = 0, n = m_source->rowCount(); r < n; ++r)
        if (m_ticked.contains(tickKey(r)))
            out << r;
    return out;
}

Qt::CheckState GridModel::headerTickState() const
{
    // -1 means not counted yet. The count builds a key for each shown row, so it is kept until
    // rows, data or ticks change.
    if (m_headerTick >= 0)
        return Qt::CheckState(m_headerTick);
    const int rows = rowCount();
    int ticked = 0;
    for (int r = 0; r < rows && !m_ticked.isEmpty(); ++r)
        ticked += m_ticked.contains(tickKey(sourceRow(r))) ? 1 : 0;
    // Zero is tested first so that an empty grid reads as unchecked, although ticked equals rows
    // there. Two ticks among three shown rows give a partial state.
    m_headerTick = ticked == 0 ? Qt::Unchecked : ticked == rows ? Qt::Checked : Qt::PartiallyChecked;
    return Qt::CheckState(m_headerTick);
}

} // namespace tulm::widgets
