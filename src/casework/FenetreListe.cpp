/*
 * Builds the common frame of the list windows and hands a chosen debtor over to its file. The
 * constructor lays out two bars, creerGrille later sets the grid between them, and the first
 * showEvent runs charger. Row activation and the buttons of the bar pass through runGuarded.
 * ouvrirDossierDebiteur hands its choice over in fields of the shared Data1, which are set before
 * the modal run and released once the file is gone.
 */
#include "casework/FenetreListe.h"

#include "casework/U_Debiteur.h"
#include "core/U_Data1.h"
#include "widgets/Application.h"
#include "widgets/DataGrid.h"
#include "widgets/LoadingSplash.h"
#include "widgets/ModalRunner.h"

#include <QAbstractItemView>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include <utility>

using namespace Qt::StringLiterals;

namespace tulm::casework {

FenetreListe::FenetreListe(QWidget* owner, const QString& objectName, const QString& caption) : QDialog(owner)
{
    setObjectName(objectName);
    setWindowTitle(caption);
    m_layout = new QVBoxLayout(this);
    m_haut = new QHBoxLayout;
    m_layout->addLayout(m_haut);
    m_bas = new QHBoxLayout;
    m_bas->addStretch(1);
    m_layout->addLayout(m_bas);
    resize(1000, 600);
}

// Keeps the address of `rows`, not a copy, so the dataset must outlive the window. lignes()
// dereferences that address and must not be called before this.
void FenetreListe::creerGrille(db::Dataset& rows)
{
    m_lignes = &rows;
    m_grille = new widgets::DataGrid(&rows, this);
    m_grille->setObjectName(u"Grille"_s);
    m_grille->setReadOnly(true);
    m_grille->setFindPanelVisible(true);
    m_grille->view()->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Index 1 is the place between the two bars the constructor added; the stretch gives the grid
    // the spare height.
    m_layout->insertWidget(1, m_grille, 1);
    connect(m_grille, &widgets::DataGrid::rowActivated, this, [this] { widgets::runGuarded([this] { Chercher(); }); });
}

void FenetreListe::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The flag is set before charger runs, so a reading that fails is not tried again when the
    // window is hidden and shown anew.
    if (std::exchange(m_charge, true))
        return;
    widgets::runGuarded([this] { charger(); });
}

QPushButton* FenetreListe::commande(const QString& name, const QString& caption, std::function<void()> action)
{
    auto* b = new QPushButton(caption, this);
    b->setObjectName(name);
    // Push buttons in a dialog are auto-default otherwise, and Enter could click one.
    b->setAutoDefault(false);
    connect(b, &QPushButton::clicked, this, [action] { widgets::runGuarded(action); });
    m_bas->addWidget(b);
    return b;
}

bool ouvrirDossierDebiteur(QWidget* owner, const QVariant& numClient, const QString& code,
                           const RappelOuvert* rappel, const std::function<void()>& avant)
{
    TData1& data = *Data1;
    db::Dataset& client = data.Client;
    const bool dejaOuvert = client.isActive();
    if (!dejaOuvert)
        client.open();
    bool trouve = !numClient.isNull() && client.locate(u"Num_Client"_s, numClient);
    // Only a table that was open before can be out of date; one opened just above has been read a
    // moment ago.
    if (!trouve && dejaOuvert && !numClient.isNull()) {
        // A client added by another workstation since the table was read.
        client.refresh();
        trouve = client.locate(u"Num_Client"_s, numClient);
    }
    if (!trouve) {
        if (!dejaOuvert)
            client.close();
        return false;
    }
    if (avant)
        avant();
    data.Rech_Debiteur = true;
    data.Num_Debiteur_Rech = code;
    // The hand-over ends however the file ends.
    const auto fin = [&data, &client, dejaOuvert] {
        data.Look_debiteur.clear();
        data.Rech_Debiteur = false;
        if (!dejaOuvert)
            client.close();
    };
    // Locals go in reverse order: `dossier` is destroyed first, then `finir` ends the hand-over,
    // also when the file throws.
    struct Fin {
        std::function<void()> f;
        ~Fin() { widgets::runGuarded(f); }
    } finir{fin};
    TF_Debiteur dossier(owner);
    if (rappel) {
        data.Look_debiteur = rappel->genre;
        data.Look_procedure = rappel->procedure;
        data.Look_date_rapel = rappel->date;
    }
    widgets::ModalRunner::run(dossier);
    return true;
}

db::FieldDef texteLu(const QString& name, int size)
{
    db::FieldDef f;
    f.name = name;
    f.type = db::Type::Text;
    f.size = size;
    f.readOnly = true;
    return f;
}

// The splash is hidden by a destructor, so it goes away when `action` throws too; the exception
// still reaches the caller.
void avecChargement(const std::function<void()>& action)
{
    widgets::AfficherChargement(true, u"Chargement.."_s);
    struct Cacher {
        ~Cacher() { widgets::AfficherChargement(false); }
    } cacher;
    action();
}

} // namespace tulm::casework
