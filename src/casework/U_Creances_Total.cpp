/*
 * Lets the user tick which of four amounts a total claim counts. The caller presets the amounts
 * and the ticks, runs the dialog, then reads coche() and penalite(): nothing here adds the amounts
 * up or writes to a dataset. The penalty is the one amount that can be typed, so it is the one
 * checked before the dialog closes with OK.
 */
#include "casework/U_Creances_Total.h"

#include "core/U_Data1.h"
#include "widgets/Messages.h"

#include <QCheckBox>
#include <QLineEdit>

using namespace Qt::StringLiterals;
using tulm::db::Money;

TF_Creances_Total* F_Creances_Total = nullptr;

namespace {

QCheckBox* nouvelleCoche(const QString& name)
{
    auto* box = new QCheckBox;
    box->setObjectName(name);
    return box;
}

} // namespace

TF_Creances_Total::TF_Creances_Total(QWidget* owner)
    : DialogueSaisie(owner, u"F_Creances_Total"_s, u"F_Creances_Total"_s),
      c1(nouvelleCoche(u"c1"_s)), c2(nouvelleCoche(u"c2"_s)), c3(nouvelleCoche(u"c3"_s)), c4(nouvelleCoche(u"c4"_s))
{
    const auto ligne = [this](const QString& caption, const QString& name, QCheckBox* box, bool lectureSeule) {
        QLineEdit* edit = boiteMontant(name);
        edit->setReadOnly(lectureSeule);
        ajouterLigne(caption, {edit, box});
        return edit;
    };
    Montant_Creance = ligne(u"Montant_Creance"_s, u"Montant_Creance"_s, c1, true);
    HONORAIRES_TTC = ligne(u"HONORAIRES_TTC"_s, u"HONORAIRES_TTC"_s, c2, true);
    Frais_Depot_Dossier_TTC = ligne(u"Frais_Depot_Dossier_TTC"_s, u"Frais_Depot_Dossier_TTC"_s, c3, true);
    P = ligne(u"Penalite"_s, u"P"_s, c4, false);
}

void TF_Creances_Total::setMontants(Money montantCreance, Money honorairesTtc, Money fraisTtc)
{
    Montant_Creance->setText(montantCreance.toString(2));
    HONORAIRES_TTC->setText(honorairesTtc.toString(2));
    Frais_Depot_Dossier_TTC->setText(fraisTtc.toString(2));
}

void TF_Creances_Total::setPenalite(Money penalite)
{
    P->setText(penalite.toString(2));
}

// Sets the ticks whatever the user's rights are: a box that showEvent() disables keeps the tick
// given here, and coche() still reports it.
void TF_Creances_Total::setCoches(bool b1, bool b2, bool b3, bool b4)
{
    c1->setChecked(b1);
    c2->setChecked(b2);
    c3->setChecked(b3);
    c4->setChecked(b4);
}

bool TF_Creances_Total::coche(int i) const
{
    switch (i) {
    case 1: return c1->isChecked();
    case 2: return c2->isChecked();
    case 3: return c3->isChecked();
    case 4: return c4->isChecked();
    // A number outside 1 to 4 reads as not ticked.
    default: return false;
    }
}

std::optional<Money> TF_Creances_Total::penalite() const
{
    return Money::parse(P->text());
}

bool TF_Creances_Total::peutFermer(int result)
{
    // An amount is demanded only on OK with c4 ticked. On Cancel, or with c4 off, an empty or
    // unreadable penalty does not keep the dialog open.
    if (result == Accepted && c4->isChecked() && !penalite()) {
        tulm::widgets::Messages::warning(u"Saisissez le montant de la pénalité."_s);
        return refuser(P);
    }
    return true;
}

void TF_Creances_Total::showEvent(QShowEvent* event)
{
    // A null Data1 leaves these three boxes disabled; the penalty depends on no right.
    c1->setEnabled(Data1 && Data1->Coche_Montant_Creance);
    c2->setEnabled(Data1 && Data1->Coche_HONORAIRES_TTC);
    c3->setEnabled(Data1 && Data1->Coche_Frais_Depot_Dossier_TTC);
    c4->setEnabled(true);
    P->setEnabled(true);
    DialogueSaisie::showEvent(event);
}
