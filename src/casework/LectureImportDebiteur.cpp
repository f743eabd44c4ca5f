#include "casework/ImportDebiteur.h"

#include <QCryptographicHash>
#include <QtEndian>

#include <vector>

using namespace Qt::StringLiterals;

namespace tulm::casework {

namespace {

// The texts of a row (its titles), one a column up to its last cell.
QStringList textesLigne(const QList<sheet::SheetCell>& cellules)
{
    QStringList t(cellules.back().column + 1);
    for (const sheet::SheetCell& c : cellules)
        t[c.column] = TexteCelluleImport(c.value, u'T');
    return t;
}

// The print of the rows read: their numbers and texts, as the workbook gave
// them, in an order and a form that do not depend on the workstation.
QString empreinteLignes(const QList<LectureImport::Ligne>& lignes)
{
    QCryptographicHash h(QCryptographicHash::Sha256);
    const auto nombre = [&h](qint32 n) {
        const qint32 le = qToLittleEndian(n);
        h.addData(QByteArrayView(reinterpret_cast<const char*>(&le), sizeof le));
    };
    for (const LectureImport::Ligne& l : lignes) {
        nombre(l.numero);
        for (const QString& t : l.textes) {
            const QByteArray utf8 = t.toUtf8();
            nombre(qint32(utf8.size()));
            h.addData(utf8);
        }
    }
    return QString::fromLatin1(h.result().toHex());
}

} // namespace

LectureImport LireClasseurImport(const QString& fichier, int depart, const sheet::ReadProgress& progression,
                                 qint64 limite)
{
    LectureImport out;
    const int ligneTitres = depart - 2; // from 0; -1: none
    const int ligneTitresMessage = depart <= 2 ? 0 : depart - 2;
    QStringList titres, titresMessage;
    std::optional<ColonnesLues> colonnes;
    // For each workbook column up to the last one read, the template column
    // it fills (-1: none).
    std::vector<int> modeleDe;
    int derniereColonne = -1;
    const auto& modele = colonnesImport();
    // Every row kept holds the 41 texts of the template.
    sheet::CellBudget budget(fichier, limite);
    sheet::forEachSheetRow(
        fichier,
        [&](int ligne, const QList<sheet::SheetCell>& cellules) {
            derniereColonne = std::max(derniereColonne, cellules.back().column);
            if (ligne == ligneTitres)
                titres = textesLigne(cellules);
            if (ligne == ligneTitresMessage)
                titresMessage = textesLigne(cellules);
            if (ligne < depart - 1)
                return;
            // The title row comes before the first data row.
            if (!colonnes) {
                colonnes = ColonnesClasseur(titres, depart);
                for (int i = 0; i < NbColonnesImport; ++i) {
                    const int source = colonnes->source[i];
                    if (source < 0)
                        continue;
                    if (modeleDe.size() <= size_t(source))
                        modeleDe.resize(size_t(source) + 1, -1);
                    modeleDe[size_t(source)] = i;
                }
            }
            LectureImport::Ligne l{ligne + 1, {}, {}};
            bool vide = true;
            for (const sheet::SheetCell& c : cellules) {
                if (size_t(c.column) >= modeleDe.size())
                    break; // the cells come left to right
                const int i = modeleDe[size_t(c.column)];
                if (i < 0)
                    continue;
                l.textes[i] = TexteCelluleImport(c.value, modele[i].genre);
                vide = vide && l.textes[i].isEmpty();
            }
            if (!vide) {
                budget.take(NbColonnesImport);
                out.lignes << std::move(l);
            }
        },
        progression);
    out.colonnes = colonnes ? *colonnes : ColonnesClasseur(titres, depart);
    // The last column is at least the first, an empty sheet's too.
    derniereColonne = std::max(derniereColonne, 0);
    out.presents = PresentsClasseur(out.colonnes, derniereColonne);
    out.messages = MessagesColonnes(out.colonnes, titresMessage, derniereColonne);
    out.empreinte = empreinteLignes(out.lignes);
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
