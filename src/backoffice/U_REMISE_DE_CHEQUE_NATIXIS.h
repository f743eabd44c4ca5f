#pragma once

#include "backoffice/RegleCheque.h"
#include "widgets/RecordForm.h"
#include "widgets/SingleInstance.h"

#include <QDate>

class QCheckBox;
class QComboBox;
namespace tulm::widgets {
class DateEdit;
}
class QGroupBox;
class QLabel;

class TF_REMISE_DE_CHEQUE_NATIXIS;
extern TF_REMISE_DE_CHEQUE_NATIXIS* F_REMISE_DE_CHEQUE_NATIXIS;

// The register of the cheques the agency remits to its bank, over a period:
// each gets a remittance number and a reminder ten days after its
// remittance; unsettled cheques whose reminder has come are coloured. Only
// the author of a cheque, or admin, may change, delete or print it.
class TF_REMISE_DE_CHEQUE_NATIXIS : public tulm::widgets::RecordForm {
    Q_OBJECT
public:
    explicit TF_REMISE_DE_CHEQUE_NATIXIS(QWidget* owner = nullptr);

    tulm::widgets::DateEdit* D1;
    tulm::widgets::DateEdit* D2;
    QGroupBox* Groupe_Cheque;
    QComboBox* LIBELE_COMPTE;
    QCheckBox* REMISE_DE_CHEQUE_Regler;
    QLabel* Logo;

    // The register's query (every column of the cheques of the period).
    tulm::db::Dataset& cheques() { return dataset(); }
    // Today for the colours: the server's date when the window was shown.
    QDate aujourdhui() const { return m_aujourdhui; }

    void B_FilterClick();
    void ImprimerClick();
    void ExporterClick();
    // The remittance form, shipped beside the program.
    static QString cheminModele();
    // Every column of the listed cheques but the account, for the templates.
    static QStringList champsRapport();

public Q_SLOTS:
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void appliquerDroits();
    void afficherLogo();

    QDate m_aujourdhui;
    tulm::widgets::SingleInstance<TF_REMISE_DE_CHEQUE_NATIXIS> m_instance{this, F_REMISE_DE_CHEQUE_NATIXIS};
};
