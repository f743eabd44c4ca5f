#pragma once

#include "casework/AlerteSonore.h"
#include "db/Dataset.h"
#include "widgets/RecordForm.h"
#include "widgets/SingleInstance.h"

#include <memory>

class QComboBox;
class QLabel;
class QPushButton;
class QTimer;

class TF_Control;
extern TF_Control* F_Control;

// The client verification queue: the requests still "En Cours", each open on
// a read-only record (only its observation is typed), and the result to
// record for the current one. A result is written only while the request is
// still pending: one decided meanwhile elsewhere keeps its result and just
// leaves the list.
//
// For the user "Control" it is a watch screen instead: no result to record,
// the list read again every two seconds (interval settable), and the alert
// looped whenever the number of pending requests changed since the last
// reading, stopped at the next one.
class TF_Control : public tulm::widgets::RecordForm {
    Q_OBJECT
public:
    explicit TF_Control(QWidget* owner = nullptr);
    ~TF_Control() override;

    // The pending requests (the window's own query).
    tulm::db::Dataset& Client_Control;

    QComboBox* control1;        // "Resultat: "
    QLabel* Libelle_Resultat;
    QPushButton* Actualiser;    // "Valider": records the result
    QTimer* Minuterie;

    // The alert the watch screen sounds (default: the bundled chime).
    void setAlerte(std::unique_ptr<AlerteSonore> alerte);
    bool estSurveillance() const { return m_surveillance; }

    void ActualiserClick();
    void ControlClick();
    // One tick of the watch screen.
    void MinuterieTimer();

public Q_SLOTS:
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    // The pending query, made before the form that shows it (which owns it).
    static tulm::db::Dataset* requeteEnAttente();
    void relire();

    std::unique_ptr<AlerteSonore> m_alerte;
    bool m_surveillance = false;
    tulm::widgets::SingleInstance<TF_Control> m_instance{this, F_Control};
};
