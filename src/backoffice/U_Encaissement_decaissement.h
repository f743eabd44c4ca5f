#pragma once

#include "backoffice/RegleCaisse.h"
#include "widgets/SingleInstance.h"

#include <QDialog>

#include <memory>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QMenu;
class QPushButton;
class QTabWidget;
class QToolButton;

namespace tulm::db {
class Dataset;
}
namespace tulm::widgets {
class DateEdit;
class DataGrid;
}

class TF_Encaissement_decaissement;
extern TF_Encaissement_decaissement* F_Encaissement_decaissement;

// The filter of the cash book ("Fitler par"): by direction and by period.
class TF_Filter_Encaissement_decaissement : public QDialog {
    Q_OBJECT
public:
    explicit TF_Filter_Encaissement_decaissement(QWidget* owner = nullptr);

    QCheckBox* B1;
    QComboBox* Encaissement;
    QCheckBox* B2;
    tulm::widgets::DateEdit* D1;
    tulm::widgets::DateEdit* D2;
    QPushButton* OK;
    QPushButton* Annuler;

    // The conditions as the dialog shows them.
    tulm::backoffice::FiltreMouvements filtre() const;

protected:
    void showEvent(QShowEvent* event) override;
};

// The cash book: the agency's money movements, in and out, each on a cash
// account and a category. A movement is stored as soon as it is made
// ("Nouveau"), stays pending while it is edited, and counts in the balances
// once validated; a cash-out may not take more than the cash box holds.
class TF_Encaissement_decaissement : public QDialog {
    Q_OBJECT
public:
    explicit TF_Encaissement_decaissement(QWidget* owner = nullptr);
    ~TF_Encaissement_decaissement() override;

    QTabWidget* Pages;
    tulm::widgets::DataGrid* Grid;
    QWidget* Panel_Record;     // the movement's editors
    QComboBox* Categorie;
    QComboBox* Compte1;
    QComboBox* mode_reglement;
    QLabel* Image;             // the receipt picture
    QCheckBox* Affiche_Total;
    QPushButton* Valider;      // "Valider" on a pending movement, "Modifier" on a validated one
    QPushButton* Decaissement_Supprimer;
    QToolButton* Ajouter_Categorie;
    QMenu* MenuRecherche;
    QAction* Imprimer1;

    void NouveauClick();
    void FilterClick();
    void ValiderClick();
    void SupprimerClick();
    void Ajouter_CategorieClick();
    void l_ImageClick();
    void Imprimer_ImageClick();
    void ExporterClick();
    void Imprimer1Click();
    void Affiche_TotalClick();

    // The receipt picture of the current movement.
    QString cheminRecu() const;

public Q_SLOTS:
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    tulm::db::Dataset& mouvements() const;
    void afficher();
    void chargerListes();
    void focusChamp(const QString& field);
    void valider();
    void rouvrir();

    tulm::widgets::SingleInstance<TF_Encaissement_decaissement> m_instance{this, F_Encaissement_decaissement};
    std::unique_ptr<class TF_Categorie> m_categoriesPropres; // when none was made at start-up
};
