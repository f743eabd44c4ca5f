#pragma once

#include <QHostAddress>
#include <QString>
#include <QStringList>

// The texts workstations exchange with the SMS gateway over the local
// network, UTF-8 on the wire; the protocol words are the system's own (with
// their three "n").
namespace tulm::sms {

inline const QString IsConnected = QStringLiteral("Is Connnected");
inline const QString ConnectedYes = QStringLiteral("Connnected Oui");
inline const QString ConnectedNo = QStringLiteral("Connnected Non");
inline const QString SmsSent = QStringLiteral("SMS has been sent");
inline const QString SmsNotSent = QStringLiteral("SMS has not been sent");

inline constexpr int MaxRequestBytes = 64 * 1024;
inline constexpr int DefaultQuietGapMs = 100;
inline constexpr quint16 DefaultSmsPort = 5555;

// "#" + phone + "#" + text + "#".
QString EncoderMessageLAN(const QString& phone, const QString& text);

struct LanRequest {
    QString phone;
    QString text;
};
// Field 1 is the phone; the text is everything after the second "#", trimmed
// of blanks and control characters, less one final "#". A request without a
// second "#" gives an empty phone and text.
LanRequest DecoderMessageLAN(const QString& request);

// The text the gateway sends for `text`: as the request carries it (trimmed
// of blanks and control characters) and cut to one message. A text handed
// over as this comes out unchanged.
QString sentText(const QString& text);

// Private IPv4 (10/8, 172.16/12, 192.168/16), this machine (loopback), or one
// of the further allowed peers (addresses as text).
bool isAllowedPeer(const QHostAddress& peer, const QStringList& allowed);

} // namespace tulm::sms
