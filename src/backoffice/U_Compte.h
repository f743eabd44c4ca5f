#pragma once

#include "widgets/RecordForm.h"
#include "widgets/SingleInstance.h"

class QLabel;
class QPushButton;

class TF_Compte;
extern TF_Compte* F_Compte;

// A picture stored in a field: shown from the current row, replaced by a PNG
// file the user picks.
class EditeurLogo : public QWidget {
    Q_OBJECT
public:
    EditeurLogo(tulm::db::Dataset& dataset, const QString& field, QWidget* parent = nullptr);
    QLabel* Image;
    QPushButton* Charger;
    void afficher();
    void charger();

private:
    tulm::db::Dataset& m_dataset;
    QString m_field;
};

// The agency's own bank accounts, by which transfer orders and remitted
// cheques name the account they are drawn on or paid into.
class TF_Compte : public tulm::widgets::RecordForm {
    Q_OBJECT
public:
    explicit TF_Compte(QWidget* owner = nullptr);
    EditeurLogo* Logo;

protected:
    // A label empty or already used: the edit is given up without a word.
    void validateRecord() override;

private:
    tulm::widgets::SingleInstance<TF_Compte> m_instance{this, F_Compte};
};
