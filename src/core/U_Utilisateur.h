#pragma once

#include "db/Dataset.h"

#include <QDialog>
#include <QString>

class QPushButton;

namespace tulm::widgets {
class DataGrid;
}
namespace tulm::widgets {
class GridNavigator;
}

// The users window: the users on the left, the tasks of the user under the
// cursor on the right (ticked in "Select" when granted). It works on queries
// of its own over the live connection, so that nothing of the logged-in
// session changes before the next login.
//
// Passwords are never shown: the column "Mot de Passe" shows a fixed mask
// when a password is set, and what is typed there is stored only as its
// Argon2id hash (an empty entry keeps the stored hash); a user without a
// password is never saved. A user name is typed
// once, when the user is created, and must not exist yet. Deleting a user
// (never "admin"), after one confirmation, deletes the user's task rows with it, and copying the
// rights of another user happens as a whole or not at all.
class TF_Utilisateur : public QDialog {
    Q_OBJECT
public:
    explicit TF_Utilisateur(QWidget* owner = nullptr);
    ~TF_Utilisateur() override;

    // What the column "Mot de Passe" shows for a user who has a password.
    static const QString Masque;

    tulm::db::Dataset utilisateur;
    tulm::db::Dataset utilisateur_tache;

    QPushButton* Fermer;
    QPushButton* Charger_Tache_User;
    QPushButton* Transfert_Debiteur;
    QPushButton* Ajouter_Taches;
    tulm::widgets::DataGrid* cxGrid_Utilisateur;
    tulm::widgets::GridNavigator* Navigateur_Utilisateur;
    tulm::widgets::DataGrid* cxGrid_Tache;

    // Gives the tasks of the catalogue the current user does not have yet,
    // not granted.
    void Ajouter_TachesClick();
    // Replaces the current user's tasks by those of a user chosen in
    // TF_Charger_Tache_User.
    void Charger_Tache_UserClick();
    // Stores the hash of a new password for the current user (edits the row;
    // posting is left to the grid). An empty password changes nothing; one
    // shorter than LongueurMinimaleMotDePasse is refused (db::Error).
    void changerMotDePasse(const QString& password);

public Q_SLOTS:
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void definirRequetes();
    void construire();
    void posterModifications();
    void supprimerUtilisateur();
    QString utilisateurCourant() const;
};

extern TF_Utilisateur* F_Utilisateur;
