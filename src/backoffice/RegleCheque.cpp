/*
 * Small decisions on plain values, with no state: a number, a date, a lateness test and the set of
 * commands a user gets for one cheque.
 */
#include "backoffice/RegleCheque.h"

using namespace Qt::StringLiterals;

namespace tulm::backoffice {

QString numCodeCheque(const QDate& dateServeur, qint64 num)
{
    // The running number is not padded, so the text grows with it: 7 ends in "007" and 100 in
    // "00100".
    return dateServeur.toString(u"yyyyMM"_s) + u"00"_s + QString::number(num);
}

QDate dateRappelCheque(const QDate& dateReglement)
{
    return dateReglement.isValid() ? dateReglement.addDays(10) : QDate();
}

bool chequeEnRetard(const QDate& dateRappel, bool regle, const QDate& aujourdhui)
{
    return dateRappel.isValid() && !regle && dateRappel <= aujourdhui;
}

CommandesCheque commandesCheque(const DroitsCheque& droits, const QString& utilisateur, const QString& auteur,
                                bool regle)
{
    const bool admin = utilisateur == u"admin";
    CommandesCheque c;
    c.ajouterVisible = droits.ajouter;
    c.reglerActif = admin || (regle ? droits.devalider : droits.regler);
    // Adding and settling are decided before this return because they do not depend on the author.
    // For anyone else the remaining commands keep their false defaults. Being admin lifts only the
    // author test: changing, deleting and printing still need their rights.
    if (!admin && utilisateur != auteur)
        return c;
    c.modifierVisible = droits.modifier;
    c.editionActive = droits.modifier;
    c.supprimerVisible = droits.supprimer;
    c.imprimerVisible = droits.imprimer;
    return c;
}

} // namespace tulm::backoffice
