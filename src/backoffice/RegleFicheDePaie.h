#pragma once

#include "db/Money.h"

#include <QString>

#include <optional>

// The payslip of a month, computed once from the employee's pay, the month's
// absences and lateness, commissions, loan and advance. No window, no query.
namespace tulm::backoffice {

// Hours as an exact decimal number. A stored number of hours becomes the
// shortest decimal that reads back as that number (what was typed: 1.1, not
// 1.100000000000000088...), so that hours times a rate never goes through a
// double. Sums stay exact.
class Heures {
public:
    static constexpr int MaxDecimales = 18;
    // Beyond this (a month has 744 hours), hours are refused.
    static constexpr qint64 MaxHeures = 1000000;

    Heures() = default;
    // Throws std::out_of_range for NaN, infinity or more than MaxHeures.
    static Heures depuisReel(double heures);
    // "1.5", "-0.25", "2"; nothing for anything else.
    static std::optional<Heures> depuisTexte(const QString& texte);

    Heures operator+(const Heures& autre) const;
    Heures& operator+=(const Heures& autre) { return *this = *this + autre; }
    bool operator==(const Heures& autre) const;

    // The nearest double, for the column that stores hours.
    double versReel() const;
    // Plain decimal text without trailing zeros: "1.5", "0", "-2".
    QString toString() const;
    // hours x rate, rounded half to even to four decimals.
    db::Money fois(db::Money taux) const;

private:
    Heures(__int128 mantisse, int decimales) : m_mantisse(mantisse), m_decimales(decimales) {}
    __int128 m_mantisse = 0; // the value is m_mantisse / 10^m_decimales
    int m_decimales = 0;
};

// The pay of a month is worked in 151.67 hours and days of 7 hours.
inline constexpr db::Money HeuresParMois = db::Money::fromCents(15167);
inline constexpr int HeuresParJour = 7;

// Hourly rate: salary / 151.67, to the cent (half to even).
db::Money tauxHoraire(db::Money salaire);
// Day rate: 7 x the hourly rate, to the cent.
db::Money tauxJournalier(db::Money horaire);

// A loan instalment is taken only while more than 10 of the loan remains.
bool echeanceDue(const std::optional<db::Money>& resteDernierPret);

// The year typed in the period dialog: a whole number from 1 to 9999, else nothing.
std::optional<int> lireAnnee(const QString& texte);

// What a payslip is computed from.
struct EntreesFiche {
    db::Money salaire;
    db::Money prime;
    db::Money salaireVirement; // the part paid by transfer
    int points = 0;            // absence points of the month
    Heures heures;             // hours late in the month
    db::Money commissions;     // the employee's agent commissions of the month
    // The employee's last loan: what remains of it and its instalment;
    // nothing when the employee has no loan.
    std::optional<db::Money> restePret;
    db::Money montantEcheance;
    db::Money acompte;         // the advance of the month (0 when none)
};

// The payslip row, as stored.
struct FicheDePaie {
    db::Money salaire;
    db::Money prime;
    int points = 0;
    db::Money retenuePoints;   // Retre_Point1
    Heures heures;
    db::Money retenueHeures;   // Retre_Heur1, to four decimals
    db::Money commissions;     // Somme_utilisateur
    db::Money retenuePret;     // Retre_Pret
    bool echeancePrise = false; // an instalment row goes with the payslip
    db::Money salaireVirement; // after the shortfall, when there is one
    db::Money acompte;
    db::Money total;           // "Total a Payer"
};

// Salary + bonus - absences - lateness - loan instalment + commissions -
// transfer part - advance. A negative total is taken from the transfer part
// (which may itself go negative) and the total is 0; a total of exactly 0
// leaves the transfer part as it is.
FicheDePaie calculerFiche(const EntreesFiche& e);

// Why the payslip of that month was not written, as the user reads it: the
// employee has one for that month already, or the database failed with
// `motif` (its own words, perhaps none).
QString ficheRefusee(int annee, int mois, bool dejaFaite, const QString& motif);

} // namespace tulm::backoffice
