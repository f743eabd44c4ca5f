#pragma once

#include <QByteArray>
#include <QMetaType>
#include <QString>

#include <optional>

// SMS in PDU mode: the texts a GSM modem takes after AT+CMGS and gives back
// with +CMGR and +CDS. A text goes out in the GSM 7-bit default alphabet when
// every character has a place in it, otherwise in UCS-2; one message only, cut
// at 160 septets or 70 UTF-16 units without splitting an escape pair or a
// surrogate pair.
namespace tulm::sms {

enum class Coding { Gsm7, Ucs2 };

inline constexpr int MaxSeptets = 160;
inline constexpr int MaxUcs2Units = 70;

// Septets of the text in the default alphabet (with its extension table), or
// nothing when one character has no place there.
std::optional<QByteArray> toGsm7(const QString& text);
QString fromGsm7(const QByteArray& septets);

// The text as it will go out in one message: the coding chosen and the part
// that fits.
struct FittedText {
    Coding coding;
    QString text;
    bool cut = false;
};
FittedText fitOneMessage(const QString& text);

struct SubmitPdu {
    QByteArray hex;   // what follows the AT+CMGS prompt, without the Ctrl-Z
    int tpduLength;   // octets after the service-centre part: the AT+CMGS argument
    FittedText fitted;
};

// An SMS-SUBMIT for the default service centre. The phone must already have
// passed isValidPhone().
SubmitPdu encodeSubmit(const QString& phone, const QString& text, bool statusReport);

// What a modem gives back: a received text or a delivery report.
struct IncomingPdu {
    enum Kind { Deliver, StatusReport } kind = Deliver;
    QString phone;        // sender, or recipient of the reported text
    QString text;         // the text received
    int reference = 0;    // status report: the reference of the text sent
    int status = 0;       // status report: 0 delivered
};
std::optional<IncomingPdu> decodeIncoming(const QByteArray& hex);

// Strict forms of what goes into an AT command line.
bool isValidPhone(const QString& phone);     // optional "+", 3 to 20 digits
bool isValidUssd(const QString& code);       // digits, "*", "#", "+"; 1 to 30
bool isValidPin(const QString& pin);         // 4 to 8 digits

// Semi-octets of a phone number, as the address fields carry them.
QByteArray packSemiOctets(const QString& digits);
QString unpackSemiOctets(const QByteArray& octets, int digitCount);

QByteArray packSeptets(const QByteArray& septets, int fillBits = 0);
QByteArray unpackSeptets(const QByteArray& octets, int septetCount, int fillBits = 0);

} // namespace tulm::sms

Q_DECLARE_METATYPE(tulm::sms::IncomingPdu)
