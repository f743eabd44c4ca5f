#include "sys/RegionalFormats.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>

namespace tulm::sys::regional {

QString formatDate(QDate date)
{
    return date.toString(ShortDateFormat);
}

QString formatDateTime(const QDateTime& dateTime)
{
    return dateTime.toString(DateTimeFormat);
}

QDate parseDate(QStringView text)
{
    return QDate::fromString(text.trimmed().toString(), ShortDateFormat);
}

QString formatAmount(db::Money amount, int decimals, Grouping grouping)
{
    QString text = amount.toString(decimals);
    if (grouping == Grouping::None)
        return text;
    qsizetype end = text.indexOf(DecimalMark);
    if (end < 0)
        end = text.size();
    const qsizetype begin = text.startsWith(u'-') ? 1 : 0;
    for (qsizetype at = end - 3; at > begin; at -= 3)
        text.insert(at, u' ');
    return text;
}

void pinLocalTimeZone()
{
    if (qEnvironmentVariableIsSet("TZ"))
        return;
    // The zone's name: where /etc/localtime points into the zone database,
    // else Debian's /etc/timezone.
    const QString zoneinfo = QStringLiteral("/usr/share/zoneinfo/");
    QString name;
    const QString target = QFileInfo(QStringLiteral("/etc/localtime")).canonicalFilePath();
    if (target.startsWith(zoneinfo))
        name = target.mid(zoneinfo.size());
    if (name.isEmpty()) {
        QFile file(QStringLiteral("/etc/timezone"));
        if (file.open(QIODevice::ReadOnly | QIODevice::Text))
            name = QString::fromUtf8(file.readLine()).trimmed();
    }
    if (name.isEmpty() || name.contains(u"..") || !QFileInfo(zoneinfo + name).isFile())
        return;
    qputenv("TZ", name.toUtf8());
}

void apply()
{
    // The program sets only its own default locale. The desktop's regional
    // settings belong to the user and to the other programs, so they are left
    // alone. English (United Kingdom) is the Qt locale whose decimal mark is
    // "." and whose short date is dd/MM/yyyy; its grouping is switched off so
    // numbers read back the way the program writes them.
    QLocale locale(QLocale::English, QLocale::UnitedKingdom);
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    QLocale::setDefault(locale);
}

} // namespace tulm::sys::regional
