#include "core/Rib.h"

#include <array>
#include <stdexcept>
#include <utility>

namespace tulm::core {

namespace {

// Bank codes and names as the transfer orders print them (some keep a
// trailing blank).
constexpr std::array<std::pair<const char16_t*, const char16_t*>, 25> Banks = {{
    {u"000", u"Non Banque"}, {u"001", u"BNA"},        {u"002", u"BEA"},      {u"003", u"BARD"},
    {u"004", u"CPA"},        {u"005", u"BDL"},        {u"006", u"EB"},       {u"007", u"CCP"},
    {u"008", u"TC "},        {u"010", u"CNMA"},       {u"011", u"CNEP"},     {u"012", u"CB "},
    {u"014", u"A B C "},     {u"020", u"NATEXIS"},    {u"021", u"SGA"},      {u"026", u"ABP"},
    {u"027", u"B N P"},      {u"029", u"TB TRUST"},   {u"031", u"HBA"},      {u"032", u"AGB"},
    {u"035", u"FRANSABANK"}, {u"036", u"CALYON"},     {u"037", u"HSBC"},     {u"038", u"ASBA"},
    {u"111", u"BA"},
}};

QString bankName(const QString& code)
{
    for (const auto& [c, name] : Banks)
        if (code == QStringView(c))
            return QString::fromUtf16(name);
    return {};
}

} // namespace

RibParts splitRib(const QString& rib)
{
    if (rib.size() != 20)
        return {};
    RibParts p{rib.mid(0, 3), rib.mid(3, 5), rib.mid(8, 10), rib.mid(18, 2), {}, {}};

    // Branch and account form a 15-digit number N; the key is 97 - (N x 100 mod 97).
    // N x 100 stays below 10^17, well inside 64 bits.
    quint64 n = 0;
    for (const QChar c : QStringView(rib).mid(3, 15)) {
        if (c < u'0' || c > u'9')
            throw std::invalid_argument(
                QStringLiteral("RIB invalide : le code agence et le numéro de compte ne doivent contenir que des "
                               "chiffres (%1).")
                    .arg(rib)
                    .toStdString());
        n = n * 10 + quint64(c.unicode() - u'0');
    }
    p.Cle_Calcul = QStringLiteral("%1").arg(97 - (n * 100) % 97, 2, 10, QLatin1Char('0'));
    if (p.Cle != p.Cle_Calcul)
        return {};
    p.Banque = bankName(p.Code_banque);
    return p;
}

} // namespace tulm::core
