/*
 * Pure functions over values already read: they decide and word the outcome, and the caller does
 * the querying and the display. premierManque names the first problem of a movement, and one table
 * turns that name into both a message and a field to focus. The balance test and the list filter
 * stand apart from that chain.
 */
#include "backoffice/RegleCaisse.h"

using namespace Qt::StringLiterals;

namespace tulm::backoffice {

bool estCaisse(const QString& compte)
{
    return compte == Caisse;
}

Manque premierManque(const MouvementSaisi& m)
{
    if (!m.date.isValid())
        return Manque::Date;
    // Text made only of spaces counts as missing, here and for the account.
    if (m.categorie.trimmed().isEmpty())
        return Manque::Categorie;
    if (m.compte.trimmed().isEmpty())
        return Manque::Compte;
    // An amount of zero passes; only an empty box or a negative amount is stopped.
    if (!m.montant || m.montant->isNegative())
        return Manque::Montant;
    return Manque::Rien;
}

namespace {

// What each missing field says and where it sends the focus.
struct Effet {
    Manque manque;
    const char16_t* message;
    const char16_t* champ;
};
// Rien has no entry, so effet() returns null for it and both lookups give an empty string. A new
// Manque value needs a row here to have a message.
constexpr Effet Effets[] = {
    {Manque::Date, u"Saisie la date", u"Datep"},
    {Manque::Categorie, u"Saisie le Catégorie", u"Categorie"},
    {Manque::Compte, u"Saisie le Compte", u"Compte1"},
    {Manque::Montant, u"Saisie le Montant", u"Montant"},
};

const Effet* effet(Manque manque)
{
    for (const Effet& e : Effets)
        if (e.manque == manque)
            return &e;
    return nullptr;
}

} // namespace

QString messageManque(Manque manque)
{
    const Effet* e = effet(manque);
    return e ? QString::fromUtf16(e->message) : QString();
}

QString champManque(Manque manque)
{
    const Effet* e = effet(manque);
    return e ? QString::fromUtf16(e->champ) : QString();
}

bool caisseSuffit(const QString& compte, bool categorieEncaissement, db::Money montant, db::Money soldeCompte)
{
    // The balance matters only for money leaving the cash box: with 500 in it, 500 passes and 501
    // does not.
    if (!estCaisse(compte) || categorieEncaissement)
        return true;
    return montant <= soldeCompte;
}

QString sensDeCategorie(bool categorieEncaissement)
{
    return categorieEncaissement ? SensEncaissement : SensDecaissement;
}

// Ticked conditions must all hold. The time is dropped before comparing, so a movement at 23:59 on
// the last day is kept; one without a valid date fails any date filter.
bool FiltreMouvements::garde(const QString& sensMouvement, const QDateTime& date) const
{
    if (parSens && sensMouvement != sens)
        return false;
    if (parDate) {
        const QDate jour = date.date();
        if (!jour.isValid() || jour < du || jour > au)
            return false;
    }
    return true;
}

QString FiltreMouvements::description() const
{
    QStringList parts;
    if (parSens)
        parts << sens;
    if (parDate)
        parts << u"du %1 au %2"_s.arg(du.toString(u"dd/MM/yyyy"_s), au.toString(u"dd/MM/yyyy"_s));
    return parts.join(u", "_s);
}

} // namespace tulm::backoffice
