/*
 * Drives the dialog that lists report templates and hands the chosen one to the designer, the
 * preview or deletion. Showing the dialog fills the list and opens the report datasets, and done()
 * closes them. The button handlers run inside runGuarded, so the helpers they call can end an
 * action by throwing Abort after telling the user. Names are turned into paths through
 * ReportFolders at the moment of use, and the actions that can change the folder end by calling
 * lister(), which also refreshes m_dossier.
 */
#include "core/U_Rapport.h"

#include "core/ReportFolders.h"
#include "core/ReportRegistry.h"
#include "core/U_Data1.h"
#include "report/ReportDesigner.h"
#include "report/ReportLayout.h"
#include "report/ReportPreview.h"
#include "widgets/Abort.h"
#include "widgets/Application.h"
#include "widgets/Messages.h"
#include "widgets/ModalRunner.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QShowEvent>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using tulm::core::ReportFolders;
using tulm::report::ReportError;
using tulm::report::ReportTemplate;
using tulm::widgets::Messages;
using tulm::widgets::ModalRunner;
using tulm::widgets::runGuarded;

TF_Rapport* F_Rapport = nullptr;

const QString TF_Rapport::ChoisirModele = u"Choisissez un modèle dans la liste."_s;

namespace {

QPushButton* bouton(const QString& name, const QString& text, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    // A push button in a QDialog is auto-default unless told otherwise, so Enter pressed in the
    // list would click one of them.
    b->setAutoDefault(false);
    return b;
}

// Reading a template the user picked: a file gone meanwhile gives the empty
// report; a damaged one is told and ends the action.
ReportTemplate charger(const QString& chemin, const QString& dossierImages)
{
    if (chemin.isEmpty())
        return {};
    ReportTemplate::Options options;
    options.pictureFolder = dossierImages;
    try {
        return ReportTemplate::load(chemin, options);
    } catch (const ReportError& e) {
        Messages::critical(e.message());
        // Thrown once the message is shown, so VisualiserClick stops here instead of laying out an
        // empty report.
        throw tulm::widgets::Abort{};
    }
}

} // namespace

TF_Rapport::TF_Rapport(QWidget* owner) : QDialog(owner)
{
    setObjectName(u"F_Rapport"_s);
    setWindowTitle(u"F_Rapport"_s);
    resize(640, 460);
    // Data1 is dereferenced here, so the data module must exist before this dialog is built.
    m_donnees = new tulm::core::ReportRegistry(*Data1, this);
    construire();
    F_Rapport = this;
}

TF_Rapport::~TF_Rapport()
{
    // A dialog built later takes over F_Rapport; destroying the older one must not clear the
    // pointer to the newer.
    if (F_Rapport == this)
        F_Rapport = nullptr;
}

void TF_Rapport::construire()
{
    auto* barreHaut = new QFrame(this);
    barreHaut->setObjectName(u"BarreHaut"_s);
    barreHaut->setFrameShape(QFrame::StyledPanel);
    Titre = new QLabel(u"Rapport"_s, barreHaut);
    Titre->setObjectName(u"Titre"_s);
    QFont grand = Titre->font();
    grand.setBold(true);
    grand.setPointSizeF(grand.pointSizeF() * 1.4);
    Titre->setFont(grand);
    Quitter = new QToolButton(barreHaut);
    Quitter->setObjectName(u"Quitter"_s);
    Quitter->setText(u"Fermer"_s);
    auto* haut = new QHBoxLayout(barreHaut);
    haut->addWidget(Titre);
    haut->addStretch();
    haut->addWidget(Quitter);

    Ajoutter = bouton(u"Ajoutter"_s, u"Ajouter"_s, this);
    Modifier = bouton(u"Modifier"_s, u"Modifier"_s, this);
    Visualiser = bouton(u"Visualiser"_s, u"Visualiser"_s, this);
    Avocat_Supprimer = bouton(u"Avocat_Supprimer"_s, u"Supprimer"_s, this);
    auto* commandes = new QHBoxLayout;
    for (QPushButton* b : {Ajoutter, Modifier, Visualiser, Avocat_Supprimer})
        commandes->addWidget(b);
    commandes->addStretch();

    // File names in two columns, filled row by row.
    Liste = new QListWidget(this);
    Liste->setObjectName(u"Liste"_s);
    Liste->setViewMode(QListView::ListMode);
    // Left to right with wrapping fills a row before starting the next; how many names fit in a
    // row follows from the grid width set in ajusterColonnes().
    Liste->setFlow(QListView::LeftToRight);
    Liste->setWrapping(true);
    Liste->setResizeMode(QListView::Adjust);
    Liste->setSelectionMode(QAbstractItemView::SingleSelection);
    Liste->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    // The viewport is watched rather than the list, because its width also changes when the
    // vertical scroll bar appears or goes.
    Liste->viewport()->installEventFilter(this);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(barreHaut);
    layout->addLayout(commandes);
    layout->addWidget(Liste, 1);

    // Wraps a handler for connect(). The action is copied into the returned lambda, which outlives
    // construire(), and the lambda takes no parameters, so the arguments of clicked and
    // itemDoubleClicked are dropped.
    auto guarded = [](auto action) { return [action] { runGuarded(action); }; };
    connect(Quitter, &QToolButton::clicked, this, &QDialog::reject);
    connect(Ajoutter, &QPushButton::clicked, this, guarded([this] { AjoutterClick(); }));
    connect(Modifier, &QPushButton::clicked, this, guarded([this] { ModifierClick(); }));
    connect(Liste, &QListWidget::itemDoubleClicked, this, guarded([this] { ModifierClick(); }));
    connect(Visualiser, &QPushButton::clicked, this, guarded([this] { VisualiserClick(); }));
    connect(Avocat_Supprimer, &QPushButton::clicked, this, guarded([this] { Avocat_SupprimerClick(); }));
}

void TF_Rapport::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A spontaneous show comes from the window system, for example when a minimised window is
    // restored; the list and the datasets are already in place then.
    if (event->spontaneous())
        return;
    // Done before the datasets open, so the templates are listed even when open() fails.
    lister();
    runGuarded([this] { m_donnees->open(); });
}

void TF_Rapport::done(int result)
{
    // Closing by the button, Escape or the window frame passes through here, which pairs this
    // close with the open in showEvent().
    m_donnees->close();
    QDialog::done(result);
}

bool TF_Rapport::eventFilter(QObject* watched, QEvent* event)
{
    // Two columns whatever the width of the list.
    if (watched == Liste->viewport() && event->type() == QEvent::Resize)
        ajusterColonnes();
    return QDialog::eventFilter(watched, event);
}

void TF_Rapport::ajusterColonnes()
{
    // Room kept for the vertical scroll bar, which the list may show later.
    const int marge = Liste->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 4;
    // With a viewport of 600 and a margin of 20, a cell is (600 - 20) / 2 = 290 wide, so two fit
    // and a third does not. A cell is at least 80 wide.
    const int largeur = qMax(80, (Liste->viewport()->width() - marge) / 2);
    Liste->setGridSize(QSize(largeur, Liste->fontMetrics().height() + 6));
}

void TF_Rapport::lister()
{
    // The text is copied before clear(), which deletes the items. The same name is selected again
    // afterwards if it is still listed.
    const QString avant = Liste->currentItem() ? Liste->currentItem()->text() : QString();
    m_dossier = ReportFolders::officeFolder();
    Liste->clear();
    Liste->addItems(ReportFolders::templates());
    const QList<QListWidgetItem*> memes = Liste->findItems(avant, Qt::MatchExactly);
    if (!avant.isEmpty() && !memes.isEmpty())
        Liste->setCurrentItem(memes.first());
}

QString TF_Rapport::selection()
{
    QListWidgetItem* item = Liste->currentItem();
    // The current item can be unselected, for instance after a Ctrl+click on it, so being current
    // is not enough. Leaving by exception spares the callers a test for an empty name.
    if (!item || !item->isSelected()) {
        Messages::information(ChoisirModele);
        throw tulm::widgets::Abort{};
    }
    return item->text();
}

void TF_Rapport::concevoir(const QString& dossier, const QString& chemin)
{
    // The designer starts on an empty template and lives as long as this call. The modal run
    // returns once it is closed, which lets the callers refresh the list straight after.
    tulm::report::ReportDesigner designer(ReportTemplate{}, m_donnees->registry(), dossier, this);
    designer.setPictureFolder(dossier);
    designer.setShippedFolder(ReportFolders::localFolder());
    // A template gone meanwhile opens as the empty report.
    if (!chemin.isEmpty() && QFileInfo::exists(chemin) && !designer.load(chemin))
        return;
    ModalRunner::run(designer);
}

QString TF_Rapport::dossierEnregistrement()
{
    const QString dossier = ReportFolders::newTemplateFolder();
    // Tested before the designer opens, so an unusable folder is reported before the user has
    // edited anything.
    if (dossier.isEmpty()) {
        Messages::critical(u"Le dossier des modèles « %1 » est inaccessible."_s
                               .arg(QDir::toNativeSeparators(ReportFolders::sharedFolder().isEmpty()
                                                                     ? ReportFolders::dataTemplatesFolder()
                                                                     : ReportFolders::sharedFolder())));
        throw tulm::widgets::Abort{};
    }
    return dossier;
}

void TF_Rapport::AjoutterClick()
{
    concevoir(dossierEnregistrement(), {});
    // The designer may have saved a new file.
    lister();
}

void TF_Rapport::ModifierClick()
{
    const QString nom = selection();
    // A shipped template opens as it is; saved, it becomes the office's own.
    concevoir(dossierEnregistrement(), ReportFolders::templatePath(nom));
    lister();
}

void TF_Rapport::VisualiserClick()
{
    const QString nom = selection();
    const QString chemin = ReportFolders::templatePath(nom);
    // Pictures are looked for beside the template itself, in whichever folder it was found;
    // without a file, the office's folder stands in.
    const QString images = chemin.isEmpty() ? m_dossier : QFileInfo(chemin).absolutePath();
    const ReportTemplate modele = charger(chemin, images);
    tulm::report::LayoutOptions options;
    options.pictureFolder = images;
    std::vector<tulm::report::LaidOutPage> pages;
    try {
        pages = tulm::report::ReportLayout::layout(modele, m_donnees->registry(), options);
    } catch (const ReportError& e) {
        Messages::critical(e.message());
        return;
    }
    // The pages are moved into the preview and must not be used here afterwards. The title drops
    // just the last suffix: "a.b.c" gives "a.b".
    tulm::report::ReportPreview apercu(std::move(pages), QFileInfo(nom).completeBaseName(), this);
    ModalRunner::run(apercu);
}

void TF_Rapport::Avocat_SupprimerClick()
{
    const QString nom = selection();
    // Refused before the confirmation, so the user is not asked about a deletion that cannot
    // happen.
    if (ReportFolders::isShipped(nom)) {
        Messages::information(u"Le modèle « %1 » est livré avec le programme : il ne peut pas être supprimé."_s.arg(nom));
        return;
    }
    if (!Messages::confirmDeletion())
        return;
    // Only a file of the office's folder is ever deleted; a failure leaves the list as it is.
    const QString chemin = ReportFolders::templatePath(m_dossier, nom);
    if (chemin.isEmpty() || !QFile::remove(chemin))
        return;
    lister();
}
