#pragma once

#include "widgets/DialogueSaisie.h"
#include "widgets/SingleInstance.h"

#include <QDate>

#include <optional>

class QComboBox;
namespace tulm::widgets {
class DateEdit;
}
class QLineEdit;

class TF_Nombre_ECH;
// The open dialog, nullptr when none is.
extern TF_Nombre_ECH* F_Nombre_ECH;

// The questions of the instalment-schedule generator: how many instalments,
// the first due date, where the money goes and how it is paid. Not bound: the
// caller presets the count and the date and reads the answers after OK.
// "Valider" is refused while the count is not a whole number of at least 1.
class TF_Nombre_ECH : public tulm::widgets::DialogueSaisie {
    Q_OBJECT
public:
    explicit TF_Nombre_ECH(QWidget* owner = nullptr);

    void setNombre(int nombre);
    void setDateDebut(const QDate& date);
    // The count typed in NBR (blanks around it ignored) when it is a whole
    // number of at least 1.
    std::optional<int> nombre() const;
    QDate dateDebut() const;
    QString vers() const;
    QString modeReglement() const;

    QLineEdit* NBR;
    tulm::widgets::DateEdit* date_debut;
    QComboBox* C;
    QComboBox* mode_reglement1;

protected:
    bool peutFermer(int result) override;
    void showEvent(QShowEvent* event) override;

private:
    tulm::widgets::SingleInstance<TF_Nombre_ECH> m_instance{this, F_Nombre_ECH};
};
