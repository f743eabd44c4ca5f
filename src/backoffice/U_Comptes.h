#pragma once

#include "backoffice/Commun.h"
#include "widgets/DialogueSaisie.h"
#include "widgets/SingleInstance.h"

#include <QDialog>

#include <memory>

class QComboBox;
class QPushButton;

namespace tulm::db {
class Dataset;
}
namespace tulm::widgets {
class DataGrid;
}

class TF_Comptes;
extern TF_Comptes* F_Comptes;

// The account dialog: name, type and creation date of a cash-book account,
// bound to the data module's Comptes.
class TF_ADD_MODIFIER_COMPTES : public tulm::widgets::DialogueSaisie {
    Q_OBJECT
public:
    explicit TF_ADD_MODIFIER_COMPTES(QWidget* owner = nullptr);
    QComboBox* Type1;
};

// The cash-book accounts and their validated balances. An account appears
// in the list once it has a validated movement; the cash box "CAISSE" cannot
// be deleted.
class TF_Comptes : public QDialog {
    Q_OBJECT
public:
    explicit TF_Comptes(QWidget* owner = nullptr);
    ~TF_Comptes() override;

    tulm::widgets::DataGrid* Grid;
    QPushButton* Ajoutter;
    QPushButton* Modifier;
    QPushButton* Supprimer;
    tulm::db::Dataset& Q_Compte() { return *m_soldes; }

    void AjoutterClick();
    void ModifierClick();
    void SupprimerClick();

public Q_SLOTS:
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void editerDansDialogue();
    bool locateCompteCourant();
    void etatComptes();

    std::unique_ptr<tulm::db::Dataset> m_soldes;
    tulm::widgets::SingleInstance<TF_Comptes> m_instance{this, F_Comptes};
};
