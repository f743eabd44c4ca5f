/*
 * Builds the dated codes and reads their numbers back to find the next free one. Writing and
 * reading depend on the same fixed widths: a prefix of seven characters for clients and debtors,
 * eight for invoices. Changing a format means changing the matching offset.
 */
#include "core/Codes.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <stdexcept>

namespace tulm::core {

namespace {

QString yearMonth(const QDate& date)
{
    if (!date.isValid())
        throw std::invalid_argument("Date absente : le code ne peut pas être établi.");
    // Padding keeps this part at six digits, March 2021 giving "202103"; the readers below skip it
    // by position.
    return QStringLiteral("%1%2").arg(date.year(), 4, 10, QLatin1Char('0')).arg(date.month(), 2, 10, QLatin1Char('0'));
}

QString datedCode(QChar letter, const QDate& date, qint64 number)
{
    return letter + yearMonth(date) + u"00" + QString::number(number);
}

// The value of a tail made only of ASCII digits; nothing for any other text
// (empty, blanks, signs, other scripts' digits) or a value beyond 64 bits.
std::optional<qint64> digitsValue(QStringView tail)
{
    if (tail.isEmpty())
        return std::nullopt;
    for (const QChar c : tail)
        if (c < u'0' || c > u'9')
            return std::nullopt;
    bool ok = false;
    const qint64 v = tail.toLongLong(&ok);
    return ok ? std::optional<qint64>(v) : std::nullopt;
}

qint64 plusOne(qint64 n)
{
    // Tested before adding, because signed overflow is undefined behaviour.
    if (n == std::numeric_limits<qint64>::max())
        throw std::overflow_error("Numérotation épuisée.");
    return n + 1;
}

} // namespace

QString codeClient(const QDate& contrat, qint64 numClient)
{
    return datedCode(u'C', contrat, numClient);
}

QString codeDebiteurProvisoire(const QDate& contrat, qint64 numDebiteur)
{
    return datedCode(u'P', contrat, numDebiteur);
}

QString codeDebiteurConfirme(const QDate& contrat, qint64 number)
{
    return datedCode(u'D', contrat, number);
}

qint64 largestCodeNumber(const QStringList& codes)
{
    qint64 largest = 0;
    for (const QString& code : codes) {
        // Skips the letter and six date digits: "D20210300124" leaves "00124", read as 124. A
        // shorter code leaves an empty tail.
        const QStringView tail = QStringView(code).mid(7);
        if (tail.isEmpty())
            continue; // no code yet, or no number part: reads as 0
        const std::optional<qint64> v = digitsValue(tail);
        if (!v)
            throw std::invalid_argument(
                QStringLiteral("Code débiteur invalide : « %1 » ne se termine pas par un numéro.").arg(code).toStdString());
        largest = std::max(largest, *v);
    }
    return largest;
}

QString numeroFacture(const QDate& serverDate, qint64 running)
{
    return u'F' + yearMonth(serverDate) + u'-' + QString::number(running).rightJustified(6, u'0');
}

qint64 nextInvoiceRunning(const QStringList& existingNumbers)
{
    qint64 largest = 0;
    // Skips "F", the date and the hyphen, so "F202701-000042" counts as 42. The month plays no
    // part, so numbering runs on across months.
    for (const QString& number : existingNumbers)
        if (const std::optional<qint64> v = digitsValue(QStringView(number).mid(8)))
            largest = std::max(largest, *v);
    return plusOne(largest);
}

} // namespace tulm::core
