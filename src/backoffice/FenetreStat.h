#pragma once

#include "db/Dataset.h"

#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

class QHBoxLayout;
class QPushButton;

namespace tulm::widgets {
class DateEdit;
class DataGrid;
struct GridColumn;
} // namespace tulm::widgets

// The shape of the statistics lists: "Fermer" and "Chercher" on the left of
// the top bar, "  Transfert vers " on its right, for a window with a period
// "Date Debut" (D1), "Date Fin" (D2) and "Filtrer" (B_Filter), and a
// read-only grid over the window's own query Q with its find panel and
// footer. On show a period window takes the server's date for both days and
// reads at once. "Chercher" or a double click opens the current row's debtor
// file. Enter moves to the next control as Tab does (the grid keeps it).
class FenetreStat : public QDialog {
    Q_OBJECT
public:
    tulm::db::Dataset Q;
    tulm::widgets::DateEdit* D1 = nullptr;
    tulm::widgets::DateEdit* D2 = nullptr;
    tulm::widgets::DataGrid* grid() const { return m_grid; }

    // Reads the rows of the period D1..D2 (both days included) again, behind
    // the loading splash; a failing read leaves the grid empty, unsaid.
    void FiltrerClick();
    // Opens the debtor file of the current row.
    void ChercherClick();
    // The grid to a spreadsheet file under the window's export name.
    void TransfertClick();

protected:
    // `avecPeriode`: the window lists the rows of a period.
    FenetreStat(QWidget* owner, const QString& objectName, const QString& nomExport, bool avecPeriode);

    // A command of the top bar, left of the export, run guarded.
    QPushButton* commande(const QString& name, const QString& caption, std::function<void()> action);
    // The grid's columns; its footer counts the rows under the first one and
    // sums the fields of `sommes`.
    void colonnes(const QList<tulm::widgets::GridColumn>& colonnes, const QStringList& sommes);
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QString m_nomExport;
    QHBoxLayout* m_commandes;
    tulm::widgets::DataGrid* m_grid;
    bool m_premierAffichage = true;
};

namespace tulm::backoffice {

// Opens the debtor file of code `code` of client `numClient` modally, owned
// by `owner`, through the main window's registry: the data module's Client
// stands on that client and the search hand-over (Rech_Debiteur,
// Num_Debiteur_Rech) names the file. When the client is not found nothing
// opens (never another client's file) and false is returned. However it
// ends, Rech_Debiteur is false again and Client is closed when it was.
bool ouvrirDebiteur(QWidget* owner, const QVariant& numClient, const QString& code);

} // namespace tulm::backoffice
