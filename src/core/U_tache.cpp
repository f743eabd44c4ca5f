#include "core/U_tache.h"

#include "core/U_Data1.h"
#include "core/schema/AppSchema.h"
#include "widgets/Application.h"
#include "widgets/DataGrid.h"
#include "widgets/Messages.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using tulm::db::Dataset;
using tulm::widgets::DataGrid;
using tulm::widgets::runGuarded;

TF_tache* F_tache = nullptr;

// --- NavigateurGrille ------------------------------------------------------------

NavigateurGrille::NavigateurGrille(DataGrid* grid, QWidget* parent)
    : QWidget(parent), m_grid(grid), m_dataset(grid->dataset())
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(1);
    QStyle* s = style();
    m_inserer = ajouterBouton(u"Inserer"_s, u"Insérer"_s, s->standardIcon(QStyle::SP_FileIcon), [this] { inserer(); });
    m_supprimerBouton = ajouterBouton(u"Supprimer"_s, u"Supprimer"_s, s->standardIcon(QStyle::SP_TrashIcon),
                                      [this] { supprimer(); });
    m_enregistrer = ajouterBouton(u"Enregistrer"_s, u"Enregistrer"_s, s->standardIcon(QStyle::SP_DialogApplyButton),
                                  [this] { m_dataset->post(); });
    m_annuler = ajouterBouton(u"Annuler"_s, u"Annuler"_s, s->standardIcon(QStyle::SP_DialogCancelButton),
                              [this] { m_dataset->cancel(); });
    m_info = new QLabel(this);
    m_info->setObjectName(u"PanneauInfo"_s);
    m_info->setContentsMargins(8, 0, 4, 0);
    m_info->hide();
    layout->addWidget(m_info);
    layout->addStretch(1);

    connect(m_dataset, &Dataset::stateChanged, this, &NavigateurGrille::actualiser);
    connect(m_dataset, &Dataset::currentChanged, this, &NavigateurGrille::actualiser);
    connect(m_dataset, &Dataset::rowsReset, this, &NavigateurGrille::actualiser);
    connect(m_dataset, &Dataset::rowInserted, this, &NavigateurGrille::actualiser);
    connect(m_dataset, &Dataset::rowRemoved, this, &NavigateurGrille::actualiser);
    actualiser();
}

QToolButton* NavigateurGrille::ajouterBouton(const QString& name, const QString& hint, const QIcon& icon,
                                             std::function<void()> action)
{
    auto* button = new QToolButton(this);
    button->setObjectName(name);
    button->setToolTip(hint);
    button->setIcon(icon);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    layout()->addWidget(button);
    connect(button, &QToolButton::clicked, this, [action = std::move(action)] { runGuarded(action); });
    return button;
}

QAbstractButton* NavigateurGrille::bouton(const QString& name) const
{
    return findChild<QAbstractButton*>(name, Qt::FindDirectChildrenOnly);
}

void NavigateurGrille::setPanneauInfoVisible(bool visible)
{
    m_info->setVisible(visible);
}

bool NavigateurGrille::confirmerSuppression()
{
    const QString question = u"Confirmez la Suppression ?"_s;
    return tulm::widgets::Messages::question(question) && tulm::widgets::Messages::question(question);
}

void NavigateurGrille::inserer()
{
    m_dataset->append();
    // Typing starts in the new row's first column.
    QTableView* view = m_grid->view();
    const int row = m_grid->gridRow(m_dataset->recNo());
    if (row < 0)
        return;
    const QModelIndex cell = view->model()->index(row, 0);
    view->setFocus(Qt::OtherFocusReason);
    view->setCurrentIndex(cell);
    view->edit(cell);
}

void NavigateurGrille::supprimer()
{
    if (m_supprimer) {
        m_supprimer();
        return;
    }
    if (!m_dataset->isActive() || m_dataset->isEmpty())
        return;
    // A new row not saved yet is simply dropped.
    if (m_dataset->state() == Dataset::Insert) {
        m_dataset->cancel();
        return;
    }
    if (!confirmerSuppression())
        return;
    m_dataset->remove();
}

void NavigateurGrille::actualiser()
{
    const bool active = m_dataset && m_dataset->isActive();
    const bool editing = active && m_dataset->isEditing();
    const int count = active ? m_dataset->recordCount() : 0;
    m_inserer->setEnabled(active);
    m_supprimerBouton->setEnabled(active && count > 0);
    m_enregistrer->setEnabled(editing);
    m_annuler->setEnabled(editing);
    m_info->setText(u"Enregistrement %1 sur %2"_s.arg(active && count > 0 ? m_dataset->recNo() + 1 : 0).arg(count));
}

// --- TF_tache ----------------------------------------------------------------------

TF_tache::TF_tache(QWidget* owner) : QDialog(owner), tache(Data1->C1, u"Tache"_s)
{
    setObjectName(u"F_tache"_s);
    setWindowTitle(u"Tache"_s);
    // No system buttons: "Femer" closes the window.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);

    tache.setTable(tulm::core::appSchema().table(u"tache"_s));
    tache.setSql(u"select * from tache order by tache"_s);

    cxGrid1 = new DataGrid(&tache, this);
    cxGrid1->setObjectName(u"cxGrid1"_s);
    cxGrid1->setColumns({{u"tache"_s, u"Tache"_s}});
    Navigateur = new NavigateurGrille(cxGrid1, this);
    Navigateur->setObjectName(u"Navigateur"_s);
    Navigateur->setPanneauInfoVisible(true);

    Femer = new QPushButton(u"Femer"_s, this);
    Femer->setObjectName(u"Femer"_s);
    Femer->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
    Femer->setAutoDefault(false);
    connect(Femer, &QPushButton::clicked, this, &QDialog::reject);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(Navigateur, 1);
    bottom->addWidget(Femer);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addWidget(cxGrid1, 1);
    layout->addLayout(bottom);
    resize(460, 520);

    F_tache = this;
}

TF_tache::~TF_tache()
{
    if (F_tache == this)
        F_tache = nullptr;
}

void TF_tache::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        runGuarded([this] { tache.open(); });
}

void TF_tache::keyPressEvent(QKeyEvent* event)
{
    // Escape belongs to the grid (cancelling a row's edit); only "Femer"
    // closes the window.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TF_tache::done(int result)
{
    // A task being typed is saved, never dropped by closing.
    if (!runGuarded([this] {
            if (tache.isEditing())
                tache.post();
        }))
        return;
    tache.close();
    QDialog::done(result);
}
