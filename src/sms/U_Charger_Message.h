#pragma once

#include <QDialog>

class QPlainTextEdit;

namespace tulm::widgets {
class DataGrid;
}

// The template picker: the template names, "Message_FR" (OK) and
// "Message_AR" (Yes).
class TF_Charger_Message : public QDialog {
    Q_OBJECT
public:
    explicit TF_Charger_Message(QWidget* owner = nullptr);
    tulm::widgets::DataGrid* grille;

protected:
    void showEvent(QShowEvent* event) override;
};

namespace tulm::sms {
// The "Model_Message" command of the record windows: the picker, modal;
// the memo receives the French text of the chosen template on "Message_FR",
// the Arabic text otherwise (the "Message_AR" button or the picker closed).
void ChargerModele(QWidget* owner, QPlainTextEdit* memo);
} // namespace tulm::sms
