#pragma once

#include <QDialog>
#include <QList>
#include <QStringList>

class QLineEdit;
class QPushButton;
class QTableView;
class QTableWidget;

namespace tulm::casework {
class ApercuFeuille;
}

// Fills the black list from a spreadsheet (.xlsx, .xls or CSV): the user
// maps the sheet's columns (numbered from 1) to black-list fields and picks
// the first and last lines, numbered as the sheet numbers them.
class TF_Importer_Excel_List_Noir : public QDialog {
    Q_OBJECT
public:
    explicit TF_Importer_Excel_List_Noir(QWidget* owner = nullptr);

    void ImportClick();
    // Loads a file into the preview; throws when it cannot be read.
    void Charger(const QString& fichier);
    void ValiderClick();

    QTableWidget* Fields1;   // field name, spreadsheet column
    // Row 0 the titles "Colonne_" + c, then each line of the sheet that holds
    // a value, numbered as the sheet numbers it; only the columns that hold
    // a value are shown, so that the preview is the size of what the file
    // holds and not of the extent it declares.
    QTableView* Apercu;
    QLineEdit* Fichier;
    QLineEdit* Debut_De_ligne;
    QLineEdit* Fin_De_ligne;
    QPushButton* Import;
    QPushButton* Valider;
    QPushButton* Annuler;
    QPushButton* Fermer;

private:
    tulm::casework::ApercuFeuille* m_apercu;
};
