/*
 * Asks for the settings of an instalment schedule and hands them back through getters, without
 * writing anything itself. The caller presets the count and date, runs the dialog, then reads the
 * answers. peutFermer() uses the same nombre() as the caller, so an accepted dialog has a usable
 * count.
 */
#include "casework/U_Nombre_ECH.h"

#include "widgets/FieldEditors.h"
#include "widgets/Messages.h"

#include <QComboBox>
#include <QLineEdit>

using namespace Qt::StringLiterals;

TF_Nombre_ECH* F_Nombre_ECH = nullptr;

TF_Nombre_ECH::TF_Nombre_ECH(QWidget* owner) : DialogueSaisie(owner, u"F_Nombre_ECH"_s, u"F_Nombre_ECH"_s)
{
    // The casts in this constructor are unchecked: they rely on ajouter() handing back the very
    // editor it was given.
    NBR = static_cast<QLineEdit*>(ajouter(u"Nombre_Echience"_s, new QLineEdit, u"NBR"_s));
    date_debut = static_cast<tulm::widgets::DateEdit*>(
        ajouter(u"Date_Debut"_s, tulm::widgets::createTypedEditor(tulm::db::Type::Date, 0), u"date_debut"_s));
    C = static_cast<QComboBox*>(ajouter(u"Vers"_s, new QComboBox, u"C"_s));
    C->addItems({u"Client"_s, u"Locale"_s});
    mode_reglement1 = static_cast<QComboBox*>(ajouter(u"Mode_reglement"_s, new QComboBox, u"mode_reglement1"_s));
    mode_reglement1->addItems({u"CASH"_s, u"Versement CCP"_s, u"Versement BANQUE"_s});
}

void TF_Nombre_ECH::setNombre(int nombre)
{
    NBR->setText(QString::number(nombre));
}

void TF_Nombre_ECH::setDateDebut(const QDate& date)
{
    date_debut->setDate(date);
}

std::optional<int> TF_Nombre_ECH::nombre() const
{
    bool ok = false;
    // " 12 " gives 12, while an empty text, "2.5", "0" and "-3" all give no value.
    const int n = NBR->text().trimmed().toInt(&ok);
    if (!ok || n < 1)
        return std::nullopt;
    return n;
}

QDate TF_Nombre_ECH::dateDebut() const
{
    return date_debut->date();
}

QString TF_Nombre_ECH::vers() const
{
    // The caller receives the text shown in the list, so rewording an item also changes the
    // answer.
    return C->currentText();
}

QString TF_Nombre_ECH::modeReglement() const
{
    return mode_reglement1->currentText();
}

bool TF_Nombre_ECH::peutFermer(int result)
{
    // The count is checked on acceptance alone; the dialog can be cancelled whatever NBR holds.
    if (result == Accepted && !nombre()) {
        tulm::widgets::Messages::warning(
            u"Le nombre d'échéances doit être un nombre entier supérieur ou égal à 1."_s);
        return refuser(NBR);
    }
    return true;
}

void TF_Nombre_ECH::showEvent(QShowEvent* event)
{
    // Both choices return to their first item when the dialog is shown; the count and date are
    // left alone because the caller has preset them.
    C->setCurrentIndex(0);
    mode_reglement1->setCurrentIndex(0);
    DialogueSaisie::showEvent(event);
    date_debut->setFocus(Qt::OtherFocusReason);
}
