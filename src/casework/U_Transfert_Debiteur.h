#pragma once

#include "widgets/SingleInstance.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

class TF_Transfert_Debiteur;
extern TF_Transfert_Debiteur* F_Transfert_Debiteur;

// Moves debtor files from one agent ("Transfert Depuis", chosen here) to
// another ("Transfert Vers": the user selected in the users window, or the
// one given). "Nombre Transfert" starts at the giving agent's count: by
// default every file moves; at most that many of the giving agent's
// lowest-numbered files move. A count that is not a whole number of at least
// 0, or the same agent on both sides, is refused before anything moves.
class TF_Transfert_Debiteur : public QDialog {
    Q_OBJECT
public:
    explicit TF_Transfert_Debiteur(QWidget* owner = nullptr, const QString& receveur = {});

    QComboBox* utilisateur;   // the giving agent
    QLabel* Nombre_Depuis;    // the giving agent's files
    QLabel* Transfert_Vers;   // the receiving agent
    QLabel* Nombre_Vers;      // the receiving agent's files
    QLineEdit* N;             // the number of files to move
    QLabel* Total;            // the giving agent's count plus N (lime green)
    QPushButton* Valider;
    QPushButton* Annuler;

    QString receveur() const { return m_receveur; }

    // Moves the files and says "Transfert TERMINER", or how many moved of
    // how many when fewer did; a refusal is said and nothing moves (the
    // dialog stays open).
    void ValiderClick();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void choisirDonneur();

    QString m_receveur;
    qlonglong m_nombreDepuis = 0;
    tulm::widgets::SingleInstance<TF_Transfert_Debiteur> m_instance{this, F_Transfert_Debiteur};
};
