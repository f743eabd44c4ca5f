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
    if (m.categorie.trimmed().isEmpty())
        return Manque::Categorie;
    if (m.compte.trimmed().isEmpty())
        return Manque::Compte;
    if (!m.montant || m.montant->isNegative())
        return Manque::Montant;
    return Manque::Rien;
}

QString messageManque(Manque manque)
{
    switch (manque) {
    case Manque::Date:
        return u"Saisie la date"_s;
    case Manque::Categorie:
        return u"Saisie le Catégorie"_s;
    case Manque::Compte:
        return u"Saisie le Compte"_s;
    case Manque::Montant:
        return u"Saisie le Montant"_s;
    case Manque::Rien:
        break;
    }
    return {};
}

QString champManque(Manque manque)
{
    switch (manque) {
    case Manque::Date:
        return u"Datep"_s;
    case Manque::Categorie:
        return u"Categorie"_s;
    case Manque::Compte:
        return u"Compte1"_s;
    case Manque::Montant:
        return u"Montant"_s;
    case Manque::Rien:
        break;
    }
    return {};
}

bool caisseSuffit(const QString& compte, bool categorieEncaissement, db::Money montant, db::Money soldeCompte)
{
    if (!estCaisse(compte) || categorieEncaissement)
        return true;
    return montant <= soldeCompte;
}

QString sensDeCategorie(bool categorieEncaissement)
{
    return categorieEncaissement ? SensEncaissement : SensDecaissement;
}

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
