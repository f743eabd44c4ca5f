/*
 * Builds the Excel template a user fills in to import debtors, and the message shown once it is
 * saved. Both sheets are generated from the same colonnesImport() table, so titles, examples and
 * help text stay in step with each other. Writes go to the sheet added last, so the first sheet is
 * filled completely before the second is added.
 */
#include "casework/ImportDebiteur.h"

#include "sheet/XlsxWriter.h"

using namespace Qt::StringLiterals;

namespace tulm::casework {

namespace {

// Column widths of the template, in screen pixels as the window speaks of
// them, turned into the spreadsheet's characters of the default font.
double largeur(int pixels)
{
    // 220 pixels give (220 - 5) / 7 = 30.7 characters, 130 give 17.9.
    return (pixels - 5) / 7.0;
}

bool colonneLarge(const ColonneImport& c)
{
    // Titles are compared exactly, so a column renamed in the table falls back to the 130-pixel
    // width.
    const QStringView t(c.titre);
    return t == u"Adresse" || t == u"Libellé de la créance" || t == u"Observation";
}

} // namespace

void EcrireModeleImport(const QString& chemin)
{
    sheet::XlsxWriter w(chemin);
    w.addSheet(u"Débiteurs"_s);
    const auto& colonnes = colonnesImport();
    for (int i = 0; i < NbColonnesImport; ++i) {
        const ColonneImport& c = colonnes[i];
        w.writeBanner(0, i, QString::fromUtf16(c.titre), 0xFFFFFF, 0x000080);
        w.writeText(1, i, QString::fromUtf16(c.exemple1));
        w.writeText(2, i, QString::fromUtf16(c.exemple2));
        w.setColumnWidth(i, largeur(colonneLarge(c) ? 220 : 130));
    }
    w.addSheet(u"Mode d'emploi"_s);
    w.writeHeader(0, {u"Colonne"_s, u"Titre"_s, u"Obligatoire"_s, u"Ce qu'il faut mettre"_s});
    for (int i = 0; i < NbColonnesImport; ++i) {
        const ColonneImport& c = colonnes[i];
        w.writeText(i + 1, 0, LettreColonne(i));
        w.writeText(i + 1, 1, QString::fromUtf16(c.titre));
        w.writeText(i + 1, 2, QString::fromUtf16(c.obligatoire));
        w.writeText(i + 1, 3, QString::fromUtf16(c.aide));
    }
    // The field rows end at row NbColonnesImport, so that count must stay below 43 for this text
    // to keep a row of its own.
    w.writeText(43, 0,
                u"Remplir la feuille « Débiteurs » : une ligne par débiteur. Supprimez les colonnes inutiles et les "
                "deux lignes d'exemple. Les colonnes sont reconnues par leur titre : l'ordre n'a pas d'importance. "
                "Écrire les numéros de téléphone, RIB et CCP en texte (avec le 0 initial)."_s);
    w.setColumnWidth(3, largeur(420));
    w.close(); // the first sheet added is the one the workbook opens on
}

QString ModeleEnregistre(const QString& chemin)
{
    return u"Modèle enregistré :\r\n"_s + chemin + u"\r\n\r\n"_s
        + u"Gardez les colonnes utiles de la feuille « Débiteurs » (supprimez les 2 lignes d'exemple), enregistrez, "
          "puis cliquez « Choisir mon fichier Excel »."_s;
}

} // namespace tulm::casework
