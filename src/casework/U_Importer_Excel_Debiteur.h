#pragma once

#include "casework/ImportDebiteur.h"
#include "widgets/SingleInstance.h"

#include <QDialog>
#include <QList>

class QLabel;
class QLineEdit;
class QListView;
class QStringListModel;
class QPushButton;
class QTableView;
class QTableWidget;
class QWidget;

class TF_Importer_Excel_Debiteur;
// The open window, nullptr when none is.
extern TF_Importer_Excel_Debiteur* F_Importer_Excel_Debiteur;

namespace tulm::casework {
class ApercuImport;
}

// Turns a spreadsheet (.xlsx, .xls or CSV) into confirmed debtor files of the
// client shown in the debtor file: writes the template, reads a workbook and
// recognises its columns, checks and previews every row, imports the
// accepted ones with their fees.
class TF_Importer_Excel_Debiteur : public QDialog {
    Q_OBJECT
public:
    explicit TF_Importer_Excel_Debiteur(QWidget* owner = nullptr);
    ~TF_Importer_Excel_Debiteur() override;

    void BtnModeleClick();
    void BtnFichierClick();
    void BtnImporterClick();
    // Reads, recognises and checks a workbook, with its progress shown and
    // "Annuler" offered; throws when it cannot be read.
    void ChargerFichier(const QString& fichier);

    const QList<tulm::casework::LigneExcel>& FLignes() const { return m_lignes; }
    const QList<int>& FNumeros() const { return m_numeros; }
    const tulm::casework::Presents& FPresents() const { return m_presents; }

    QWidget* PanHaut;
    QLabel* LblTitre;
    QLabel* LblClient;
    QLabel* LblEtapes;
    QTableWidget* GrilleColonnes;
    QLabel* LblEtat;
    QTableView* GrilleApercu;
    QListView* Memo; // the messages, one a row
    QWidget* PanBas;
    QPushButton* BtnModele;
    QPushButton* BtnFichier;
    QLineEdit* EdDepart;
    QPushButton* BtnImporter;
    QPushButton* BtnFermer;

private:
    void viderLecture();

    tulm::casework::Presents m_presents{};
    QList<tulm::casework::LigneExcel> m_lignes;
    QList<int> m_numeros;
    QString m_empreinte; // the print of the rows read
    tulm::casework::ApercuImport* m_apercu;
    QStringListModel* m_messages;
    tulm::widgets::SingleInstance<TF_Importer_Excel_Debiteur> m_instance{this, F_Importer_Excel_Debiteur};
};
