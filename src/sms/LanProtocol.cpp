/*
 * Builds and splits the "#phone#text#" requests workstations send, and decides which peers count
 * as local. Encoding checks nothing, while decoding trims both fields. The text preview runs that
 * same round trip around the one-message cut, so both sides agree on what is sent.
 */
#include "LanProtocol.h"

#include "Pdu.h"

namespace tulm::sms {

namespace {

QString trimControls(const QString& s)
{
    qsizetype b = 0;
    qsizetype e = s.size();
    while (b < e && s.at(b).unicode() <= 0x20)
        ++b;
    while (e > b && s.at(e - 1).unicode() <= 0x20)
        --e;
    return s.mid(b, e - b);
}

quint32 ipv4(const QHostAddress& a, bool& ok)
{
    return a.toIPv4Address(&ok); // IPv4-mapped IPv6 addresses count as IPv4
}

} // namespace

QString EncoderMessageLAN(const QString& phone, const QString& text)
{
    return u'#' + phone + u'#' + text + u'#';
}

LanRequest DecoderMessageLAN(const QString& request)
{
    if (!request.startsWith(u'#'))
        return {};
    // For "#0612#Hi#" the second "#" is at 5, so the phone is the 4 characters from 1 and the rest
    // is "Hi#".
    const qsizetype second = request.indexOf(u'#', 1);
    if (second < 0)
        return {};
    QString text = trimControls(request.mid(second + 1));
    if (text.endsWith(u'#'))
        text = trimControls(text.chopped(1));
    return {trimControls(request.mid(1, second - 1)), text};
}

QString sentText(const QString& text)
{
    // Through the request twice: the cut may leave a blank at the end, which
    // the gateway trims as well.
    const auto asRequest = [](const QString& t) {
        return DecoderMessageLAN(EncoderMessageLAN(QStringLiteral("0"), t)).text;
    };
    // The inner pass trims first, so outer blanks take no room in the message.
    return asRequest(fitOneMessage(asRequest(text)).text);
}

bool isAllowedPeer(const QHostAddress& peer, const QStringList& allowed)
{
    if (peer.isLoopback())
        return true;
    bool ok = false;
    const quint32 v4 = ipv4(peer, ok);
    if (ok) {
        const quint32 a = v4 >> 24;
        const quint32 b = (v4 >> 16) & 0xFF;
        if (a == 10 || (a == 172 && b >= 16 && b <= 31) || (a == 192 && b == 168))
            return true;
    }
    for (const QString& s : allowed) {
        // An entry that does not parse gives a null address and is skipped.
        const QHostAddress listed(s.trimmed());
        if (!listed.isNull() && listed.isEqual(peer, QHostAddress::TolerantConversion))
            return true;
    }
    return false;
}

} // namespace tulm::sms
