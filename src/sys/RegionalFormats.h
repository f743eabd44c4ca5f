#pragma once

#include "db/Money.h"

#include <QChar>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringView>

namespace tulm::sys::regional {

// The formats every amount and date of the program is written with,
// whatever the desktop's own regional settings are.
inline constexpr QChar DecimalMark = u'.';
inline constexpr QStringView CurrencySymbol = u" ";
inline constexpr QChar DateSeparator = u'/';
inline constexpr QStringView ShortDateFormat = u"dd/MM/yyyy";
inline constexpr QStringView DateTimeFormat = u"dd/MM/yyyy HH:mm:ss";

// "05/03/2024"; empty for an invalid date.
QString formatDate(QDate date);
// "05/03/2024 14:07:09"; empty for an invalid date-time.
QString formatDateTime(const QDateTime& dateTime);
// Reads exactly dd/MM/yyyy (surrounding blanks ignored); anything else, and
// days that do not exist (31/02/2024), give an invalid date.
QDate parseDate(QStringView text);

enum class Grouping { None, Blank };
// "-1234.50"; with Grouping::Blank "-1 234.50". No currency symbol.
QString formatAmount(db::Money amount, int decimals = 2, Grouping grouping = Grouping::None);

// When the environment names no time zone, names the system's own zone (the
// one /etc/localtime points to), so that the C library reads it once instead
// of checking /etc/localtime again at every local-time conversion (every
// date-time a list reads). To be called first in main, before any thread.
void pinLocalTimeZone();

// Makes the program's default locale write "." as decimal mark and
// dd/MM/yyyy as short date, for the widgets that format through QLocale.
void apply();

} // namespace tulm::sys::regional
