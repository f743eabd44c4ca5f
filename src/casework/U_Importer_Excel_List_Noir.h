#pragma once

#include <QDialog>
#include <QList>
#include <QStringList>

class QLineEdit;
class QPushButton;
class QTableWidget;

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
    QTableWidget* Apercu;    // row 0 titles "Colonne_" + c, row k line k of the sheet
    QLineEdit* Fichier;
    QLineEdit* Debut_De_ligne;
    QLineEdit* Fin_De_ligne;
    QPushButton* Import;
    QPushButton* Valider;
    QPushButton* Annuler;
    QPushButton* Fermer;

private:
    QList<QStringList> m_lignes; // the sheet from A1, line k at index k - 1
};
