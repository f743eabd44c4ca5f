/*
 * Maintains two lists of procedures, each on its own dataset of the data module and with the same
 * add, edit and delete buttons. liste() builds a grid and binds its buttons to the dataset it is
 * given, so saisir() and supprimer() serve both lists. showEvent() brings the datasets up to date,
 * and done() drops any unfinished entry and closes them.
 */
#include "casework/U_Procedure.h"

#include "casework/U_Ajoutter_Modifier_Procedure.h"
#include "core/U_Data1.h"
#include "widgets/Application.h"
#include "widgets/DataGrid.h"
#include "widgets/Messages.h"
#include "widgets/ModalRunner.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using tulm::db::Dataset;
using tulm::widgets::DataGrid;

TF_Procedure* F_Procedure = nullptr;

TF_Procedure::TF_Procedure(QWidget* owner) : QDialog(owner)
{
    setObjectName(u"F_Procedure"_s);
    setWindowTitle(u"Procedures"_s);
    auto* layout = new QVBoxLayout(this);
    auto* haut = new QHBoxLayout;
    haut->addStretch(1);
    Fermer = new QPushButton(u"Fermer"_s);
    Fermer->setObjectName(u"Fermer"_s);
    Fermer->setAutoDefault(false);
    connect(Fermer, &QPushButton::clicked, this, &QDialog::accept);
    haut->addWidget(Fermer);
    layout->addLayout(haut);

    // liste() appends to the window's layout, so the order of the two calls puts the P_amiable
    // list above the other.
    G_P_amiable = liste(Data1->P_amiable, u"G_P_amiable"_s, u"P_amiable_"_s);
    G_P_amiable->setColumns({{u"Procedure1"_s, u"في طور التحقيق و التسوية الودية "_s, 0}, {u"Num"_s, u"N°"_s, 50}});
    G_P_judiciaires = liste(Data1->P_judiciaires, u"G_P_judiciaires"_s, u"P_judiciaires_"_s);
    G_P_judiciaires->setColumns({{u"Montant"_s, u"Montant"_s, 0},
                                 {u"Procedure1"_s, u"على مستوى المحكمة"_s, 0},
                                 {u"Num"_s, u"N°"_s, 50}});
    resize(720, 560);
}

TF_Procedure::~TF_Procedure() = default;

// The button actions hold ds by reference, so the dataset must outlive the window. Names are built
// from the prefix: "P_amiable_" and "Ajouter" give "P_amiable_Ajouter".
DataGrid* TF_Procedure::liste(Dataset& ds, const QString& nom, const QString& prefixe)
{
    auto* boutons = new QHBoxLayout;
    const std::pair<QString, std::function<void()>> commandes[] = {
        {u"Ajouter"_s, [this, &ds] { saisir(ds, true); }},
        {u"Modifier"_s, [this, &ds] { saisir(ds, false); }},
        {u"Supprimer"_s, [this, &ds] { supprimer(ds); }},
    };
    for (const auto& [libelle, action] : commandes) {
        auto* b = new QPushButton(libelle);
        b->setObjectName(prefixe + libelle);
        b->setAutoDefault(false);
        // The action is copied into the connection because the array of commands is gone once this
        // method returns.
        connect(b, &QPushButton::clicked, this, [action] { tulm::widgets::runGuarded(action); });
        boutons->addWidget(b);
    }
    boutons->addStretch(1);
    auto* grille = new DataGrid(&ds, this);
    grille->setObjectName(nom);
    // Cells cannot be edited in place; changes go through saisir() and its dialog.
    grille->setReadOnly(true);
    grille->setLayoutDirection(Qt::RightToLeft);
    // Relies on the constructor having installed a QVBoxLayout before calling this method.
    auto* l = static_cast<QVBoxLayout*>(layout());
    l->addLayout(boutons);
    l->addWidget(grille, 1);
    return grille;
}

void TF_Procedure::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (event->spontaneous())
        return;
    tulm::widgets::runGuarded([] {
        for (Dataset* ds : {&Data1->P_amiable, &Data1->P_judiciaires}) {
            // The datasets are shared, so one may already be open; it is then refreshed instead.
            if (ds->isActive())
                ds->refresh();
            else
                ds->open();
        }
    });
}

void TF_Procedure::done(int result)
{
    for (Dataset* ds : {&Data1->P_amiable, &Data1->P_judiciaires}) {
        // Each dataset has its own guard, so that a failure on the first does not keep the second
        // from being closed or the dialog from ending.
        tulm::widgets::runGuarded([ds] {
            if (ds->isEditing())
                ds->cancel();
            ds->close();
        });
    }
    QDialog::done(result);
}

void TF_Procedure::saisir(Dataset& liste, bool nouvelle)
{
    // Adding works on an empty list, whereas editing needs a row. A dataset already being edited
    // is left alone.
    if (!liste.isActive() || liste.isEditing() || (!nouvelle && liste.isEmpty()))
        return;
    // The dataset enters insert or edit state before the dialog opens on it, so every way out
    // below has to post or cancel.
    if (nouvelle)
        liste.append();
    else
        liste.edit();
    try {
        TF_Ajoutter_Modifier_Procedure dialogue(this, liste);
        // A blank Procedure1 counts as a cancel even after OK: "   " is trimmed to nothing and the
        // entry is dropped.
        if (tulm::widgets::ModalRunner::run(dialogue) != QDialog::Accepted
            || liste.value(u"Procedure1"_s).toString().trimmed().isEmpty()) {
            liste.cancel();
            return;
        }
        liste.post();
    } catch (...) {
        // If post() fails the dataset may still be in edit state, and the tests on isEditing()
        // would then refuse further commands. The entry is cancelled and the error passed on to
        // the button's guard.
        if (liste.isEditing())
            liste.cancel();
        throw;
    }
}

void TF_Procedure::supprimer(Dataset& liste)
{
    // Checked before asking, so no confirmation appears when there is nothing to delete or an
    // entry is in progress.
    if (!liste.isActive() || liste.isEmpty() || liste.isEditing())
        return;
    if (!tulm::widgets::Messages::confirmDeletion(true))
        return;
    liste.remove();
}
