/*
 * Shows the invoices in a statistics grid and turns the listed rows into a printable statement.
 * The constructor sets up the query and the columns, and adds the command that starts the
 * printing. Imprimer_EtatClick then wraps the same dataset Q for the report, finds a logo, lays
 * out the template from modeleEtat and previews the result. Template and data meet only through
 * names: the dataset "B_Q", the picture "Logo" and the band "Factures" must be spelt alike
 * wherever they appear.
 */
#include "backoffice/U_Stat_Facture.h"

#include "backoffice/StatStore.h"
#include "core/U_Data1.h"
#include "core/U_PRINCIPAL.h"
#include "report/ReportData.h"
#include "report/ReportLayout.h"
#include "report/ReportPreview.h"
#include "widgets/DataGrid.h"
#include "widgets/ModalRunner.h"

using namespace Qt::StringLiterals;
using tulm::report::BandKind;
using tulm::report::ReportBand;
using tulm::report::ReportItem;

TF_Stat_Facture* F_Stat_Facture = nullptr;

namespace {

// The amounts of the statement.
const QString FormatMontant = u"### ### ### ### ### ###.00  "_s;
// Serves both as the heading printed on the page and as the title given to the preview.
const QString Titre = u"Etat Facture"_s;

// Builds one framed text cell at the top of its band, with sizes in millimetres. Callers give only
// the horizontal alignment; vertical centring is added here. The heading, which wants no frame and
// a larger font, changes those settings on the returned item.
ReportItem texte(double x, double largeur, double hauteur, const QString& contenu, Qt::Alignment h = Qt::AlignLeft,
                 const QString& format = {}, bool gras = false)
{
    ReportItem i;
    i.geometryMm = QRectF(x, 0, largeur, hauteur);
    i.text = contenu;
    i.format = format;
    i.alignment = h | Qt::AlignVCenter;
    i.font.sizePt = 9;
    i.font.bold = gras;
    i.frameSides = tulm::report::FrameAll;
    return i;
}

ReportBand bande(BandKind kind, const QString& nom, double hauteur)
{
    ReportBand b;
    b.kind = kind;
    b.name = nom;
    b.heightMm = hauteur;
    return b;
}

} // namespace

TF_Stat_Facture::TF_Stat_Facture(QWidget* owner) : FenetreStat(owner, u"F_Stat_Facture"_s, u"Stat_Facture"_s, true)
{
    commande(u"Imprimer_Etat"_s, u"Imprimer Etat"_s, [this] { Imprimer_EtatClick(); });
    tulm::backoffice::StatStore::factures(Q);
    colonnes({{u"Num_Facture"_s, u"N° Facture"_s},
              {u"Num_Code_Client"_s, u"N° Client"_s},
              {u"Num_Code_Debiteur"_s, u"N°Debiteur"_s},
              {u"Date_Facture"_s, u"Date Facture"_s},
              {u"Date_Rappel"_s, u"Date Rappel"_s},
              {u"Mode_reglement"_s, u"Reglement"_s},
              {u"utilisateur"_s, u"utilisateur"_s},
              {u"HONORAIRES_TVA"_s, u"TVA"_s},
              {u"Timbre"_s, u"Timbre"_s},
              {u"HONORAIRES_TTC"_s, u"TTC"_s}},
             {u"HONORAIRES_TVA"_s, u"Timbre"_s, u"HONORAIRES_TTC"_s});
}

// Reads no data, so the template can be built without a window or an open query. The bands share
// the x positions of one column table, which keeps heads, lines and totals aligned.
tulm::report::ReportTemplate TF_Stat_Facture::modeleEtat()
{
    tulm::report::ReportTemplate t;
    t.page.orientation = tulm::report::Orientation::Landscape; // A4
    // Column heads and their fields, left to right, over the 277 mm of the page.
    struct Colonne {
        QString entete;
        QString champ;
        double largeur;
        // Decides the whole treatment of a column: an amount is right-aligned, formatted and
        // summed in the total band, any other column is left-aligned text with no total.
        bool montant;
    };
    // The widths must add up to 277: the five text columns take 28 + 36 + 30 + 34 + 38 = 166, the
    // three amounts 3 x 37 = 111.
    const Colonne colonnes[] = {
        {u"Date Facture"_s, u"Date_Facture"_s, 28, false},   {u"N° Facture"_s, u"Num_Facture"_s, 36, false},
        {u"N° Client"_s, u"Num_Code_Client"_s, 30, false},    {u"N°  Debiteur"_s, u"Num_Code_Debiteur"_s, 34, false},
        {u"Mode Reglement"_s, u"Mode_reglement"_s, 38, false}, {u"TVA"_s, u"HONORAIRES_TVA"_s, 37, true},
        {u"Timbre"_s, u"Timbre"_s, 37, true},                  {u"TTC"_s, u"HONORAIRES_TTC"_s, 37, true},
    };

    ReportBand titre = bande(BandKind::ReportTitle, u"Titre"_s, 28);
    ReportItem logo;
    logo.kind = tulm::report::ItemKind::Picture;
    logo.pictureSource = tulm::report::PictureSource::Value;
    logo.pictureRef = u"Logo"_s;
    logo.geometryMm = QRectF(0, 0, 45, 22);
    titre.items.push_back(logo);
    // From 50 to 227 mm, so the heading is centred on 138.5, the middle of the 277 mm, and clears
    // the logo, which ends at 45.
    ReportItem entete = texte(50, 177, 22, Titre, Qt::AlignHCenter);
    entete.frameSides = tulm::report::NoFrame;
    entete.font.sizePt = 18;
    entete.font.bold = true;
    titre.items.push_back(entete);

    ReportBand tetes = bande(BandKind::ColumnHeader, u"Entetes"_s, 8);
    ReportBand lignes = bande(BandKind::MasterData, u"Factures"_s, 7);
    lignes.dataset = u"B_Q"_s;
    ReportBand total = bande(BandKind::ReportSummary, u"Total"_s, 8);
    double x = 0;
    double debutMontants = 0;
    for (const Colonne& c : colonnes) {
        tetes.items.push_back(texte(x, c.largeur, 8, c.entete, Qt::AlignHCenter, {}, true));
        // For Timbre this gives B_Q."Timbre"; the line cell becomes [B_Q."Timbre"] and the total
        // [SUM(B_Q."Timbre", Factures)], where Factures is the name of the data band above.
        const QString champ = u"B_Q.\""_s + c.champ + u'"';
        if (c.montant) {
            // Zero means that no amount has been met yet, so the first column must not be an
            // amount. With the present widths this is set to 166 at the TVA column, and the "T O T
            // A L" cell runs from 0 to there.
            if (debutMontants == 0)
                debutMontants = x;
            lignes.items.push_back(texte(x, c.largeur, 7, u'[' + champ + u']', Qt::AlignRight, FormatMontant));
            total.items.push_back(texte(x, c.largeur, 8, u"[SUM("_s + champ + u", Factures)]"_s, Qt::AlignRight,
                                        FormatMontant, true));
        } else {
            // A blank keeps the text off the frame, as the amounts' format does on the right.
            lignes.items.push_back(texte(x, c.largeur, 7, u" ["_s + champ + u']', Qt::AlignLeft,
                                         c.champ == u"Date_Facture"_s ? u"dd/MM/yyyy"_s : QString()));
        }
        x += c.largeur;
    }
    // "T O T A L" under the columns before the amounts.
    total.items.insert(total.items.begin(), texte(0, debutMontants, 8, u"T O T A L"_s, Qt::AlignHCenter, {}, true));
    // The bands are copied here, so they must be complete by now.
    t.bands = {titre, tetes, lignes, total};
    return t;
}

void TF_Stat_Facture::Imprimer_EtatClick()
{
    tulm::report::ReportDataRegistry donnees;
    donnees.add(tulm::report::ReportDataset::fromDataset(u"B_Q"_s, Q));
    tulm::report::LayoutOptions options;
    // The company's own logo comes first; when there is none, the application's takes its place,
    // so that the title band still has a picture.
    QImage logo = tulm::backoffice::StatStore::logoSociete(Data1->C1);
    if (logo.isNull())
        logo = tulm::core::LogoApplication(256).toImage();
    options.pictures.insert(u"Logo"_s, logo);
    // The layout is worked out before the preview is built. The preview is a local object and
    // lives no longer than this call.
    tulm::report::ReportPreview apercu(tulm::report::ReportLayout::layout(modeleEtat(), donnees, options), Titre,
                                       this);
    tulm::widgets::ModalRunner::run(apercu);
}
