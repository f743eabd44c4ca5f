#pragma once

#include <QDialog>

class QPushButton;
class QVBoxLayout;

namespace tulm::core {

// A small centred dialog without system menu buttons, whose Enter moves to
// the next control (the key is swallowed), closed by its own two buttons.
class PetitDialogue : public QDialog {
    Q_OBJECT
public:
    PetitDialogue(QWidget* owner, const QString& objectName, const QString& caption);

protected:
    // Adds the row of the two buttons under `column`: `okName` ("okCaption")
    // closes with Accepted, "Annuler" with Rejected; neither takes Enter.
    void boutons(QVBoxLayout* column, const QString& okName, const QString& okCaption, QPushButton*& ok,
                 QPushButton*& annuler);
    void keyPressEvent(QKeyEvent* event) override;
};

} // namespace tulm::core
