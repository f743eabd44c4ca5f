/*
 * Computes a pay slip in exact decimals, without letting binary fractions into the amounts. Hours,
 * typed or given as a double, are turned into text and parsed into an integer mantissa with a
 * count of decimals; fois() then multiplies them by a rate and rounds once. calculerFiche derives
 * the hourly rate, the daily rate from it, then the deductions and the total. The remaining
 * functions read the year and word a refusal.
 */
#include "backoffice/RegleFicheDePaie.h"

#include <charconv>
#include <cmath>
#include <stdexcept>
#include <string>

using namespace Qt::StringLiterals;
using tulm::db::Money;

namespace tulm::backoffice {

namespace {

// n must not exceed 38: 10^38 is the largest power of ten an __int128 holds.
__int128 puissanceDix(int n)
{
    __int128 p = 1;
    for (int i = 0; i < n; ++i)
        p *= 10;
    return p;
}

// "[-]digits[.digits][e[+-]digits]" as an exact decimal, its decimals brought
// within [0, MaxDecimales] (rounded half to even past them); nothing for any
// other text or for more than MaxHeures.
std::optional<std::pair<__int128, int>> lireDecimal(const std::string& s)
{
    size_t i = 0;
    bool negatif = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+'))
        negatif = s[i++] == '-';
    __int128 mantisse = 0;
    int chiffres = 0, significatifs = 0, decimales = 0;
    bool point = false;
    for (; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '.' && !point) {
            point = true;
            continue;
        }
        if (c < '0' || c > '9')
            break;
        ++chiffres;
        if (point)
            ++decimales;
        // Leading zeros add no significant digit, but those after the point were already counted
        // as decimals: "0.05" gives mantissa 5 with 2 decimals.
        if (mantisse == 0 && c == '0')
            continue;
        // At most 36 significant digits keep the mantissa below 10^36, inside the range of
        // __int128.
        if (++significatifs > 36)
            return std::nullopt;
        mantisse = mantisse * 10 + (c - '0');
    }
    if (chiffres == 0)
        return std::nullopt;
    if (i < s.size()) {
        if (s[i] != 'e' && s[i] != 'E')
            return std::nullopt;
        int exposant = 0;
        // from_chars does not accept a plus sign, so it is stepped over. For text ending in "e",
        // s[i + 1] is the string's terminating null, and the empty range that follows is refused
        // as a number.
        const auto r = std::from_chars(s.data() + i + 1 + (s[i + 1] == '+' ? 1 : 0), s.data() + s.size(), exposant);
        if (r.ec != std::errc() || r.ptr != s.data() + s.size())
            return std::nullopt;
        if (exposant > 40 || exposant < -400)
            return std::nullopt;
        // The exponent only shifts the decimal count: "1.5e-3" is mantissa 15 with 4 decimals.
        // "2e3" gives -3 decimals, and the next step multiplies it out to 2000 with none.
        decimales -= exposant;
    }
    if (mantisse != 0 && decimales < 0) {
        if (decimales < -10)
            return std::nullopt;
        mantisse *= puissanceDix(-decimales);
    }
    if (decimales < 0)
        decimales = 0;
    if (decimales > Heures::MaxDecimales) {
        // Past 10^-18 hours nothing of an amount moves: rounded half to even.
        const int enTrop = decimales - Heures::MaxDecimales;
        // Past 38 surplus digits the divisor would not fit an __int128; a mantissa below 10^36
        // divided by 10^39 or more rounds to zero anyway.
        mantisse = enTrop > 38 ? 0 : db::divideHalfEven(mantisse, puissanceDix(enTrop));
        decimales = Heures::MaxDecimales;
    }
    // The sign is still held apart here, so one comparison limits negative hours as well. The
    // limit itself is accepted.
    if (mantisse > Heures::MaxHeures * puissanceDix(decimales))
        return std::nullopt;
    return std::pair{negatif ? -mantisse : mantisse, decimales};
}

} // namespace

Heures Heures::depuisReel(double heures)
{
    if (!std::isfinite(heures))
        throw std::out_of_range("hours are not a number");
    char texte[64];
    // to_chars writes the shortest text that reads back as the same double, so 0.1 is taken as one
    // tenth and not as its long binary expansion.
    const auto r = std::to_chars(texte, texte + sizeof texte, heures);
    const auto d = lireDecimal(std::string(texte, r.ptr));
    if (!d)
        throw std::out_of_range("hours out of range");
    return Heures(d->first, d->second);
}

std::optional<Heures> Heures::depuisTexte(const QString& texte)
{
    const QString t = texte.trimmed();
    // lireDecimal would accept an exponent, which depuisReel needs; typed hours may not have one.
    // A decimal comma is refused too, as the parser knows only the point.
    if (t.contains(u'e', Qt::CaseInsensitive))
        return std::nullopt;
    const auto d = lireDecimal(t.toStdString());
    if (!d)
        return std::nullopt;
    return Heures(d->first, d->second);
}

Heures Heures::operator+(const Heures& autre) const
{
    // Both mantissas are brought to the larger number of decimals first: 1.5 + 0.25 becomes 150 +
    // 25, that is 175 with 2 decimals.
    const int d = std::max(m_decimales, autre.m_decimales);
    return Heures(m_mantisse * puissanceDix(d - m_decimales) + autre.m_mantisse * puissanceDix(d - autre.m_decimales),
                  d);
}

bool Heures::operator==(const Heures& autre) const
{
    // Compared at a common scale, so 1.5 and 1.50 are equal although they are stored differently.
    const int d = std::max(m_decimales, autre.m_decimales);
    return m_mantisse * puissanceDix(d - m_decimales) == autre.m_mantisse * puissanceDix(d - autre.m_decimales);
}

QString Heures::toString() const
{
    __int128 m = m_mantisse < 0 ? -m_mantisse : m_mantisse;
    int d = m_decimales;
    while (d > 0 && m % 10 == 0) {
        m /= 10;
        --d;
    }
    std::string chiffres;
    // The loop body runs at least once, so zero prints as "0" and not as an empty text.
    do {
        chiffres.insert(chiffres.begin(), char('0' + int(m % 10)));
        m /= 10;
    } while (m != 0);
    if (d > 0) {
        // Zeros are added until one digit stands before the point: mantissa 5 with 2 decimals goes
        // from "5" to "005", then "0.05".
        if (int(chiffres.size()) <= d)
            chiffres.insert(0, size_t(d + 1 - int(chiffres.size())), '0');
        chiffres.insert(chiffres.size() - size_t(d), 1, '.');
    }
    if (m_mantisse < 0)
        chiffres.insert(chiffres.begin(), '-');
    return QString::fromStdString(chiffres);
}

double Heures::versReel() const
{
    return toString().toDouble();
}

Money Heures::fois(Money taux) const
{
    // mantissa x rate (in ten-thousandths) / 10^decimals: at most 10^24 x 10^14.
    return Money::fromRaw(db::divideHalfEven(m_mantisse * taux.raw(), puissanceDix(m_decimales)));
}

Money tauxHoraire(Money salaire)
{
    return salaire.dividedBy(HeuresParMois, Money::Round::Cent);
}

Money tauxJournalier(Money horaire)
{
    // Starts from the hourly rate already rounded to the cent, so the daily rate agrees with the
    // hourly one and can differ slightly from a direct division of the salary.
    return (horaire * HeuresParJour).rounded(Money::Round::Cent);
}

bool echeanceDue(const std::optional<Money>& resteDernierPret)
{
    // Exactly 10 left is not due, and neither is an employee without a loan.
    return resteDernierPret && *resteDernierPret > Money::fromUnits(10);
}

std::optional<int> lireAnnee(const QString& texte)
{
    bool ok = false;
    // The number is taken literally: "24" means year 24, with no century added.
    const int annee = texte.trimmed().toInt(&ok);
    if (!ok || annee < 1 || annee > 9999)
        return std::nullopt;
    return annee;
}

FicheDePaie calculerFiche(const EntreesFiche& e)
{
    const Money horaire = tauxHoraire(e.salaire);
    const Money jour = tauxJournalier(horaire);
    FicheDePaie f;
    f.salaire = e.salaire;
    f.prime = e.prime;
    f.salaireVirement = e.salaireVirement;
    f.points = e.points;
    f.retenuePoints = jour * e.points;
    f.heures = e.heures;
    f.retenueHeures = e.heures.fois(horaire);
    f.commissions = e.commissions;
    f.echeancePrise = echeanceDue(e.restePret);
    f.retenuePret = f.echeancePrise ? e.montantEcheance : Money();
    f.acompte = e.acompte;
    f.total = f.salaire + f.prime - f.retenuePoints - f.retenueHeures - f.retenuePret + f.commissions -
              f.salaireVirement - f.acompte;
    // When the deductions exceed what is due, the shortfall comes off the transferred part and the
    // total stops at zero. With salary 1000, transfer 800 and advance 300 the total is -100, so
    // the transfer becomes 700. Adding works because the total is negative, and it must happen
    // before the total is reset.
    if (f.total.isNegative()) {
        f.salaireVirement += f.total;
        f.total = Money();
    }
    return f;
}

QString ficheRefusee(int annee, int mois, bool dejaFaite, const QString& motif)
{
    const QString periode = u"%1/%2"_s.arg(mois, 2, 10, QChar(u'0')).arg(annee);
    // An existing slip takes precedence: the database's reason is then ignored.
    if (dejaFaite)
        return u"La fiche de paie de %1 de cet employé existe déjà : elle n'a pas été refaite. Pour la calculer à "
               "nouveau, supprimez d'abord celle qui existe."_s.arg(periode);
    const QString raison = motif.trimmed();
    // A blank reason counts as none. The two-argument arg() replaces both markers in one pass, so
    // a "%1" inside the database's own text is left as it is.
    return raison.isEmpty()
               ? u"La fiche de paie de %1 n'a pas été enregistrée : la base de données n'a pas donné de raison. Rien "
                 "n'a été écrit."_s.arg(periode)
               : u"La fiche de paie de %1 n'a pas été enregistrée : la base de données a répondu « %2 ». Rien n'a été "
                 "écrit."_s.arg(periode, raison);
}

} // namespace tulm::backoffice
