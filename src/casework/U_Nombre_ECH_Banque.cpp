/*
 * Asks for a purchase total and a number of cheques, and carries a start date through unseen from
 * setDateDebut() to dateDebut(). The answers are read from the editors on demand, and peutFermer()
 * tests them with the same getters the caller uses afterwards.
 */
#include "casework/U_Nombre_ECH_Banque.h"

#include "casework/RegleBanque.h"
#include "widgets/FieldEditors.h"
#include "widgets/Messages.h"

#include <QLineEdit>

using namespace Qt::StringLiterals;
using tulm::widgets::Messages;

TF_Nombre_ECH_Banque* F_Nombre_ECH_Banque = nullptr;

TF_Nombre_ECH_Banque::TF_Nombre_ECH_Banque(QWidget* owner)
    : DialogueSaisie(owner, u"F_Nombre_ECH_Banque"_s, u"F_Nombre_ECH_Banque"_s)
{
    // Changing window flags hides a widget that is already visible, so this is done before the
    // dialog is first shown.
    setWindowFlag(Qt::FramelessWindowHint);
    M1 = ajouterMontant(u"Montant total D'achat"_s, u"M1"_s);
    NBR = static_cast<QLineEdit*>(ajouter(u"Nombre_Echience"_s, new QLineEdit, u"NBR"_s));
    // The start date is the caller's: kept, not shown.
    date_debut = static_cast<tulm::widgets::DateEdit*>(tulm::widgets::createTypedEditor(tulm::db::Type::Date, 0, this));
    // This editor does not go through ajouter(), so it gets its object name here and its owner
    // from the parent passed above.
    date_debut->setObjectName(u"date_debut"_s);
    date_debut->hide();
}

void TF_Nombre_ECH_Banque::setNombre(int nombre)
{
    NBR->setText(QString::number(nombre));
}

void TF_Nombre_ECH_Banque::setDateDebut(const QDate& date)
{
    date_debut->setDate(date);
}

std::optional<int> TF_Nombre_ECH_Banque::nombre() const
{
    // The rule for a valid count is the one in nombreCheques(), not a second one kept here.
    return tulm::casework::nombreCheques(NBR->text());
}

std::optional<tulm::db::Money> TF_Nombre_ECH_Banque::total() const
{
    // A blank field means no total and is not passed to parse().
    if (M1->text().trimmed().isEmpty())
        return std::nullopt;
    return tulm::db::Money::parse(M1->text().trimmed());
}

QDate TF_Nombre_ECH_Banque::dateDebut() const
{
    return date_debut->date();
}

bool TF_Nombre_ECH_Banque::peutFermer(int result)
{
    // Cancelling needs no valid answers. On acceptance the total is checked before the count, so
    // with both missing the user is sent to M1 first.
    if (result != Accepted)
        return true;
    if (!total()) {
        Messages::warning(u"Saisissez le montant total d'achat."_s);
        return refuser(M1);
    }
    if (!nombre()) {
        Messages::warning(u"Le nombre d'échéances doit être un nombre entier supérieur ou égal à 1."_s);
        return refuser(NBR);
    }
    return true;
}
