#pragma once

#include <QDialog>
#include <QList>
#include <QPair>
#include <QString>

#include "widgets/SingleInstance.h"

class QComboBox;
class QLineEdit;
class QPushButton;

namespace tulm::db {
class Dataset;
}
namespace tulm::report {
class ReportTemplate;
}
namespace tulm::widgets {
class DataGrid;
}

class TF_Fiche_De_Paie;
extern TF_Fiche_De_Paie* F_Fiche_De_Paie;

// The payroll listing: the payslips of one month for every employee, shown,
// filtered, printed and exported.
class TF_Fiche_De_Paie : public QDialog {
    Q_OBJECT
public:
    explicit TF_Fiche_De_Paie(QWidget* owner = nullptr);
    ~TF_Fiche_De_Paie() override;

    QPushButton* Fermer;
    QComboBox* Mois;        // the periods that have payslips, "Annee / Mois"
    QLineEdit* Mois_Choisi; // the chosen period's month
    QPushButton* Imprimer;
    QPushButton* cxButton3; // "  Transfert vers "
    tulm::widgets::DataGrid* G;

    tulm::db::Dataset& Personnel_Salaire();
    // Reads the periods again and shows the first one.
    void lirePeriodes();
    // Shows the payslips of the period chosen in Mois.
    void choisirPeriode();

    // The grid's filter on column values: only rows whose `champ` shows
    // `valeur`; an empty value lifts the condition on that column.
    void filtrerColonne(const QString& champ, const QString& valeur);
    // What the filter shows (and the listing prints under its title); empty
    // when the grid shows every row.
    QString texteFiltre() const;

    // Prints exactly the rows the grid shows.
    void ImprimerClick();
    // Exports the rows the grid shows to "Stat_Paie".
    void cxButton3Click();

    // The printed listing: A4 landscape, over B_Annee_Mois,
    // B_Personnel_Salaire_IMP and B_societe; the filter goes to text "F".
    static tulm::report::ReportTemplate modele(const QString& filtre);

public Q_SLOTS:
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void appliquerFiltre();
    void menuColonne(const QPoint& position);

    tulm::db::Dataset* m_salaires;
    QList<QPair<QString, QString>> m_filtres; // (field, value shown)
    tulm::widgets::SingleInstance<TF_Fiche_De_Paie> m_instance{this, F_Fiche_De_Paie};
};
