/*
 * Frames a list window around its own query: a bar of commands, room for a period, and the grid
 * over Q. A derived window adds its commands and, if it filters by dates, calls periode, which
 * creates D1 and D2. ouvrirPeriode reads both editors, so periode must have run first, and it
 * binds their dates to the parameters of the same names in Q.
 */
#include "casework/FenetreListeBanque.h"

#include "core/U_Data1.h"
#include "core/U_T_EXEL.h"
#include "db/Connection.h"
#include "db/Error.h"
#include "widgets/Application.h"
#include "widgets/DataGrid.h"
#include "widgets/FieldEditors.h"
#include "widgets/LoadingSplash.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

// Q is built on the connection of Data1, which must therefore exist before such a window is made.
FenetreListeBanque::FenetreListeBanque(QWidget* owner, const QString& objectName)
    : QDialog(owner), Q(Data1->C1, u"Q"_s, this)
{
    setObjectName(objectName);
    setWindowTitle(objectName);
    resize(1000, 600);
    auto* box = new QVBoxLayout(this);
    auto* barre = new QHBoxLayout;
    m_barre = new QHBoxLayout;
    m_periode = new QHBoxLayout;
    barre->addLayout(m_barre);
    barre->addSpacing(20);
    barre->addLayout(m_periode);
    barre->addStretch(1);
    box->addLayout(barre);
    // commande appends to m_barre, so it can be called only once that layout exists, and the first
    // call takes the first place.
    commande(u"Fermer"_s, u"Fermer"_s, [this] { reject(); });
    m_grid = new tulm::widgets::DataGrid(&Q, this);
    m_grid->setObjectName(u"Grille"_s);
    m_grid->setReadOnly(true);
    m_grid->setFindPanelVisible(true);
    box->addWidget(m_grid, 1);
}

QPushButton* FenetreListeBanque::commande(const QString& name, const QString& caption, std::function<void()> action)
{
    auto* b = new QPushButton(caption, this);
    b->setObjectName(name);
    b->setAutoDefault(false);
    connect(b, &QPushButton::clicked, this, [action] { tulm::widgets::runGuarded(action); });
    m_barre->addWidget(b);
    return b;
}

void FenetreListeBanque::periode(std::function<void()> filtrer)
{
    const auto date = [this](const QString& nom) {
        auto* d = static_cast<tulm::widgets::DateEdit*>(tulm::widgets::createTypedEditor(tulm::db::Type::Date, 0, this));
        d->setObjectName(nom);
        return d;
    };
    D1 = date(u"D1"_s);
    D2 = date(u"D2"_s);
    m_periode->addWidget(new QLabel(u"Du"_s, this));
    m_periode->addWidget(D1);
    m_periode->addWidget(new QLabel(u"Au"_s, this));
    m_periode->addWidget(D2);
    // commande has already put the button in the command bar; adding it to this layout moves it,
    // so it stands after D2.
    m_periode->addWidget(commande(u"Filtrer"_s, u"Filtrer"_s, std::move(filtrer)));
}

bool FenetreListeBanque::ouvrirPeriode()
{
    tulm::widgets::AfficherChargement(true, u"Chargement.."_s);
    struct Cacher {
        ~Cacher() { tulm::widgets::AfficherChargement(false); }
    } cacher;
    Q.close();
    Q.setParam(u"D1"_s, D1->date());
    Q.setParam(u"D2"_s, D2->date());
    // The database error goes no further: the caller learns of it through false alone. Other
    // exceptions pass through, with the splash hidden on the way.
    try {
        Q.open();
    } catch (const tulm::db::Error&) {
        Q.close();
        return false;
    }
    return true;
}

void FenetreListeBanque::surDoubleClic(std::function<void()> action)
{
    connect(m_grid, &tulm::widgets::DataGrid::rowActivated, this, [action] { tulm::widgets::runGuarded(action); });
}

void FenetreListeBanque::exporter(const QString& nom)
{
    TF_T_EXEL exportation(this);
    exportation.ExportGridToXLSX(nom, m_grid);
}

void FenetreListeBanque::keyPressEvent(QKeyEvent* event)
{
    // Enter outside the grid stops here and does not reach QDialog, which would look for a default
    // button. Within the grid and its child widgets it keeps its usual handling.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !m_grid->isAncestorOf(focusWidget())) {
        focusNextChild();
        return;
    }
    QDialog::keyPressEvent(event);
}
