/*
 * Edits the task catalogue in a dialog whose grid and navigator work on one dataset, the tache
 * member. The dataset is set up in the constructor but opened only when the window is shown. The
 * Femer button calls reject(), which reaches done(), where a pending row is posted before the
 * dataset closes. F_tache points to the latest window built, until that window is destroyed.
 */
#include "core/U_tache.h"
#include "widgets/DetachWindow.h"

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
    Navigateur = new tulm::widgets::GridNavigator(cxGrid1, this);
    Navigateur->setObjectName(u"Navigateur"_s);
    Navigateur->setInfoPanelVisible(true);
    // One confirmation, as in every grid of the administration windows.
    Navigateur->setDeleteAction([this] {
        if (!tache.isActive() || tache.isEmpty())
            return;
        // A row still being inserted is not stored yet, so it is cancelled without asking for
        // confirmation.
        if (tache.state() == Dataset::Insert) {
            tache.cancel();
            return;
        }
        if (tulm::widgets::Messages::confirmDeletion(false))
            tache.remove();
    });

    Femer = new QPushButton(u"Femer"_s, this);
    Femer->setObjectName(u"Femer"_s);
    Femer->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
    // Buttons in a QDialog are auto-default, so Enter pressed in the grid could otherwise close
    // the window.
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
    // Members are destroyed before QDialog deletes its child widgets, so this must run while both
    // the dataset and the grid built on it still exist.
    tulm::widgets::detachWindow(this, {&tache});
    if (F_tache == this)
        F_tache = nullptr;
}

void TF_tache::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, for example on restoring a minimised
    // window, and must not open the query again.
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
    // Reached only when nothing was being edited or the post succeeded.
    tache.close();
    QDialog::done(result);
}
