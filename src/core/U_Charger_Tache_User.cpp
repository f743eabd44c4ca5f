/*
 * Shows the user names from a data set of its own on Data1's connection and returns the one under
 * the cursor. Data1 must exist before the dialog is constructed, because the data set is bound to
 * its C1 there. The query is set in the constructor but opened at show time.
 */
#include "core/U_Charger_Tache_User.h"

#include "core/U_Data1.h"
#include "widgets/Application.h"
#include "widgets/DataGrid.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

TF_Charger_Tache_User::TF_Charger_Tache_User(QWidget* owner)
    : QDialog(owner), utilisateur(Data1->C1, u"utilisateur"_s)
{
    setObjectName(u"F_Charger_Tache_User"_s);
    setWindowTitle(u"F_Charger_Tache_User"_s);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    // Names only: nothing else of the users is read here.
    utilisateur.setSql(u"select utilisateur from utilisateur order by utilisateur"_s);

    cxGrid1 = new tulm::widgets::DataGrid(&utilisateur, this);
    cxGrid1->setObjectName(u"cxGrid1"_s);
    cxGrid1->setColumns({{u"utilisateur"_s, u"Utilisateur"_s}});
    cxGrid1->setReadOnly(true);
    cxGrid1->setFindPanelVisible(false);

    Valider = new QPushButton(u"Valider"_s, this);
    Valider->setObjectName(u"Valider"_s);
    Valider->setDefault(true);
    Annuler = new QPushButton(u"Annuler"_s, this);
    Annuler->setObjectName(u"Annuler"_s);
    connect(Valider, &QPushButton::clicked, this, &QDialog::accept);
    connect(Annuler, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(Valider);
    buttons->addWidget(Annuler);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(cxGrid1, 1);
    layout->addLayout(buttons);
    setFixedSize(300, 360);
}

QString TF_Charger_Tache_User::utilisateurChoisi() const
{
    // An unopened or empty data set has no current row, so the caller gets an empty string even
    // after "Valider" and has to test for it.
    if (!utilisateur.isActive() || utilisateur.isEmpty())
        return {};
    return utilisateur.value(u"utilisateur"_s).toString();
}

void TF_Charger_Tache_User::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Opened through runGuarded because an error must not leave an event handler; a spontaneous
    // show, such as a restore, does not open it again.
    if (!event->spontaneous())
        tulm::widgets::runGuarded([this] { utilisateur.open(); });
}
