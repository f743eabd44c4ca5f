#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>
#include <vector>

namespace tulm::report {

// The bar codes a template may print (encoded by libzint).
enum class BarcodeType { Code128, Ean13, QrCode, DataMatrix };

// A symbol drawn as dark rectangles, in units of its narrowest module, with
// the human-readable text of a linear code under it.
struct BarcodeShape {
    struct Label {
        QPointF pos;         // baseline point the text is aligned on
        double size = 0;     // font size, in modules
        QString text;
        Qt::Alignment align = Qt::AlignHCenter; // left: starts at pos; right: ends at pos
    };
    QSizeF size;             // the whole symbol, text and quiet zones included
    std::vector<QRectF> bars;
    std::vector<Label> labels;
};

// Encodes data; nothing and a French message (`error`) when the code cannot
// hold it: letters or a wrong length or check digit for EAN-13 (12 digits,
// or 13 with their check digit), characters Code 128 cannot write, data too
// long for the symbol, empty data.
std::optional<BarcodeShape> encodeBarcode(BarcodeType type, const QString& data, bool showText, QString* error = nullptr);

bool isLinear(BarcodeType type);          // a row of bars (Code 128, EAN-13), not a matrix
QString barcodeTypeName(BarcodeType type);  // the template's word: "code128", "ean13", "qrcode", "datamatrix"
QString barcodeTypeLabel(BarcodeType type); // as the user sees it: "Code 128", "EAN-13", ...
std::optional<BarcodeType> barcodeTypeFromName(const QString& name);

inline constexpr BarcodeType AllBarcodeTypes[] = {BarcodeType::Code128, BarcodeType::Ean13, BarcodeType::QrCode,
                                                  BarcodeType::DataMatrix};

} // namespace tulm::report
