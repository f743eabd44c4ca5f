// The debtor file's payments and instalment schedule, and the remaining
// claim they leave.
#include "casework/U_Debiteur.h"

#include "casework/Calculs.h"
#include "casework/DebiteurStore.h"
#include "casework/FormesCommunes.h"
#include "casework/U_Ajoutter_Paiement_Avocat.h"
#include "casework/U_Nombre_ECH.h"
#include "core/U_Data1.h"
#include "widgets/Application.h"
#include "db/DatasetModel.h"
#include "widgets/DataGrid.h"
#include "widgets/Messages.h"
#include "widgets/ModalRunner.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using tulm::casework::LigneReglement;
using tulm::casework::RegleDebiteur;
using tulm::db::Dataset;
using tulm::db::Money;
using tulm::widgets::DataGrid;
using tulm::widgets::Messages;
using tulm::widgets::ModalRunner;

namespace {

const QStringList VersListe{u"Client"_s, u"Locale"_s};

bool vide(const QVariant& v)
{
    return v.isNull() || !v.isValid() || v.toString().trimmed().isEmpty();
}

} // namespace

void TF_Debiteur::construireVersement()
{
    using tulm::casework::etiquette;

    auto* page = addTab(u"Versement"_s);
    // The claim strip.
    auto* bandeau = new QWidget;
    bandeau->setObjectName(u"Bandeau_Creance"_s);
    auto* b = new QHBoxLayout(bandeau);
    b->setContentsMargins(0, 0, 0, 0);
    auto* montants = new QFormLayout;
    montants->addRow(u"Dette"_s, etiquette(u"L_Dette"_s, u"Dette"_s));
    montants->addRow(u"Penalite"_s, etiquette(u"L_Penalite"_s, u"Penalite"_s));
    montants->addRow(u"Creances_Total"_s, etiquette(u"L_Creances_Total"_s, u"Creances_Total"_s));
    Rest_Creance = new QLabel;
    Rest_Creance->setObjectName(u"Rest_Creance"_s);
    QFont gras = Rest_Creance->font();
    gras.setBold(true);
    Rest_Creance->setFont(gras);
    montants->addRow(u"RESTE A PAYER :"_s, Rest_Creance);
    b->addLayout(montants);
    auto* coches = new QVBoxLayout;
    for (const auto& [champ, libelle] : {std::pair{u"C_Montant_Creance"_s, u"Montant_Creance"_s},
                                         std::pair{u"C_HONORAIRES_TTC"_s, u"HONORAIRES_TTC"_s},
                                         std::pair{u"C_Frais_Depot_Dossier_TTC"_s, u"Frais_Depot_Dossier_TTC"_s},
                                         std::pair{u"C_Penalite"_s, u"Penalite"_s}}) {
        auto* c = new QCheckBox(libelle);
        c->setObjectName(u"V_"_s + champ);
        c->setProperty("dataField", champ);
        c->setEnabled(false);
        // Shown only: the total-claim dialog changes them.
        c->setAttribute(Qt::WA_TransparentForMouseEvents);
        c->setFocusPolicy(Qt::NoFocus);
        coches->addWidget(c);
    }
    b->addLayout(coches);
    b->addWidget(boutonSelonRegle(u"Debiteur_Creances_Total"_s, u"Creances_Total"_s,
                                  &TF_Debiteur::Debiteur_Creances_TotalClick, &RegleDebiteur::creancesTotal),
                 0, Qt::AlignTop);
    b->addStretch(1);
    page->widget(bandeau);

    Onglets_Versement = new QTabWidget;
    Onglets_Versement->setObjectName(u"Onglets_Versement"_s);
    page->widget(Onglets_Versement);

    Observation_Paiement = new QPlainTextEdit;
    Observation_Paiement->setObjectName(u"Observation_Paiement"_s);
    Observation_Paiement->setReadOnly(true);
    G_Debiteur_Paiement =
        addDetailTab(Onglets_Versement, u"Paiement"_s, Debiteur_Paiement, u"G_Debiteur_Paiement"_s)
            .column(u"Num_Paiement"_s, u"N°"_s)
            .column(u"Date_paiement"_s, u"Date_paiement"_s)
            .column(u"Mode_reglement"_s, u"Mode_reglement"_s, 0, TData1::mode_reglement)
            .column(u"Vers"_s, u"Vers"_s, 0, VersListe)
            .column(u"regler"_s, u"Regler"_s)
            .column(u"Montant"_s, u"Montant"_s)
            .column(u"utilisateur"_s, u"utilisateur"_s)
            .column(u"Paiement_utilisateur"_s, u"P"_s)
            .count(u"Num_Paiement"_s)
            .sum(u"Montant"_s)
            .command(commande(u"Debiteur_Paiement_Cree"_s, u"Créé"_s, &TF_Debiteur::Debiteur_Paiement_CreeClick,
                              &RegleDebiteur::paiementCree))
            .command(commande(u"Debiteur_Paiement_Supprimer"_s, u"Supprimer"_s,
                              &TF_Debiteur::Debiteur_Paiement_SupprimerClick, &RegleDebiteur::paiementSupprimer))
            .command(commande(u"Debiteur_Paiement_Modifier"_s, u"Modifier"_s,
                              &TF_Debiteur::Debiteur_Paiement_ModifierClick, &RegleDebiteur::paiementModifier))
            .command(commande(u"Imprimer_Paiement"_s, u"Imprimer Recu"_s, &TF_Debiteur::Imprimer_PaiementClick,
                              &RegleDebiteur::imprimerPaiement))
            .beside(Observation_Paiement, 1);

    const tulm::widgets::DetailTab echeances =
        addDetailTab(Onglets_Versement, u"échéances"_s, Debiteur_Echeance, u"G_ECHENCE"_s)
            .column(u"date_ech"_s, u"date_ech"_s)
            .column(u"date_reglement"_s, u"date_reglement"_s)
            .column(u"Mode_reglement"_s, u"Mode_reglement"_s, 0, TData1::mode_reglement)
            .column(u"Vers"_s, u"Vers"_s, 0, VersListe)
            .column(u"Somme"_s, u"Somme"_s)
            .column(u"regler"_s, u"regler"_s)
            .column(u"Somme_Regler"_s, u"Somme_Regler"_s)
            .column(u"utilisateur"_s, u"utilisateur"_s)
            .count(u"date_ech"_s)
            .sum(u"Somme"_s)
            .sum(u"Somme_Regler"_s)
            .command(commande(u"Debiteur_Echeances_Cree"_s, u"Créé"_s, &TF_Debiteur::Debiteur_Echeances_CreeClick,
                              &RegleDebiteur::echeancesCree))
            .command(commande(u"Debiteur_Echeances_Ajoutter"_s, u"Ajouter"_s,
                              &TF_Debiteur::Debiteur_Echeances_AjoutterClick, &RegleDebiteur::echeancesAjouter))
            .command(commande(u"Imprimer_Paiement_Echence"_s, u"Imprimer"_s,
                              &TF_Debiteur::Imprimer_Paiement_EchenceClick, &RegleDebiteur::imprimerPaiementEcheance))
            .command(commande(u"Imprimer_Echence"_s, u"Imprimer"_s, &TF_Debiteur::Imprimer_EchenceClick,
                              &RegleDebiteur::imprimerEcheance));
    G_ECHENCE = echeances;
    // Typed in place, a row is filled from cell to cell with Enter.
    G_Debiteur_Paiement->setEnterMovesToNextCell(true);
    G_ECHENCE->setEnterMovesToNextCell(true);
    // The schedule's print stands apart, on the right of the row.
    if (auto* ligne = qobject_cast<QBoxLayout*>(echeances.page()->layout()->itemAt(0)->layout())) {
        QAbstractButton* imprimer = command(u"Imprimer_Echence"_s);
        ligne->removeWidget(imprimer);
        ligne->addWidget(imprimer);
    }
}

// --- payments --------------------------------------------------------------------------------------

namespace {

// The settle checks of a payment or an instalment, on the row's values as
// they are before the tick: the first missing value is said and the row's
// pending changes are dropped.
bool reglementComplet(Dataset& d, const QString& champDate)
{
    const std::pair<QString, QString> verifs[] = {{champDate, u"Charger date de reglement"_s},
                                                  {u"Mode_reglement"_s, u"Charger le Mode_reglement"_s},
                                                  {u"Vers"_s, u"Charger Vers"_s}};
    for (const auto& [champ, message] : verifs) {
        if (vide(d.value(champ))) {
            if (d.isEditing())
                d.cancel();
            Messages::information(message);
            return false;
        }
    }
    return true;
}

void regler(Dataset& d, const QString& champDate, bool valeur)
{
    if (d.isEmpty() || !reglementComplet(d, champDate))
        return;
    if (!d.isEditing())
        d.edit();
    d[u"regler"_s] = valeur;
    d[u"utilisateur_regler"_s] = Data1->currentUser();
    d.post();
}

} // namespace

void TF_Debiteur::reglerPaiement(bool valeur)
{
    regler(Debiteur_Paiement, u"Date_paiement"_s, valeur);
}

void TF_Debiteur::reglerEcheance(bool valeur)
{
    regler(Debiteur_Echeance, u"date_reglement"_s, valeur);
}

void TF_Debiteur::saisirPaiement()
{
    Dataset& p = Debiteur_Paiement;
    // A dialog that fails leaves no payment half made behind it, as a
    // cancelled one does: the next one starts afresh.
    try {
        TF_Ajoutter_Paiement_Avocat dialogue(this, p);
        if (p.state() == Dataset::Insert)
            dialogue.setVers(u"Client"_s);
        // A payment whose amount box was emptied records nothing.
        if (ModalRunner::run(dialogue) != QDialog::Accepted || p.value(u"Montant"_s).isNull()) {
            p.cancel();
            return;
        }
        // Written with the debtor's stamps, or not at all; the error is
        // said and the payment is entered again.
        p.post();
    } catch (...) {
        p.cancel();
        throw;
    }
}

void TF_Debiteur::Debiteur_Paiement_CreeClick()
{
    Dataset& p = Debiteur_Paiement;
    if (!p.isActive() || Data1->Debiteur.isEmpty() || Data1->Debiteur.value(u"Num_Debiteur"_s).isNull())
        return;
    p.append();
    saisirPaiement();
}

void TF_Debiteur::Debiteur_Paiement_ModifierClick()
{
    Dataset& p = Debiteur_Paiement;
    if (!p.isActive() || p.isEmpty() || p.value(u"regler"_s).toBool())
        return;
    p.edit();
    saisirPaiement();
}

void TF_Debiteur::Debiteur_Paiement_SupprimerClick()
{
    Dataset& p = Debiteur_Paiement;
    if (!p.isActive() || p.isEmpty())
        return;
    if (p.value(u"regler"_s).toBool()) {
        Messages::information(u"Paiement regler"_s);
        return;
    }
    if (!Messages::confirmDeletion(true))
        return;
    p.remove();
}

// --- instalments ------------------------------------------------------------------------------------

void TF_Debiteur::Debiteur_Echeances_CreeClick()
{
    Dataset& e = Debiteur_Echeance;
    Dataset& d = Data1->Debiteur;
    if (!e.isActive() || d.isEmpty() || d.value(u"Num_Debiteur"_s).isNull())
        return;
    // A schedule with a settled instalment is never rebuilt.
    const int regler = e.fieldIndex(u"regler");
    for (int row = 0; row < e.recordCount(); ++row)
        if (e.value(row, regler).toBool())
            return;

    TF_Nombre_ECH dialogue(this);
    dialogue.setNombre(e.recordCount());
    dialogue.setDateDebut(Data1->GetDateServer().addMonths(1));
    if (ModalRunner::run(dialogue) != QDialog::Accepted)
        return;
    const std::optional<int> n = dialogue.nombre();
    if (!n) {
        Messages::warning(u"Le nombre d'échéances doit être un nombre entier supérieur ou égal à 1."_s);
        return;
    }
    rafraichirReste();
    const QList<Money> sommes = tulm::casework::sommesEcheances(m_reste, *n);
    const QVariant client = d.value(u"Num_Client"_s);
    const QVariant debiteur = d.value(u"Num_Debiteur"_s);

    // The old schedule goes and the new one comes in one transaction.
    try {
        tulm::db::Transaction tr(Data1->C1);
        tulm::casework::DebiteurStore::supprimerEcheances(Data1->C1, client, debiteur);
        e.refresh();
        for (int i = 1; i <= *n; ++i) {
            e.append();
            e[u"Num"_s] = i;
            e[u"Vers"_s] = dialogue.vers();
            e[u"date_ech"_s] = tulm::casework::dateEcheance(dialogue.dateDebut(), i);
            e[u"Mode_reglement"_s] = dialogue.modeReglement();
            e[u"Somme"_s] = sommes[i - 1];
            e.post();
        }
        tr.commit();
    } catch (...) {
        if (e.isEditing())
            e.cancel();
        e.refresh(); // what the database kept: the old schedule
        if (d.isEditing())
            d.cancel();
        throw;
    }
    e.first();
}

void TF_Debiteur::Debiteur_Echeances_AjoutterClick()
{
    Dataset& e = Debiteur_Echeance;
    Dataset& d = Data1->Debiteur;
    if (!e.isActive() || d.isEmpty() || d.value(u"Num_Debiteur"_s).isNull())
        return;
    // The last instalment is the one with the highest number.
    qint64 num = 0;
    QDate date;
    QString mode = u"CASH"_s;
    const int fNum = e.fieldIndex(u"Num");
    const int fDate = e.fieldIndex(u"date_ech");
    const int fMode = e.fieldIndex(u"Mode_reglement");
    for (int row = 0; row < e.recordCount(); ++row) {
        const qint64 n = e.value(row, fNum).toLongLong();
        if (n >= num) {
            num = n;
            date = e.value(row, fDate).toDate();
            mode = e.value(row, fMode).toString();
        }
    }
    // An empty schedule starts a month from today, as a new schedule does.
    date = date.isValid() ? date.addMonths(1) : Data1->GetDateServer().addMonths(1);
    if (e.isEditing())
        e.post();
    // Its number is the data module's: the next within the debtor.
    e.append();
    try {
        e[u"date_ech"_s] = date;
        e[u"Mode_reglement"_s] = mode;
        e.post();
    } catch (...) {
        e.cancel();
        throw;
    }
}

// --- rules of the grids ----------------------------------------------------------------------

LigneReglement TF_Debiteur::ligne(const Dataset& d, int row) const
{
    LigneReglement l;
    l.regler = d.value(row, d.fieldIndex(u"regler")).toBool();
    l.paiementUtilisateur = d.value(row, d.fieldIndex(u"Paiement_utilisateur")).toBool();
    return l;
}

void TF_Debiteur::installerReglesVersement()
{
    // The record rules of payments and instalments are the data module's;
    // the window narrows the grids' cells by the debtor's rule and each
    // row's, and follows the payments with the remaining claim and the note.
    G_Debiteur_Paiement->setCellEditable([this](int row, const QString& field) {
        return tulm::casework::paiementEditable(m_regle, ligne(Debiteur_Paiement, row), field, *Data1);
    });
    G_Debiteur_Paiement->setEditHandler(u"regler"_s, [this](int, const QVariant& v) { reglerPaiement(v.toBool()); });
    G_ECHENCE->setCellEditable([this](int row, const QString& field) {
        return tulm::casework::echeanceEditable(m_regle, ligne(Debiteur_Echeance, row), field, *Data1);
    });
    G_ECHENCE->setEditHandler(u"regler"_s, [this](int, const QVariant& v) { reglerEcheance(v.toBool()); });
    Debiteur_Paiement.followCurrentRow(this, [this] { suivrePaiements(); });
}

void TF_Debiteur::suivrePaiements()
{
    afficherObservationPaiement();
    // The remaining claim changes with a payment posted, cancelled or
    // deleted, not with a move from row to row.
    const std::pair<int, bool> etat{Debiteur_Paiement.recordCount(), Debiteur_Paiement.isEditing()};
    if (etat == m_etatPaiements)
        return;
    m_etatPaiements = etat;
    tulm::widgets::runGuarded([this] { rafraichirReste(); });
}

void TF_Debiteur::posterEnQuittant(QWidget* ancien, QWidget* nouveau)
{
    // Leaving a grid posts the row edited in place; a refusal is shown and
    // the row stays in edit for the user to correct or cancel.
    for (DataGrid* g : {G_Debiteur_Paiement, G_ECHENCE}) {
        if (!ancien || !g->isAncestorOf(ancien) || (nouveau && g->isAncestorOf(nouveau)))
            continue;
        // A pick list's popup belongs to the grid's editor.
        if (nouveau && nouveau->window() != window())
            continue;
        Dataset* ds = g->dataset();
        if (ds && ds->isEditing())
            tulm::widgets::runGuarded([ds] { ds->post(); });
    }
}

void TF_Debiteur::afficherObservationPaiement()
{
    Dataset& p = Debiteur_Paiement;
    Observation_Paiement->setPlainText(p.isActive() && !p.isEmpty() ? p.value(u"Observation"_s).toString()
                                                                     : QString());
}

void TF_Debiteur::rafraichirReste()
{
    Dataset& d = Data1->Debiteur;
    m_reste = Money();
    const bool ligne = d.isActive() && !d.isEmpty();
    m_resteCle = ligne ? QVariantList{d.value(u"Num_Client"_s), d.value(u"Num_Debiteur"_s),
                                      d.value(u"Creances_Total"_s)}
                       : QVariantList{};
    if (ligne && !d.value(u"Num_Debiteur"_s).isNull())
        m_reste = tulm::casework::DebiteurStore::resteAPayer(Data1->C1, d.value(u"Num_Client"_s),
                                                             d.value(u"Num_Debiteur"_s));
    Rest_Creance->setText(tulm::db::DatasetModel::displayText(QVariant::fromValue(m_reste)));
}
