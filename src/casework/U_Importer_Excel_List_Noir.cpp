/*
 * Imports black-list entries from a sheet through a map the user fills in by hand. Loading a file
 * puts its non-empty lines in a preview whose first row names the columns by number, and the user
 * types those numbers beside the fields. Validating then appends one record to
 * Data1->Client_List_Noir for each previewed line within the chosen range, converting every text
 * to its field's type. Records are posted one by one, so those stored before a stop or an error
 * remain. Column and line numbers count from 1 throughout the preview, the map and the range.
 */
#include "casework/U_Importer_Excel_List_Noir.h"

#include "casework/ImportDebiteur.h"
#include "core/U_Data1.h"
#include "core/schema/AppSchema.h"
#include "db/Schema.h"
#include "sheet/SheetRows.h"
#include "widgets/Messages.h"
#include "widgets/Progression.h"

#include <QAbstractTableModel>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <stdexcept>
#include <vector>

using namespace Qt::StringLiterals;
using tulm::db::Dataset;
using tulm::widgets::Messages;
using tulm::widgets::Progression;

namespace tulm::casework {

// The sheet as the preview shows it: the lines that hold a value with their
// texts, the columns that hold one. Row 0 holds the titles "Colonne_" + the
// sheet's column number (from 1), column 0 each line's number in the sheet.
class ApercuFeuille : public QAbstractTableModel {
public:
    struct Ligne {
        int numero;                          // in the sheet, from 1
        // The order by column is required: texte() searches this list by bisection.
        QList<std::pair<int, QString>> textes; // by column of the sheet, from 1, left to right
        // Empty when the line has no cell in that column. With cells in columns 1 and 4, asking
        // for 4 finds its text, while asking for 2 lands on the cell of column 4, whose number
        // differs, and gives an empty string.
        QString texte(int colonne) const
        {
            const auto it = std::lower_bound(textes.cbegin(), textes.cend(), colonne,
                                             [](const auto& t, int c) { return t.first < c; });
            return it != textes.cend() && it->first == colonne ? it->second : QString();
        }
    };

    using QAbstractTableModel::QAbstractTableModel;

    // Both lists change within one reset, since data() uses the entries of m_colonnes to look into
    // the lines. Two empty lists clear the preview.
    void remplir(QList<Ligne> lignes, QList<int> colonnes)
    {
        beginResetModel();
        m_lignes = std::move(lignes);
        m_colonnes = std::move(colonnes);
        endResetModel();
    }
    const QList<Ligne>& lignes() const { return m_lignes; }
    const QList<int>& colonnes() const { return m_colonnes; }

    int rowCount(const QModelIndex& parent = {}) const override
    {
        // One more than the lines, for the row of titles. A table has no children, hence 0 under a
        // valid parent.
        return parent.isValid() ? 0 : int(m_lignes.size()) + 1;
    }
    int columnCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : int(m_colonnes.size()) + 1;
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        // && binds tighter than ||, so the last test concerns only the top left corner, which
        // stays blank.
        if (role != Qt::DisplayRole || !index.isValid() || index.column() == 0 && index.row() == 0)
            return {};
        if (index.row() == 0)
            return titre(index.column());
        // Row 0 is the titles, so view row r shows m_lignes[r - 1]; columns are shifted by one in
        // the same way for the line numbers.
        const Ligne& l = m_lignes[index.row() - 1];
        if (index.column() == 0)
            return QString::number(l.numero);
        return l.texte(m_colonnes[index.column() - 1]);
    }
private:
    // Takes a view column of 1 or more. data() has already answered for the corner, so section - 1
    // is never negative here.
    QString titre(int section) const { return u"Colonne_"_s + QString::number(m_colonnes[section - 1]); }

    QList<Ligne> m_lignes;
    QList<int> m_colonnes;
};

} // namespace tulm::casework

using tulm::casework::ApercuFeuille;

namespace {

// The pointer refers to the schema's own column and is not the caller's to delete. An unknown name
// gives nullptr.
const tulm::db::Column* colonneListeNoir(const QString& nom)
{
    for (const tulm::db::Column& c : tulm::core::appSchema().table(u"Client_List_Noir")->columns)
        if (c.name == nom)
            return &c;
    return nullptr;
}

// Being noreturn, it can end a switch case without a break or a return. The text is stored as
// UTF-8, which ValiderClick decodes with fromUtf8, so accents and quotation marks survive.
[[noreturn]] void refus(const QString& texte)
{
    throw std::runtime_error(texte.toStdString());
}

// A sheet's text for a black-list field, converted to the field's type.
QVariant valeurChamp(const QString& champ, const QString& texte, int ligne)
{
    // champ must be a field of Client_List_Noir, as c is used without a test. The map meets this:
    // its names come from the same schema and cannot be edited.
    const tulm::db::Column* c = colonneListeNoir(champ);
    // Added to each refusal so that the user can find the cell, using the line number of the
    // sheet.
    const QString ou = u" (champ %1, ligne %2)"_s.arg(champ).arg(ligne);
    switch (c->type) {
    case tulm::db::Type::Date: {
        // An empty cell gives a null value, not an error; a text that does not read as a date
        // stops the import.
        if (texte.isEmpty())
            return QVariant();
        const auto d = tulm::casework::LireDateImport(texte);
        if (!d)
            refus(u"« %1 » n'est pas une date valide"_s.arg(texte) + ou);
        return *d;
    }
    case tulm::db::Type::Bool: {
        // Case is ignored, so "VRAI" and "vrai" both give true. An empty cell counts as false, and
        // a text outside the two lists, such as "oui", is refused rather than guessed.
        const QString t = texte.toLower();
        if (t.isEmpty() || t == u"0" || t == u"faux" || t == u"false")
            return false;
        if (t == u"1" || t == u"vrai" || t == u"true" || t == u"-1")
            return true;
        refus(u"« %1 » n'est pas une valeur Vrai/Faux valide"_s.arg(texte) + ou);
    }
    case tulm::db::Type::Text:
        // A size of 0 or less sets no limit. With a size of 50, a text of 50 passes and one of 51
        // is refused; nothing is cut short silently.
        if (c->size > 0 && texte.size() > c->size)
            refus(u"« %1 » dépasse les %2 caractères permis"_s.arg(texte).arg(c->size) + ou);
        return texte;
    default:
        return texte;
    }
}

} // namespace

TF_Importer_Excel_List_Noir::TF_Importer_Excel_List_Noir(QWidget* owner) : QDialog(owner)
{
    setObjectName(u"F_Importer_Excel_List_Noir"_s);
    setWindowTitle(u"Importer Excel"_s);
    resize(1000, 640);

    // The map: every field of the black list but its number, in the dataset's order.
    Fields1 = new QTableWidget(0, 2);
    Fields1->setObjectName(u"Fields1"_s);
    Fields1->setHorizontalHeaderLabels({u"Fields"_s, u"Colonne"_s});
    for (const tulm::db::Column& c : tulm::core::appSchema().table(u"Client_List_Noir")->columns) {
        if (c.name == u"Num_Client")
            continue;
        const int r = Fields1->rowCount();
        Fields1->insertRow(r);
        auto* nom = new QTableWidgetItem(c.name);
        // ValiderClick reads the field name back from this cell, so it must remain exactly as in
        // the schema. Only the column beside it is for typing.
        nom->setFlags(nom->flags() & ~Qt::ItemIsEditable);
        Fields1->setItem(r, 0, nom);
        Fields1->setItem(r, 1, new QTableWidgetItem);
    }

    m_apercu = new ApercuFeuille(this);
    Apercu = new QTableView;
    Apercu->setObjectName(u"Apercu"_s);
    Apercu->setModel(m_apercu);
    // A grid whose first row holds the titles.
    Apercu->horizontalHeader()->hide();
    Apercu->verticalHeader()->hide();
    Apercu->setEditTriggers(QAbstractItemView::NoEditTriggers);
    const auto saisie = [](const QString& nom, const QString& texte) {
        auto* e = new QLineEdit(texte);
        e->setObjectName(nom);
        return e;
    };
    Fichier = saisie(u"Fichier"_s, QString());
    Debut_De_ligne = saisie(u"Debut_De_ligne"_s, u"2"_s);
    Fin_De_ligne = saisie(u"Fin_De_ligne"_s, u"2"_s);

    auto* champs = new QFormLayout;
    champs->addRow(u"Fichier"_s, Fichier);
    champs->addRow(u"Debut De ligne"_s, Debut_De_ligne);
    champs->addRow(u"Fin De ligne"_s, Fin_De_ligne);

    const auto bouton = [](const QString& nom) {
        auto* b = new QPushButton(nom);
        b->setObjectName(nom);
        return b;
    };
    Import = bouton(u"Import"_s);
    Valider = bouton(u"Valider"_s);
    Annuler = bouton(u"Annuler"_s);
    Fermer = bouton(u"Fermer"_s);
    auto* boutons = new QHBoxLayout;
    for (QPushButton* b : {Fermer, Import, Valider, Annuler})
        boutons->addWidget(b);

    auto* corps = new QHBoxLayout;
    corps->addWidget(Fields1, 1);
    corps->addWidget(Apercu, 3);
    auto* page = new QVBoxLayout(this);
    page->addLayout(boutons);
    page->addLayout(champs);
    page->addLayout(corps, 1);

    connect(Fermer, &QPushButton::clicked, this, &QDialog::reject);
    connect(Annuler, &QPushButton::clicked, this, &QDialog::reject);
    connect(Import, &QPushButton::clicked, this, &TF_Importer_Excel_List_Noir::ImportClick);
    connect(Valider, &QPushButton::clicked, this, &TF_Importer_Excel_List_Noir::ValiderClick);
}

void TF_Importer_Excel_List_Noir::ImportClick()
{
    const QString fichier = Messages::instance().chooseOpenFile(QString(), QString(), u"*.xls;*.xlsx;*.csv (*.xls *.xlsx *.csv)"_s);
    if (fichier.isEmpty())
        return;
    Fichier->setText(fichier);
    Charger(fichier.trimmed());
}

void TF_Importer_Excel_List_Noir::Charger(const QString& fichier)
{
    // Cleared before reading, so that neither a cancel nor an exception leaves the lines of the
    // previous file ready to be imported.
    m_apercu->remplir({}, {});
    // Only the lines and the cells that hold a value are kept, within the
    // bound every import shares: a sheet that declares a huge extent costs
    // what it holds.
    QList<ApercuFeuille::Ligne> lignes;
    std::vector<bool> presentes; // by column of the sheet, from 0
    tulm::sheet::CellBudget budget(fichier);
    {
        Progression progression(u"Chargement.."_s, Progression::Mesure::Part, this);
        try {
            tulm::sheet::forEachSheetRow(
                fichier,
                [&](int ligne, const QList<tulm::sheet::SheetCell>& cellules) {
                    // Charged before the row's texts are built, so an oversized sheet is stopped
                    // before it takes up more memory.
                    budget.take(cellules.size());
                    // The reader counts lines and columns from 0, while the preview and the user
                    // count from 1.
                    ApercuFeuille::Ligne l{ligne + 1, {}};
                    l.textes.reserve(cellules.size());
                    for (const tulm::sheet::SheetCell& c : cellules)
                        l.textes.append({c.column + 1, tulm::casework::TexteCelluleImport(c.value, u'T')});
                    // back() needs a row with at least one cell and its cells ordered from left to
                    // right, so that the last is the furthest. With flags for columns 0 to 2 and a
                    // last cell in column 5, the list grows to 6 flags.
                    if (presentes.size() <= size_t(cellules.back().column))
                        presentes.resize(size_t(cellules.back().column) + 1, false);
                    for (const tulm::sheet::SheetCell& c : cellules)
                        presentes[size_t(c.column)] = true;
                    lignes.append(std::move(l));
                },
                [&](qint64 fait, qint64 total) { return progression.avancer(fait, total); });
        } catch (const tulm::sheet::ReadCancelled&) {
            // Nothing is loaded: nothing can be imported.
            Fichier->clear();
            Fin_De_ligne->setText(u"2"_s);
            return;
        }
    }
    QList<int> colonnes;
    // Turns the flags into column numbers: {true, false, true} gives {1, 3}, and column 2, empty
    // in the whole sheet, is not shown.
    for (size_t c = 0; c < presentes.size(); ++c)
        if (presentes[c])
            colonnes.append(int(c) + 1);
    // Worked out before the lines are moved into the model. It stays 0 when the sheet holds no
    // value.
    int derniere = 0;
    for (const ApercuFeuille::Ligne& l : lignes)
        derniere = std::max(derniere, l.numero);
    m_apercu->remplir(std::move(lignes), std::move(colonnes));
    // Each column as wide as its longest text among the first lines and the
    // last one (the largest line number).
    constexpr int LignesMesurees = 1000;
    const QFontMetrics fm(Apercu->font());
    const int lignesApercu = m_apercu->rowCount();
    for (int c = 0; c < m_apercu->columnCount(); ++c) {
        int largeur = 0;
        const auto mesurer = [&](int r) {
            largeur = std::max(largeur, fm.horizontalAdvance(m_apercu->index(r, c).data().toString()));
        };
        // Covers the titles and the first 1000 lines. With 5000 lines, rows 0 to 1000 are
        // measured, then row 5000 alone, which carries the widest line number; with 1000 lines or
        // fewer the loop has already seen them all.
        for (int r = 0; r < std::min(lignesApercu, LignesMesurees + 1); ++r)
            mesurer(r);
        if (lignesApercu > LignesMesurees + 1)
            mesurer(lignesApercu - 1);
        Apercu->setColumnWidth(c, largeur + 12);
    }
    Fin_De_ligne->setText(QString::number(derniere));
}

void TF_Importer_Excel_List_Noir::ValiderClick()
{
    bool okDebut = false, okFin = false;
    const int debut = Debut_De_ligne->text().trimmed().toInt(&okDebut);
    const int fin = Fin_De_ligne->text().trimmed().toInt(&okFin);
    // A bound that is not a whole number ends the action with nothing imported and the window
    // still open.
    if (!okDebut || !okFin)
        return;
    // For each preview column, the first field of the map that names it.
    QHash<int, QString> champs;
    // Read from the bottom up so that the upper row writes last and wins: if rows 2 and 5 both
    // name column 3, the field of row 2 receives it and that of row 5 receives nothing.
    for (int r = Fields1->rowCount() - 1; r >= 0; --r) {
        bool ok = false;
        const int c = Fields1->item(r, 1) ? Fields1->item(r, 1)->text().trimmed().toInt(&ok) : 0;
        // An empty or non-numeric cell leaves the field unmapped, and so does a number below 1.
        if (ok && c >= 1)
            champs[c] = Fields1->item(r, 0)->text();
    }
    // The lines of the range that hold a value: an empty line is no entry.
    QList<const ApercuFeuille::Ligne*> aImporter;
    // The entries point into the preview's own lines, so the preview must not be refilled before
    // the last use of aImporter below. Both bounds are included.
    for (const ApercuFeuille::Ligne& l : m_apercu->lignes())
        if (l.numero >= debut && l.numero <= fin)
            aImporter.append(&l);
    Dataset& l = Data1->Client_List_Noir;
    int faites = 0;
    bool arretee = false;
    try {
        Progression progression(u"Chargement.."_s, Progression::Mesure::Nombre, this);
        if (!l.isActive())
            l.open();
        for (const ApercuFeuille::Ligne* ligne : aImporter) {
            // Asked before append(), so a stop requested by the user leaves no half-filled record
            // behind.
            if (!progression.avancer(faites, aImporter.size())) {
                arretee = true;
                break;
            }
            l.append();
            // Only the columns the preview shows: a field mapped past them
            // keeps what a new entry is given.
            for (const int c : m_apercu->colonnes())
                if (const auto champ = champs.constFind(c); champ != champs.cend())
                    l[*champ] = valeurChamp(*champ, ligne->texte(c).trimmed(), ligne->numero);
            l.post();
            // Incremented only once the record is posted, so it is also the index of the next line
            // to import.
            ++faites;
        }
    } catch (const std::exception& e) {
        // The lines before stay; the line in progress is not saved.
        if (l.isEditing())
            l.cancel();
        l.close();
        l.open();
        Messages::critical(QString::fromUtf8(e.what()));
        return;
    }
    l.close();
    l.open();
    if (arretee) {
        // The next line to import is ready in "Debut De ligne".
        const int suivante = aImporter[faites]->numero;
        Debut_De_ligne->setText(QString::number(suivante));
        Messages::information(u"Importation arrêtée : %1 ligne(s) importée(s) sur %2. Les lignes à partir de la "
                              "ligne %3 ne sont pas importées : « Debut De ligne » vaut maintenant %3, « Valider » "
                              "importe la suite."_s
                                  .arg(faites)
                                  .arg(aImporter.size())
                                  .arg(suivante));
        return;
    }
    // Reached only when the whole range has been imported; a stop or an error returns earlier and
    // keeps the window open.
    accept();
}
