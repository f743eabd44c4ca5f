/*
 * Builds the small entry dialogs for leave, absences, lateness, warnings, loans and salary
 * advances. Apart from the advance, each constructor adds its editors and then calls lier() on a
 * Data1 dataset, whose current row must already be the one to edit. The advance dialog touches no
 * dataset and leaves its editors for the caller to read.
 */
#include "backoffice/U_Dialogues_RH.h"

#include "backoffice/RegleRH.h"
#include "core/U_Data1.h"
#include "db/Dataset.h"
#include "widgets/FieldEditors.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>

using namespace Qt::StringLiterals;
using tulm::db::Dataset;

namespace {

// The box has no parent yet; callers hand it straight to ajouter().
QPlainTextEdit* note()
{
    auto* n = new QPlainTextEdit;
    n->setMaximumHeight(80);
    return n;
}

} // namespace

TF_Ajoutter_Modifier_Conge::TF_Ajoutter_Modifier_Conge(QWidget* owner)
    : DialogueSaisie(owner, u"F_Ajoutter_Modifier_Conge"_s, u"Congé"_s)
{
    Dataset& d = Data1->Personnel_Conge;
    QList<QWidget*> dates{ajouterChamp(u"Date_Debut"_s, d, u"Date_Debut"_s),
                          ajouterChamp(u"Date_Fin"_s, d, u"Date_Fin"_s),
                          ajouterChamp(u"Date_Fin"_s, d, u"Reprise"_s)};
    ajouter(u"Observation"_s, note(), u"Observation"_s, u"Observation"_s);
    J = new QLabel;
    ajouter(u"Nombre de jours"_s, J, u"J"_s);
    lier(d);
    // The cast relies on these three fields getting a DateEdit from ajouterChamp(); it is not
    // checked at run time.
    for (QWidget* w : dates)
        connect(static_cast<tulm::widgets::DateEdit*>(w), &tulm::widgets::DateEdit::dateChanged, this,
                [this] { compterJours(); });
}

void TF_Ajoutter_Modifier_Conge::compterJours()
{
    // Reads the dataset, not the editors, so the label reflects what the row holds. The result is
    // tested for presence, not for zero: a count of 0 would show as "0".
    const Dataset& d = Data1->Personnel_Conge;
    const auto n = tulm::backoffice::nombreJours(d.value(u"Date_Debut"_s).toDate(), d.value(u"Date_Fin"_s).toDate());
    J->setText(n ? QString::number(*n) : QString());
}

TF_Ajoutter_Modifier_Pointage::TF_Ajoutter_Modifier_Pointage(QWidget* owner)
    : DialogueSaisie(owner, u"F_Ajoutter_Modifier_Pointage"_s, u"Absence"_s)
{
    Dataset& d = Data1->Personnel_Pointage;
    ajouterChamp(u"Date"_s, d, u"Datep"_s);
    Justifier = new QComboBox;
    Justifier->addItems({u"Justifier"_s, u"Non Justifier"_s});
    // Set before the signal is connected, so that opening the dialog does not by itself put the
    // row in edit. A null field reads as false and selects index 1.
    Justifier->setCurrentIndex(d.value(u"Justifier"_s).toBool() ? 0 : 1);
    ajouter(u"Justifier"_s, Justifier, u"Justifier"_s);
    // The field is a boolean while the box holds captions, so the choice is written by hand: index
    // 0 stores true, index 1 false.
    connect(Justifier, &QComboBox::currentIndexChanged, this, [](int i) {
        Dataset& p = Data1->Personnel_Pointage;
        if (!p.isEditing())
            p.edit();
        p[u"Justifier"_s] = i == 0;
    });
    ajouter(u"Observation"_s, note(), u"Observation"_s, u"Observation"_s);
    lier(d);
}

TF_Ajoutter_Modifier_Retard::TF_Ajoutter_Modifier_Retard(QWidget* owner)
    : DialogueSaisie(owner, u"F_Ajoutter_Modifier_Retard"_s, u"Retard"_s)
{
    Dataset& d = Data1->Personnel_Retard;
    ajouterChamp(u"Date"_s, d, u"Datep"_s);
    ajouterChamp(u"Nombre Retard"_s, d, u"Heur1"_s);
    ajouterChamp(u"Heur_Ariver"_s, d, u"Heur_Ariver"_s);
    ajouter(u"Observation"_s, note(), u"Observation"_s, u"Observation"_s);
    lier(d);
}

TF_Ajoutter_Modifier_Avertissement::TF_Ajoutter_Modifier_Avertissement(QWidget* owner)
    : DialogueSaisie(owner, u"F_Ajoutter_Modifier_Avertissement"_s, u"Avertissement"_s)
{
    Dataset& d = Data1->Personnel_Avertissement;
    ajouterChamp(u"Date"_s, d, u"Datep"_s);
    ajouter(u"Observation"_s, note(), u"Observation"_s, u"Observation"_s);
    lier(d);
}

TF_Ajouttrt_Modifier_Pret::TF_Ajouttrt_Modifier_Pret(QWidget* owner)
    : DialogueSaisie(owner, u"F_Ajouttrt_Modifier_Pret"_s, u"Pret"_s)
{
    Dataset& d = Data1->Pret;
    ajouterChamp(u"Date"_s, d, u"Datep"_s);
    ajouterChamp(u"Montant"_s, d, u"Montant"_s);
    ajouterChamp(u"Nombre_Ech"_s, d, u"Nombre_Ech"_s);
    ajouter(u"Observation"_s, note(), u"Observation"_s, u"Observation"_s);
    lier(d);
}

TF_Ajoutter_Modifier_Acompte::TF_Ajoutter_Modifier_Acompte(const QDate& aujourdhui, QWidget* owner)
    : DialogueSaisie(owner, u"F_Ajoutter_Modifier_Acompte"_s, u"Acompte"_s)
{
    Annee = new QLineEdit(QString::number(aujourdhui.year()));
    ajouter(u"Annee"_s, Annee, u"Annee"_s);
    Mois = tulm::backoffice::listeMois();
    ajouter(u"Mois"_s, Mois, u"Mois"_s);
    // With no dataset field to take the type from, a money editor is asked for directly; the cast
    // relies on its being a QLineEdit.
    Montant = static_cast<QLineEdit*>(tulm::widgets::createTypedEditor(tulm::db::Type::Money, 0));
    ajouter(u"Montant"_s, Montant, u"Montant"_s);
    // Nothing ties this date to the year and month above: an advance dated 5 January can be
    // entered for December.
    D = new tulm::widgets::DateEdit(aujourdhui);
    ajouter(u"Date Acompte"_s, D, u"D"_s);
}
