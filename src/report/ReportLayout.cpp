/*
 * Turns a template and its datasets into pages of positioned primitives, in millimetres. The
 * engine first resolves every name to an index, then walks the data once and writes a flat list of
 * band occurrences, each tied to a snapshot of the dataset cursors. Pagination then builds the
 * primitives of each occurrence and places them down the page, adding headers, footers, title and
 * summary. Aggregates are computed on demand by scanning a half-open range of the occurrence list,
 * so a range must be complete before a text that uses it is built. When a text needs the page
 * count, or a page or column header holds an aggregate, pagination runs a second time over the
 * same list with what the first run learned. The functions after the engine supply reference
 * fonts, bar code geometry, rich text documents and a plain text dump.
 */
#include "report/ReportLayout.h"

#include "db/Money.h"
#include "report/ReportExpression.h"

#include <QBuffer>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QHash>
#include <QImageReader>
#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

#include <cmath>
#include <memory>

namespace tulm::report {

using namespace Qt::StringLiterals;

namespace {

// Text is measured in pixels at the reference resolution: multiply by this to get millimetres,
// divide a width in millimetres by it before handing it to a Qt text layout.
constexpr double MmPerRef = 25.4 / ReportLayout::ReferenceDpi;
// Checked against the encoded bytes, of a field's value or of a file, before any decoding starts.
constexpr qint64 MaxPictureBytes = 32 * 1024 * 1024;
// Bounds the decoded image, which can be far larger than its compressed bytes. QImageReader
// refuses an image above it and returns a null one, which build() then leaves out.
constexpr int PictureAllocationMb = 256;

// The cursor of every dataset at one moment of the walk, and [Line].
struct State {
    // Slots are positions in Engine::m_datasets. The whole vector is copied into each snapshot, so
    // a band printed late still reads the rows that were current when it was emitted.
    std::vector<int> rows; // by dataset slot; -1 when none
    int line = 0;
};

// One band to print, in print order. Aggregates of its texts count the data
// occurrences in [scopeBegin, scopeEnd).
struct Occurrence {
    // Index into the template's bands and into Engine::m_bands, which run in parallel.
    int band = -1;
    // Index into Engine::m_states; neighbouring occurrences share one when no cursor moved between
    // them.
    int state = 0;
    int row = -1;        // data bands: the row of their dataset
    // For a data band the range covers what its details emitted, for a group header or footer the
    // rows of the group. It is filled in after emit(), once the end is known.
    int scopeBegin = 0;
    int scopeEnd = 0;
    int keepEnd = -1;    // keep-together: the last occurrence of the block
};

// An expression with its names resolved against the template and the data.
struct CExpr {
    Expression e;
    // Stays -1 for kinds that read no dataset; value() picks the branch by kind, so it is not used
    // as an index there.
    int slot = -1;  // Field, Sum
    int field = -1; // Field, Sum
    int band = -1;  // Sum, Count: the data band counted
};

// A parsed text ready for repeated evaluation. A segment with expr below 0 is a literal; otherwise
// expr is an index into exprs.
struct CText {
    struct Seg { QString literal; int expr = -1; };
    std::vector<Seg> segs;
    std::vector<CExpr> exprs;
};

// Points into the template, which must stay alive and unchanged while the engine runs. The text is
// compiled for text, rich text and bar code items, the picture expression for pictures taken from
// a field.
struct CItem {
    const ReportItem* item = nullptr;
    CText text;
    CExpr picture;
};

// A template band with its relations to other bands as indexes. linkIndex stays null for a master
// band and for a detail without link fields; rowsOf() then takes the rows of the dataset without
// filtering them by master row.
struct CBand {
    const ReportBand* band = nullptr;
    std::vector<CItem> items;
    int slot = -1;                 // data bands
    int master = -1;               // detail bands
    QStringList link;              // detail bands
    std::unique_ptr<LinkIndex> linkIndex;
    std::vector<int> details;      // data bands: their detail bands
    std::vector<int> groups;       // data bands: their group headers, outer first
    int footer = -1;               // group headers
    CText condition;               // group headers
};

// All that an expression may depend on: the cursors, the occurrence range its aggregates scan, and
// the 1-based page number. During the walk the page is 0 and the range empty.
struct Ctx {
    const State* state = nullptr;
    int scopeBegin = 0;
    int scopeEnd = 0;
    int page = 0;
};

// The y values are relative to the band, but x already includes the left edge of the page body, so
// place() has to move things vertically only.
struct Built {
    double height = 0;
    std::vector<Primitive> prims; // band-relative y
};

// Lays out one report and is then used up: compile, walk, paginate, in that order. It keeps
// references to the template, the data and the options, so all three must outlive it.
class Engine {
public:
    // The date is taken once here, so that all pages and both pagination passes show the same day
    // even when the layout runs past midnight.
    Engine(const ReportTemplate& tpl, const ReportDataRegistry& data, const LayoutOptions& options)
        : m_tpl(tpl), m_data(data), m_options(options),
          m_today(options.today.isValid() ? options.today : QDate::currentDate()),
          m_body(tpl.page.bodyRectMm())
    {
    }

    std::vector<LaidOutPage> run()
    {
        // Validation must come first: compileText() and compile() dereference the results of the
        // parsers without testing them, and the band lookups use their index unchecked.
        const QString error = m_tpl.validate({m_options.pictureFolder});
        if (!error.isEmpty())
            throw ReportError(error);
        compile();
        walkAll();
        paginate();
        // The page ranges are copied before paginate() clears them. Neither the walk nor the
        // compilation is repeated, so occurrence indexes from the first pass still mean the same
        // rows in the second.
        if (m_needsSecondPass) {
            m_totalPages = int(m_pages.size());
            m_firstPass = m_pageRanges;
            paginate();
        }
        // A member is not moved out by a plain return, so without the move all pages would be
        // copied.
        return std::move(m_pages);
    }

private:
    // --- preparation ------------------------------------------------------
    int slotOf(const QString& dataset)
    {
        // Names match without regard to case, and a dataset gets its slot the first time it is
        // met. "B_Client" and "b_client" therefore share one slot and one cursor.
        const QString key = dataset.toLower();
        if (auto it = m_slotByName.constFind(key); it != m_slotByName.constEnd())
            return *it;
        const ReportDataset* ds = m_data.find(dataset);
        if (!ds)
            throw ReportError(u"Le jeu de données « %1 » n'est pas disponible pour ce rapport."_s.arg(dataset));
        m_datasets.push_back(ds);
        m_slotByName.insert(key, int(m_datasets.size()) - 1);
        return int(m_datasets.size()) - 1;
    }
    // Gives the column index or throws; compile() also calls it just for the check and drops the
    // result.
    int fieldOf(int slot, const QString& field)
    {
        const int f = m_datasets[size_t(slot)]->fieldIndex(field);
        if (f < 0)
            throw ReportError(u"Le champ %1.\"%2\" n'existe pas."_s.arg(m_datasets[size_t(slot)]->name(), field));
        return f;
    }
    // The position in the template, or -1 when no band has this name.
    int bandIndex(QStringView name) const
    {
        for (size_t i = 0; i < m_tpl.bands.size(); ++i) {
            if (m_tpl.bands[i].name.compare(name, Qt::CaseInsensitive) == 0)
                return int(i);
        }
        return -1;
    }
    CExpr resolve(const Expression& e)
    {
        CExpr c{e};
        if (e.kind == Expression::Kind::Field || e.kind == Expression::Kind::Sum) {
            c.slot = slotOf(e.dataset);
            c.field = fieldOf(c.slot, e.field);
        }
        if (e.isAggregate()) {
            c.band = e.band.isEmpty() ? -1 : bandIndex(e.band);
            // The loop stops at the first match. For a sum over dataset B_X with no band named, if
            // the first data band over B_X is band 3, c.band becomes 3 and the occurrences of band
            // 3 are what gets summed.
            for (size_t i = 0; c.band < 0 && i < m_tpl.bands.size(); ++i) { // SUM without a band (checked unique)
                const ReportBand& b = m_tpl.bands[i];
                if ((b.kind == BandKind::MasterData || b.kind == BandKind::DetailData)
                    && b.dataset.compare(e.dataset, Qt::CaseInsensitive) == 0)
                    c.band = int(i);
            }
        }
        // The number of pages is known when pagination has ended, so the first pass writes 0 here
        // and its pages are thrown away.
        if (e.kind == Expression::Kind::TotalPages)
            m_needsSecondPass = true;
        return c;
    }
    CText compileText(const QString& text, bool pageHeader)
    {
        CText out;
        const auto parsed = TextTemplate::parse(text); // validated already
        for (const TextTemplate::Segment& s : parsed->segments()) {
            if (!s.expr) {
                out.segs.push_back({s.literal, -1});
                continue;
            }
            out.exprs.push_back(resolve(*s.expr));
            out.segs.push_back({{}, int(out.exprs.size()) - 1});
            if (pageHeader && s.expr->isAggregate())
                m_needsSecondPass = true; // needs the rows of its page, known after a first pass
        }
        return out;
    }

    void compile()
    {
        // Sized once before the loops, which hold references to elements; growing the vector later
        // would leave those dangling.
        m_bands.resize(m_tpl.bands.size());
        for (size_t i = 0; i < m_tpl.bands.size(); ++i) {
            const ReportBand& b = m_tpl.bands[i];
            CBand& c = m_bands[i];
            c.band = &b;
            const bool pageHeader = b.kind == BandKind::PageHeader || b.kind == BandKind::ColumnHeader;
            for (const ReportItem& it : b.items) {
                CItem ci;
                ci.item = &it;
                if (it.kind == ItemKind::Text || it.kind == ItemKind::RichText || it.kind == ItemKind::Barcode)
                    ci.text = compileText(it.text, pageHeader);
                else if (it.kind == ItemKind::Picture && it.pictureSource == PictureSource::Field)
                    ci.picture = resolve(*parseFieldRef(it.pictureRef));
                c.items.push_back(std::move(ci));
            }
            switch (b.kind) {
            case BandKind::MasterData: case BandKind::DetailData: c.slot = slotOf(b.dataset); break;
            case BandKind::GroupHeader: c.condition = compileText(b.condition, false); break;
            case BandKind::ReportTitle: m_title = int(i); break;
            case BandKind::PageHeader: m_pageHeader = int(i); break;
            case BandKind::ColumnHeader: m_columnHeader = int(i); break;
            case BandKind::ColumnFooter: m_columnFooter = int(i); break;
            case BandKind::PageFooter: m_pageFooter = int(i); break;
            case BandKind::ReportSummary: m_summary = int(i); break;
            case BandKind::GroupFooter: break;
            }
        }
        // Relations need a second loop: a band may name one that stands later in the template, and
        // linking a detail needs the dataset slots of both bands.
        for (size_t i = 0; i < m_tpl.bands.size(); ++i) {
            const ReportBand& b = m_tpl.bands[i];
            CBand& c = m_bands[i];
            if (b.kind == BandKind::MasterData) {
                m_masters.push_back(int(i));
            } else if (b.kind == BandKind::DetailData) {
                c.master = bandIndex(b.master);
                m_bands[size_t(c.master)].details.push_back(int(i));
                const CBand& m = m_bands[size_t(c.master)];
                // Link fields given on the band take precedence; otherwise the registry is asked
                // for those between the two datasets. If there are none either, each master row
                // prints all the rows of the detail.
                c.link = b.linkFields.isEmpty() ? m_data.linkFields(b.dataset, m.band->dataset) : b.linkFields;
                if (!c.link.isEmpty()) {
                    c.linkIndex = std::make_unique<LinkIndex>(*m_datasets[size_t(c.slot)], c.link);
                    for (const QString& k : c.link)
                        fieldOf(m.slot, k); // the master must have the key too
                }
            } else if (b.kind == BandKind::GroupHeader) {
                // Groups are added in template order, and that order is the nesting: the first
                // group header over a data band is the outermost.
                m_bands[size_t(bandIndex(b.dataBand))].groups.push_back(int(i));
            } else if (b.kind == BandKind::GroupFooter) {
                m_bands[size_t(bandIndex(b.group))].footer = int(i);
            }
        }
    }

    // --- stage A: the data walk -------------------------------------------
    int pushState()
    {
        // A snapshot is taken only when a cursor or the line has moved since the last one. A group
        // header and the first row under it are emitted without a move between them, so both refer
        // to the same state.
        if (m_dirty || m_states.empty()) {
            m_states.push_back(m_cur);
            m_dirty = false;
        }
        return int(m_states.size()) - 1;
    }
    // Returns the index and not a reference, because the list may be reallocated by the next
    // emit(). Callers fill in the scope later through that index.
    int emit(int band, int row = -1)
    {
        Occurrence o;
        o.band = band;
        o.state = pushState();
        o.row = row;
        m_occ.push_back(o);
        return int(m_occ.size()) - 1;
    }
    void setRow(int slot, int row)
    {
        m_cur.rows[size_t(slot)] = row;
        m_dirty = true;
    }
    void setLine(int line)
    {
        m_cur.line = line;
        m_dirty = true;
    }

    void walkAll()
    {
        // The walk starts from the current row of each dataset, so a field of a dataset that no
        // band goes through shows that row throughout.
        m_cur.rows.resize(m_datasets.size());
        for (size_t s = 0; s < m_datasets.size(); ++s)
            m_cur.rows[s] = m_datasets[s]->currentRow();
        // Guarantees that state 0 exists even when no row is printed; the title and the headers
        // and summary of an empty report read it.
        pushState();
        for (int m : m_masters)
            walk(m, rowsOf(m_bands[size_t(m)], -1));
    }

    // The rows a data band prints (under masterRow of its master band).
    QList<int> rowsOf(const CBand& b, int masterRow) const
    {
        const ReportDataset& ds = *m_datasets[size_t(b.slot)];
        const int current = ds.currentRow();
        QList<int> rows;
        if (b.linkIndex) {
            // A linked detail restricted to the current row prints that row if it belongs to this
            // master row, and nothing otherwise. With linked rows 2, 5 and 7 and current row 5 the
            // result is 5; with current row 3 it is empty.
            rows = b.linkIndex->rows(*m_datasets[size_t(m_bands[size_t(b.master)].slot)], masterRow);
            if (b.band->range == RowRange::CurrentRow)
                rows = rows.contains(current) ? QList<int>{current} : QList<int>{};
            return rows;
        }
        // A dataset without a current row has index -1 here and prints nothing.
        if (b.band->range == RowRange::CurrentRow)
            return current >= 0 ? QList<int>{current} : QList<int>{};
        const int n = ds.rowCount();
        rows.reserve(n);
        for (int r = 0; r < n; ++r)
            rows.append(r);
        return rows;
    }

    void walk(int bandIndex, const QList<int>& rows)
    {
        // Emits one data band and, by recursion, its details. A group breaks when the evaluated
        // text of its condition changes from one row to the next, so rows are expected in group
        // order: keys A, B, A open three groups, not two.
        const CBand& b = m_bands[size_t(bandIndex)];
        const size_t groupCount = b.groups.size();
        std::vector<QString> keys(groupCount);
        std::vector<int> headerOcc(groupCount, -1);
        bool open = false;
        int line = 0;
        const auto closeGroups = [&](size_t from) {
            // Closes from the innermost group outwards, so that inner footers print first. The end
            // is read before the group's own footer is emitted. An outer range does contain inner
            // headers and footers, which is harmless because aggregate() counts the occurrences of
            // one band and skips the others.
            for (size_t g = groupCount; g-- > from;) {
                const int begin = headerOcc[g] + 1;
                const int end = int(m_occ.size());
                m_occ[size_t(headerOcc[g])].scopeEnd = end;
                const int footer = m_bands[size_t(b.groups[g])].footer;
                if (footer >= 0) {
                    const int f = emit(footer);
                    m_occ[size_t(f)].scopeBegin = begin;
                    m_occ[size_t(f)].scopeEnd = end;
                }
            }
        };
        for (int r : rows) {
            size_t changed = groupCount;
            if (groupCount > 0) {
                // The conditions are tried on a copy placed on the candidate row. Moving m_cur
                // already would make the footers emitted by closeGroups() show the new group's
                // values.
                State next = m_cur;
                next.rows[size_t(b.slot)] = r;
                next.line = line + 1;
                const Ctx ctx{&next};
                for (size_t g = 0; g < groupCount; ++g) {
                    const QString key = text(m_bands[size_t(b.groups[g])].condition, ctx, {});
                    // The first level that differs decides. With keys (A, x) then (A, y), changed
                    // is 1 and only the inner group restarts; with (A, y) then (B, y), changed is
                    // 0 and both restart, although the inner key is the same.
                    if (changed == groupCount && (!open || key != keys[g]))
                        changed = g;
                    // Stored for every level, also after a change was found, so that the next row
                    // is compared with this one at all depths.
                    keys[g] = key;
                }
                if (open)
                    closeGroups(changed); // footers still see the group's last row
            }
            // From here on the new row is current; the headers below are emitted after this move
            // and so show the first row of their group.
            setRow(b.slot, r);
            setLine(++line);
            for (size_t g = changed; g < groupCount; ++g) {
                headerOcc[g] = emit(b.groups[g]);
                m_occ[size_t(headerOcc[g])].scopeBegin = headerOcc[g] + 1;
            }
            open = true;
            const int o = emit(bandIndex, r);
            for (int d : b.details) {
                walk(d, rowsOf(m_bands[size_t(d)], r));
                // The nested walk has left its own line number behind. Restoring it keeps [Line]
                // right for whatever is emitted next at this level, such as a group footer.
                setLine(line);
            }
            // The row itself is outside its own scope. A master at index 4 with three detail rows
            // at 5, 6 and 7 gets the range from 5 to 8, so a count of the detail band in it gives
            // 3, and keepEnd is 7. Without details the range is empty and keepEnd equals the row's
            // own index.
            m_occ[size_t(o)].scopeBegin = o + 1;
            m_occ[size_t(o)].scopeEnd = int(m_occ.size());
            if (b.band->keepTogether)
                m_occ[size_t(o)].keepEnd = int(m_occ.size()) - 1;
        }
        // With no rows no group was opened, and the header indexes are still -1, so closing must
        // be skipped.
        if (open)
            closeGroups(0);
    }

    // --- evaluation ---------------------------------------------------------
    QVariant aggregate(const CExpr& c, const Ctx& ctx) const
    {
        const bool count = c.e.kind == Expression::Kind::Count;
        // Holds the number of rows for a count and the integer part of the total for a sum.
        qlonglong n = 0;
        db::Money money;
        double real = 0;
        bool sawMoney = false, sawReal = false;
        const ReportDataset* ds = count ? nullptr : m_datasets[size_t(c.slot)];
        const int end = std::min(ctx.scopeEnd, int(m_occ.size()));
        for (int i = std::max(ctx.scopeBegin, 0); i < end; ++i) {
            const Occurrence& o = m_occ[size_t(i)];
            // Occurrences of other bands in the range, including group headers and footers, are
            // passed over here.
            if (o.band != c.band)
                continue;
            if (count) {
                ++n;
                continue;
            }
            const QVariant v = ds->value(o.row, c.field);
            // A null value adds nothing to a sum, while COUNT above has already counted its row.
            if (!v.isValid() || v.isNull())
                continue;
            if (v.metaType() == QMetaType::fromType<db::Money>()) {
                money += v.value<db::Money>();
                sawMoney = true;
            } else if (v.metaType().id() == QMetaType::Double || v.metaType().id() == QMetaType::Float) {
                real += v.toDouble();
                sawReal = true;
            } else {
                // Other types are added as integers; a value that does not convert is left out of
                // the sum.
                bool ok = false;
                const qlonglong x = v.toLongLong(&ok);
                if (ok)
                    n += x;
            }
        }
        if (count)
            return n;
        // The declared type of the column settles the result when no value was seen. An empty sum
        // over an amount column is thus an amount and is written "0.00" rather than "0".
        const db::Type type = ds->fields().value(c.field).type;
        if (sawMoney || type == db::Type::Money) {
            // The floating part enters as text with four decimals, which drops binary noise: 0.1 +
            // 0.2 is added as 0.3000.
            if (sawReal) // an amount never mixes with floating point: keep the exact part
                money += db::Money::parse(QString::number(real, 'f', 4)).value_or(db::Money());
            return QVariant::fromValue(money + db::Money::fromUnits(n));
        }
        if (sawReal || type == db::Type::Real)
            return real + double(n);
        return n;
    }

    QVariant value(const CExpr& c, const Ctx& ctx) const
    {
        switch (c.e.kind) {
        case Expression::Kind::Field: {
            // A dataset without a current row gives an invalid value, which is written as an empty
            // text.
            const int row = ctx.state->rows[size_t(c.slot)];
            return row < 0 ? QVariant() : m_datasets[size_t(c.slot)]->value(row, c.field);
        }
        case Expression::Kind::Page: return ctx.page;
        case Expression::Kind::TotalPages: return m_totalPages;
        case Expression::Kind::Line: return ctx.state->line;
        case Expression::Kind::Date: return m_today;
        case Expression::Kind::Sum:
        case Expression::Kind::Count: return aggregate(c, ctx);
        }
        return {};
    }

    // The text with its expressions' values; in rich text (html) the values
    // are plain text, never markup.
    QString text(const CText& t, const Ctx& ctx, const QString& format, bool html = false) const
    {
        QString out;
        for (const CText::Seg& s : t.segs)
        {
            if (s.expr < 0) {
                out += s.literal;
                continue;
            }
            const CExpr& c = t.exprs[size_t(s.expr)];
            const QString v = formatValue(value(c, ctx), c.e.takesFormat() ? format : QString());
            // Escaping comes before the line breaks are inserted; in the other order the inserted
            // tags would be escaped too and show up as text.
            out += html ? v.toHtmlEscaped().replace(u'\n', u"<br/>"_s) : v;
        }
        return out;
    }

    // --- measuring ------------------------------------------------------------
    struct FontInfo { QFont font; double lineHeightMm; };
    // Fonts are cached by what affects their metrics, so the colour is not part of the key. The
    // returned reference lasts until a later call inserts another font, which may move the entries
    // of the hash.
    const FontInfo& fontInfo(const FontSpec& spec)
    {
        const QString key = spec.family + u'|' + QString::number(spec.sizePt) + u'|' + QChar(u'0' + spec.bold)
            + QChar(u'0' + spec.italic) + QChar(u'0' + spec.underline);
        auto it = m_fonts.find(key);
        if (it == m_fonts.end()) {
            const QFont f = ReportLayout::referenceFont(spec);
            it = m_fonts.insert(key, {f, QFontMetricsF(f).lineSpacing() * MmPerRef});
        }
        return *it;
    }

    static QStringList breakLines(const QString& text, const QFont& font, double widthMm, bool wrap, bool rtl)
    {
        // Empty paragraphs are kept, since they take up a line of height: "a", a blank line and
        // "b" give three lines. Without wrapping each paragraph stays one line whatever its width.
        QStringList out;
        QString normal = text;
        normal.remove(u'\r');
        for (const QString& paragraph : normal.split(u'\n')) {
            if (!wrap || paragraph.isEmpty()) {
                out << paragraph;
                continue;
            }
            QTextLayout layout(paragraph, font);
            QTextOption option;
            // Breaks between words where possible and inside a word that is wider than the box by
            // itself.
            option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
            option.setTextDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
            layout.setTextOption(option);
            layout.beginLayout();
            for (QTextLine l = layout.createLine(); l.isValid(); l = layout.createLine()) {
                l.setLineWidth(widthMm / MmPerRef);
                QString piece = paragraph.mid(l.textStart(), l.textLength());
                // The blanks at a wrap point belong to the line before it; left in place they
                // would shift right-aligned or centred text.
                while (!piece.isEmpty() && piece.back().isSpace())
                    piece.chop(1);
                out << piece;
            }
            layout.endLayout();
        }
        return out;
    }

    QImage loadPicture(const CItem& ci, const Ctx& ctx)
    {
        // A null image means there is nothing to draw, and build() then drops the item. An absent
        // value, an oversized source and a failed decoding all end that way.
        const ReportItem& it = *ci.item;
        switch (it.pictureSource) {
        case PictureSource::Value:
            return m_options.pictures.value(it.pictureRef);
        case PictureSource::Field: {
            const QByteArray bytes = value(ci.picture, ctx).toByteArray();
            if (bytes.isEmpty() || bytes.size() > MaxPictureBytes)
                return {};
            QBuffer buffer;
            buffer.setData(bytes);
            buffer.open(QIODevice::ReadOnly);
            QImageReader reader(&buffer);
            reader.setAllocationLimit(PictureAllocationMb);
            return reader.read();
        }
        case PictureSource::File: {
            const QString path = ReportTemplate::resolvePicturePath(m_options.pictureFolder, it.pictureRef);
            if (path.isEmpty())
                return {};
            if (auto cached = m_files.constFind(path); cached != m_files.constEnd())
                return *cached;
            QImage image;
            if (QFileInfo(path).size() <= MaxPictureBytes) {
                QImageReader reader(path);
                reader.setAllocationLimit(PictureAllocationMb);
                image = reader.read();
            }
            // Failures are stored too, as null images. The same band is built for many rows, for
            // keep-together measuring and again in a second pass, and an unreadable file would
            // otherwise be opened each time.
            m_files.insert(path, image);
            return image;
        }
        }
        return {};
    }

    // The primitives of one band at y = 0, and its height.
    Built build(int bandIndex, const Ctx& ctx)
    {
        const CBand& cb = m_bands[size_t(bandIndex)];
        const ReportBand& b = *cb.band;
        Built out;
        // Building places nothing on the page, so a band can be built just to measure it and built
        // again after a page break. The height starts from the template's and grows only if the
        // band stretches.
        out.height = b.heightMm;
        for (const CItem& ci : cb.items) {
            const ReportItem& it = *ci.item;
            const QRectF r = it.geometryMm.translated(m_body.left(), 0);
            Primitive p;
            p.itemName = it.name;
            p.lineWidthMm = it.lineWidthMm;
            switch (it.kind) {
            case ItemKind::Text: {
                const FontInfo& fi = fontInfo(it.font);
                p.kind = Primitive::Kind::Text;
                p.text = text(ci.text, ctx, it.format);
                p.lines = breakLines(p.text, fi.font, r.width(), it.wordWrap, it.rightToLeft);
                p.lineHeightMm = fi.lineHeightMm;
                p.font = it.font;
                p.alignment = it.alignment;
                p.rightToLeft = it.rightToLeft;
                p.frameSides = it.frameSides;
                p.rectMm = r;
                // Growth is by whole lines. An item at y 1 with a height of 5 and three lines of 4
                // becomes 12 high, so its bottom is at 13 and the band is at least 13 high. Other
                // items of the band keep their size.
                if (b.stretch)
                    p.rectMm.setHeight(std::max(r.height(), p.lines.size() * fi.lineHeightMm));
                if (b.stretch)
                    out.height = std::max(out.height, p.rectMm.bottom());
                break;
            }
            case ItemKind::RichText: {
                p.kind = Primitive::Kind::RichText;
                p.text = text(ci.text, ctx, it.format, true);
                p.font = it.font;
                p.frameSides = it.frameSides;
                p.rectMm = r;
                // The document is laid out in reference pixels, hence the conversion of its height
                // below.
                const auto doc = ReportLayout::richText(p.text, it.font, r.width());
                p.lines = doc->toPlainText().split(u'\n');
                if (b.stretch) {
                    p.rectMm.setHeight(std::max(r.height(), doc->size().height() * MmPerRef));
                    out.height = std::max(out.height, p.rectMm.bottom());
                }
                break;
            }
            case ItemKind::Barcode:
                p.kind = Primitive::Kind::Barcode;
                p.rectMm = r;
                p.barcodeType = it.barcodeType;
                p.text = text(ci.text, ctx, it.format);
                ReportLayout::placeBarcode(p, it.barcodeText);
                break;
            case ItemKind::Line:
                p.kind = Primitive::Kind::Line;
                // The line keeps its direction, as the item's width and height may be negative.
                // The rectangle is normalized because place() compares tops and bottoms.
                p.lineMm = QLineF(r.topLeft(), r.topLeft() + QPointF(r.width(), r.height()));
                p.rectMm = QRectF(p.lineMm.p1(), p.lineMm.p2()).normalized();
                break;
            case ItemKind::Rect:
                p.kind = Primitive::Kind::Rect;
                p.rectMm = r;
                break;
            case ItemKind::Picture: {
                p.kind = Primitive::Kind::Image;
                p.image = loadPicture(ci, ctx);
                if (p.image.isNull())
                    continue; // nothing to show (empty field, missing file)
                p.rectMm = r;
                QSizeF s = r.size();
                // A square image in a box of 40 by 20 is scaled to 20 by 20 and centred, leaving
                // 10 on each side; without keepAspect it is stretched over the whole box.
                if (it.keepAspect)
                    s = QSizeF(p.image.size()).scaled(r.size(), Qt::KeepAspectRatio);
                p.imageRectMm = QRectF(r.center() - QPointF(s.width() / 2, s.height() / 2), s);
                p.source = (it.pictureSource == PictureSource::Field ? u"field "_s
                            : it.pictureSource == PictureSource::File ? u"file "_s : u"value "_s)
                    + it.pictureRef;
                break;
            }
            }
            out.prims.push_back(std::move(p));
        }
        return out;
    }

    // --- stage B: pages ---------------------------------------------------------
    double height(int band) const { return band < 0 ? 0 : m_bands[size_t(band)].band->heightMm; }
    // The lowest y that a band may reach. Footers are built after the rows, so their template
    // height is reserved in advance. With the body ending at 287, a page footer of 10 and a column
    // footer of 8, rows stop at 269 and the summary, printed when m_inData is off, at 277.
    double bottom() const
    {
        return m_body.bottom() - height(m_pageFooter) - (m_inData ? height(m_columnFooter) : 0);
    }
    Ctx pageCtx(int state, bool header) const
    {
        Ctx c{&m_states[size_t(state)], 0, 0, int(m_pages.size())};
        // A header is built before the rows of its page, so its range comes from the previous
        // pass; in the first pass the lookup finds nothing and yields an empty range. A footer can
        // use the rows placed so far on the page.
        if (header) {
            const auto range = m_firstPass.value(int(m_pages.size()));
            c.scopeBegin = range.first;
            c.scopeEnd = range.second;
        } else {
            c.scopeBegin = m_pageFirstOcc;
            c.scopeEnd = m_nextOcc;
        }
        return c;
    }
    // Puts a built band at the current y; a band that does not fit above
    // limit (a page that cannot hold it at all) is cut there.
    void place(Built&& built, double limit)
    {
        const double y0 = m_y;
        // With y0 at 250, a limit of 269 and a band of 30, h is 19 and the band is cut: items
        // starting at 269 or lower are dropped, a line reaching below it is dropped whole, and
        // other boxes are shortened to end there. If y0 is already past the limit, h is 0.
        const double h = std::min(built.height, std::max(0.0, limit - y0));
        const bool cut = h < built.height;
        LaidOutPage& page = m_pages.back();
        // Bars and labels of a bar code are not moved here, because their coordinates are relative
        // to the item's box.
        for (Primitive& p : built.prims) {
            p.rectMm.translate(0, y0);
            p.lineMm.translate(0, y0);
            p.imageRectMm.translate(0, y0);
            if (cut) {
                const QRectF band(p.rectMm.left(), y0, std::max(p.rectMm.width(), 0.0), h);
                if (p.rectMm.top() >= y0 + h)
                    continue;
                if (p.kind != Primitive::Kind::Line)
                    p.rectMm.setBottom(std::min(p.rectMm.bottom(), band.bottom()));
                else if (std::max(p.lineMm.y1(), p.lineMm.y2()) > y0 + h)
                    continue;
            }
            // A bar code's bars weigh about a tenth of a primitive each.
            m_itemCount += 1 + qint64(p.bars.size() / 10);
            // Tested before the primitive is stored. The counter covers the whole document and
            // starts again at 0 in each pass, so a second pass does not use up the limit twice.
            if (m_itemCount > m_options.maxItems)
                throw ReportError(u"Le rapport dépasse %1 éléments mis en page : limitez les données "
                                  "(période, client…) ou simplifiez le modèle."_s.arg(m_options.maxItems));
            page.items.push_back(std::move(p));
        }
        m_y = y0 + h;
    }
    void startPage()
    {
        if (int(m_pages.size()) >= m_options.maxPages)
            throw ReportError(u"Le rapport dépasse %1 pages."_s.arg(m_options.maxPages));
        LaidOutPage page;
        page.number = int(m_pages.size()) + 1;
        page.sizeMm = m_tpl.page.pageSizeMm();
        // The page is added before its bands are built, since the page number in their context is
        // the size of m_pages and place() writes to the last page.
        m_pages.push_back(std::move(page));
        m_y = m_body.top();
        // m_nextOcc must already be the first occurrence that goes on this page; it begins the
        // page's range and selects the state below.
        m_pageFirstOcc = m_nextOcc;
        m_pageHasData = false;
        m_columnFooterPlaced = false;
        // Headers show the row about to be printed, not the last one of the previous page. When no
        // row is left, as for a page opened by the summary, the last state is used.
        const int state = m_nextOcc < int(m_occ.size()) ? m_occ[size_t(m_nextOcc)].state : m_lastState;
        // The title goes above the page header on page 1. Its aggregates cover the whole report,
        // which is possible in the first pass already because the walk has finished.
        if (m_pages.size() == 1 && m_title >= 0) {
            Ctx c{&m_states[0], 0, int(m_occ.size()), 1};
            place(build(m_title, c), bottom());
        }
        if (m_pageHeader >= 0)
            place(build(m_pageHeader, pageCtx(state, true)), bottom());
        if (m_inData && m_columnHeader >= 0)
            place(build(m_columnHeader, pageCtx(state, true)), bottom());
        // Nothing but headers is on the page yet. A band is then placed even if it does not fit;
        // asking for yet another page would repeat without end for a band taller than a page.
        m_fresh = true;
        m_topAfterHeaders = m_y;
    }
    void placeColumnFooter()
    {
        // Printed right under the last row, not at the bottom of the page, and left out on a page
        // without rows. The limit excludes its own reserve, which it is now using.
        if (m_columnFooter >= 0 && m_pageHasData && !m_columnFooterPlaced)
            place(build(m_columnFooter, pageCtx(m_lastState, false)), m_body.bottom() - height(m_pageFooter));
        m_columnFooterPlaced = true;
    }
    void finishPage()
    {
        if (m_inData)
            placeColumnFooter();
        if (m_pageFooter >= 0) {
            // Jumps to the reserved strip, whatever space is left above it.
            m_y = m_body.bottom() - height(m_pageFooter);
            Built b = build(m_pageFooter, pageCtx(m_lastState, false));
            b.height = height(m_pageFooter); // fixed at the bottom of the page
            place(std::move(b), m_body.bottom());
        }
        // Stored under the 1-based page number as a half-open range; headers of a second pass read
        // it through m_firstPass.
        m_pageRanges.insert(int(m_pages.size()), {m_pageFirstOcc, m_nextOcc});
    }
    void newPage()
    {
        finishPage();
        startPage();
    }

    void paginate()
    {
        // Everything that describes pages is reset so that the function can run twice. The
        // occurrences, the states and the font and picture caches are kept.
        m_pages.clear();
        m_itemCount = 0;
        m_pageRanges.clear();
        m_nextOcc = 0;
        m_lastState = 0;
        // Without a single occurrence the report has no data part: column header and footer are
        // omitted, but the page header, page footer, title and summary still print.
        m_inData = !m_occ.empty();
        startPage();
        const int n = int(m_occ.size());
        for (int i = 0; i < n; ++i) {
            const Occurrence& o = m_occ[size_t(i)];
            // Set before any page break, because finishPage() ends the old page's range here and
            // startPage() begins the new one at the same place.
            m_nextOcc = i;
            // Reads the number of pages at the moment of the call, so a band built again after
            // newPage() gets the new page number.
            const auto ctxAt = [&](const Occurrence& x) {
                return Ctx{&m_states[size_t(x.state)], x.scopeBegin, x.scopeEnd, int(m_pages.size())};
            };
            // Measures the whole block and moves it to a new page if it fits there but not here.
            // With 200 available under the headers and 40 left, a block of 60 moves. One of 250
            // stays and breaks across pages, as it could not be kept whole anyway; measuring stops
            // once the total passes 200.
            if (!m_fresh && o.keepEnd > i) {
                double total = 0;
                for (int k = i; k <= o.keepEnd && total <= bottom() - m_topAfterHeaders; ++k)
                    total += build(m_occ[size_t(k)].band, ctxAt(m_occ[size_t(k)])).height;
                if (m_y + total > bottom() && total <= bottom() - m_topAfterHeaders)
                    newPage();
            }
            Built b = build(o.band, ctxAt(o));
            if (!m_fresh && m_y + b.height > bottom()) {
                newPage();
                b = build(o.band, ctxAt(o)); // [Page] may have changed
            }
            place(std::move(b), bottom());
            m_fresh = false;
            m_pageHasData = true;
            m_lastState = o.state;
            // Moves past the row just placed, so that aggregates of the footers include it.
            m_nextOcc = i + 1;
        }
        if (m_inData)
            placeColumnFooter();
        // Turned off once the last column footer is placed: the summary may use the space reserved
        // for that footer, and a page opened for the summary gets no column header.
        m_inData = false;
        if (m_summary >= 0) {
            // The summary sees the last printed row and aggregates over all occurrences.
            const Ctx c{&m_states[size_t(m_lastState)], 0, n, int(m_pages.size())};
            Built b = build(m_summary, c);
            if (!m_fresh && m_y + b.height > bottom()) {
                newPage();
                b = build(m_summary, Ctx{c.state, 0, n, int(m_pages.size())});
            }
            place(std::move(b), bottom());
        }
        finishPage();
    }

    const ReportTemplate& m_tpl;
    const ReportDataRegistry& m_data;
    const LayoutOptions& m_options;
    const QDate m_today;
    const QRectF m_body;

    // A slot is an index into this vector, which grows during compile() alone; the walk sizes its
    // cursor rows from it.
    std::vector<const ReportDataset*> m_datasets;
    QHash<QString, int> m_slotByName;
    std::vector<CBand> m_bands;
    std::vector<int> m_masters;
    int m_title = -1, m_pageHeader = -1, m_columnHeader = -1, m_columnFooter = -1, m_pageFooter = -1,
        m_summary = -1;
    bool m_needsSecondPass = false;
    QHash<QString, FontInfo> m_fonts;
    QHash<QString, QImage> m_files;

    std::vector<State> m_states;
    // The live cursors of the walk; pushState() copies them into m_states.
    State m_cur;
    bool m_dirty = true;
    std::vector<Occurrence> m_occ;

    std::vector<LaidOutPage> m_pages;
    QHash<int, std::pair<int, int>> m_pageRanges; // page -> its occurrences
    // Empty during the first pass, which is how header aggregates come out as zero there.
    QHash<int, std::pair<int, int>> m_firstPass;
    int m_totalPages = 0;
    qint64 m_itemCount = 0;
    double m_y = 0;
    // The y just under the headers of the current page, used to tell how much room a block has on
    // a page.
    double m_topAfterHeaders = 0;
    bool m_fresh = true;
    bool m_inData = false;
    bool m_pageHasData = false;
    bool m_columnFooterPlaced = false;
    // With m_nextOcc, the range of occurrences on the page being filled.
    int m_pageFirstOcc = 0;
    int m_nextOcc = 0;
    int m_lastState = 0;
};

// One decimal; magnitudes below 0.05 are set to zero first, so that -0.03 is written "0.0" and not
// "-0.0".
QString mm(double v)
{
    return QString::number(std::abs(v) < 0.05 ? 0.0 : v, 'f', 1);
}

} // namespace

std::vector<LaidOutPage> ReportLayout::layout(const ReportTemplate& tpl, const ReportDataRegistry& data,
                                              const LayoutOptions& options)
{
    // Each call has its own engine, so caches and page counts do not carry over to the next
    // report. Errors leave as ReportError.
    Engine engine(tpl, data, options);
    return engine.run();
}

QFont ReportLayout::referenceFont(const FontSpec& spec)
{
    QFont f(spec.family);
    // A point is 1/72 inch, so 12 pt gives a sixth of ReferenceDpi in pixels. A size in pixels
    // does not depend on the screen's resolution, and the minimum of 1 is there because Qt rejects
    // a pixel size of zero or less.
    f.setPixelSize(std::max(1, int(std::lround(spec.sizePt * ReferenceDpi / 72.0))));
    f.setBold(spec.bold);
    f.setItalic(spec.italic);
    f.setUnderline(spec.underline);
    // Metrics independent of the device: what was measured is what prints.
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

// The bars of a bar code in its box: a linear code fills it, a matrix
// code is the largest square that fits, centred.
void ReportLayout::placeBarcode(Primitive& p, bool showText)
{
    // When encoding fails, the primitive keeps its text and the message in error, and has no bars.
    // On success bars and labels are given relative to the top left corner of the box.
    const auto shape = encodeBarcode(p.barcodeType, p.text, showText, &p.error);
    if (!shape || shape->size.isEmpty())
        return;
    const QSizeF box = p.rectMm.size();
    if (!isLinear(p.barcodeType)) {
        // The largest square that fits, centred.
        const double scale = std::min(box.width() / shape->size.width(), box.height() / shape->size.height());
        // A code of 25 by 25 in a box of 30 by 20 has a scale of 0.8, the smaller of 1.2 and 0.8.
        // It measures 20 by 20 and is shifted by 5 to the right.
        const QPointF offset((box.width() - shape->size.width() * scale) / 2,
                             (box.height() - shape->size.height() * scale) / 2);
        p.bars.reserve(shape->bars.size());
        for (const QRectF& bar : shape->bars)
            p.bars.emplace_back(offset + bar.topLeft() * scale, bar.size() * scale);
        return;
    }
    // A row of bars fills the box's width; its text keeps its proportions on
    // a line at the bottom (at most a third of the box) and the bars take the
    // height above it.
    const double sx = box.width() / shape->size.width();
    double barsBottom = 0, textSize = 0;
    for (const QRectF& bar : shape->bars)
        barsBottom = std::max(barsBottom, bar.bottom());
    // The largest label decides one common size for all of them.
    for (const BarcodeShape::Label& label : shape->labels)
        textSize = std::max(textSize, std::min(label.size * sx, box.height() / 3));
    const double textLine = textSize * 1.1;
    // The bars share what the text line leaves. In a box 15 high with a text size of 3, that line
    // takes 3.3 and the longest bar is scaled to 11.7. Without labels the bars take the full
    // height.
    const double sy = barsBottom > 0 ? (box.height() - textLine) / barsBottom : 1;
    p.bars.reserve(shape->bars.size());
    for (const QRectF& bar : shape->bars)
        p.bars.emplace_back(bar.x() * sx, bar.y() * sy, bar.width() * sx, bar.height() * sy);
    for (BarcodeShape::Label label : shape->labels) {
        label.pos = QPointF(label.pos.x() * sx, box.height() - textSize * 0.2);
        label.size = textSize;
        p.labels.push_back(std::move(label));
    }
}

namespace {

// Rich text that loads nothing: its images, style sheets and links stay
// names. Laid out on a device of the reference resolution, so that point
// sizes in the markup match the report's own fonts.
class ClosedDocument : public QTextDocument {
public:
    // The one-pixel image serves just to carry the resolution, which Qt wants in dots per metre
    // (an inch is 0.0254 m). It is a member because the layout keeps a pointer to it.
    ClosedDocument() : m_device(1, 1, QImage::Format_Mono)
    {
        const int dotsPerMeter = int(std::lround(ReportLayout::ReferenceDpi / 0.0254));
        m_device.setDotsPerMeterX(dotsPerMeter);
        m_device.setDotsPerMeterY(dotsPerMeter);
        documentLayout()->setPaintDevice(&m_device);
    }

protected:
    // Called for a resource the document does not hold itself; one registered with addResource(),
    // like the blank picture in richText(), is found before this is asked.
    QVariant loadResource(int, const QUrl&) override { return {}; }

private:
    QImage m_device;
};

} // namespace

std::unique_ptr<QTextDocument> ReportLayout::richText(const QString& html, const FontSpec& spec, double widthMm)
{
    auto doc = std::make_unique<ClosedDocument>();
    // Qt's default margin would shift the text inside its box and add to the measured height.
    doc->setDocumentMargin(0);
    doc->setDefaultFont(referenceFont(spec));
    // Must precede setHtml(), as the default style sheet is applied while the markup is parsed.
    doc->setDefaultStyleSheet(u"body { color: %1; }"_s.arg(spec.color.name()));
    doc->setHtml(html);
    // An image would still be read straight from the file its name gives:
    // every image of the markup shows a blank picture of its own size instead.
    static const QString Blank = u"tulm:image-vide"_s;
    // Positions are collected first and the formats changed afterwards, because changing a format
    // while iterating would alter the fragments being iterated.
    std::vector<std::pair<int, int>> images;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isImageFormat())
                images.emplace_back(it.fragment().position(), it.fragment().length());
    QTextCursor cursor(doc.get());
    for (const auto& [position, length] : images) {
        cursor.setPosition(position);
        cursor.setPosition(position + length, QTextCursor::KeepAnchor);
        // Starting from the existing format keeps the width and height given in the markup, so the
        // text around the image flows as before.
        QTextImageFormat format = cursor.charFormat().toImageFormat();
        format.setName(Blank);
        cursor.setCharFormat(format);
    }
    QImage blank(1, 1, QImage::Format_ARGB32);
    blank.fill(Qt::transparent);
    doc->addResource(QTextDocument::ImageResource, QUrl(Blank), blank);
    // Clamped at zero because Qt takes a negative text width to mean no limit, and the text would
    // not wrap.
    doc->setTextWidth(std::max(0.0, widthMm) / MmPerRef);
    return doc;
}

QString ReportLayout::dumpText(const std::vector<LaidOutPage>& pages)
{
    // Writes one line per primitive in page and print order, such as "page 1 | text |
    // 10.0,12.5,40.0,5.0 | Total", with x, y, width and height in millimetres.
    QString out;
    for (const LaidOutPage& page : pages) {
        for (const Primitive& p : page.items) {
            QString kind, text;
            QRectF r = p.rectMm;
            switch (p.kind) {
            case Primitive::Kind::Text:
                kind = p.rightToLeft ? u"text rtl"_s : u"text"_s;
                // Joined with a backslash and an n rather than a real line break, so that a text
                // of several lines stays on its one line of the dump.
                text = p.lines.join(u"\\n"_s);
                break;
            case Primitive::Kind::Line:
                kind = u"line"_s;
                // Uses the signed extents, since the normalized rectangle no longer tells which
                // way the line runs.
                r = QRectF(p.lineMm.p1(), QSizeF(p.lineMm.dx(), p.lineMm.dy()));
                break;
            case Primitive::Kind::Rect:
                kind = u"rect"_s;
                break;
            case Primitive::Kind::RichText:
                kind = u"richtext"_s;
                text = p.lines.join(u"\\n"_s);
                break;
            case Primitive::Kind::Barcode:
                kind = u"barcode"_s;
                text = barcodeTypeName(p.barcodeType) + u' ' + p.text
                    + (p.error.isEmpty() ? u" (%1 barres)"_s.arg(p.bars.size()) : u" (%1)"_s.arg(p.error));
                break;
            case Primitive::Kind::Image:
                kind = u"image"_s;
                text = p.source + u' ' + QString::number(p.image.width()) + u'x' + QString::number(p.image.height());
                break;
            }
            // The texts are passed in a single arg() call, which replaces its markers in one pass.
            // A report text that itself contains "%3" is therefore written as it stands.
            out += u"page %1 | %2 | %3,%4,%5,%6 | %7\n"_s.arg(page.number).arg(kind, mm(r.x()), mm(r.y()),
                                                                               mm(r.width()), mm(r.height()), text);
        }
    }
    return out;
}

} // namespace tulm::report
