/*
 * Lets the user settle a prospector's points beside a list of prospectors typed in place. The two
 * datasets belong to Data1: showEvent opens them, done drops pending input and closes them, and
 * the widgets work directly on their current rows. Moving to another prospector calls calculer,
 * which refills m_calcul and the four labels. A settlement goes through append or edit, then the
 * bound editors, then Valider or Anuller, which are enabled by the settlement dataset's state. The
 * figures are read again once a settlement is posted, cancelled or removed.
 */
#include "casework/U_Prospection.h"

#include "core/U_Data1.h"
#include "widgets/Application.h"
#include "widgets/DataGrid.h"
#include "widgets/FieldBinder.h"
#include "widgets/FieldEditors.h"
#include "widgets/GridNavigator.h"
#include "widgets/Messages.h"

#include <QApplication>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QSpinBox>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using tulm::db::Dataset;
using tulm::widgets::Messages;

TF_Prospection* F_Prospection = nullptr;

// Data1 must exist before the window is built, because references to its datasets are taken here
// and handed to the grids, the binder and the connections. Nothing is opened yet; that waits for
// showEvent.
TF_Prospection::TF_Prospection(QWidget* owner) : QDialog(owner)
{
    setObjectName(u"F_Prospection"_s);
    setWindowTitle(u"F_Prospection"_s);
    resize(900, 560);
    Dataset& prospecteurs = Data1->Prospection;
    Dataset& reglements = Data1->Prospection_Reglement;

    const auto bouton = [this](const QString& nom, const QString& libelle, std::function<void()> action) {
        auto* b = new QPushButton(libelle, this);
        b->setObjectName(nom);
        // Push buttons in a QDialog are auto-default unless told otherwise, so Enter could click
        // one of them instead of moving the focus.
        b->setAutoDefault(false);
        // The lambda copies action, because the parameter is gone once bouton returns while the
        // click comes later.
        connect(b, &QPushButton::clicked, this, [action] { tulm::widgets::runGuarded(action); });
        return b;
    };

    // Left: the prospectors, typed in place.
    G_Prospecteur = new tulm::widgets::DataGrid(&prospecteurs, this);
    G_Prospecteur->setObjectName(u"G_Prospecteur"_s);
    G_Prospecteur->setColumns({{u"Prospecteur"_s, u"Prospecteur"_s}});
    Navigateur = new tulm::widgets::GridNavigator(G_Prospecteur, this);
    Navigateur->setObjectName(u"Navigateur"_s);
    auto* gauche = new QVBoxLayout;
    gauche->addWidget(G_Prospecteur, 1);
    gauche->addWidget(Navigateur);

    // Right: the figures, the settlement and the settlements.
    const auto chiffre = [this](const QString& nom) {
        auto* l = new QLabel(this);
        l->setObjectName(nom);
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        l->setFrameShape(QFrame::StyledPanel);
        return l;
    };
    Nombre_Debiteur = chiffre(u"Nombre_Debiteur"_s);
    Nbr_P = chiffre(u"Nbr_P"_s);
    P_Regler = chiffre(u"P_Regler"_s);
    // Filled from m_calcul.Nbr_R; the other three labels carry the name of their field.
    Nbr_Rest = chiffre(u"Nbr_Rest"_s);
    auto* figures = new QFormLayout;
    figures->addRow(u"Nombre_Debiteur"_s, Nombre_Debiteur);
    figures->addRow(u"Nbr_P"_s, Nbr_P);
    figures->addRow(u"P_Regler"_s, P_Regler);
    figures->addRow(u"Nbr_Rest"_s, Nbr_Rest);

    auto* saisie = new QGroupBox(this);
    saisie->setObjectName(u"Reglement"_s);
    auto* champs = new QFormLayout(saisie);
    QWidget* date = tulm::widgets::createTypedEditor(tulm::db::Type::Date, 0);
    date->setObjectName(u"Date_Reglement"_s);
    date->setProperty("dataField", u"Date_r"_s);
    auto* points = new QSpinBox;
    points->setObjectName(u"Nbr_P_Regle"_s);
    // A QSpinBox stops at 99 by default, so without this range 150 points would be cut to 99. A
    // negative number cannot be entered.
    points->setRange(0, 1000000);
    // This is the settlement's own Nbr_P column, not the Nbr_P figure shown in the labels above.
    points->setProperty("dataField", u"Nbr_P"_s);
    auto* observation = new QPlainTextEdit;
    observation->setObjectName(u"Observation"_s);
    observation->setProperty("dataField", u"Observation"_s);
    champs->addRow(u"Date_Reglement"_s, date);
    champs->addRow(u"Nbr_P"_s, points);
    champs->addRow(u"Observation"_s, observation);
    // Adding the rows has made the three editors children of the group, which is what the binder
    // receives. The dataField property tells which column an editor stands for.
    m_binder = new tulm::widgets::FieldBinder(saisie, reglements);

    Avocat_Ajoutter = bouton(u"Avocat_Ajoutter"_s, u"Ajouter"_s, [this] { Avocat_AjoutterClick(); });
    Avocat_Modifier = bouton(u"Avocat_Modifier"_s, u"Modifier"_s, [this] { Avocat_ModifierClick(); });
    Avocat_Supprimer = bouton(u"Avocat_Supprimer"_s, u"Supprimer"_s, [this] { Avocat_SupprimerClick(); });
    Valider = bouton(u"Valider"_s, u"Valider"_s, [this] { ValiderClick(); });
    Anuller = bouton(u"Anuller"_s, u"Annuler"_s, [this] { AnullerClick(); });
    auto* commandes = new QHBoxLayout;
    for (QPushButton* b : {Avocat_Ajoutter, Avocat_Modifier, Avocat_Supprimer, Valider, Anuller})
        commandes->addWidget(b);

    G_Reglement = new tulm::widgets::DataGrid(&reglements, this);
    G_Reglement->setObjectName(u"G_Reglement"_s);
    G_Reglement->setColumns({{u"Date_r"_s, u"Date_r"_s}, {u"Nbr_P"_s, u"Nbr_P"_s}});
    G_Reglement->setReadOnly(true);
    G_Reglement->setFooter(u"Nbr_P"_s, tulm::widgets::Summary::Sum);

    auto* droite = new QVBoxLayout;
    droite->addLayout(figures);
    droite->addWidget(saisie);
    droite->addLayout(commandes);
    droite->addWidget(G_Reglement, 1);

    auto* corps = new QHBoxLayout;
    corps->addLayout(gauche, 1);
    corps->addLayout(droite, 1);
    auto* box = new QVBoxLayout(this);
    auto* haut = new QHBoxLayout;
    haut->addWidget(bouton(u"cxButton2"_s, u"Fermer"_s, [this] { reject(); }));
    haut->addStretch(1);
    box->addLayout(haut);
    box->addLayout(corps, 1);

    // Follows the dataset's state whoever changes it, so the click handlers need not touch the two
    // buttons. With this as context, Qt drops the connection when the window is destroyed.
    connect(&reglements, &Dataset::stateChanged, this, [this] { etatReglement(); });
    prospecteurs.followCurrentRow(this, [this, &prospecteurs] {
        // The figures follow the prospector, not what is typed in his name.
        if (!prospecteurs.isEditing())
            tulm::widgets::runGuarded([this] { calculer(); });
    });
    // Gives the two buttons their starting state, before any change of state has been signalled.
    etatReglement();
}

void TF_Prospection::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A spontaneous show comes from the window system, for instance when a minimised window is
    // restored. The datasets are already open then, and a row may be in edit.
    if (event->spontaneous())
        return;
    tulm::widgets::runGuarded([this] {
        // Prospectors are opened before their settlements, and both before calculer, which has
        // only default figures to show while Prospection is closed.
        Data1->Prospection.open();
        Data1->Prospection_Reglement.open();
        calculer();
    });
}

// QDialog sends accept and reject through here, so both ways of closing drop unsaved input. The
// settlements are closed ahead of the prospectors they belong to.
void TF_Prospection::done(int result)
{
    for (Dataset* ds : {&Data1->Prospection_Reglement, &Data1->Prospection}) {
        tulm::widgets::runGuarded([ds] {
            if (ds->isEditing())
                ds->cancel();
            ds->close();
        });
    }
    QDialog::done(result);
}

void TF_Prospection::calculer()
{
    Dataset& p = Data1->Prospection;
    // A row still being inserted has no stored prospector to look up, so it gets the same default
    // figures as a closed or empty list.
    const bool ligne = p.isActive() && !p.isEmpty() && p.state() != Dataset::Insert;
    m_calcul = ligne ? tulm::casework::ProspectionStore::calcul(Data1->C1, p.value(u"Prospecteur"_s).toString())
                     : tulm::casework::ProspectionStore::Calcul{};
    Nombre_Debiteur->setText(QString::number(m_calcul.Nombre_Debiteur));
    Nbr_P->setText(QString::number(m_calcul.Nbr_P));
    // A null amount leaves the label blank, so it can be told from an amount of 0.
    P_Regler->setText(m_calcul.P_Regler.isNull() ? QString() : m_calcul.P_Regler.toString());
    Nbr_Rest->setText(QString::number(m_calcul.Nbr_R));
}

void TF_Prospection::etatReglement()
{
    const bool saisie = Data1->Prospection_Reglement.isEditing();
    Valider->setEnabled(saisie);
    Anuller->setEnabled(saisie);
}

void TF_Prospection::Avocat_AjoutterClick()
{
    Dataset& p = Data1->Prospection;
    // A settlement needs a saved prospector row, so the click does nothing while the list is
    // closed, empty or being edited.
    if (!p.isActive() || p.isEmpty() || p.isEditing())
        return;
    Dataset& r = Data1->Prospection_Reglement;
    r.append();
    // Set after append, so that it lands in the new row. The date is a proposal the user can still
    // change in the editor.
    r[u"Date_r"_s] = Data1->GetDateServer();
    // Looked up by object name because the editor is a local of the constructor. If the name no
    // longer matched, the focus would simply stay where it is.
    if (QWidget* date = findChild<QWidget*>(u"Date_Reglement"_s))
        date->setFocus(Qt::OtherFocusReason);
}

void TF_Prospection::Avocat_ModifierClick()
{
    Dataset& r = Data1->Prospection_Reglement;
    if (!r.isActive() || r.isEmpty())
        return;
    r.edit();
    if (QWidget* date = findChild<QWidget*>(u"Date_Reglement"_s))
        date->setFocus(Qt::OtherFocusReason);
}

void TF_Prospection::Avocat_SupprimerClick()
{
    Dataset& r = Data1->Prospection_Reglement;
    // The confirmation is the last test, so no question is asked when there is no row to delete.
    if (!r.isActive() || r.isEmpty() || !Messages::confirmDeletion(true))
        return;
    r.remove();
    calculer();
}

void TF_Prospection::ValiderClick()
{
    Dataset& r = Data1->Prospection_Reglement;
    // A settlement that cannot be written is given up without a word.
    try {
        if (r.isEditing())
            r.post();
    } catch (...) {
        // A failed post can leave the row in edit. Cancelling restores the stored values, or drops
        // the row if it was just appended.
        if (r.isEditing())
            r.cancel();
    }
    // Outside the try block, so an error while reading the figures is not swallowed as a failed
    // post is, but reaches the guard around the button's action.
    calculer();
}

void TF_Prospection::AnullerClick()
{
    Dataset& r = Data1->Prospection_Reglement;
    if (r.isEditing())
        r.cancel();
    calculer();
}

void TF_Prospection::keyPressEvent(QKeyEvent* event)
{
    // Enter moves on as Tab does, except in the note and the grids.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        QWidget* f = QApplication::focusWidget();
        // While a cell is being typed, the focus is on an editor inside the grid, hence the
        // ancestor test. With no focused widget both tests let the key through to focusNextChild.
        if (!qobject_cast<QPlainTextEdit*>(f) && !G_Prospecteur->isAncestorOf(f)) {
            focusNextChild();
            return;
        }
    }
    QDialog::keyPressEvent(event);
}
