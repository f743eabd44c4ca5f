#pragma once

#include "widgets/SingleInstance.h"

#include <QDialog>

class QPushButton;

namespace tulm::widgets {
class DataGrid;
}

class TF_Taux_Taxe;
extern TF_Taux_Taxe* F_Taux_Taxe;

// The agency's tariffs: the VAT rate (the lowest row of Taxe_Tva), the
// agent's commission rate and the amount worth one credit point (the
// configuration row), and the fee scale (Taux_HONORAIRES), whose brackets
// are added (Insert), changed and deleted (Ctrl+Delete) in the grid itself.
// Each save button is enabled only while its row is being edited.
class TF_Taux_Taxe : public QDialog {
    Q_OBJECT
public:
    explicit TF_Taux_Taxe(QWidget* owner = nullptr);
    ~TF_Taux_Taxe() override;

    QPushButton* Sauvgarder_Tva;
    QPushButton* Sauvgarder_Taux;
    QPushButton* Montant_Point;
    tulm::widgets::DataGrid* Grid; // the fee scale

public Q_SLOTS:
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void etatBoutons();

    tulm::widgets::SingleInstance<TF_Taux_Taxe> m_instance{this, F_Taux_Taxe};
};
