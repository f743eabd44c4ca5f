#pragma once

#include "widgets/DialogueSaisie.h"
#include "db/Money.h"
#include "widgets/SingleInstance.h"

#include <QDate>

#include <optional>

namespace tulm::widgets {
class DateEdit;
}
class QLineEdit;

class TF_Nombre_ECH_Banque;
// The open dialog, nullptr when none is.
extern TF_Nombre_ECH_Banque* F_Nombre_ECH_Banque;

// The questions of a bank debtor's cheque plan: the total of the purchase
// and the number of cheques. Not bound: the caller presets the number and
// the (hidden) start date and reads the answers after OK. "Valider" is
// refused while the total is missing or the number is not a whole number of
// at least 1, so that the plan in place stays as it is.
class TF_Nombre_ECH_Banque : public tulm::widgets::DialogueSaisie {
    Q_OBJECT
public:
    explicit TF_Nombre_ECH_Banque(QWidget* owner = nullptr);

    void setNombre(int nombre);
    void setDateDebut(const QDate& date);
    std::optional<int> nombre() const;
    std::optional<tulm::db::Money> total() const;
    QDate dateDebut() const;

    QLineEdit* M1;  // "Montant total D'achat"
    QLineEdit* NBR; // "Nombre_Echience"
    tulm::widgets::DateEdit* date_debut;

protected:
    bool peutFermer(int result) override;

private:
    tulm::widgets::SingleInstance<TF_Nombre_ECH_Banque> m_instance{this, F_Nombre_ECH_Banque};
};
