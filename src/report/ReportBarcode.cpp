/*
 * Turns text into the geometry of a barcode, with libzint doing the encoding. encodeBarcode checks
 * the data, has the library encode it and build its vector drawing, then copies the rectangles and
 * texts into a BarcodeShape, so nothing of the library's symbol outlives the call. Failures become
 * French messages built from the type's label and, in most cases, the data. The Names table ties
 * each type to its name and label, and the search by name goes through the same table.
 */
#include "report/ReportBarcode.h"

#include <zint.h>

#include <algorithm>
#include <iterator>
#include <memory>

using namespace Qt::StringLiterals;

namespace tulm::report {

namespace {

// Beyond what any of the four symbols can hold: refused before libzint sees it.
constexpr qsizetype MaxDataLength = 4000;

// Lets a unique_ptr own the symbol, so each early return in encodeBarcode frees it together with
// its vector drawing.
struct SymbolDeleter {
    void operator()(zint_symbol* s) const { ZBarcode_Delete(s); }
};

int symbology(BarcodeType type)
{
    switch (type) {
    case BarcodeType::Code128: return BARCODE_CODE128;
    case BarcodeType::Ean13: return BARCODE_EANX;
    case BarcodeType::QrCode: return BARCODE_QRCODE;
    case BarcodeType::DataMatrix: return BARCODE_DATAMATRIX;
    }
    // Reached only by a value that matches no case. Without a default label, compilers can warn
    // when a new type is not handled above.
    return BARCODE_CODE128;
}

// EAN-13 is checked here so that the message can say what is wrong; libzint
// would also take the shorter EAN-8, EAN-5 and EAN-2 under the same symbology.
QString checkEan13(const QString& data)
{
    const QString label = barcodeTypeLabel(BarcodeType::Ean13);
    // Comparing with '0' and '9' refuses the other Unicode digits, which the subtraction of u'0'
    // below could not handle. It runs before the length check, so a wrong character is reported
    // first.
    for (const QChar c : data) {
        if (c < u'0' || c > u'9')
            return u"Code-barres %1 invalide : « %2 » ne doit contenir que des chiffres."_s.arg(label, data);
    }
    if (data.size() != 12 && data.size() != 13)
        return u"Code-barres %1 invalide : 12 chiffres (ou 13 avec la clé) sont attendus, « %2 » en compte %3."_s
            .arg(label, data).arg(data.size());
    int sum = 0;
    for (int i = 0; i < 12; ++i)
        sum += (data[i].unicode() - u'0') * (i % 2 == 0 ? 1 : 3);
    // For 400638133393 the digits of weight 1 add up to 20 and those of weight 3 to 23, so the sum
    // is 20 + 69 = 89 and the key is 1. The outer % 10 turns 10 into 0 when the sum ends in 0.
    const int key = (10 - sum % 10) % 10;
    if (data.size() == 13 && data[12].unicode() - u'0' != key)
        return u"Code-barres %1 invalide : la clé de « %2 » devrait être %3."_s.arg(label, data).arg(key);
    return {};
}

QString zintError(BarcodeType type, int code, const QString& data)
{
    const QString label = barcodeTypeLabel(type);
    switch (code) {
    case ZINT_ERROR_TOO_LONG:
        return u"Code-barres %1 invalide : trop de données (%2 caractères)."_s.arg(label).arg(data.size());
    case ZINT_ERROR_INVALID_DATA:
        // arg() with two texts fills both markers in one pass, so a "%1" or "%2" inside the data
        // is shown as it stands.
        return u"Code-barres %1 invalide : « %2 » contient des caractères que ce code ne peut pas écrire."_s.arg(label, data);
    case ZINT_ERROR_INVALID_CHECK:
        return u"Code-barres %1 invalide : la clé de contrôle de « %2 » est fausse."_s.arg(label, data);
    default:
        return u"Code-barres %1 invalide : « %2 » ne peut pas être codé."_s.arg(label, data);
    }
}

} // namespace

bool isLinear(BarcodeType type)
{
    return type == BarcodeType::Code128 || type == BarcodeType::Ean13;
}

namespace {

struct TypeNames { BarcodeType type; const char16_t* name; const char16_t* label; };
constexpr TypeNames Names[] = {
    {BarcodeType::Code128, u"code128", u"Code 128"}, {BarcodeType::Ean13, u"ean13", u"EAN-13"},
    {BarcodeType::QrCode, u"qrcode", u"QR Code"}, {BarcodeType::DataMatrix, u"datamatrix", u"Data Matrix"}};

const TypeNames& namesOf(BarcodeType type)
{
    // The result of the search is dereferenced directly, so a type added to BarcodeType must get
    // its row in Names.
    return *std::find_if(std::begin(Names), std::end(Names), [type](const TypeNames& n) { return n.type == type; });
}

} // namespace

QString barcodeTypeName(BarcodeType type)
{
    return QString::fromUtf16(namesOf(type).name);
}

QString barcodeTypeLabel(BarcodeType type)
{
    return QString::fromUtf16(namesOf(type).label);
}

std::optional<BarcodeType> barcodeTypeFromName(const QString& name)
{
    // The comparison is exact: "qrcode" is found, "QRCode" gives nullopt.
    for (const BarcodeType t : AllBarcodeTypes) {
        if (barcodeTypeName(t) == name)
            return t;
    }
    return std::nullopt;
}

std::optional<BarcodeShape> encodeBarcode(BarcodeType type, const QString& data, bool showText, QString* error)
{
    // Writes the message only if the caller passed a place for it. On success *error is left
    // untouched, so the returned optional is what tells the outcome.
    const auto fail = [&](const QString& message) -> std::optional<BarcodeShape> {
        if (error)
            *error = message;
        return std::nullopt;
    };
    if (data.isEmpty())
        return fail(u"Code-barres %1 invalide : aucune donnée à coder."_s.arg(barcodeTypeLabel(type)));
    if (data.size() > MaxDataLength)
        return fail(zintError(type, ZINT_ERROR_TOO_LONG, data.left(40) + u'…'));
    QString input = data;
    if (type == BarcodeType::Ean13) {
        const QString problem = checkEan13(data);
        if (!problem.isEmpty())
            return fail(problem);
        input = data.left(12); // libzint adds the check digit
    }

    std::unique_ptr<zint_symbol, SymbolDeleter> symbol(ZBarcode_Create());
    if (!symbol)
        return fail(zintError(type, ZINT_ERROR_MEMORY, data));
    symbol->symbology = symbology(type);
    // Makes libzint read the input as UTF-8, which is what toUtf8() gives it below; the two must
    // stay in step.
    symbol->input_mode = UNICODE_MODE;
    // Only the linear types carry readable text; showText has no effect on the QR Code and Data
    // Matrix.
    symbol->show_hrt = showText && isLinear(type) ? 1 : 0;
    const QByteArray utf8 = input.toUtf8();
    int rc = ZBarcode_Encode(symbol.get(), reinterpret_cast<const unsigned char*>(utf8.constData()), int(utf8.size()));
    // Codes below ZINT_ERROR are warnings: the symbol was still made and is used.
    if (rc >= ZINT_ERROR)
        return fail(zintError(type, rc, data));
    // Needs the encoded symbol from the call above and fills symbol->vector, here without
    // rotation.
    rc = ZBarcode_Buffer_Vector(symbol.get(), 0);
    if (rc >= ZINT_ERROR || !symbol->vector)
        return fail(zintError(type, rc, data));

    BarcodeShape shape;
    // Size, bars and labels all keep the units of libzint's drawing, so they must be scaled
    // together.
    shape.size = QSizeF(symbol->vector->width, symbol->vector->height);
    for (const zint_vector_rect* r = symbol->vector->rectangles; r; r = r->next) {
        if (r->colour == -1 || r->colour == 7) // the foreground (or black): what prints dark
            shape.bars.emplace_back(r->x, r->y, r->width, r->height);
    }
    // One symbol may have several texts, as EAN-13 prints its digits in separate groups, each with
    // its own position and alignment. The characters are copied into a QString because the symbol
    // is freed on return.
    for (const zint_vector_string* s = symbol->vector->strings; s; s = s->next) {
        shape.labels.push_back({QPointF(s->x, s->y), s->fsize,
                                QString::fromUtf8(reinterpret_cast<const char*>(s->text), s->length),
                                s->halign == 1 ? Qt::AlignLeft : s->halign == 2 ? Qt::AlignRight : Qt::AlignHCenter});
    }
    return shape;
}

} // namespace tulm::report
