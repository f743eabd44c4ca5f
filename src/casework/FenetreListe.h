#pragma once

#include "db/Dataset.h"

#include <QDateTime>
#include <QDialog>
#include <QString>
#include <QVariant>

#include <functional>

class QHBoxLayout;
class QPushButton;
class QVBoxLayout;

namespace tulm::widgets {
class DataGrid;
}

namespace tulm::casework {

// A read-only list from which an agent reaches a debtor file: a bar of
// controls above a grid (whole rows selected, find panel always shown, a
// search 20 ms after the last key) and a command bar below it. A double click
// on a row runs Chercher, as the "Chercher" command does.
class FenetreListe : public QDialog {
    Q_OBJECT
public:
    FenetreListe(QWidget* owner, const QString& objectName, const QString& caption);

    widgets::DataGrid* grille() const { return m_grille; }
    db::Dataset& lignes() const { return *m_lignes; }

    // "Chercher" and a double click on a row.
    virtual void Chercher() = 0;

protected:
    // What the window reads when it is first shown (run guarded, once).
    virtual void charger() {}
    void showEvent(QShowEvent* event) override;
    // Makes the grid over `rows`: the first thing a window's constructor does.
    void creerGrille(db::Dataset& rows);
    // A command of the bar below the grid, run guarded.
    QPushButton* commande(const QString& name, const QString& caption, std::function<void()> action);
    // The row of controls above the grid.
    QHBoxLayout* barreHaut() const { return m_haut; }

private:
    bool m_charge = false;
    db::Dataset* m_lignes = nullptr;
    widgets::DataGrid* m_grille = nullptr;
    QVBoxLayout* m_layout;
    QHBoxLayout* m_haut;
    QHBoxLayout* m_bas;
};

// The row of the reminders agenda a debtor file is opened for: its kind, step
// and date, with which the file picks its tab and row.
struct RappelOuvert {
    QString genre;
    QString procedure;
    QDateTime date;
};

// Opens the debtor file of code `code` of the client `numClient` modally,
// owned by `owner`: the data module's Client moves to that client, the file
// reads the search hand-over (and the reminder's, when one is given). When the
// client is not found nothing is opened (never another client's file) and
// false is returned. `avant` runs once the client is found, before the file
// opens. Client is closed again afterwards when it was closed.
bool ouvrirDossierDebiteur(QWidget* owner, const QVariant& numClient, const QString& code,
                           const RappelOuvert* rappel = nullptr, const std::function<void()>& avant = {});

// A text column a list's query adds to its table's (read, never written).
db::FieldDef texteLu(const QString& name, int size);

// Runs `action` with the loading splash "Chargement.." shown.
void avecChargement(const std::function<void()>& action);

} // namespace tulm::casework
