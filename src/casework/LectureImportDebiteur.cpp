#include "casework/ImportDebiteur.h"

#include "sheet/SheetRows.h"

using namespace Qt::StringLiterals;

namespace tulm::casework {

LectureImport LireClasseurImport(const QString& fichier, int depart)
{
    LectureImport out;
    const int ligneTitres = depart - 2; // from 0; -1: none
    const int ligneTitresMessage = depart <= 2 ? 0 : depart - 2;
    QStringList titres, titresMessage;
    const auto textes = [](const QVariantList& valeurs) {
        QStringList t;
        for (const QVariant& v : valeurs)
            t << TexteCelluleImport(v, u'T');
        return t;
    };
    std::optional<ColonnesLues> colonnes;
    int derniereColonne = -1;
    const auto& modele = colonnesImport();
    sheet::forEachSheetRow(fichier, [&](int ligne, const QVariantList& valeurs) {
        derniereColonne = std::max(derniereColonne, int(valeurs.size()) - 1);
        if (ligne == ligneTitres)
            titres = textes(valeurs);
        if (ligne == ligneTitresMessage)
            titresMessage = textes(valeurs);
        if (ligne < depart - 1)
            return;
        // The title row comes before the first data row.
        if (!colonnes)
            colonnes = ColonnesClasseur(titres, depart);
        LectureImport::Ligne l{ligne + 1, {}, {}};
        bool vide = true;
        for (int i = 0; i < NbColonnesImport; ++i) {
            const int source = colonnes->source[i];
            if (source >= 0 && source < valeurs.size()) {
                l.textes[i] = TexteCelluleImport(valeurs[source], modele[i].genre);
                vide = vide && l.textes[i].isEmpty();
            }
        }
        if (!vide)
            out.lignes << std::move(l);
    });
    out.colonnes = colonnes ? *colonnes : ColonnesClasseur(titres, depart);
    out.presents = PresentsClasseur(out.colonnes, derniereColonne);
    out.messages = MessagesColonnes(out.colonnes, titresMessage, derniereColonne);
    // The last used column is known only now: the checks come after the read.
    for (LectureImport::Ligne& l : out.lignes) {
        l.erreur = VerifierLigne(l.textes, out.presents);
        if (l.erreur.isEmpty()) {
            ++out.correctes;
        } else {
            out.messages << ErreurLigne(l.numero, l.erreur);
            ++out.erreurs;
        }
    }
    if (out.correctes == 0 && out.erreurs == 0)
        out.messages << AucuneLigne(depart);
    return out;
}

} // namespace tulm::casework
