/*
 * Converts between text and the hex PDUs a GSM modem exchanges. Outgoing text is first cut to one
 * message, which also settles its coding, then turned into septets or UCS-2 octets and placed
 * behind the header and the packed number. Incoming hex is read front to back through one Reader,
 * whose ok flag gathers overruns from every helper and is judged at the end. Septets travel
 * between the helpers one per byte; only the pack and unpack functions deal with the 7-bit layout.
 * The validators at the end check the form of numbers, codes and PINs.
 */
#include "Pdu.h"

#include <QRegularExpression>

#include <array>
#include <cctype>

namespace tulm::sms {

namespace {

// The GSM 03.38 default alphabet; 0x1B is the escape to the extension table.
constexpr std::array<char16_t, 128> Basic = {
    u'@', u'£', u'$', u'¥', u'è', u'é', u'ù', u'ì', u'ò', u'Ç', u'\n', u'Ø', u'ø', u'\r', u'Å', u'å',
    u'Δ', u'_', u'Φ', u'Γ', u'Λ', u'Ω', u'Π', u'Ψ', u'Σ', u'Θ', u'Ξ', 0x1B, u'Æ', u'æ', u'ß', u'É',
    u' ', u'!', u'"', u'#', u'¤', u'%', u'&', u'\'', u'(', u')', u'*', u'+', u',', u'-', u'.', u'/',
    u'0', u'1', u'2', u'3', u'4', u'5', u'6', u'7', u'8', u'9', u':', u';', u'<', u'=', u'>', u'?',
    u'¡', u'A', u'B', u'C', u'D', u'E', u'F', u'G', u'H', u'I', u'J', u'K', u'L', u'M', u'N', u'O',
    u'P', u'Q', u'R', u'S', u'T', u'U', u'V', u'W', u'X', u'Y', u'Z', u'Ä', u'Ö', u'Ñ', u'Ü', u'§',
    u'¿', u'a', u'b', u'c', u'd', u'e', u'f', u'g', u'h', u'i', u'j', u'k', u'l', u'm', u'n', u'o',
    u'p', u'q', u'r', u's', u't', u'u', u'v', u'w', u'x', u'y', u'z', u'ä', u'ö', u'ñ', u'ü', u'à',
};

struct Extension {
    char code;
    char16_t ch;
};
constexpr std::array<Extension, 10> Extended = {{
    {0x0A, u'\f'}, {0x14, u'^'}, {0x28, u'{'}, {0x29, u'}'}, {0x2F, u'\\'},
    {0x3C, u'['}, {0x3D, u'~'}, {0x3E, u']'}, {0x40, u'|'}, {0x65, u'€'},
}};
constexpr char Escape = 0x1B;

// The index in the table is the GSM code. 0x1B is refused because its slot stands for the escape,
// not for a character; a text holding it therefore ends up as UCS-2.
int basicCode(char16_t c)
{
    if (c == 0x1B)
        return -1;
    for (int i = 0; i < 128; ++i)
        if (Basic[i] == c)
            return i;
    return -1;
}

int extendedCode(char16_t c)
{
    for (const Extension& e : Extended)
        if (e.ch == c)
            return e.code;
    return -1;
}

// Reads octets from the hex text of a PDU; any overrun leaves ok false.
struct Reader {
    QByteArray bytes;
    int pos = 0;
    bool ok = true;
    // Past the end this returns 0 and clears ok, so callers can read several fields in a row and
    // test ok once afterwards.
    int octet()
    {
        if (pos >= bytes.size()) {
            ok = false;
            return 0;
        }
        return static_cast<unsigned char>(bytes[pos++]);
    }
    QByteArray take(int n)
    {
        // On a short field nothing is consumed and ok stays false for the rest of the PDU, since
        // nothing sets it back.
        if (n < 0 || pos + n > bytes.size()) {
            ok = false;
            return {};
        }
        QByteArray out = bytes.mid(pos, n);
        pos += n;
        return out;
    }
};

QString readAddress(Reader& r)
{
    // The length counts half-octets, not octets: 11 digits fill (11 + 1) / 2 = 6 octets, the last
    // half being filler.
    const int digits = r.octet();
    const int type = r.octet();
    const QByteArray field = r.take((digits + 1) / 2);
    if (!r.ok)
        return {};
    // The half-octet count is turned into whole septets: 11 half-octets are 44 bits, which hold 6
    // characters.
    if ((type & 0x70) == 0x50) // alphanumeric sender, in the default alphabet
        return fromGsm7(unpackSeptets(field, digits * 4 / 7));
    const QString number = unpackSemiOctets(field, digits);
    return (type & 0x70) == 0x10 ? u'+' + number : number;
}

QString decodeUserData(Reader& r, int dcs, bool hasHeader)
{
    // The unit of this length depends on the coding: octets for UCS-2 and 8-bit data, septets for
    // the default alphabet. That is why the two branches check the remaining size differently.
    const int udl = r.octet();
    const QByteArray rest = r.bytes.mid(r.pos);
    const bool ucs2 = (dcs & 0xC0) == 0 ? (dcs & 0x0C) == 0x08 : (dcs & 0xF0) == 0xE0 || (dcs & 0x0C) == 0x08;
    const bool eightBit = (dcs & 0xC0) == 0 && (dcs & 0x0C) == 0x04;
    if (ucs2 || eightBit) {
        QByteArray ud = rest.left(udl);
        if (ud.size() < udl) {
            r.ok = false;
            return {};
        }
        // The first octet gives the header's length without itself, hence the 1 added to skip it.
        if (hasHeader && !ud.isEmpty())
            ud = ud.mid(1 + static_cast<unsigned char>(ud[0]));
        if (eightBit)
            return QString::fromLatin1(ud);
        QString out;
        for (int i = 0; i + 1 < ud.size(); i += 2)
            out += QChar(static_cast<char16_t>((static_cast<unsigned char>(ud[i]) << 8) | static_cast<unsigned char>(ud[i + 1])));
        return out;
    }
    // Septets rounded up to octets: 160 septets need (1120 + 7) / 8 = 140 octets.
    if (rest.size() < (udl * 7 + 7) / 8) {
        r.ok = false;
        return {};
    }
    if (hasHeader && !rest.isEmpty()) {
        const int headerOctets = 1 + static_cast<unsigned char>(rest[0]);
        // Text after a header starts on a septet boundary. A 6-octet header takes 48 bits, so it
        // counts as 7 septets and leaves 49 - 48 = 1 fill bit to skip. The length includes those
        // header septets, so they are subtracted before unpacking.
        const int headerSeptets = (headerOctets * 8 + 6) / 7;
        const int fill = headerSeptets * 7 - headerOctets * 8;
        return fromGsm7(unpackSeptets(rest.mid(headerOctets), udl - headerSeptets, fill));
    }
    return fromGsm7(unpackSeptets(rest, udl));
}

} // namespace

// Gives one byte per septet, not yet packed; an extension character such as "€" gives two, the
// escape and its code. A single character outside both tables makes the whole result empty, which
// is how fitOneMessage knows to choose UCS-2.
std::optional<QByteArray> toGsm7(const QString& text)
{
    QByteArray out;
    out.reserve(text.size());
    for (QChar qc : text) {
        const char16_t c = qc.unicode();
        if (const int b = basicCode(c); b >= 0) {
            out += static_cast<char>(b);
        } else if (const int e = extendedCode(c); e >= 0) {
            out += Escape;
            out += static_cast<char>(e);
        } else {
            return std::nullopt;
        }
    }
    return out;
}

QString fromGsm7(const QByteArray& septets)
{
    QString out;
    out.reserve(septets.size());
    for (int i = 0; i < septets.size(); ++i) {
        const int s = septets[i] & 0x7F;
        if (s == Escape) {
            // An escape with nothing after it is dropped.
            if (i + 1 >= septets.size())
                break;
            const char code = septets[++i] & 0x7F;
            char16_t ch = u' ';
            bool found = false;
            for (const Extension& e : Extended)
                if (e.code == code) {
                    ch = e.ch;
                    found = true;
                }
            out += found ? QChar(ch) : QChar(Basic[code]); // an unknown escape reads as the basic character
        } else {
            out += QChar(Basic[s]);
        }
    }
    return out;
}

FittedText fitOneMessage(const QString& text)
{
    if (const auto septets = toGsm7(text)) {
        if (septets->size() <= MaxSeptets)
            return {Coding::Gsm7, text, false};
        int used = 0;
        int chars = 0;
        for (QChar c : text) {
            // The conversion above succeeded, so a character missing from the basic table must be
            // in the extension and costs two septets. Counting whole characters keeps the cut from
            // separating an escape from its code.
            const int cost = basicCode(c.unicode()) >= 0 ? 1 : 2;
            if (used + cost > MaxSeptets)
                break;
            used += cost;
            ++chars;
        }
        return {Coding::Gsm7, text.left(chars), true};
    }
    if (text.size() <= MaxUcs2Units)
        return {Coding::Ucs2, text, false};
    int units = MaxUcs2Units;
    // A character outside the 16-bit range takes two units; when the cut falls between them, the
    // first half is dropped too.
    if (text.at(units - 1).isHighSurrogate())
        --units;
    return {Coding::Ucs2, text.left(units), true};
}

// The first digit of each pair goes in the low half, and an odd last digit is paired with 0xF:
// "123" becomes 21 F3. The argument must hold digits only, so the "+" is removed beforehand.
QByteArray packSemiOctets(const QString& digits)
{
    QByteArray out;
    for (int i = 0; i < digits.size(); i += 2) {
        const int lo = digits.at(i).unicode() - u'0';
        const int hi = i + 1 < digits.size() ? digits.at(i + 1).unicode() - u'0' : 0xF;
        out += static_cast<char>((hi << 4) | lo);
    }
    return out;
}

QString unpackSemiOctets(const QByteArray& octets, int digitCount)
{
    static const char16_t Digits[] = u"0123456789*#abc";
    QString out;
    for (int i = 0; i < octets.size() && out.size() < digitCount; ++i) {
        const int o = static_cast<unsigned char>(octets[i]);
        for (int n : {o & 0xF, o >> 4})
            if (n != 0xF && out.size() < digitCount)
                out += QChar(Digits[n]);
    }
    return out;
}

// Each septet is placed above the bits still waiting in acc, and full octets leave from the
// bottom: 68 65 ("he") becomes E8 32. fillBits leaves that many zero bits before the first septet.
QByteArray packSeptets(const QByteArray& septets, int fillBits)
{
    QByteArray out;
    unsigned acc = 0;
    int bits = fillBits;
    for (char s : septets) {
        acc |= static_cast<unsigned>(s & 0x7F) << bits;
        bits += 7;
        while (bits >= 8) {
            out += static_cast<char>(acc & 0xFF);
            acc >>= 8;
            bits -= 8;
        }
    }
    if (bits > 0)
        out += static_cast<char>(acc & 0xFF);
    return out;
}

// The count is needed because 7 septets fill 49 of 56 bits, and the 7 spare bits would otherwise
// read as one more "@". When the octets run out first, the result is shorter than asked.
QByteArray unpackSeptets(const QByteArray& octets, int septetCount, int fillBits)
{
    QByteArray out;
    unsigned acc = 0;
    int bits = 0;
    int i = 0;
    bool skipFill = fillBits > 0;
    while (out.size() < septetCount) {
        if (bits < 7) {
            if (i >= octets.size())
                break;
            acc |= static_cast<unsigned>(static_cast<unsigned char>(octets[i++])) << bits;
            bits += 8;
            if (skipFill) {
                acc >>= fillBits;
                bits -= fillBits;
                skipFill = false;
                // With the fill removed, fewer than 7 bits may remain, so the loop checks again
                // before taking a septet.
                continue;
            }
        }
        out += static_cast<char>(acc & 0x7F);
        acc >>= 7;
        bits -= 7;
    }
    return out;
}

SubmitPdu encodeSubmit(const QString& phone, const QString& text, bool statusReport)
{
    const FittedText fitted = fitOneMessage(text);
    const bool international = phone.startsWith(u'+');
    const QString digits = international ? phone.mid(1) : phone;

    QByteArray tpdu;
    tpdu += static_cast<char>(statusReport ? 0x31 : 0x11); // SMS-SUBMIT, relative validity, report asked
    tpdu += '\0';                                           // reference given by the modem
    // Counts digits, not packed octets, and leaves out the "+", which the type octet on the next
    // line carries instead.
    tpdu += static_cast<char>(digits.size());
    tpdu += static_cast<char>(international ? 0x91 : 0x81);
    tpdu += packSemiOctets(digits);
    tpdu += '\0';                                           // protocol identifier
    if (fitted.coding == Coding::Gsm7) {
        // Dereferencing is sound here: fitOneMessage answers Gsm7 only after the whole text
        // converted, and a shortened start of it converts as well.
        const QByteArray septets = *toGsm7(fitted.text);
        tpdu += '\0';
        tpdu += static_cast<char>(0xAA);                    // four days
        tpdu += static_cast<char>(septets.size());
        tpdu += packSeptets(septets);
    } else {
        QByteArray ud;
        for (QChar c : fitted.text) {
            ud += static_cast<char>(c.unicode() >> 8);
            ud += static_cast<char>(c.unicode() & 0xFF);
        }
        tpdu += '\x08';
        tpdu += static_cast<char>(0xAA);
        tpdu += static_cast<char>(ud.size());
        tpdu += ud;
    }
    // The leading "00" is an empty service-centre field, which leaves the choice to the modem. The
    // length beside it counts the octets after that field, as AT+CMGS expects.
    return {"00" + tpdu.toHex().toUpper(), static_cast<int>(tpdu.size()), fitted};
}

std::optional<IncomingPdu> decodeIncoming(const QByteArray& hex)
{
    const QByteArray trimmed = hex.trimmed();
    if (trimmed.isEmpty() || trimmed.size() % 2 != 0)
        return std::nullopt;
    // QByteArray::fromHex skips characters that are not hex digits, which would shift the fields,
    // so they are refused first.
    for (char c : trimmed)
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return std::nullopt;
    Reader r{QByteArray::fromHex(trimmed)};
    r.take(r.octet()); // service centre
    const int first = r.octet();
    IncomingPdu out;
    // The low two bits of the first octet give the message type; the two types handled here lay
    // out their fields differently.
    switch (first & 0x03) {
    case 0x00: { // SMS-DELIVER
        out.kind = IncomingPdu::Deliver;
        out.phone = readAddress(r);
        r.octet(); // protocol identifier
        const int dcs = r.octet();
        r.take(7); // service-centre time stamp
        out.text = decodeUserData(r, dcs, first & 0x40);
        break;
    }
    case 0x02: { // SMS-STATUS-REPORT
        out.kind = IncomingPdu::StatusReport;
        out.reference = r.octet();
        out.phone = readAddress(r);
        r.take(7);
        r.take(7);
        out.status = r.octet();
        out.text = out.status == 0
                       ? QStringLiteral("Status report: SMS %1 to %2 delivered").arg(out.reference).arg(out.phone)
                       : QStringLiteral("Status report: SMS %1 to %2 not delivered (status %3)")
                             .arg(out.reference)
                             .arg(out.phone)
                             .arg(out.status);
        break;
    }
    default:
        return std::nullopt;
    }
    // Overruns made the fields above zero or empty without stopping the decoding, so a truncated
    // PDU is rejected here as a whole.
    if (!r.ok)
        return std::nullopt;
    return out;
}

bool isValidPhone(const QString& phone)
{
    // \A and \z bind the whole string; "$" would also accept a line break after the last digit.
    static const QRegularExpression re(QStringLiteral("\\A\\+?[0-9]{3,20}\\z"));
    return re.match(phone).hasMatch();
}

bool isValidUssd(const QString& code)
{
    // Quotes, commas and line breaks fall outside this set.
    static const QRegularExpression re(QStringLiteral("\\A[0-9*#+]{1,30}\\z"));
    return re.match(code).hasMatch();
}

bool isValidPin(const QString& pin)
{
    static const QRegularExpression re(QStringLiteral("\\A[0-9]{4,8}\\z"));
    return re.match(pin).hasMatch();
}

} // namespace tulm::sms
