#pragma once

#include "core/PetitDialogue.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

// Lists the archives of one folder (Edit1) to choose the one to open.
class TF_Liste_Archive : public tulm::core::PetitDialogue {
    Q_OBJECT
public:
    explicit TF_Liste_Archive(QWidget* owner = nullptr);

    QLabel* Header;
    QListWidget* ListBox1; // archive files, without their extension
    QListWidget* ListBox2; // hidden: folders whose name ends in .zqbak
    QLineEdit* Edit1;      // hidden: the folder listed
    QPushButton* Ouvrir;
    QPushButton* Annuler;

    // The chosen archive's name as listed; empty when none is selected.
    QString selection() const;
    // Fills both lists from the folder of Edit1 (done when shown).
    void remplir();

protected:
    void showEvent(QShowEvent* event) override;
};

extern TF_Liste_Archive* F_Liste_Archive;
