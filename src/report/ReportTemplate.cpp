/*
 * Turns report templates into XML and back, and decides whether a template is valid. Loading runs
 * from the file's bytes through a size check, a strict pull parser and then validation, so a
 * template that leaves fromXml or load has passed both; saving validates first and writes the XML
 * afterwards. The parser judges syntax and vocabulary, while validation judges ranges, names and
 * the links between bands, so it also covers templates built in code. Checks report a message in
 * an empty-when-valid string, and only the entry points and the parser turn one into a thrown
 * ReportError. The tables of words near the top serve both reading and writing, which keeps the
 * two directions in agreement.
 */
#include "report/ReportTemplate.h"

#include "report/ReportExpression.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QSet>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <cmath>

namespace tulm::report {

using namespace Qt::StringLiterals;

namespace {

const QString RootTag = u"report"_s;

// One table serves both directions: bandKindName looks up a kind's word, and readBand uses the
// position of a word to pick the kind. A kind without an entry would be written with an empty word
// and could not be read back.
struct KindName { BandKind kind; const char16_t* name; };
constexpr KindName BandKinds[] = {
    {BandKind::ReportTitle, u"reportTitle"}, {BandKind::PageHeader, u"pageHeader"},
    {BandKind::ColumnHeader, u"columnHeader"}, {BandKind::MasterData, u"masterData"},
    {BandKind::DetailData, u"detailData"}, {BandKind::GroupHeader, u"groupHeader"},
    {BandKind::GroupFooter, u"groupFooter"}, {BandKind::ColumnFooter, u"columnFooter"},
    {BandKind::PageFooter, u"pageFooter"}, {BandKind::ReportSummary, u"reportSummary"},
};

bool isDataBand(BandKind k) { return k == BandKind::MasterData || k == BandKind::DetailData; }
// Defined by exclusion: a kind that is neither data nor group counts as page level, and validate
// then allows one band of it per template. A newly added kind falls here unless it is excluded
// too.
bool isPageLevel(BandKind k) { return !isDataBand(k) && k != BandKind::GroupHeader && k != BandKind::GroupFooter; }

bool isName(const QString& s)
{
    // The empty test must come first, since s[0] needs at least one character. Letters are Unicode
    // ones, so "Détail_1" passes, while "1Détail" and "a-b" are refused.
    if (s.isEmpty() || s.size() > 100 || !(s[0].isLetter() || s[0] == u'_'))
        return false;
    return std::all_of(s.begin(), s.end(), [](QChar c) { return c.isLetterOrNumber() || c == u'_'; });
}

QString num(double v) { return QString::number(v, 'g', QLocale::FloatingPointShortest); }

// Both bounds are included. NaN and infinity are refused even where a caller passes a wide range.
bool finiteIn(double v, double lo, double hi) { return std::isfinite(v) && v >= lo && v <= hi; }

QString alignName(Qt::Alignment a)
{
    // Flags are tested bit by bit because the value also carries the vertical part. An alignment
    // with neither of these two bits is written as "left", which is also what the reader assumes
    // when the attribute is absent.
    if (a & Qt::AlignHCenter) return u"center"_s;
    if (a & Qt::AlignRight) return u"right"_s;
    return u"left"_s;
}
QString valignName(Qt::Alignment a)
{
    if (a & Qt::AlignVCenter) return u"center"_s;
    if (a & Qt::AlignBottom) return u"bottom"_s;
    return u"top"_s;
}

const QList<std::pair<int, QString>>& frameNames()
{
    // Built on the first call and shared afterwards. The order here is the order in which toXml
    // lists the sides; the reader accepts them in any order.
    static const QList<std::pair<int, QString>> names{
        {FrameLeft, u"left"_s}, {FrameTop, u"top"_s}, {FrameRight, u"right"_s}, {FrameBottom, u"bottom"_s}};
    return names;
}

const char16_t* sourceName(PictureSource s)
{
    switch (s) {
    case PictureSource::Field: return u"field";
    case PictureSource::File: return u"file";
    case PictureSource::Value: return u"value";
    }
    // Reached only by a value outside the three cases; it keeps the function returning a word the
    // reader knows.
    return u"value";
}

// Reads one template file, refusing anything it does not know.
class Reader {
public:
    explicit Reader(const QByteArray& xml) : m_xml(xml) {}

    ReportTemplate read()
    {
        // Bands are cleared so that the result holds just those of the file, whatever a new
        // ReportTemplate starts with. The page needs no such step, because readPage returns a
        // complete one.
        ReportTemplate t;
        t.bands.clear();
        if (!nextElement() || m_xml.name() != RootTag)
            fail(u"Ce fichier n'est pas un modèle de rapport."_s);
        const Attrs root = attributes({u"version"_s});
        bool ok = false;
        // A missing version gives an empty string, which toInt rejects, so it is refused like a
        // version that is not a number. Each version from 1 up to FormatVersion is read by the
        // same code.
        const int version = root.value(u"version"_s).toInt(&ok);
        if (!ok || version < 1 || version > ReportTemplate::FormatVersion)
            fail(u"Version de modèle non prise en charge : « %1 »."_s.arg(root.value(u"version"_s).left(20)));
        bool pageSeen = false;
        while (nextChild()) {
            const QString tag = m_xml.name().toString();
            // A second page element fails this test and ends in the unknown element branch, so
            // exactly one is accepted. It may stand before, between or after the bands.
            if (tag == u"page" && !pageSeen) {
                pageSeen = true;
                t.page = readPage();
            } else if (tag == u"band") {
                // Tested before the band is read: with MaxBands bands stored, the next one stops
                // the reading without being parsed.
                if (int(t.bands.size()) >= ReportTemplate::MaxBands)
                    fail(u"Le modèle a trop de bandes (plus de %1)."_s.arg(ReportTemplate::MaxBands));
                t.bands.push_back(readBand());
            } else {
                unknownElement(tag);
            }
        }
        if (!pageSeen)
            fail(u"Le modèle n'a pas de mise en page (élément « page »)."_s);
        // Nothing may follow the root element.
        while (!m_xml.atEnd()) {
            m_xml.readNext();
            if (m_xml.isStartElement())
                unknownElement(m_xml.name().toString());
            // Runs after the element test so that an extra element is reported by its name.
            // Comments and blanks after the root pass.
            checkToken();
        }
        return t;
    }

private:
    using Attrs = QHash<QString, QString>;

    // Throwing abandons the whole reading from any depth, so no method has to restore the cursor
    // or the counters on failure.
    [[noreturn]] void fail(const QString& message) { throw ReportError(message); }
    [[noreturn]] void unknownElement(const QString& tag)
    {
        fail(u"Élément inconnu « %1 » dans le modèle (ligne %2)."_s.arg(tag.left(100)).arg(m_xml.lineNumber()));
    }

    void checkToken()
    {
        // Called after each readNext, so these tokens are refused wherever they occur. The
        // predefined entities such as &amp; are resolved by Qt into characters and do not arrive
        // as EntityReference.
        if (m_xml.tokenType() == QXmlStreamReader::DTD || m_xml.tokenType() == QXmlStreamReader::EntityReference)
            fail(u"Le modèle ne doit pas contenir de déclaration DTD ni d'entité."_s);
        if (m_xml.tokenType() == QXmlStreamReader::ProcessingInstruction)
            fail(u"Le modèle ne doit pas contenir d'instruction de traitement."_s);
        // A premature end is also an error for hasError, so it has to be tested first to get its
        // own message.
        if (m_xml.error() == QXmlStreamReader::PrematureEndOfDocumentError)
            fail(u"Modèle incomplet."_s);
        if (m_xml.hasError())
            fail(u"Modèle illisible (ligne %1, colonne %2)."_s.arg(m_xml.lineNumber()).arg(m_xml.columnNumber()));
        // Blanks between elements are accepted, which the indented output of toXml needs. Other
        // characters are allowed only while readText has raised m_inTextDepth.
        if (m_xml.isCharacters() && !m_xml.isWhitespace() && m_inTextDepth == 0)
            fail(u"Texte inattendu dans le modèle (ligne %1)."_s.arg(m_xml.lineNumber()));
    }
    // The document's first element.
    bool nextElement()
    {
        while (!m_xml.atEnd()) {
            m_xml.readNext();
            checkToken();
            if (m_xml.isStartElement())
                return true;
        }
        checkToken();
        return false;
    }
    // The next child element of the current one; false at its end.
    bool nextChild()
    {
        // Relies on each child having been read up to its own end tag before the next call. The
        // end tag met here is then the parent's; a child reader that stopped early would make its
        // own end look like the end of the parent.
        while (!m_xml.atEnd()) {
            m_xml.readNext();
            checkToken();
            if (m_xml.isStartElement())
                return true;
            if (m_xml.isEndElement())
                return false;
        }
        checkToken();
        fail(u"Modèle incomplet."_s);
    }
    // The attributes of the current element; any other name is refused.
    Attrs attributes(const QStringList& allowed)
    {
        Attrs out;
        // The reader must still stand on the start tag: the attributes are gone once it advances,
        // so callers collect them before reading children or text.
        for (const QXmlStreamAttribute& a : m_xml.attributes()) {
            const QString name = a.qualifiedName().toString();
            if (!allowed.contains(name))
                fail(u"Attribut inconnu « %1 » sur « %2 » (ligne %3)."_s.arg(name.left(100), m_xml.name().toString())
                         .arg(m_xml.lineNumber()));
            // The limit applies to each value, before it is copied. Narrower limits, such as 100
            // characters for names, are left to validate.
            if (a.value().size() > ReportTemplate::MaxTextLength)
                fail(u"Valeur trop longue pour « %1 » (ligne %2)."_s.arg(name).arg(m_xml.lineNumber()));
            out.insert(name, a.value().toString());
        }
        return out;
    }
    [[noreturn]] void badValue(const QString& name, const QString& value)
    {
        fail(u"Valeur invalide pour « %1 » : « %2 » (ligne %3)."_s.arg(name, value.left(100)).arg(m_xml.lineNumber()));
    }
    double number(const Attrs& a, const QString& name, double fallback)
    {
        // Only an absent attribute takes the fallback. One that is present but empty fails the
        // conversion and is refused, as are "nan" and "inf".
        if (!a.contains(name))
            return fallback;
        bool ok = false;
        const double v = a.value(name).toDouble(&ok);
        if (!ok || !std::isfinite(v))
            badValue(name, a.value(name));
        return v;
    }
    bool boolean(const Attrs& a, const QString& name, bool fallback)
    {
        if (!a.contains(name))
            return fallback;
        const QString v = a.value(name);
        if (v == u"true" || v == u"1")
            return true;
        if (v == u"false" || v == u"0")
            return false;
        // Only the exact words "true", "1", "false" and "0" are known, so "True" or an empty value
        // is refused rather than read as false.
        badValue(name, v);
    }
    // One of the given words (its index); fallback when absent.
    int word(const Attrs& a, const QString& name, const QStringList& words, int fallback)
    {
        if (!a.contains(name))
            return fallback;
        // The comparison is case-sensitive. The result is a position in words, so callers depend
        // on the order of the list they pass, and the fallback is a position as well.
        const int i = int(words.indexOf(a.value(name)));
        if (i < 0)
            badValue(name, a.value(name));
        return i;
    }
    void endOfEmptyElement()
    {
        // Moves the reader past the end tag, which the parent's nextChild loop counts on. Blanks
        // or comments inside the element are accepted; other text is refused by checkToken.
        if (nextChild())
            unknownElement(m_xml.name().toString());
    }

    PageSetup readPage()
    {
        const Attrs a = attributes({u"width"_s, u"height"_s, u"orientation"_s, u"left"_s, u"top"_s, u"right"_s,
                                    u"bottom"_s});
        PageSetup p;
        // Each measure falls back to the value a new PageSetup has. Ranges are not looked at here;
        // validate does that once the whole template is known.
        p.paperWidthMm = number(a, u"width"_s, p.paperWidthMm);
        p.paperHeightMm = number(a, u"height"_s, p.paperHeightMm);
        p.orientation = word(a, u"orientation"_s, {u"portrait"_s, u"landscape"_s}, 0) == 1 ? Orientation::Landscape
                                                                                        : Orientation::Portrait;
        p.leftMm = number(a, u"left"_s, p.leftMm);
        p.topMm = number(a, u"top"_s, p.topMm);
        p.rightMm = number(a, u"right"_s, p.rightMm);
        p.bottomMm = number(a, u"bottom"_s, p.bottomMm);
        endOfEmptyElement();
        return p;
    }

    ReportBand readBand()
    {
        const Attrs a = attributes({u"kind"_s, u"name"_s, u"height"_s, u"stretch"_s, u"keep-together"_s,
                                    u"dataset"_s, u"range"_s, u"master"_s, u"link"_s, u"data-band"_s,
                                    u"condition"_s, u"group"_s});
        ReportBand b;
        QStringList kinds;
        // Built in the order of BandKinds so that the index returned by word can be used directly
        // on that table.
        for (const KindName& k : BandKinds)
            kinds << QString::fromUtf16(k.name);
        // The kind has no default, so its absence is refused here; the fallback 0 passed to word
        // below is therefore not used.
        if (!a.contains(u"kind"_s))
            fail(u"Bande sans attribut « kind » (ligne %1)."_s.arg(m_xml.lineNumber()));
        b.kind = BandKinds[word(a, u"kind"_s, kinds, 0)].kind;
        b.name = a.value(u"name"_s);
        b.heightMm = number(a, u"height"_s, b.heightMm);
        b.stretch = boolean(a, u"stretch"_s, false);
        b.keepTogether = boolean(a, u"keep-together"_s, false);
        b.dataset = a.value(u"dataset"_s);
        b.range = word(a, u"range"_s, {u"all"_s, u"current"_s}, 0) == 1 ? RowRange::CurrentRow : RowRange::AllRows;
        b.master = a.value(u"master"_s);
        // A link of "A;B" becomes the two fields A and B. Splitting an empty value yields one
        // empty field, which validate refuses, so a band without a link must leave the attribute
        // out, as toXml does.
        if (a.contains(u"link"_s))
            b.linkFields = a.value(u"link"_s).split(u';');
        b.dataBand = a.value(u"data-band"_s);
        b.condition = a.value(u"condition"_s);
        b.group = a.value(u"group"_s);
        while (nextChild()) {
            // Counts over all the bands of the document, not per band, and stops before the item
            // beyond the limit is read. validate counts again for templates that did not come from
            // XML.
            if (++m_items > ReportTemplate::MaxItems)
                fail(u"Le modèle a trop d'éléments (plus de %1)."_s.arg(ReportTemplate::MaxItems));
            b.items.push_back(readItem());
        }
        return b;
    }

    ReportItem readItem()
    {
        const QString tag = m_xml.name().toString();
        ReportItem it;
        // These attributes are common to all items. Each tag adds its own before attributes() is
        // called, so an attribute that is right for one kind is refused on another, for instance
        // "bold" on a richtext.
        QStringList allowed{u"name"_s, u"x"_s, u"y"_s, u"width"_s, u"height"_s, u"line-width"_s};
        if (tag == u"text") {
            it.kind = ItemKind::Text;
            allowed << u"format"_s << u"font-family"_s << u"font-size"_s << u"bold"_s << u"italic"_s
                    << u"underline"_s << u"color"_s << u"align"_s << u"valign"_s << u"wrap"_s << u"rtl"_s
                    << u"frame"_s;
        } else if (tag == u"richtext") {
            it.kind = ItemKind::RichText;
            allowed << u"format"_s << u"font-family"_s << u"font-size"_s << u"color"_s << u"frame"_s;
        } else if (tag == u"barcode") {
            it.kind = ItemKind::Barcode;
            allowed << u"format"_s << u"type"_s << u"show-text"_s;
        } else if (tag == u"line") {
            it.kind = ItemKind::Line;
        } else if (tag == u"rect") {
            it.kind = ItemKind::Rect;
        } else if (tag == u"picture") {
            it.kind = ItemKind::Picture;
            allowed << u"source"_s << u"ref"_s << u"keep-aspect"_s;
        } else {
            unknownElement(tag);
        }
        const Attrs a = attributes(allowed);
        it.name = a.value(u"name"_s);
        // A missing coordinate or size counts as 0. Negative values pass here, and checkItem
        // decides by kind which of them are valid.
        it.geometryMm = QRectF(number(a, u"x"_s, 0), number(a, u"y"_s, 0), number(a, u"width"_s, 0),
                               number(a, u"height"_s, 0));
        it.lineWidthMm = number(a, u"line-width"_s, it.lineWidthMm);
        if (it.kind == ItemKind::Barcode) {
            it.format = a.value(u"format"_s);
            QStringList types;
            // The words follow the order of AllBarcodeTypes, so the index from word selects the
            // type. Without a type attribute the first one of that list is used.
            for (const BarcodeType t : AllBarcodeTypes)
                types << barcodeTypeName(t);
            it.barcodeType = AllBarcodeTypes[word(a, u"type"_s, types, 0)];
            it.barcodeText = boolean(a, u"show-text"_s, true);
            it.text = readText();
        } else if (it.kind == ItemKind::Text || it.kind == ItemKind::RichText) {
            it.format = a.value(u"format"_s);
            it.font.family = a.value(u"font-family"_s, it.font.family);
            it.font.sizePt = number(a, u"font-size"_s, it.font.sizePt);
            // Rich text shares this branch, but it does not accept these three attributes, nor
            // align, valign, wrap and rtl. For it these calls simply give the fallbacks, that is
            // plain, left and top.
            it.font.bold = boolean(a, u"bold"_s, false);
            it.font.italic = boolean(a, u"italic"_s, false);
            it.font.underline = boolean(a, u"underline"_s, false);
            if (a.contains(u"color"_s)) {
                const QString c = a.value(u"color"_s);
                // Only "#" and six hexadecimal digits pass, as in "#ff8000". isValidColorName
                // alone would also take names such as "red" and other lengths such as "#f80".
                if (c.size() != 7 || !c.startsWith(u'#') || !QColor::isValidColorName(c))
                    badValue(u"color"_s, c);
                it.font.color = QColor::fromString(c);
            }
            const int h = word(a, u"align"_s, {u"left"_s, u"center"_s, u"right"_s}, 0);
            const int v = word(a, u"valign"_s, {u"top"_s, u"center"_s, u"bottom"_s}, 0);
            it.alignment = Qt::Alignment(h == 1 ? Qt::AlignHCenter : h == 2 ? Qt::AlignRight : Qt::AlignLeft)
                | (v == 1 ? Qt::AlignVCenter : v == 2 ? Qt::AlignBottom : Qt::AlignTop);
            it.wordWrap = boolean(a, u"wrap"_s, false);
            it.rightToLeft = boolean(a, u"rtl"_s, false);
            // An empty value means no frame. It is tested before splitting, because splitting it
            // would give one empty side, which matches no name.
            if (a.contains(u"frame"_s) && !a.value(u"frame"_s).isEmpty()) {
                for (const QString& side : a.value(u"frame"_s).split(u',')) {
                    const auto& names = frameNames();
                    auto found = std::find_if(names.begin(), names.end(), [&](const auto& p) { return p.second == side; });
                    if (found == names.end())
                        badValue(u"frame"_s, a.value(u"frame"_s));
                    // Sides accumulate as bits, so "left,bottom" sets FrameLeft and FrameBottom,
                    // and naming a side twice changes nothing. A blank after the comma makes the
                    // name unknown.
                    it.frameSides |= found->first;
                }
            }
            it.text = readText();
        } else {
            if (it.kind == ItemKind::Picture) {
                const int s = word(a, u"source"_s, {u"field"_s, u"file"_s, u"value"_s}, 2);
                it.pictureSource = s == 0 ? PictureSource::Field : s == 1 ? PictureSource::File : PictureSource::Value;
                it.pictureRef = a.value(u"ref"_s);
                it.keepAspect = boolean(a, u"keep-aspect"_s, true);
            }
            // Lines, rectangles and pictures carry everything in attributes. The element must
            // still be consumed to its end tag for readBand's loop.
            endOfEmptyElement();
        }
        return it;
    }

    // The character content of a <text> element, which has no child element.
    QString readText()
    {
        QString text;
        // Raised before the first readNext, since checkToken would otherwise refuse the text
        // itself.
        ++m_inTextDepth;
        while (!m_xml.atEnd()) {
            m_xml.readNext();
            checkToken();
            if (m_xml.isCharacters()) {
                // The content can arrive in several pieces, for instance around a comment or a
                // CDATA section, so it is joined and the length is tested on the total after each
                // piece.
                text += m_xml.text();
                if (text.size() > ReportTemplate::MaxTextLength)
                    fail(u"Texte trop long (ligne %1)."_s.arg(m_xml.lineNumber()));
            } else if (m_xml.isStartElement()) {
                unknownElement(m_xml.name().toString());
            } else if (m_xml.isEndElement()) {
                // Lowered only after the end tag, so the text between this item and the next one
                // is checked again.
                --m_inTextDepth;
                return text;
            }
        }
        checkToken();
        fail(u"Modèle incomplet."_s);
    }

    QXmlStreamReader m_xml;
    int m_items = 0;
    int m_inTextDepth = 0;
};

} // namespace

QString checkBarcodeData(BarcodeType type, const QString& data)
{
    QString error;
    // The returned string is empty when the data is valid. The result of the encoding is dropped;
    // only the error it may set counts. Both this file's checkItem and outside callers can use it,
    // hence its place outside the unnamed namespaces.
    const auto parsed = TextTemplate::parse(data, &error);
    if (!parsed)
        return error;
    // Data known only at print time is checked then; a mistake in fixed
    // data is told now.
    if (parsed->isConstant())
        encodeBarcode(type, data, false, &error);
    return error;
}

namespace {

// Checks of one item; empty when valid.
QString checkItem(const ReportItem& it, const ReportTemplate& t, const ReportTemplate::Options& options,
                  const QString& where)
{
    const QRectF& g = it.geometryMm;
    const double big = ReportTemplate::MaxPageMm;
    const bool line = it.kind == ItemKind::Line;
    // A line may have a negative width or height, which lets it run to the left or upwards from
    // its start; other items may not. The start itself has to be at 0 or more for each kind.
    if (!finiteIn(g.x(), 0, big) || !finiteIn(g.y(), 0, big) || !finiteIn(g.width(), line ? -big : 0, big)
        || !finiteIn(g.height(), line ? -big : 0, big))
        return u"Dimensions hors limites pour un élément de la bande « %1 »."_s.arg(where);
    if (!finiteIn(it.lineWidthMm, 0, 20))
        return u"Épaisseur de trait hors limites dans la bande « %1 »."_s.arg(where);
    if (it.kind == ItemKind::Text || it.kind == ItemKind::RichText || it.kind == ItemKind::Barcode) {
        if (it.text.size() > ReportTemplate::MaxTextLength)
            return u"Texte trop long dans la bande « %1 »."_s.arg(where);
        // The font is checked for barcodes too, although the XML gives them no font attributes;
        // they keep the one a new ReportItem has.
        if (it.font.family.isEmpty() || it.font.family.size() > 100)
            return u"Police invalide dans la bande « %1 »."_s.arg(where);
        if (!finiteIn(it.font.sizePt, 1, ReportTemplate::MaxFontPt))
            return u"Taille de police hors limites (%1) dans la bande « %2 »."_s.arg(num(it.font.sizePt), where);
        if (it.kind == ItemKind::Barcode) {
            const QString error = checkBarcodeData(it.barcodeType, it.text);
            if (!error.isEmpty())
                return error;
        }
        const QString f = checkFormat(it.format);
        if (!f.isEmpty())
            return f;
        QString error;
        const auto parsed = TextTemplate::parse(it.text, &error);
        if (!parsed)
            return error;
        for (const Expression& e : parsed->expressions()) {
            // Only aggregates refer to other bands, so the other expressions need no more than
            // having parsed.
            if (!e.isAggregate())
                continue;
            // An aggregate may leave its band out, and b is then null without being an error. A
            // named band has to exist and be a data band.
            const ReportBand* b = e.band.isEmpty() ? nullptr : t.band(e.band);
            if (!e.band.isEmpty() && (!b || !isDataBand(b->kind)))
                return u"La bande de données « %1 » n'existe pas (%2)."_s.arg(e.band, e.toString());
            if (e.kind == Expression::Kind::Sum) {
                if (b && b->dataset.compare(e.dataset, Qt::CaseInsensitive) != 0)
                    return u"La bande « %1 » ne parcourt pas « %2 » (%3)."_s.arg(e.band, e.dataset, e.toString());
                if (!b) {
                    // A sum without a band is accepted only if it is unambiguous. With two data
                    // bands over the same dataset n is 2 and the band has to be named; with none n
                    // is 0 and the sum has nothing to run over.
                    const auto n = std::count_if(t.bands.begin(), t.bands.end(), [&](const ReportBand& x) {
                        return isDataBand(x.kind) && x.dataset.compare(e.dataset, Qt::CaseInsensitive) == 0;
                    });
                    if (n != 1)
                        return u"Précisez la bande de données de %1."_s.arg(e.toString());
                }
            }
        }
    } else if (it.kind == ItemKind::Picture) {
        if (it.pictureRef.isEmpty() || it.pictureRef.size() > 500)
            return u"Image sans référence dans la bande « %1 »."_s.arg(where);
        switch (it.pictureSource) {
        case PictureSource::Field:
            if (!parseFieldRef(it.pictureRef))
                return u"Champ d'image invalide : « %1 »."_s.arg(it.pictureRef);
            break;
        case PictureSource::File:
            // A file picture needs a folder in the options: with none set, a template holding one
            // is refused. The file itself does not have to exist, since resolvePicturePath also
            // gives a path for a missing one.
            if (options.pictureFolder.isEmpty()
                || ReportTemplate::resolvePicturePath(options.pictureFolder, it.pictureRef).isEmpty())
                return u"Le chemin d'image « %1 » est en dehors du dossier autorisé."_s.arg(it.pictureRef);
            break;
        case PictureSource::Value:
            if (!isName(it.pictureRef))
                return u"Nom d'image invalide : « %1 »."_s.arg(it.pictureRef);
            break;
        }
    }
    return {};
}

} // namespace

QString dataBandTooLow(const QString& band)
{
    return u"La bande de données « %1 » doit avoir une hauteur d'au moins %2 mm."_s
        .arg(band, num(ReportTemplate::MinDataBandMm));
}

QString bandKindName(BandKind kind)
{
    for (const KindName& k : BandKinds) {
        if (k.kind == kind)
            return QString::fromUtf16(k.name);
    }
    // Empty for a kind that is not in the table.
    return {};
}

QSizeF PageSetup::pageSizeMm() const
{
    // Landscape puts the long side across whichever way the paper was declared: 210 x 297 and 297
    // x 210 both give 297 x 210. Portrait keeps the declared order, so a 100 x 50 paper stays 100
    // wide.
    const double shortSide = std::min(paperWidthMm, paperHeightMm);
    const double longSide = std::max(paperWidthMm, paperHeightMm);
    if (orientation == Orientation::Landscape)
        return {longSide, shortSide};
    return {paperWidthMm, paperHeightMm};
}

QRectF PageSetup::bodyRectMm() const
{
    const QSizeF s = pageSizeMm();
    // The margins apply to the page after its orientation. A landscape page 297 wide with margins
    // of 10 and 15 leaves a body 272 wide. The size can be negative when the margins are too
    // large, which validate tests.
    return QRectF(leftMm, topMm, s.width() - leftMm - rightMm, s.height() - topMm - bottomMm);
}

const ReportBand* ReportTemplate::band(QStringView name) const
{
    // The pointer leads into bands and is valid only until that vector changes. Names are compared
    // without case, which is why validate refuses two names that differ only by case.
    for (const ReportBand& b : bands) {
        if (b.name.compare(name, Qt::CaseInsensitive) == 0)
            return &b;
    }
    return nullptr;
}

QString ReportTemplate::validate(const Options& options) const
{
    const PageSetup& p = page;
    if (!finiteIn(p.paperWidthMm, MinPageMm, MaxPageMm) || !finiteIn(p.paperHeightMm, MinPageMm, MaxPageMm))
        return u"Format de page hors limites : %1 x %2 mm."_s.arg(num(p.paperWidthMm), num(p.paperHeightMm));
    const QRectF body = p.bodyRectMm();
    // The margins are tested before the size of the body, which is computed from them. They may
    // each be valid and still leave too little: 210 wide with 100 and 105 leaves 5, below the
    // minimum of 10.
    if (!finiteIn(p.leftMm, 0, MaxPageMm) || !finiteIn(p.topMm, 0, MaxPageMm) || !finiteIn(p.rightMm, 0, MaxPageMm)
        || !finiteIn(p.bottomMm, 0, MaxPageMm) || body.width() < 10 || body.height() < 10)
        return u"Marges de page hors limites."_s;
    if (int(bands.size()) > MaxBands)
        return u"Le modèle a trop de bandes (plus de %1)."_s.arg(MaxBands);

    // Names are stored in lower case to match the lookup in band(). Bands and items have separate
    // sets, so an item may bear the name of a band, but two items may not share one even in
    // different bands.
    QSet<QString> names, itemNames;
    QSet<BandKind> pageKinds;
    QSet<QString> footedGroups;
    int items = 0;
    for (const ReportBand& b : bands) {
        if (!isName(b.name))
            return u"Nom de bande invalide : « %1 »."_s.arg(b.name.left(100));
        if (names.contains(b.name.toLower()))
            return u"La bande « %1 » est en double."_s.arg(b.name);
        names.insert(b.name.toLower());
        if (isPageLevel(b.kind)) {
            if (pageKinds.contains(b.kind))
                return u"Une seule bande « %1 » est permise."_s.arg(bandKindName(b.kind));
            pageKinds.insert(b.kind);
        }
        // A single band has to fit into the body of an empty page. The sum of the heights is not
        // tested here.
        if (!finiteIn(b.heightMm, 0, body.height()))
            return u"Hauteur de la bande « %1 » hors limites : %2 mm."_s.arg(b.name, num(b.heightMm));
        if (isDataBand(b.kind) && b.heightMm < MinDataBandMm)
            return dataBandTooLow(b.name);
        if (isDataBand(b.kind) && !isName(b.dataset))
            return u"La bande « %1 » n'a pas de jeu de données valide."_s.arg(b.name);
        if (b.kind == BandKind::MasterData && !b.master.isEmpty())
            return u"La bande maître « %1 » ne peut pas avoir de maître."_s.arg(b.name);
        if (b.kind == BandKind::DetailData) {
            // The chain of masters must end on a master band, without a loop.
            const ReportBand* m = &b;
            // Each turn climbs to the master. A chain without a loop has no more than MaxBands
            // bands, so going deeper proves a loop, such as a band that is its own master, and m
            // becomes null. The loop otherwise ends on a master band, or on null when a master is
            // missing or is not a data band.
            for (int depth = 0; m && m->kind == BandKind::DetailData; ++depth) {
                m = depth > MaxBands ? nullptr : band(m->master);
                if (m && !isDataBand(m->kind))
                    m = nullptr;
            }
            if (!m)
                return u"La bande de détail « %1 » n'est reliée à aucune bande maître."_s.arg(b.name);
        }
        for (const QString& f : b.linkFields) {
            // The semicolon separates the fields in the link attribute, so a field containing one
            // would be split into two when the saved template is read again.
            if (f.isEmpty() || f.size() > 100 || f.contains(u'"') || f.contains(u';'))
                return u"Champ de liaison invalide dans la bande « %1 »."_s.arg(b.name);
        }
        if (b.kind == BandKind::GroupHeader) {
            // The lookup runs over all the bands, so the data band may come before or after its
            // group header in the list.
            const ReportBand* d = band(b.dataBand);
            if (!d || !isDataBand(d->kind))
                return u"L'en-tête de groupe « %1 » ne groupe aucune bande de données."_s.arg(b.name);
            QString error;
            const auto cond = TextTemplate::parse(b.condition, &error);
            if (!cond)
                return error;
            // A constant condition would give the same value on each row and so would not separate
            // any groups.
            if (cond->isConstant())
                return u"L'en-tête de groupe « %1 » n'a pas de condition."_s.arg(b.name);
            for (const Expression& e : cond->expressions()) {
                // Aggregates and page numbers are refused in a condition, so what remains does not
                // refer to totals or to the page being laid out.
                if (e.isAggregate() || e.kind == Expression::Kind::Page || e.kind == Expression::Kind::TotalPages)
                    return u"Condition de groupe invalide : %1"_s.arg(e.toString());
            }
        }
        if (b.kind == BandKind::GroupFooter) {
            const ReportBand* g = band(b.group);
            if (!g || g->kind != BandKind::GroupHeader)
                return u"Le pied de groupe « %1 » n'est relié à aucun en-tête de groupe."_s.arg(b.name);
            // The name of the group found is used as the key, not the text in the footer, so each
            // spelling of the name counts as the same group.
            if (footedGroups.contains(g->name.toLower()))
                return u"Le groupe « %1 » a deux pieds de groupe."_s.arg(g->name);
            footedGroups.insert(g->name.toLower());
        }
        items += int(b.items.size());
        if (items > MaxItems)
            return u"Le modèle a trop d'éléments (plus de %1)."_s.arg(MaxItems);
        for (const ReportItem& it : b.items) {
            if (!it.name.isEmpty()) {
                if (!isName(it.name))
                    return u"Nom d'élément invalide : « %1 »."_s.arg(it.name.left(100));
                if (itemNames.contains(it.name.toLower()))
                    return u"L'élément « %1 » est en double."_s.arg(it.name);
                itemNames.insert(it.name.toLower());
            }
            // The first error found is returned, so the user is told of one mistake at a time, in
            // the order of the bands and their items.
            const QString error = checkItem(it, *this, options, b.name);
            if (!error.isEmpty())
                return error;
        }
    }
    return {};
}

ReportTemplate ReportTemplate::fromXml(const QByteArray& xml, const Options& options)
{
    // Tested before parsing, so that an oversized input costs nothing more. The limit is in bytes,
    // unlike MaxTextLength, which counts characters of the decoded text.
    if (xml.size() > MaxFileBytes)
        throw ReportError(u"Le modèle est trop volumineux."_s);
    Reader reader(xml);
    ReportTemplate t = reader.read();
    const QString error = t.validate(options);
    if (!error.isEmpty())
        throw ReportError(error);
    return t;
}

ReportTemplate ReportTemplate::load(const QString& path, const Options& options)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw ReportError(u"Impossible d'ouvrir le modèle « %1 »."_s.arg(QDir::toNativeSeparators(path)));
    if (f.size() > MaxFileBytes)
        throw ReportError(u"Le modèle est trop volumineux."_s);
    // Reads at most one byte beyond the limit. If the file gives more than size() announced, that
    // extra byte makes fromXml refuse it instead of parsing a truncated template.
    return fromXml(f.read(MaxFileBytes + 1), options);
}

QByteArray ReportTemplate::toXml() const
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    // The line breaks and indentation this adds between elements are blanks that the reader
    // ignores.
    w.setAutoFormatting(true);
    w.setAutoFormattingIndent(1);
    w.writeStartDocument();
    w.writeStartElement(RootTag);
    w.writeAttribute(u"version"_s, QString::number(FormatVersion));

    w.writeEmptyElement(u"page"_s);
    w.writeAttribute(u"width"_s, num(page.paperWidthMm));
    w.writeAttribute(u"height"_s, num(page.paperHeightMm));
    w.writeAttribute(u"orientation"_s, page.orientation == Orientation::Landscape ? u"landscape"_s : u"portrait"_s);
    w.writeAttribute(u"left"_s, num(page.leftMm));
    w.writeAttribute(u"top"_s, num(page.topMm));
    w.writeAttribute(u"right"_s, num(page.rightMm));
    w.writeAttribute(u"bottom"_s, num(page.bottomMm));

    // Leaves out empty values, which the reader turns back into empty strings for the attributes
    // written this way.
    const auto optional = [&w](const QString& name, const QString& value) {
        if (!value.isEmpty())
            w.writeAttribute(name, value);
    };
    // Fits only flags that the reader takes as false when absent. Those that default to true,
    // show-text and keep-aspect, are written separately, and only when false.
    const auto flag = [&w](const QString& name, bool value) {
        if (value)
            w.writeAttribute(name, u"true"_s);
    };
    for (const ReportBand& b : bands) {
        w.writeStartElement(u"band"_s);
        w.writeAttribute(u"kind"_s, bandKindName(b.kind));
        w.writeAttribute(u"name"_s, b.name);
        w.writeAttribute(u"height"_s, num(b.heightMm));
        flag(u"stretch"_s, b.stretch);
        flag(u"keep-together"_s, b.keepTogether);
        optional(u"dataset"_s, b.dataset);
        // Only the range of the current row is written, since a missing attribute is read as all
        // rows.
        if (b.range == RowRange::CurrentRow)
            w.writeAttribute(u"range"_s, u"current"_s);
        optional(u"master"_s, b.master);
        optional(u"link"_s, b.linkFields.join(u';'));
        optional(u"data-band"_s, b.dataBand);
        optional(u"condition"_s, b.condition);
        optional(u"group"_s, b.group);
        for (const ReportItem& it : b.items) {
            const QString tag = it.kind == ItemKind::Text ? u"text"_s
                : it.kind == ItemKind::Line              ? u"line"_s
                : it.kind == ItemKind::Rect              ? u"rect"_s
                : it.kind == ItemKind::RichText          ? u"richtext"_s
                : it.kind == ItemKind::Barcode           ? u"barcode"_s
                                                         : u"picture"_s;
            // All attributes have to be written before writeCharacters, which closes the start
            // tag.
            w.writeStartElement(tag);
            optional(u"name"_s, it.name);
            w.writeAttribute(u"x"_s, num(it.geometryMm.x()));
            w.writeAttribute(u"y"_s, num(it.geometryMm.y()));
            w.writeAttribute(u"width"_s, num(it.geometryMm.width()));
            w.writeAttribute(u"height"_s, num(it.geometryMm.height()));
            w.writeAttribute(u"line-width"_s, num(it.lineWidthMm));
            if (it.kind == ItemKind::Barcode) {
                optional(u"format"_s, it.format);
                w.writeAttribute(u"type"_s, barcodeTypeName(it.barcodeType));
                if (!it.barcodeText)
                    w.writeAttribute(u"show-text"_s, u"false"_s);
                w.writeCharacters(it.text);
            } else if (it.kind == ItemKind::Text || it.kind == ItemKind::RichText) {
                // Attributes of plain text only must stay under this test: the reader refuses them
                // on a richtext, so writing one would produce a file that cannot be loaded.
                const bool plain = it.kind == ItemKind::Text;
                optional(u"format"_s, it.format);
                w.writeAttribute(u"font-family"_s, it.font.family);
                w.writeAttribute(u"font-size"_s, num(it.font.sizePt));
                if (plain) {
                    flag(u"bold"_s, it.font.bold);
                    flag(u"italic"_s, it.font.italic);
                    flag(u"underline"_s, it.font.underline);
                }
                // name() gives the "#rrggbb" form, the only one the reader accepts. Transparency
                // is not part of it.
                if (it.font.color != QColor(Qt::black))
                    w.writeAttribute(u"color"_s, it.font.color.name());
                if (plain) {
                    w.writeAttribute(u"align"_s, alignName(it.alignment));
                    w.writeAttribute(u"valign"_s, valignName(it.alignment));
                    flag(u"wrap"_s, it.wordWrap);
                    flag(u"rtl"_s, it.rightToLeft);
                }
                QStringList sides;
                for (const auto& [side, name] : frameNames()) {
                    if (it.frameSides & side)
                        sides << name;
                }
                optional(u"frame"_s, sides.join(u','));
                w.writeCharacters(it.text);
            } else if (it.kind == ItemKind::Picture) {
                w.writeAttribute(u"source"_s, QString::fromUtf16(sourceName(it.pictureSource)));
                w.writeAttribute(u"ref"_s, it.pictureRef);
                if (!it.keepAspect)
                    w.writeAttribute(u"keep-aspect"_s, u"false"_s);
            }
            w.writeEndElement();
        }
        w.writeEndElement();
    }
    w.writeEndElement();
    w.writeEndDocument();
    return out;
}

void ReportTemplate::save(const QString& path, const Options& options) const
{
    // Validated before the file is opened, so an invalid template leaves an existing file
    // untouched.
    const QString error = validate(options);
    if (!error.isEmpty())
        throw ReportError(error);
    QSaveFile f(path);
    // QSaveFile writes to a temporary file and replaces the target only on commit. The tests run
    // in order, so a failed opening or write never reaches commit and the previous file remains.
    if (!f.open(QIODevice::WriteOnly) || f.write(toXml()) < 0 || !f.commit())
        throw ReportError(u"Impossible d'enregistrer le modèle « %1 »."_s.arg(QDir::toNativeSeparators(path)));
}

QString ReportTemplate::resolvePicturePath(const QString& folder, const QString& ref)
{
    // Returns an empty string for each refused reference. References use "/" on every platform: a
    // backslash or a colon is refused even where a file name could contain it, which also excludes
    // drive letters and Qt resource paths.
    if (folder.isEmpty() || ref.isEmpty() || ref.contains(u'\\') || ref.contains(u':') || ref.contains(QChar(0))
        || QDir::isAbsolutePath(ref))
        return {};
    const QStringList parts = ref.split(u'/');
    for (const QString& part : parts) {
        // Going up is refused even when it would stay inside, so "a/../b.png" fails. Empty parts
        // exclude "a//b.png" and a trailing "/".
        if (part.isEmpty() || part == u"." || part == u"..")
            return {};
    }
    const QDir dir(folder);
    const QString path = QDir::cleanPath(dir.absoluteFilePath(ref));
    // A link inside the folder must not lead out of it either.
    const QFileInfo info(path);
    if (info.exists()) {
        // Both sides are resolved through their links before they are compared; otherwise a folder
        // that is itself reached by a link would match none of its files.
        const QString realFolder = QFileInfo(dir.absolutePath()).canonicalFilePath();
        const QString real = info.canonicalFilePath();
        // The added "/" makes the comparison end on a whole folder name: without it
        // "/data/pics2/a.png" would count as being inside "/data/pics".
        if (realFolder.isEmpty() || !real.startsWith(realFolder + u'/'))
            return {};
        return real;
    }
    // A file that does not exist has no canonical path, so the cleaned absolute one is returned.
    // Callers cannot take a non-empty result as proof that the picture is there.
    return path;
}

} // namespace tulm::report
