#pragma once

#include "db/Money.h"
#include "sheet/SheetRows.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <array>
#include <optional>

// The rules of the debtor import from a spreadsheet: the template's 41
// columns, how a workbook's titles are recognised, how a cell becomes text,
// how each row is checked, and the texts the window shows. Pure functions:
// TF_Importer_Excel_Debiteur reads the file and stores the debtors, the tests
// check these as tables.
namespace tulm::casework {

using tulm::db::Money;

constexpr int NbColonnesImport = 41;

// One column of the template. `champ` is the debtor column it fills; the
// five mandatary columns name columns the debtor table does not have and are
// carried without being stored. `genre`: T text, P phone, D date, N number.
struct ColonneImport {
    const char16_t* titre;
    const char16_t* champ;
    const char16_t* obligatoire;
    const char16_t* aide;
    const char16_t* synonymes; // normalised, separated by "|"
    char16_t genre;
    const char16_t* exemple1;  // the template's two example debtors
    const char16_t* exemple2;
};

const std::array<ColonneImport, NbColonnesImport>& colonnesImport();

// Index of the template columns the checks and the import look at.
enum : int { ColNom = 0, ColSociete = 2, ColNaissance = 22, ColMontant = 24, ColFrais = 25, ColContrat = 26 };

// One workbook row as texts in template order (TLigneExcel).
using LigneExcel = std::array<QString, NbColonnesImport>;
using Presents = std::array<bool, NbColonnesImport>;

// Whether the debtor file keeps the template column's text in capitals (its
// editors upper-case the names, the company, the activity, the address, the
// wilaya and the region): the import stores them the same way, so that the
// debtor file's duplicate check finds the debtors it imported.
bool EnMajusculesImport(int colonne);

// "A".."Z", "AA".."ZZ", then "AAA" and on, for a column index from 0.
QString LettreColonne(int n);

// A title reduced to what identifies it: accents taken off, lower case,
// digits and letters kept, blanks and punctuation dropped, characters above
// 127 kept ("N° RC" gives "n°rc").
QString NormaliserTitre(const QString& titre);

// The template column a title names, -1 when none.
int IndexColonneImport(const QString& titre);

// Blanks and control characters (codes up to 32) taken off both ends; a
// non-breaking blank is text and stays.
QString RognerImport(const QString& texte);

// The text of one cell as the reader gives it (invalid: empty), read for a
// column of kind `genre`.
QString TexteCelluleImport(const QVariant& cellule, char16_t genre);

// A date as typed: d/m/yyyy (also with "." or "-"), yyyy/mm/dd, or a date
// serial number; a time after a blank or a "T" is ignored.
std::optional<QDate> LireDateImport(const QString& texte);

// An amount as typed: blanks, "DA" and thousands dots ignored, "," or "." as
// decimal mark.
std::optional<Money> LireMontantImport(const QString& texte);

// An amount written back in the shortest plain form: "1234.5", "1000".
QString TexteMontantImport(Money m);

// "Ligne de départ": a whole number, 2 when it is not one, at least 1.
int Depart(const QString& texte);

// Where each template column is read in the workbook.
struct ColonnesLues {
    std::array<int, NbColonnesImport> source; // workbook column, -1 when none
    bool ordreModele = false;                 // no titles: column n is template column n
};

// From the title row's texts (empty when the start row is 1): columns
// recognised by their titles, the first of two alike wins; fewer than two
// recognised means the template's order.
ColonnesLues ColonnesClasseur(const QStringList& titres, int depart);

// The template columns the workbook has, `derniereColonne` being its last
// used column (from 0; -1 for an empty sheet).
Presents PresentsClasseur(const ColonnesLues& colonnes, int derniereColonne);

// The message list's lines about the columns: which were recognised (or that
// the template's order is used), then the workbook columns left unused.
// `titres` is the row above the start row (the first row when it is 1 or 2).
QStringList MessagesColonnes(const ColonnesLues& colonnes, const QStringList& titres, int derniereColonne);

// Checks one row and writes its amounts and dates back in their fixed form.
// Returns the error, empty when the row is accepted.
QString VerifierLigne(LigneExcel& ligne, const Presents& presents);

// The status label after the checks.
QString EtatApresControle(const QString& nomFichier, int correctes, int erreurs);

// The row error in the message list.
QString ErreurLigne(int numero, const QString& erreur);

// The closing line when the sheet held no data row at all.
QString AucuneLigne(int depart);

// The question before importing.
QString QuestionImport(int lignes);

// What the window says after an import: the rows stored, those of the
// file stored by an earlier import (skipped), those that failed, and those
// left when the user stopped the import.
struct Bilan {
    QString etat;
    QString message;
};
Bilan BilanImport(int importes, int echecs, int deja = 0, int restantes = 0);

// What the window says of a file whose rows were stored, `deja` of the
// `correctes`, by an earlier import for the same client (empty when none).
QString DejaImportees(int deja, int correctes);

// The rows of a file all stored already: nothing to import.
QString RienAImporter(int correctes);

// A row whose import failed, in the message list.
QString EchecLigneImport(int numero, const QString& erreur);

} // namespace tulm::casework

namespace tulm::casework {

// Writes the import template: sheet "Débiteurs" (titles, two example
// debtors as text) and sheet "Mode d'emploi", the first one active.
// Throws std::runtime_error with a French text when it cannot be written.
void EcrireModeleImport(const QString& chemin);

// What the window says once the template is written.
QString ModeleEnregistre(const QString& chemin);

} // namespace tulm::casework

namespace tulm::casework {

// A workbook read for the import: its columns recognised, every non-empty
// row from the start row on as texts with its verdict.
struct LectureImport {
    // What identifies the rows read (their numbers and texts, hashed): the
    // same rows read again, from the same file saved again or not, give the
    // same print, so an import run again knows the rows it already stored.
    QString empreinte;
    struct Ligne {
        int numero;        // the workbook's row number, from 1
        LigneExcel textes; // amounts and dates written back when accepted
        QString erreur;    // empty when accepted
    };
    ColonnesLues colonnes;
    Presents presents{};
    QList<Ligne> lignes;
    QStringList messages; // the message list: columns, then rows in error
    int correctes = 0;
    int erreurs = 0;
};

// Reads the sheet a file opens on (.xlsx streamed, .xls, CSV) from the
// start row `depart`, recognises its columns and checks every row. What it
// keeps (41 texts a row) is bounded by `limite` cells; `progression` hears
// how far the read has got and may stop it (sheet::ReadCancelled). Throws
// std::runtime_error with a French text when the file cannot be read.
LectureImport LireClasseurImport(const QString& fichier, int depart, const sheet::ReadProgress& progression = {},
                                 qint64 limite = sheet::CellBudget::DefaultLimit);

} // namespace tulm::casework
