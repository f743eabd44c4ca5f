/*
 * Shows the cash-book accounts with their balances and lets the user add, change and delete them.
 * Two datasets share the work: m_soldes feeds the read-only grid, and the edits go to
 * Data1->Comptes. A change or a deletion first finds the grid's account in Comptes by name, and
 * when Comptes returns to browsing the balances are read again. Both datasets are opened on show
 * and closed in done().
 */
#include "backoffice/U_Comptes.h"

#include "backoffice/CaisseStore.h"
#include "backoffice/RegleCaisse.h"
#include "core/U_Data1.h"
#include "db/Dataset.h"
#include "widgets/Application.h"
#include "widgets/DataGrid.h"
#include "widgets/Messages.h"
#include "widgets/ModalRunner.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace tulm::backoffice;
using tulm::db::Dataset;
using tulm::widgets::Messages;
using tulm::widgets::ModalRunner;
using tulm::widgets::runGuarded;

TF_Comptes* F_Comptes = nullptr;

TF_ADD_MODIFIER_COMPTES::TF_ADD_MODIFIER_COMPTES(QWidget* owner)
    : DialogueSaisie(owner, u"F_ADD_MODIFIER_COMPTES"_s, u"Compte"_s)
{
    Dataset& c = Data1->Comptes;
    ajouterChamp(u"Compte"_s, c, u"Compte1"_s);
    Type1 = new QComboBox;
    Type1->addItems({u"Espéce"_s, u"Chéque"_s, u"Virement"_s, u"Versement"_s});
    ajouter(u"Type"_s, Type1, u"Type1"_s, u"Type1"_s);
    ajouterChamp(u"Date Création"_s, c, u"Date_creation"_s);
    Valider->setText(u"OK"_s);
    lier(c);
}

// The balance dataset takes its connection from Data1, which must therefore exist before this
// window is built.
TF_Comptes::TF_Comptes(QWidget* owner) : QDialog(owner), m_soldes(std::make_unique<Dataset>(Data1->C1, u"Q_Compte"_s))
{
    setObjectName(u"F_Comptes"_s);
    setWindowTitle(u"Comptes"_s);
    CaisseStore::definirSoldes(*m_soldes, false);

    auto* barre = new QHBoxLayout;
    auto bouton = [&](const QString& name, const QString& caption, std::function<void()> action) {
        auto* b = new QPushButton(caption);
        b->setObjectName(name);
        b->setAutoDefault(false);
        // The action is captured by copy, because the lambda's parameters are gone by the time of
        // a click; runGuarded() lets it leave by an exception.
        connect(b, &QPushButton::clicked, this, [action] { runGuarded(action); });
        barre->addWidget(b);
        return b;
    };
    bouton(u"Fermer"_s, u"Fermer"_s, [this] { reject(); });
    Ajoutter = bouton(u"Ajoutter"_s, u"Ajouter"_s, [this] { AjoutterClick(); });
    Modifier = bouton(u"Modifier"_s, u"Modifier"_s, [this] { ModifierClick(); });
    Supprimer = bouton(u"Supprimer"_s, u"Supprimer"_s, [this] { SupprimerClick(); });
    barre->addStretch(1);

    Grid = new tulm::widgets::DataGrid(m_soldes.get());
    Grid->setObjectName(u"Grid"_s);
    Grid->setReadOnly(true);
    Grid->setColumns({{u"COMPTE"_s, u"Compte"_s}, {u"Date_creation"_s, u"Date Création"_s}, {u"Solde"_s, u"Solde"_s}});
    Grid->setFooter(u"Solde"_s, tulm::widgets::Summary::Sum);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(barre);
    layout->addWidget(Grid, 1);
    resize(560, 420);

    // The balances follow every change of the accounts.
    connect(&Data1->Comptes, &Dataset::stateChanged, this, [this](Dataset::State s) {
        // showEvent() opens Comptes before m_soldes, hence the test that the balances are open
        // before they are refreshed.
        if (s == Dataset::Browse && m_soldes->isActive())
            m_soldes->refresh();
        etatComptes();
    });
}

TF_Comptes::~TF_Comptes()
{
    // Qt would cut this connection only in the QObject base destructor, when m_soldes is already
    // gone.
    Data1->Comptes.disconnect(this);
}

void TF_Comptes::etatComptes()
{
    const Dataset::State s = Data1->Comptes.state();
    Ajoutter->setEnabled(s != Dataset::Insert);
    Modifier->setEnabled(s != Dataset::Edit);
}

void TF_Comptes::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (event->spontaneous())
        return;
    Data1->Comptes.open();
    m_soldes->open();
    etatComptes();
}

void TF_Comptes::editerDansDialogue()
{
    // Callers put Comptes in insert or edit state first, because the dialog is bound to its
    // current row.
    Dataset& c = Data1->Comptes;
    TF_ADD_MODIFIER_COMPTES dialogue(this);
    if (ModalRunner::run(dialogue) != QDialog::Accepted) {
        if (c.isEditing())
            c.cancel();
        return;
    }
    if (!c.isEditing())
        return;
    try {
        c.post();
    } catch (...) {
        // The edit is cancelled before the error goes on to the click handler's runGuarded(), so
        // Comptes is not left in edit state.
        c.cancel();
        throw;
    }
}

void TF_Comptes::AjoutterClick()
{
    Data1->Comptes.append();
    editerDansDialogue();
}

bool TF_Comptes::locateCompteCourant()
{
    if (!m_soldes->isActive() || m_soldes->isEmpty())
        return false;
    return Data1->Comptes.locate(u"Compte1"_s, m_soldes->value(u"COMPTE"_s));
}

void TF_Comptes::ModifierClick()
{
    if (!locateCompteCourant())
        return;
    Data1->Comptes.edit();
    editerDansDialogue();
}

void TF_Comptes::SupprimerClick()
{
    if (!Messages::confirmDeletion(false))
        return;
    // Without a match Comptes would stand on some other row, and remove() would delete that one.
    if (!locateCompteCourant())
        return;
    if (estCaisse(Data1->Comptes.value(u"Compte1"_s).toString()))
        return;
    Data1->Comptes.remove();
    m_soldes->refresh();
}

void TF_Comptes::done(int result)
{
    Dataset& c = Data1->Comptes;
    if (c.isEditing()) {
        // A blank name, spaces included, is cancelled. Otherwise the row is posted, and cancelled
        // if runGuarded() reports a failure, so that no edit is pending when Comptes is closed.
        if (c.value(u"Compte1"_s).toString().trimmed().isEmpty() || !runGuarded([&c] { c.post(); }))
            c.cancel();
    }
    QDialog::done(result);
    c.close();
    m_soldes->close();
}
