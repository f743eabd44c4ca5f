/*
 * Edits the VAT rate, two settings of the configuration row and the fee scale in one window. The
 * datasets belong to Data1 and are shared, so the window opens them when shown and settles pending
 * edits when closed. Field editors write through binders, and the save buttons follow the
 * datasets' editing state through etatBoutons. The fee scale is edited in a grid whose Insert and
 * Ctrl+Delete keys are handled by eventFilter.
 */
#include "backoffice/U_Taux_Taxe.h"

#include "backoffice/Commun.h"
#include "core/U_Data1.h"
#include "widgets/Application.h"
#include "widgets/DataGrid.h"
#include "widgets/DetachWindow.h"
#include "widgets/FieldBinder.h"
#include "widgets/FieldEditors.h"
#include "widgets/Messages.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QTableView>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using tulm::db::Dataset;

TF_Taux_Taxe* F_Taux_Taxe = nullptr;

namespace {

// Every rate of the window, in percent.
const QString FormatTaux = u".00%"_s;

// A field's editor, bound once the binder of its container is made.
QWidget* editeur(const Dataset& d, const QString& champ)
{
    // The editor is chosen from the field's type and size. The constructor calls this before
    // showEvent opens the tables, so the field definitions must already be available then.
    const auto& def = d.field(d.fieldIndex(champ));
    QWidget* e = tulm::widgets::createTypedEditor(def.type, def.size);
    e->setObjectName(champ);
    e->setProperty("dataField", champ);
    return e;
}

} // namespace

TF_Taux_Taxe::TF_Taux_Taxe(QWidget* owner) : QDialog(owner)
{
    setObjectName(u"F_Taux_Taxe"_s);
    setWindowTitle(u"F_Taux_Taxe"_s);
    Dataset& tva = Data1->Taxe_Tva;
    Dataset& config = Data1->t_configuration;

    auto bouton = [this](const QString& name, const QString& caption, Dataset& d) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(name);
        // In a dialog, push buttons are auto-default unless told otherwise, and Enter in an editor
        // could then trigger a save.
        b->setAutoDefault(false);
        // The capture refers to a dataset of Data1, not to something local to the constructor, so
        // it stays valid for later clicks.
        connect(b, &QPushButton::clicked, this, [&d] { tulm::widgets::runGuarded([&d] { d.post(); }); });
        return b;
    };

    // --- the VAT rate
    auto* boiteTva = new QWidget(this);
    auto* formeTva = new QFormLayout(boiteTva);
    Sauvgarder_Tva = bouton(u"Sauvgarder_Tva"_s, u"Sauvgarder Tva"_s, tva);
    auto* ligneTva = new QHBoxLayout;
    QWidget* taxe = editeur(tva, u"Taxe_Tva"_s);
    tulm::backoffice::editeurTaux(qobject_cast<QLineEdit*>(taxe), FormatTaux);
    ligneTva->addWidget(taxe);
    ligneTva->addWidget(Sauvgarder_Tva);
    formeTva->addRow(u"Taxe_Tva"_s, ligneTva);
    // Made last: the editor is created without a parent and joins this box only when its row is
    // added to the form.
    new tulm::widgets::FieldBinder(boiteTva, tva);

    // --- the agent's rate and the credit point
    auto* boiteConfig = new QWidget(this);
    auto* formeConfig = new QFormLayout(boiteConfig);
    Sauvgarder_Taux = bouton(u"Sauvgarder_Taux"_s, u"Sauvgarder_Taux"_s, config);
    Montant_Point = bouton(u"Montant_Point"_s, u"Montant_Point"_s, config);
    // Both buttons post the same configuration row, so either one saves the two fields together.
    // Only Taux_utilisateur gets the percent format; Montant_Point is an amount and keeps its
    // plain editor.
    for (auto [champ, b] : {std::pair{u"Taux_utilisateur"_s, Sauvgarder_Taux}, std::pair{u"Montant_Point"_s, Montant_Point}}) {
        auto* ligne = new QHBoxLayout;
        QWidget* e = editeur(config, champ);
        if (champ == u"Taux_utilisateur"_s)
            tulm::backoffice::editeurTaux(qobject_cast<QLineEdit*>(e), FormatTaux);
        ligne->addWidget(e);
        ligne->addWidget(b);
        formeConfig->addRow(champ, ligne);
    }
    new tulm::widgets::FieldBinder(boiteConfig, config);

    // --- the fee scale
    Grid = new tulm::widgets::DataGrid(&Data1->Taux_HONORAIRES, this);
    Grid->setObjectName(u"Grid"_s);
    Grid->setColumns({{u"De"_s, u"De"_s}, {u"A"_s, u"A"_s}, {u"Taux_HONORAIRES"_s, u"Taux_HONORAIRES"_s}});
    tulm::backoffice::colonneTaux(Grid, u"Taux_HONORAIRES"_s, FormatTaux);
    Grid->setEnterMovesToNextCell(true);
    Grid->setFindPanelVisible(false);
    // The keys arrive at the inner table view and not at the grid around it, so the filter sits on
    // the view.
    Grid->view()->installEventFilter(this);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(boiteTva);
    layout->addWidget(boiteConfig);
    layout->addWidget(Grid, 1);
    resize(520, 520);

    // An edit may begin or end through an editor, a button or other code using the shared dataset;
    // listening to the state covers all of these.
    for (Dataset* d : {&tva, &config})
        connect(d, &Dataset::stateChanged, this, [this] { etatBoutons(); });
    etatBoutons();
}

TF_Taux_Taxe::~TF_Taux_Taxe()
{
    // Data1's datasets can outlive this window, so the two it is bound and connected to are handed
    // over for detaching.
    tulm::widgets::detachWindow(this, {&Data1->Taxe_Tva, &Data1->t_configuration});
}

void TF_Taux_Taxe::etatBoutons()
{
    const bool tva = Data1->Taxe_Tva.isEditing();
    const bool config = Data1->t_configuration.isEditing();
    Sauvgarder_Tva->setEnabled(tva);
    Sauvgarder_Taux->setEnabled(config);
    Montant_Point->setEnabled(config);
}

void TF_Taux_Taxe::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (event->spontaneous())
        return;
    Data1->Taxe_Tva.open();
    Data1->Taux_HONORAIRES.open();
    // The configuration row is not closed by done and may already be open, unlike the other two
    // tables, which done closes each time.
    if (!Data1->t_configuration.isActive())
        Data1->t_configuration.open();
    etatBoutons();
}

bool TF_Taux_Taxe::eventFilter(QObject* watched, QEvent* event)
{
    // The grid's own keys: Insert adds a bracket, Ctrl+Delete deletes one.
    if (watched == Grid->view() && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        Dataset& bareme = Data1->Taux_HONORAIRES;
        if (key->key() == Qt::Key_Insert && key->modifiers() == Qt::NoModifier) {
            tulm::widgets::runGuarded([&bareme] { bareme.append(); });
            // Returning true keeps the key from the view, which would otherwise handle it as well.
            return true;
        }
        if (key->key() == Qt::Key_Delete && key->modifiers() == Qt::ControlModifier) {
            tulm::widgets::runGuarded([&bareme] {
                // The question comes last, so nobody is asked to confirm a deletion when the table
                // is closed or empty.
                if (!bareme.isActive() || bareme.isEmpty() || !tulm::widgets::Messages::confirmDeletion(false))
                    return;
                // A bracket still being inserted is not stored yet, so cancelling it is the whole
                // deletion. Going on to remove would act on whichever row becomes current
                // afterwards.
                if (bareme.state() == Dataset::Insert) {
                    bareme.cancel();
                    return;
                }
                // Changes under way on a stored bracket are given up first, then the row itself is
                // deleted.
                if (bareme.isEditing())
                    bareme.cancel();
                bareme.remove();
            });
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TF_Taux_Taxe::done(int result)
{
    Dataset& bareme = Data1->Taux_HONORAIRES;
    // A pending bracket is kept when it can be; one that cannot (a bound
    // missing) is dropped without a word.
    if (bareme.isEditing()) {
        try {
            bareme.post();
        } catch (...) {
            // Checked again because cancel is only wanted if the failed post left the row in
            // editing.
            if (bareme.isEditing())
                bareme.cancel();
        }
    }
    // The configuration row stays open for the connection; an edit not
    // saved is dropped with the window, like the VAT's.
    if (Data1->t_configuration.isEditing())
        Data1->t_configuration.cancel();
    // The dialog finishes before its tables close, and the pending bracket has been settled above,
    // while its dataset was still open.
    QDialog::done(result);
    Data1->Taxe_Tva.close();
    bareme.close();
}
