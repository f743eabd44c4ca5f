#pragma once

#include "db/Dataset.h"
#include "db/Money.h"
#include "widgets/DialogueSaisie.h"

#include <QDate>
#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>

class QLineEdit;

namespace tulm::db {
class Connection;
}

namespace tulm::widgets {

class DateEdit;

class DataGrid;
struct GridColumn;

// The shape of the payout dialogs: "Date Paiement" (D), the candidate rows of
// the dialog's own query Q in a read-only grid with a tick on each row and in
// its header (the ticks kept by the rows' key when Q is read again), and the
// read-only "Somme de la Selection:" showing the exact sum of one amount
// field over the ticked rows, kept up to date; "Valider" (OK) and "Annuler".
// On show, D takes the date `aujourdhui` gives and Q is read.
class DialogueCoches : public DialogueSaisie {
    Q_OBJECT
public:
    ~DialogueCoches() override;

    DateEdit* D;    // "Date Paiement"
    tulm::db::Dataset Q; // the candidates

    // The ticked rows of Q (dataset rows, ascending) and the sum of the
    // amount field over them.
    QList<int> lignesCochees() const;
    tulm::db::Money somme() const;

    // Runs the dialog; on OK `ecrire` writes the selection, all of it or
    // nothing (in its own transaction): a failure says "error", a lost
    // connection to the server says so (Error::Kind::SessionLost's text).
    // Returns whether the dialog was validated.
    bool executer(const std::function<void()>& ecrire);

protected:
    // What differs from one payout dialog to another.
    struct Liste {
        QString nomGrille;
        QList<GridColumn> colonnes;
        QStringList cle;       // the fields that identify a row
        QString champSomme;    // the amount summed over the ticked rows
        QString nomSomme;      // the object name of the sum's box
        QSize tailleMinimale;  // of the grid
        bool sommeEnJaune = false;
    };

    DialogueCoches(QWidget* owner, const QString& objectName, tulm::db::Connection& connection,
                   std::function<QDate()> aujourdhui);
    // Adds the grid over Q and the sum below it; Q is defined by then.
    void ajouterListe(const Liste& liste);

    DataGrid* grille() const { return m_grille; }
    QLineEdit* boiteSomme() const { return m_somme; }

    void showEvent(QShowEvent* event) override;

private:
    void afficherSomme();

    std::function<QDate()> m_aujourdhui;
    QString m_champSomme;
    DataGrid* m_grille = nullptr;
    QLineEdit* m_somme = nullptr;
};

} // namespace tulm::widgets
