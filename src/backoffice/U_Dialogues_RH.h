#pragma once

#include "backoffice/Commun.h"
#include "widgets/DialogueSaisie.h"

class QComboBox;
namespace tulm::widgets {
class DateEdit;
}
class QLabel;
class QLineEdit;

namespace tulm::db {
class Dataset;
}

// The small dialogs of the staff records, each bound to the current row of
// its dataset (the advance dialog excepted: its values are copied on OK).

class TF_Ajoutter_Modifier_Conge : public tulm::widgets::DialogueSaisie {
    Q_OBJECT
public:
    explicit TF_Ajoutter_Modifier_Conge(QWidget* owner = nullptr);
    QLabel* J; // the days of the leave
    // Shows the days between the two dates (both included), nothing when one is missing.
    void compterJours();
};

class TF_Ajoutter_Modifier_Pointage : public tulm::widgets::DialogueSaisie {
    Q_OBJECT
public:
    explicit TF_Ajoutter_Modifier_Pointage(QWidget* owner = nullptr);
    QComboBox* Justifier; // "Justifier" (true) or "Non Justifier" (false)
};

class TF_Ajoutter_Modifier_Retard : public tulm::widgets::DialogueSaisie {
    Q_OBJECT
public:
    explicit TF_Ajoutter_Modifier_Retard(QWidget* owner = nullptr);
};

class TF_Ajoutter_Modifier_Avertissement : public tulm::widgets::DialogueSaisie {
    Q_OBJECT
public:
    explicit TF_Ajoutter_Modifier_Avertissement(QWidget* owner = nullptr);
};

class TF_Ajouttrt_Modifier_Pret : public tulm::widgets::DialogueSaisie {
    Q_OBJECT
public:
    explicit TF_Ajouttrt_Modifier_Pret(QWidget* owner = nullptr);
};

class TF_Ajoutter_Modifier_Acompte : public tulm::widgets::DialogueSaisie {
    Q_OBJECT
public:
    // The year starts at the server's year, the date at the server's date.
    TF_Ajoutter_Modifier_Acompte(const QDate& aujourdhui, QWidget* owner = nullptr);
    QLineEdit* Annee;
    QComboBox* Mois;
    QLineEdit* Montant;
    tulm::widgets::DateEdit* D;
};
