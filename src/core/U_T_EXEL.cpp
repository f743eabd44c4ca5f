/*
 * Exports a grid to an .xlsx workbook at a place the user picks, then offers to open it.
 * ExportGridToXLSX leads the work: it builds a file name to propose, normalises the answer, has
 * writeRows fill the sheet and ends with the question. The helpers above it adapt names to the
 * rules of file systems and of Excel, and estimate column widths. The opener is a replaceable
 * function, so the last step does not depend on the desktop.
 */
#include "core/U_T_EXEL.h"

#include "db/Money.h"
#include "sheet/XlsxWriter.h"
#include "widgets/DataGrid.h"
#include "widgets/Messages.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>

#include <algorithm>

using namespace Qt::StringLiterals;
using tulm::widgets::Messages;

TF_T_EXEL* F_T_EXEL = nullptr;

namespace {

// The callers pass a fixed word or a statistic's title: anything that would
// act as a folder separator or that file systems refuse becomes "_".
QString fileNamePart(const QString& name)
{
    QString out = name;
    for (QChar& c : out)
        if (c.unicode() < 0x20 || QStringView(u"/\\:*?\"<>|").contains(c))
            c = u'_';
    return out;
}

// The chosen name with its last extension replaced by ".xlsx"
// ("x.y.csv" -> "x.y.xlsx", "liste" -> "liste.xlsx").
QString xlsxPath(const QString& chosen)
{
    const QFileInfo info(chosen);
    return info.absolutePath() + u'/' + info.completeBaseName() + u".xlsx"_s;
}

// Excel's sheet names: at most 31 characters, none of []:*?/\.
QString sheetName(const QString& baseName)
{
    QString out;
    for (const QChar c : baseName)
        if (!QStringView(u"[]:*?/\\").contains(c) && c.unicode() >= 0x20)
            out += c;
    out = out.left(31);
    // Excel also refuses an apostrophe at either end of a sheet name. They are stripped after the
    // cut to 31 characters, since the cut can leave one at the end.
    while (out.startsWith(u'\''))
        out.remove(0, 1);
    while (out.endsWith(u'\''))
        out.chop(1);
    return out.trimmed().isEmpty() ? u"Feuil1"_s : out;
}

// Characters a value takes once shown, to size its column.
qsizetype shownLength(const QVariant& value)
{
    if (value.metaType().id() == qMetaTypeId<tulm::db::Money>()) {
        const qsizetype digits = value.value<tulm::db::Money>().toString(2).size();
        // An estimate on the generous side: a text of 10 characters, such as 1234567.89, counts
        // for 10 + 3 = 13.
        return digits + digits / 3; // with the thousands separators
    }
    switch (value.metaType().id()) {
    case QMetaType::QDate:
        return 10;
    case QMetaType::QDateTime:
        return 19;
    case QMetaType::QTime:
        return 8;
    case QMetaType::Bool:
        return 5;
    case QMetaType::QByteArray:
        // Binary content does not widen its column.
        return 0;
    default:
        return value.toString().size();
    }
}

void writeRows(const QString& path, const QString& sheet, const tulm::widgets::GridRows& grid)
{
    tulm::sheet::XlsxWriter writer(path);
    writer.addSheet(sheet);
    writer.writeHeader(0, grid.captions);
    QList<qsizetype> widths;
    for (const QString& caption : grid.captions)
        widths << caption.size();
    for (int r = 0; r < grid.rows.size(); ++r) {
        const QVariantList& row = grid.rows[r];
        for (int c = 0; c < row.size(); ++c) {
            // Row 0 holds the captions, so grid row r goes to sheet row r + 1.
            writer.write(r + 1, c, row[c]);
            // A row may hold more cells than there are captions; the extra ones are written but
            // get no width of their own.
            if (c < widths.size())
                widths[c] = std::max(widths[c], shownLength(row[c]));
        }
    }
    for (int c = 0; c < widths.size(); ++c)
        writer.setColumnWidth(c, double(std::clamp<qsizetype>(widths[c], 6, 60) + 2));
    writer.freezePanes(1, 0);
    writer.close();
}

} // namespace

TF_T_EXEL::TF_T_EXEL(QWidget* owner)
    : QWidget(owner), m_opener([](const QUrl& url) { return QDesktopServices::openUrl(url); })
{
    setObjectName(u"F_T_EXEL"_s);
    setWindowTitle(u"F_T_EXEL"_s);
    F_T_EXEL = this;
}

TF_T_EXEL::~TF_T_EXEL()
{
    if (F_T_EXEL == this)
        F_T_EXEL = nullptr;
}

void TF_T_EXEL::setOpener(Opener opener)
{
    m_opener = std::move(opener);
}

void TF_T_EXEL::ExportGridToXLSX(const QString& AFileName, tulm::widgets::DataGrid* AGrid)
{
    Q_ASSERT(AGrid);
    if (!AGrid)
        return;
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty())
        folder = QDir::homePath();
    const QString chosen = Messages::instance().chooseSaveFile(
        u"Enregistrer sous"_s, folder + u'/' + fileNamePart(AFileName) + u".xlsx"_s,
        u"Classeur Excel (*.xlsx)"_s);
    if (chosen.isEmpty())
        return;

    const QString path = xlsxPath(chosen);
    writeRows(path, sheetName(QFileInfo(path).completeBaseName()), AGrid->exportRows());

    const QString shown = QDir::toNativeSeparators(path);
    // The opener runs only after a yes, and the warning appears only when it returns false; the
    // written file stays in place in each case.
    if (Messages::instance().confirmInformation(u"Confirm"_s, u"Open file "_s + shown + u"?"_s)
        && !m_opener(QUrl::fromLocalFile(path)))
        Messages::instance().warn(u"Impossible d'ouvrir le fichier « %1 » : aucun programme n'est associé aux classeurs Excel."_s.arg(shown));
}
