/*
 * Shows the pending verification requests and lets a user decide them, or, for the account named
 * "Control", watches them and sounds an alert. The query is created before the base class and
 * handed to it, then owned by the window. showEvent picks the mode: ordinary users get the result
 * box and its button, while the watching account gets a timer that rereads the list. Both
 * ActualiserClick and MinuterieTimer go through relire, so what is shown follows the database, and
 * done stops the timer before the query closes.
 */
#include "casework/U_Control.h"

#include "casework/ControlStore.h"
#include "casework/FormesCommunes.h"
#include "casework/U_Tout_Control.h"
#include "core/U_Data1.h"
#include "widgets/Application.h"
#include "widgets/DataGrid.h"
#include "widgets/Messages.h"
#include "widgets/ModalRunner.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>

using namespace Qt::StringLiterals;
using tulm::casework::ControlStore::EnCours;
using tulm::widgets::Summary;

TF_Control* F_Control = nullptr;

// Called while the base class is still being built, so it must not touch any member of the window.
// The caller owns the returned dataset; the constructor passes it to the window with setParent.
tulm::db::Dataset* TF_Control::requeteEnAttente()
{
    auto* q = new tulm::db::Dataset(Data1->C1, u"Client_Control"_s);
    tulm::casework::ControlStore::enAttente(*q);
    return q;
}

TF_Control::TF_Control(QWidget* owner)
    : RecordForm(owner, *requeteEnAttente()), Client_Control(dataset())
{
    using tulm::casework::groupeChamps;
    // Owned by the window, it goes after the window's widgets.
    Client_Control.setParent(this);
    setObjectName(u"F_Control"_s);
    setWindowTitle(u"F_Control"_s);
    setPageCaptions(u"Liste des Control"_s, u"Client"_s);
    resize(1000, 620);
    // Requests come from outside: none is added or deleted here.
    for (const QString& c : {u"Ajoutter"_s, u"Modifier"_s, u"Supprimer"_s})
        setCommandAllowed(c, false);

    grid()->setColumns({{u"NN"_s, u"N° Client"_s},
                        {u"Societe"_s, u"Societe"_s},
                        {u"Nom"_s, u"Nom"_s},
                        {u"Prenom"_s, u"Prenom"_s},
                        {u"compte_Bancaire"_s, u"Compte Bancaire"_s},
                        {u"Nom_Client"_s, u"Nom_Client"_s},
                        {u"Prenom_Client"_s, u"Prenom_Client"_s},
                        {u"Societe_Client"_s, u"Societe_Client"_s},
                        {u"N_Cheque"_s, u"N° Cheque"_s},
                        {u"Montant"_s, u"Montant"_s},
                        {u"Date_Contrat"_s, u"Date_Contrat"_s},
                        {u"control1"_s, u"Control"_s}});
    grid()->setReadOnly(true);
    grid()->setFooter(u"NN"_s, Summary::Count);
    grid()->setFooter(u"Montant"_s, Summary::Sum);
    grid()->setFindPanelVisible(true);

    // The record: read-only but for the observation.
    auto* general = addTab(u"Général"_s);
    // The boxes are disabled as a whole, so their fields can't be typed in. Only the observation
    // stays open to the user.
    groupeChamps(general, QString(), u"Groupe_General"_s,
                 {{u"NN"_s, u"N° Client"_s},
                  {u"Societe"_s, u"Societe"_s},
                  {u"adresse"_s, u"adresse"_s},
                  {u"Nom"_s, u"Nom"_s},
                  {u"Prenom"_s, u"Prenom"_s},
                  {u"Wilaya"_s, u"Wilaya"_s}})
        ->setEnabled(false);
    auto* plus = addTab(u"Plus d'info"_s);
    groupeChamps(plus, u"Info Fiscal"_s, u"Info_Fiscal"_s, tulm::casework::champsFiscaux())->setEnabled(false);
    groupeChamps(plus, u"Info"_s, u"Info"_s,
                 {{u"n_compte_ccp"_s, u"N° compte_ccp"_s},
                  {u"compte_Bancaire"_s, u"compte_Bancaire"_s},
                  {u"cle_ccp"_s, u"cle_ccp"_s}})
        ->setEnabled(false);
    groupeChamps(plus, u"Cheque"_s, u"Cheque"_s,
                 {{u"N_Cheque"_s, u"N° Cheque"_s}, {u"Montant"_s, u"Montant"_s}, {u"Nom_Porteur"_s, u"Nom_Porteur"_s}})
        ->setEnabled(false);
    groupeChamps(plus, u"Contrat"_s, u"Contrat"_s, {{u"Date_Contrat"_s, u"Date de Contrat"_s}})->setEnabled(false);
    addTab(u"Observation"_s)->field(u"Observation"_s, u"Observation"_s);
    setFirstField(u"Observation"_s);
    onNoteFocus([](bool focused) { Data1->edit_observation = focused; });

    // The result and its commands, on the command bar.
    addCommand(u"Control"_s, u"Control"_s, [this] { ControlClick(); });
    Libelle_Resultat = new QLabel(u"Resultat: "_s, this);
    control1 = new QComboBox(this);
    control1->setObjectName(u"control1"_s);
    control1->addItems(tulm::casework::ControlStore::resultats());
    Actualiser = new QPushButton(u"Valider"_s, this);
    Actualiser->setObjectName(u"Actualiser"_s);
    // In a dialog, push buttons are auto-default and Enter may press one. Turned off, so that
    // Enter in a field doesn't record a decision.
    Actualiser->setAutoDefault(false);
    connect(Actualiser, &QPushButton::clicked, this,
            [this] { tulm::widgets::runGuarded([this] { ActualiserClick(); }); });
    // Each widget goes in just before the last item, and the count grows by one each time, so
    // their order is kept: with 5 items they land at 4, 5 and 6 and the stretch ends at 7. If the
    // layout is not a box layout, nothing is inserted.
    if (auto* barre = qobject_cast<QBoxLayout*>(command(u"Control"_s)->parentWidget()->layout())) {
        // Before the stretch that ends the bar.
        for (QWidget* w : {static_cast<QWidget*>(Libelle_Resultat), static_cast<QWidget*>(control1),
                           static_cast<QWidget*>(Actualiser)})
            barre->insertWidget(barre->count() - 1, w);
    }

    Minuterie = new QTimer(this);
    Minuterie->setObjectName(u"Minuterie"_s);
    // In milliseconds. The timer is only prepared here; showEvent starts it, and only in watching
    // mode.
    Minuterie->setInterval(2000);
    connect(Minuterie, &QTimer::timeout, this, [this] { tulm::widgets::runGuarded([this] { MinuterieTimer(); }); });
}

TF_Control::~TF_Control()
{
    Minuterie->stop();
}

// Takes ownership of the alert. Call it before the window is shown: showEvent creates the Qt alert
// only when none has been given.
void TF_Control::setAlerte(std::unique_ptr<AlerteSonore> alerte)
{
    m_alerte = std::move(alerte);
}

void TF_Control::showEvent(QShowEvent* event)
{
    RecordForm::showEvent(event); // opens the pending query, list page, first tab
    if (event->spontaneous())
        return;
    // The mode depends on the exact account name, case included.
    m_surveillance = Data1->currentUser() == u"Control"_s;
    Libelle_Resultat->setVisible(!m_surveillance);
    control1->setVisible(!m_surveillance);
    Actualiser->setVisible(!m_surveillance);
    if (m_surveillance) {
        if (!m_alerte)
            m_alerte = tulm::casework::alerteQt();
        Minuterie->start();
    }
}

void TF_Control::done(int result)
{
    // Stopped before the base class closes the query, because a later tick would open it again
    // through relire. The sound is cut too, so it doesn't outlast the window.
    Minuterie->stop();
    if (m_alerte)
        m_alerte->arreter();
    RecordForm::done(result); // closes the pending query
}

void TF_Control::relire()
{
    Client_Control.close();
    Client_Control.open();
}

void TF_Control::ActualiserClick()
{
    Client_Control.open();
    // An observation still being typed is posted first, since relire closes the dataset further
    // down.
    if (Client_Control.isEditing())
        Client_Control.post();
    const QString resultat = control1->currentText();
    // A decision is written only for a current row that is still pending, and only if the chosen
    // result differs from the pending one. Otherwise the click just saves the observation and
    // refreshes the list.
    if (!Client_Control.isEmpty() && Client_Control.value(u"control1"_s).toString() == EnCours && resultat != EnCours) {
        try {
            tulm::casework::ControlStore::decider(Data1->C1, Client_Control.value(u"Num"_s), resultat);
        } catch (const std::exception&) {
            // The failure is reported here and not passed on, so the list is still reread below.
            tulm::widgets::Messages::critical(u"Erreur"_s);
        }
    }
    // A decided request leaves the list, whoever decided it.
    relire();
    // Back to the first entry, so that the next request doesn't inherit the result chosen for this
    // one.
    control1->setCurrentIndex(0);
}

void TF_Control::ControlClick()
{
    TF_Tout_Control tout(this);
    tulm::widgets::ModalRunner::run(tout);
}

void TF_Control::MinuterieTimer()
{
    // A sound started by one tick is cut at the next, so it lasts about two seconds at most.
    if (m_alerte)
        m_alerte->arreter();
    // -1 marks a query that was not open, which leaves nothing to compare and no sound. Otherwise
    // any change in the count sounds the alert: from 3 to 4 when a request arrives, but also from
    // 3 to 2 when one is decided.
    const int avant = Client_Control.isActive() ? Client_Control.recordCount() : -1;
    relire();
    if (avant >= 0 && Client_Control.recordCount() != avant && m_alerte)
        m_alerte->jouer();
}
