#include "core/RecordPassword.h"

#include "sys/Crypto.h"

#include <stdexcept>

namespace tulm::core {

QString pass1(const QByteArray& key, const QString& code)
{
    if (key.isEmpty())
        throw std::invalid_argument("pass1: the database key is missing");
    const QByteArray mac = sys::hmacSha256(key, code.toUtf8());
    // First eight bytes as a big-endian unsigned number, reduced to six digits.
    quint64 n = 0;
    for (int i = 0; i < 8; ++i)
        n = (n << 8) | quint8(mac[i]);
    return QStringLiteral("%1").arg(n % 1000000, 6, 10, QLatin1Char('0'));
}

QString pass1Avocat(const QByteArray& key, qint64 numAvocat)
{
    return pass1(key, u'A' + QString::number(numAvocat));
}

} // namespace tulm::core
