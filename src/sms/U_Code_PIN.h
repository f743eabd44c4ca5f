#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;

// Asks the SIM card's PIN when the modem needs one and the workstation has
// none it may send: a masked field, "Valider" and "Annuler". Only a PIN of
// 4 to 8 digits, other than the one the SIM just refused, is accepted.
class TF_Code_PIN : public QDialog {
    Q_OBJECT
public:
    // refuse: the SIM refused the PIN it was given (never shown).
    TF_Code_PIN(bool refuse, const QString& pinRefuse, QWidget* owner = nullptr);
    ~TF_Code_PIN() override;

    QLabel* Message;
    QLineEdit* Code_PIN;
    QPushButton* Valider;
    QPushButton* Annuler;

    QString code() const;

public Q_SLOTS:
    void accept() override;

private:
    QString m_pinRefuse;
};
