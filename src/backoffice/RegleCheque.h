#pragma once

#include <QDate>
#include <QString>

// The rules of the cheque remittance register.
namespace tulm::backoffice {

// The remittance number: the server's year in four digits, its month in two,
// "00", then the running number without leading zeros (2026, March, 17:
// "2026030017"). The running number goes on across months and years.
QString numCodeCheque(const QDate& dateServeur, qint64 num);

// The reminder date: ten days after the remittance.
QDate dateRappelCheque(const QDate& dateReglement);

// A cheque is overdue from its reminder date on while unsettled.
bool chequeEnRetard(const QDate& dateRappel, bool regle, const QDate& aujourdhui);

// The user's rights on the register.
struct DroitsCheque {
    bool ajouter = false;
    bool modifier = false;
    bool supprimer = false;
    bool regler = false;
    bool devalider = false;
    bool imprimer = false;
};

// What the register lets the user do on the current cheque.
struct CommandesCheque {
    bool ajouterVisible = false;
    bool reglerActif = false;
    bool modifierVisible = false;
    bool editionActive = false;
    bool supprimerVisible = false;
    bool imprimerVisible = false;
    bool operator==(const CommandesCheque&) const = default;
};

// Only the author of a cheque (or "admin") may change, delete or print it;
// settling follows its own rights (un-settling a settled cheque needs the
// un-settle right), always allowed to "admin". Names compare exactly.
CommandesCheque commandesCheque(const DroitsCheque& droits, const QString& utilisateur, const QString& auteur,
                                bool regle);

} // namespace tulm::backoffice
