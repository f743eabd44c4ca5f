/*
 * Keeps the register of bank transfer orders: a list limited to a period, and a tab where one
 * order is edited, validated and printed. The form works on the shared Order_Virement dataset of
 * Data1, with RecordForm supplying the common commands. A new order gets a provisional number when
 * it is started, checked again under a lock when it is written. The beneficiary can be picked from
 * another register, which hands its choice back through fields of Data1. The accounts dataset is
 * opened on show and closed in done, and both the account combo and the printout depend on it.
 */
#include "backoffice/U_Order_Virement.h"

#include "backoffice/Commun.h"
#include "backoffice/RegleVirement.h"
#include "core/U_Data1.h"
#include "core/U_PRINCIPAL.h"
#include "db/Connection.h"
#include "db/Dataset.h"
#include "report/ReportData.h"
#include "widgets/Application.h"
#include "widgets/DataGrid.h"
#include "widgets/FieldEditors.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace tulm::backoffice;
using tulm::db::Dataset;
using tulm::report::ReportDataset;
using tulm::report::RowRange;

TF_Order_Virement* F_Order_Virement = nullptr;

TF_Order_Virement::TF_Order_Virement(QWidget* owner) : RecordForm(owner, Data1->Order_Virement)
{
    setObjectName(u"F_Order_Virement"_s);
    setWindowTitle(u"F_Order_Virement"_s);
    setPageCaptions(u"Liste des Virements"_s, u"Virement"_s);
    renameCommand(u"Fermer"_s, u"Quitter"_s);
    renameCommand(u"Ajoutter"_s, u"Virement_Ajoutter"_s);
    renameCommand(u"Modifier"_s, u"Virement_Modifier"_s);
    renameCommand(u"Supprimer"_s, u"Virement_Supprimer"_s);
    addCommand(u"Imprimer_Virement"_s, u"Imprimer"_s, [this] { Imprimer_VirementClick(); });

    // --- the title and the period over the list
    auto* titre = new QLabel(u"Liste des Virements  "_s);
    titre->setObjectName(u"Titre"_s);
    // The cast is unchecked: it relies on the list page being laid out by a QVBoxLayout.
    auto* liste = static_cast<QVBoxLayout*>(grid()->parentWidget()->layout());
    // Both insertions go to position 0, so the title, inserted second, ends up above the period
    // bar and the list below them.
    liste->insertLayout(0, barrePeriode(this, D1, D2, [this] { B_FilterClick(); }));
    liste->insertWidget(0, titre);

    grid()->setColumns({{u"Num"_s, u"Num"_s},
                        {u"Datep"_s, u"Date"_s},
                        {u"TITRE_BENEFICIAIRE"_s, u"TITRE_BENEFICIAIRE"_s},
                        {u"BENEFICIAIRE"_s, u"BENEFICIAIRE"_s},
                        {u"Num_COMPTE_BENEFICIAIRE"_s, u"Num_COMPTE_BENEFICIAIRE"_s},
                        {u"BANQUE_BENEFICIAIRE"_s, u"BANQUE_BENEFICIAIRE"_s},
                        {u"MONTANT"_s, u"MONTANT"_s},
                        {u"LIBELE_COMPTE"_s, u"LIBELE_COMPTE"_s},
                        {u"Execute1"_s, u"Execute"_s}});
    grid()->setFindPanelVisible(true);

    // --- the order
    auto* page = addTab(u"Virement"_s);
    page->field(u"Num"_s, u"N° "_s).field(u"utilisateur"_s, u"utilisateur"_s);
    editor(u"Num"_s)->setEnabled(false);
    editor(u"utilisateur"_s)->setEnabled(false);
    LIBELE_COMPTE = new QComboBox;
    LIBELE_COMPTE->setObjectName(u"LIBELE_COMPTE"_s);
    LIBELE_COMPTE->setProperty("dataField", u"LIBELE_COMPTE"_s);
    page->widget(u"LIBELE_COMPTE"_s, LIBELE_COMPTE);
    for (const QString& f : {u"TITRE_BENEFICIAIRE"_s, u"BENEFICIAIRE"_s, u"Num_COMPTE_BENEFICIAIRE"_s,
                             u"BANQUE_BENEFICIAIRE"_s, u"MONTANT"_s, u"MOTIF"_s})
        page->field(f, f);
    editor(u"MOTIF"_s)->setFocusPolicy(Qt::ClickFocus); // outside the tab order
    page->field(u"Datep"_s, u"Date"_s);
    auto* choix = new QWidget;
    auto* choixLayout = new QHBoxLayout(choix);
    choixLayout->setContentsMargins(0, 0, 0, 0);
    // The titre argument serves as caption, object name and, through choisirBeneficiaire, as the
    // value stored in TITRE_BENEFICIAIRE. Rewording a button therefore changes what new orders
    // record.
    auto picker = [&](const QString& titre, const QString& classe) {
        auto* b = new QPushButton(titre);
        b->setObjectName(titre);
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this,
                [this, titre, classe] { tulm::widgets::runGuarded([=, this] { choisirBeneficiaire(titre, classe); }); });
        choixLayout->addWidget(b);
        return b;
    };
    Avocat = picker(u"Avocat"_s, u"TF_Avocat"_s);
    Personnel = picker(u"Personnel"_s, u"TF_Personnel"_s);
    Client = picker(u"Client"_s, u"TF_Client"_s);
    choixLayout->addStretch(1);
    page->widget(choix);
    page->field(u"Execute1"_s, u"  Execute"_s);
    setFirstField(u"LIBELE_COMPTE"_s);
    onNoteFocus([](bool focused) { Data1->edit_observation = focused; });

    // Gives the shared dataset the bounds shown in D1 and D2, so this has to come after the period
    // bar is built.
    Data1->setOrder_VirementPeriode(D1->date(), D2->date());
    resize(980, 600);
}

void TF_Order_Virement::showEvent(QShowEvent* event)
{
    RecordForm::showEvent(event);
    if (event->spontaneous())
        return;
    // The accounts must be open before the combo is filled from them. They are opened at each show
    // because done closes them.
    Data1->Compte.open();
    remplirComptes(LIBELE_COMPTE);
    // A register that is not in this version cannot be picked from.
    Avocat->setEnabled(TF_PRINCIPAL::isFormRegistered(u"TF_Avocat"_s));
    Personnel->setEnabled(TF_PRINCIPAL::isFormRegistered(u"TF_Personnel"_s));
    Client->setEnabled(TF_PRINCIPAL::isFormRegistered(u"TF_Client"_s));
    B_FilterClick();
}

void TF_Order_Virement::B_FilterClick()
{
    // The new bounds are passed as a callback, so that relirePeriode decides at what point of the
    // reread they are applied.
    relirePeriode(Data1->Order_Virement, [this] { Data1->setOrder_VirementPeriode(D1->date(), D2->date()); });
}

void TF_Order_Virement::addRecord()
{
    // The number shown from the start: the largest of the whole table + 1.
    const qint64 num = Data1->C1.scalar(u"select coalesce(max(Num), 0) from Order_Virement"_s).toLongLong() + 1;
    RecordForm::addRecord();
    Dataset& o = Data1->Order_Virement;
    // The defaults are set after the base form has started the new record, so that they land in it
    // and not in the order that was current before.
    o[u"utilisateur"_s] = Data1->currentUser();
    o[u"Datep"_s] = Data1->GetDateServer();
    o[u"Execute1"_s] = false;
    o[u"Num"_s] = num;
}

void TF_Order_Virement::validateRecord()
{
    Dataset& o = Data1->Order_Virement;
    // An existing order keeps its number when modified, so it needs neither the lock nor the
    // check.
    if (o.state() != Dataset::Insert) {
        RecordForm::validateRecord();
        return;
    }
    // The number shown is kept unless another workstation took it since
    // "Ajouter": then the order takes the next free one, read in the
    // transaction that writes it, the workstations inserting one at a time.
    tulm::db::Transaction tx(Data1->C1);
    // The lock comes before the count: taken later, another workstation could insert the same
    // number between the check and the write. A dialect that returns an empty text has no
    // statement to run here.
    const QString verrou = Data1->C1.dialect().insertLockSql();
    if (!verrou.isEmpty())
        Data1->C1.exec(verrou, {{u"t"_s, u"Order_Virement"_s}});
    // If two workstations both show 42, the first to validate counts 0 and keeps it. The second
    // then counts 1 and takes the number from nextNumber instead.
    const bool pris = Data1->C1.scalar(u"select count(*) from Order_Virement where Num = :n"_s,
                                       {{u"n"_s, o.value(u"Num"_s)}})
                          .toLongLong()
                      > 0;
    if (pris)
        o[u"Num"_s] = Data1->nextNumber(u"Order_Virement"_s, u"Num"_s);
    // The order is written inside the transaction and committed last, so the number check and the
    // insertion take effect together.
    RecordForm::validateRecord();
    tx.commit();
}

void TF_Order_Virement::choisirBeneficiaire(const QString& titre, const QString& classe)
{
    Dataset& o = Data1->Order_Virement;
    if (!o.isActive())
        return;
    // The choice is read from Data1 right after this call, so the picking has to be finished when
    // openForm returns.
    TF_PRINCIPAL::openForm(classe, this);
    // An order already being added or modified stays in that state; one that is merely displayed
    // is put into edit mode so the fields can be assigned.
    if (!o.isEditing())
        o.edit();
    o[u"TITRE_BENEFICIAIRE"_s] = titre;
    o[u"BENEFICIAIRE"_s] = Data1->BENEFICIAIRE;
    // The bank is not picked separately but worked out from the account number.
    o[u"BANQUE_BENEFICIAIRE"_s] = banqueBeneficiaire(Data1->Num_COMPTE_BENEFICIAIRE);
    // Last: an account longer than the column is refused (said), never cut.
    o[u"Num_COMPTE_BENEFICIAIRE"_s] = Data1->Num_COMPTE_BENEFICIAIRE;
}

void TF_Order_Virement::Imprimer_VirementClick()
{
    // The data is built by a callback rather than up front. It holds only the current order but
    // every account, so the layout can look up the details of the one debited.
    imprimerParChoix(this, [] {
        return Donnees{
            ReportDataset::fromDataset(u"B_Order_Virement"_s, Data1->Order_Virement, RowRange::CurrentRow),
            ReportDataset::fromDataset(u"B_Compte"_s, Data1->Compte, RowRange::AllRows)};
    });
}

void TF_Order_Virement::done(int result)
{
    RecordForm::done(result);
    // Only the accounts, opened by showEvent, are closed here; the orders dataset is left as it
    // is.
    Data1->Compte.close();
}
