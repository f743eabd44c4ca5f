/*
 * Lists the cash-book categories in a grid and takes a new one in a panel below, both working on
 * one dataset created on demand. Showing the window builds the widgets once, opens or re-reads the
 * dataset and starts an insert, which moving to the grid cancels. Closing goes through done(),
 * which settles a pending edit but leaves the dataset open, so that categorieCourante() can still
 * be read until fermerCategories().
 */
#include "backoffice/U_Categorie.h"

#include "core/U_Data1.h"
#include "db/Dataset.h"
#include "widgets/Application.h"
#include "widgets/DataGrid.h"
#include "widgets/FieldBinder.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QTableView>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using tulm::db::Dataset;

TF_Categorie* F_Categorie = nullptr;

TF_Categorie::TF_Categorie(QWidget* owner) : QDialog(owner)
{
    setObjectName(u"F_Categorie"_s);
    setWindowTitle(u" Liste des Catégories"_s);
    // No title-bar buttons: the window closes by its own two buttons.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    // The first window built takes the global pointer; a later one leaves it alone.
    if (!F_Categorie)
        F_Categorie = this;
}

TF_Categorie::~TF_Categorie()
{
    // Child widgets are deleted by the QWidget base, after this class's own members, so the grid
    // must stop signalling this object first.
    if (Grid)
        Grid->disconnect(this);
    if (F_Categorie == this)
        F_Categorie = nullptr;
}

Dataset& TF_Categorie::categories()
{
    if (!m_categories) {
        m_categories = std::make_unique<Dataset>(Data1->C1, u"Categorie"_s);
        tulm::core::defineDataset(*m_categories, nullptr, {}, u"Categorie"_s);
    }
    return *m_categories;
}

void TF_Categorie::construire()
{
    // Grid doubles as the "already built" flag, since showEvent() calls this on every show.
    if (Grid)
        return;
    Dataset& c = categories();
    Grid = new tulm::widgets::DataGrid(&c, this);
    Grid->setObjectName(u"Grid"_s);
    Grid->setColumns({{u"Categorie"_s, u"Categorie"_s}, {u"Encaissement"_s, u"Encaissement"_s}});
    Grid->view()->installEventFilter(this);

    auto* panel = new QWidget(this);
    panel->setObjectName(u"Panel"_s);
    auto* form = new QFormLayout(panel);
    Categorie = new QLineEdit;
    Categorie->setObjectName(u"Categorie"_s);
    Categorie->setProperty("dataField", u"Categorie"_s);
    form->addRow(u"Catégorie"_s, Categorie);
    Encaissement = new QCheckBox(u"Encaissement"_s);
    Encaissement->setObjectName(u"Encaissement"_s);
    Encaissement->setProperty("dataField", u"Encaissement"_s);
    form->addRow(QString(), Encaissement);
    new tulm::widgets::FieldBinder(panel, c);

    Sauvgarder = new QPushButton(u"Ok"_s);
    Sauvgarder->setObjectName(u"Sauvgarder"_s);
    Anuller = new QPushButton(u"Annuler"_s);
    Anuller->setObjectName(u"Anuller"_s);
    // Buttons in a QDialog are auto-default unless told otherwise, and Enter in the name field
    // would then click one.
    for (QPushButton* b : {Sauvgarder, Anuller})
        b->setAutoDefault(false);
    connect(Sauvgarder, &QPushButton::clicked, this, [this] { tulm::widgets::runGuarded([this] { SauvgarderClick(); }); });
    connect(Anuller, &QPushButton::clicked, this, [this] {
        // Cancelling comes before reject(), because done() would save a pending edit whose name is
        // not blank.
        Dataset& d = categories();
        if (d.isEditing())
            d.cancel();
        reject();
    });
    auto* boutons = new QHBoxLayout;
    boutons->addStretch(1);
    boutons->addWidget(Sauvgarder);
    boutons->addWidget(Anuller);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Grid, 1);
    layout->addWidget(panel);
    layout->addLayout(boutons);
    resize(420, 420);
}

void TF_Categorie::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A spontaneous show comes from the window system, such as a restored window, and must not
    // start another insert.
    if (event->spontaneous())
        return;
    construire();
    Dataset& d = categories();
    if (d.isActive())
        d.refresh();
    else
        d.open();
    if (!d.isEditing()) {
        d.append();
        d[u"Encaissement"_s] = true;
    }
    Categorie->setFocus();
}

bool TF_Categorie::eventFilter(QObject* watched, QEvent* event)
{
    // Going to the grid gives the new category up, so that the existing ones
    // can be browsed and edited there.
    if (Grid && watched == Grid->view() && event->type() == QEvent::FocusIn) {
        Dataset& d = categories();
        // Only a new row is given up; an edit of an existing row goes on.
        if (d.state() == Dataset::Insert)
            d.cancel();
    }
    return QDialog::eventFilter(watched, event);
}

QString TF_Categorie::categorieCourante()
{
    Dataset& d = categories();
    if (!d.isActive() || d.isEmpty())
        return {};
    return d.value(u"Categorie"_s).toString();
}

void TF_Categorie::fermerCategories()
{
    // Tests the pointer instead of calling categories(), so that closing does not create the
    // dataset.
    if (m_categories)
        m_categories->close();
}

// Saves the row being typed. A name that is already there (or any other
// refusal) is not reported; the category of that name, when there is one,
// becomes the current row instead.
bool TF_Categorie::enregistrer()
{
    Dataset& d = categories();
    // With nothing pending there is nothing to fail, so this counts as saved.
    if (!d.isEditing())
        return true;
    const QString nom = d.value(u"Categorie"_s).toString().trimmed();
    if (nom.isEmpty()) {
        d.cancel();
        return false;
    }
    try {
        d[u"Categorie"_s] = nom;
        d.post();
        return true;
    } catch (...) {
        // The edit must end before the re-read; nom is a local copy, so it survives the cancel and
        // can still be searched for.
        d.cancel();
        d.refresh();
        d.locate(u"Categorie"_s, nom);
        return false;
    }
}

void TF_Categorie::SauvgarderClick()
{
    enregistrer();
    accept();
}

void TF_Categorie::done(int result)
{
    // After "Ok" no edit is left and this is skipped. On Escape a typed name is saved, while one
    // made of spaces is dropped.
    if (m_categories && m_categories->isEditing()) {
        if (m_categories->value(u"Categorie"_s).toString().trimmed().isEmpty())
            m_categories->cancel();
        else
            enregistrer();
    }
    QDialog::done(result);
}
