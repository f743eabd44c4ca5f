#pragma once

#include "core/PetitDialogue.h"

class QLineEdit;
class QPushButton;

// Asks the name of a new archive: "ARCHIVE" proposed, selected, with the focus.
class TF_Sauvgarder_Archive : public tulm::core::PetitDialogue {
    Q_OBJECT
public:
    explicit TF_Sauvgarder_Archive(QWidget* owner = nullptr);

    QLineEdit* A1;
    QPushButton* OK;
    QPushButton* Annuler;

protected:
    void showEvent(QShowEvent* event) override;
};

extern TF_Sauvgarder_Archive* F_Sauvgarder_Archive;
