/*
 * Edits bank accounts in a record form with a list page and a detail page, over the shared
 * Data1->Compte dataset. The detail page also holds a logo editor, which redraws as the current
 * row changes and writes a picked picture into the row being edited, without posting it.
 */
#include "backoffice/U_Compte.h"

#include "core/U_Data1.h"
#include "db/Dataset.h"
#include "widgets/DataGrid.h"
#include "widgets/Messages.h"

#include <QBuffer>
#include <QFile>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using tulm::db::Dataset;

TF_Compte* F_Compte = nullptr;

// The dataset is kept by reference, so it must outlive this widget.
EditeurLogo::EditeurLogo(Dataset& dataset, const QString& field, QWidget* parent)
    : QWidget(parent), m_dataset(dataset), m_field(field)
{
    setObjectName(u"Logo"_s);
    Image = new QLabel;
    Image->setObjectName(u"Image_Logo"_s);
    Image->setFixedSize(160, 80);
    Image->setFrameShape(QFrame::StyledPanel);
    Image->setAlignment(Qt::AlignCenter);
    Charger = new QPushButton(u"..."_s);
    Charger->setObjectName(u"Charger_Logo"_s);
    Charger->setAutoDefault(false);
    auto* l = new QHBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(Image);
    l->addWidget(Charger);
    l->addStretch(1);
    connect(Charger, &QPushButton::clicked, this, [this] { charger(); });
    dataset.followCurrentRow(this, [this] { afficher(); });
}

void EditeurLogo::afficher()
{
    // With no row, no bytes or unreadable bytes, p stays null and the label is cleared.
    QPixmap p;
    if (m_dataset.isActive() && !m_dataset.isEmpty())
        p.loadFromData(m_dataset.value(m_field).toByteArray());
    if (p.isNull())
        Image->clear();
    else
        Image->setPixmap(p.scaled(Image->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

void EditeurLogo::charger()
{
    if (!m_dataset.isActive())
        return;
    const QString chemin =
        tulm::widgets::Messages::instance().chooseOpenFile(u"Logo"_s, QString(), u"Images PNG (*.png)"_s);
    if (chemin.isEmpty())
        return;
    // The file chooser filters by name alone, so the content is decoded before anything is
    // written, then encoded again as PNG for the field.
    QImage image;
    if (!image.load(chemin, "PNG")) {
        tulm::widgets::Messages::warning(u"Le fichier choisi n'est pas une image PNG."_s);
        return;
    }
    QByteArray png;
    QBuffer tampon(&png);
    tampon.open(QIODevice::WriteOnly);
    image.save(&tampon, "PNG");
    // Editing starts this late so that a cancelled choice or a bad file leaves the record
    // untouched. A row already in edit or insert keeps its other changes.
    if (!m_dataset.isEditing())
        m_dataset.edit();
    m_dataset[m_field] = png;
    afficher();
}

TF_Compte::TF_Compte(QWidget* owner) : RecordForm(owner, Data1->Compte)
{
    setObjectName(u"F_Compte"_s);
    setWindowTitle(u"F_Compte"_s);
    setPageCaptions(u"Liste des Comptes"_s, u"Compte"_s);
    renameCommand(u"Fermer"_s, u"Quitter"_s);
    renameCommand(u"Ajoutter"_s, u"REMISE_DE_CHEQUE_Ajoutter"_s);
    renameCommand(u"Modifier"_s, u"Compte_Modifier"_s);
    renameCommand(u"Supprimer"_s, u"Compte_Supprimer"_s);
    grid()->setColumns({{u"LIBELE_COMPTE"_s, u"LIBELE_COMPTE"_s},
                        {u"DETENTEUR_COMPTE"_s, u"DETENTEUR_COMPTE"_s},
                        {u"BANQUE"_s, u"BANQUE"_s},
                        {u"CODE_AGENCE"_s, u"CODE_AGENCE"_s},
                        {u"NUM_COMPTE"_s, u"NUM_COMPTE"_s}});
    grid()->setFindPanelVisible(true);
    auto* titre = new QLabel(u"Liste des Comptes  "_s);
    titre->setObjectName(u"Titre"_s);
    // The static_cast is not checked at run time: it holds as long as the layout around the grid
    // is a QVBoxLayout. Index 0 puts the title above the grid.
    static_cast<QVBoxLayout*>(grid()->parentWidget()->layout())->insertWidget(0, titre);
    auto* page = addTab(u"Compte"_s);
    for (const QString& f : {u"LIBELE_COMPTE"_s, u"DETENTEUR_COMPTE"_s, u"BANQUE"_s, u"CODE_AGENCE"_s, u"NUM_COMPTE"_s})
        page->field(f, f);
    Logo = new EditeurLogo(Data1->Compte, u"lOGO"_s);
    page->widget(u"Logo"_s, Logo);
    setFirstField(u"LIBELE_COMPTE"_s);
    resize(760, 480);
}

void TF_Compte::validateRecord()
{
    // Whatever the base class throws stops here; the caller sees a normal return, with the record
    // already cancelled.
    try {
        RecordForm::validateRecord();
    } catch (...) {
        cancelRecord();
    }
}
