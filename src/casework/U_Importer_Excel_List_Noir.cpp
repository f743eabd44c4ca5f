#include "casework/U_Importer_Excel_List_Noir.h"

#include "casework/ImportDebiteur.h"
#include "core/U_Data1.h"
#include "core/schema/AppSchema.h"
#include "db/Schema.h"
#include "sheet/SheetRows.h"
#include "widgets/LoadingSplash.h"
#include "widgets/Messages.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <stdexcept>

using namespace Qt::StringLiterals;
using tulm::db::Dataset;
using tulm::widgets::AfficherChargement;
using tulm::widgets::Messages;

namespace {

const tulm::db::Column* colonneListeNoir(const QString& nom)
{
    for (const tulm::db::Column& c : tulm::core::appSchema().table(u"Client_List_Noir")->columns)
        if (c.name == nom)
            return &c;
    return nullptr;
}

[[noreturn]] void refus(const QString& texte)
{
    throw std::runtime_error(texte.toStdString());
}

// A sheet's text for a black-list field, converted to the field's type.
QVariant valeurChamp(const QString& champ, const QString& texte, int ligne)
{
    const tulm::db::Column* c = colonneListeNoir(champ);
    const QString ou = u" (champ %1, ligne %2)"_s.arg(champ).arg(ligne);
    switch (c->type) {
    case tulm::db::Type::Date: {
        if (texte.isEmpty())
            return QVariant();
        const auto d = tulm::casework::LireDateImport(texte);
        if (!d)
            refus(u"« %1 » n'est pas une date valide"_s.arg(texte) + ou);
        return *d;
    }
    case tulm::db::Type::Bool: {
        const QString t = texte.toLower();
        if (t.isEmpty() || t == u"0" || t == u"faux" || t == u"false")
            return false;
        if (t == u"1" || t == u"vrai" || t == u"true" || t == u"-1")
            return true;
        refus(u"« %1 » n'est pas une valeur Vrai/Faux valide"_s.arg(texte) + ou);
    }
    case tulm::db::Type::Text:
        if (c->size > 0 && texte.size() > c->size)
            refus(u"« %1 » dépasse les %2 caractères permis"_s.arg(texte).arg(c->size) + ou);
        return texte;
    default:
        return texte;
    }
}

} // namespace

TF_Importer_Excel_List_Noir::TF_Importer_Excel_List_Noir(QWidget* owner) : QDialog(owner)
{
    setObjectName(u"F_Importer_Excel_List_Noir"_s);
    setWindowTitle(u"Importer Excel"_s);
    resize(1000, 640);

    // The map: every field of the black list but its number, in the dataset's order.
    Fields1 = new QTableWidget(0, 2);
    Fields1->setObjectName(u"Fields1"_s);
    Fields1->setHorizontalHeaderLabels({u"Fields"_s, u"Colonne"_s});
    for (const tulm::db::Column& c : tulm::core::appSchema().table(u"Client_List_Noir")->columns) {
        if (c.name == u"Num_Client")
            continue;
        const int r = Fields1->rowCount();
        Fields1->insertRow(r);
        auto* nom = new QTableWidgetItem(c.name);
        nom->setFlags(nom->flags() & ~Qt::ItemIsEditable);
        Fields1->setItem(r, 0, nom);
        Fields1->setItem(r, 1, new QTableWidgetItem);
    }

    Apercu = new QTableWidget(1, 1);
    Apercu->setObjectName(u"Apercu"_s);
    const auto saisie = [](const QString& nom, const QString& texte) {
        auto* e = new QLineEdit(texte);
        e->setObjectName(nom);
        return e;
    };
    Fichier = saisie(u"Fichier"_s, QString());
    Debut_De_ligne = saisie(u"Debut_De_ligne"_s, u"2"_s);
    Fin_De_ligne = saisie(u"Fin_De_ligne"_s, u"2"_s);

    auto* champs = new QFormLayout;
    champs->addRow(u"Fichier"_s, Fichier);
    champs->addRow(u"Debut De ligne"_s, Debut_De_ligne);
    champs->addRow(u"Fin De ligne"_s, Fin_De_ligne);

    const auto bouton = [](const QString& nom) {
        auto* b = new QPushButton(nom);
        b->setObjectName(nom);
        return b;
    };
    Import = bouton(u"Import"_s);
    Valider = bouton(u"Valider"_s);
    Annuler = bouton(u"Annuler"_s);
    Fermer = bouton(u"Fermer"_s);
    auto* boutons = new QHBoxLayout;
    for (QPushButton* b : {Fermer, Import, Valider, Annuler})
        boutons->addWidget(b);

    auto* corps = new QHBoxLayout;
    corps->addWidget(Fields1, 1);
    corps->addWidget(Apercu, 3);
    auto* page = new QVBoxLayout(this);
    page->addLayout(boutons);
    page->addLayout(champs);
    page->addLayout(corps, 1);

    connect(Fermer, &QPushButton::clicked, this, &QDialog::reject);
    connect(Annuler, &QPushButton::clicked, this, &QDialog::reject);
    connect(Import, &QPushButton::clicked, this, &TF_Importer_Excel_List_Noir::ImportClick);
    connect(Valider, &QPushButton::clicked, this, &TF_Importer_Excel_List_Noir::ValiderClick);
}

void TF_Importer_Excel_List_Noir::ImportClick()
{
    const QString fichier = Messages::instance().chooseOpenFile(QString(), QString(), u"*.xls;*.xlsx;*.csv (*.xls *.xlsx *.csv)"_s);
    if (fichier.isEmpty())
        return;
    Fichier->setText(fichier);
    AfficherChargement(true, u"Chargement.."_s);
    try {
        Charger(fichier.trimmed());
    } catch (...) {
        AfficherChargement(false);
        throw;
    }
    AfficherChargement(false);
}

void TF_Importer_Excel_List_Noir::Charger(const QString& fichier)
{
    Apercu->clear();
    Apercu->setRowCount(1);
    Apercu->setColumnCount(1);
    m_lignes.clear();
    // From A1 to the last used row and column: line k of the sheet is line k here.
    int colonnes = 0;
    tulm::sheet::forEachSheetRow(fichier, [&](int ligne, const QVariantList& valeurs) {
        while (m_lignes.size() <= ligne)
            m_lignes.append(QStringList());
        QStringList& l = m_lignes[ligne];
        for (const QVariant& v : valeurs)
            l << tulm::casework::TexteCelluleImport(v, u'T');
        colonnes = std::max(colonnes, int(valeurs.size()));
    });
    Apercu->setRowCount(int(m_lignes.size()) + 1);
    Apercu->setColumnCount(colonnes + 1);
    const QFontMetrics fm(Apercu->font());
    for (int c = 1; c <= colonnes; ++c) {
        const QString titre = u"Colonne_"_s + QString::number(c);
        Apercu->setItem(0, c, new QTableWidgetItem(titre));
        int largeur = fm.horizontalAdvance(titre);
        for (int r = 0; r < m_lignes.size(); ++r) {
            const QString t = m_lignes[r].value(c - 1);
            Apercu->setItem(r + 1, c, new QTableWidgetItem(t));
            largeur = std::max(largeur, fm.horizontalAdvance(t));
        }
        Apercu->setColumnWidth(c, largeur + 12);
    }
    // The first column shows each line's own number in the sheet.
    for (int r = 0; r < m_lignes.size(); ++r)
        Apercu->setItem(r + 1, 0, new QTableWidgetItem(QString::number(r + 1)));
    Fin_De_ligne->setText(QString::number(m_lignes.size()));
}

void TF_Importer_Excel_List_Noir::ValiderClick()
{
    bool okDebut = false, okFin = false;
    const int debut = Debut_De_ligne->text().trimmed().toInt(&okDebut);
    const int fin = Fin_De_ligne->text().trimmed().toInt(&okFin);
    if (!okDebut || !okFin)
        return;
    // For each preview column, the first field of the map that names it.
    QHash<int, QString> champs;
    for (int r = Fields1->rowCount() - 1; r >= 0; --r) {
        bool ok = false;
        const int c = Fields1->item(r, 1) ? Fields1->item(r, 1)->text().trimmed().toInt(&ok) : 0;
        if (ok && c >= 1)
            champs[c] = Fields1->item(r, 0)->text();
    }
    Dataset& l = Data1->Client_List_Noir;
    AfficherChargement(true, u"Chargement.."_s);
    try {
        if (!l.isActive())
            l.open();
        for (int ligne = std::max(debut, 1); ligne <= std::min<qsizetype>(fin, m_lignes.size()); ++ligne) {
            const QStringList& textes = m_lignes[ligne - 1];
            l.append();
            for (auto it = champs.cbegin(); it != champs.cend(); ++it)
                l[it.value()] = valeurChamp(it.value(), textes.value(it.key() - 1).trimmed(), ligne);
            l.post();
        }
    } catch (const std::exception& e) {
        // The lines before stay; the line in progress is not saved.
        if (l.isEditing())
            l.cancel();
        l.close();
        l.open();
        AfficherChargement(false);
        Messages::critical(QString::fromUtf8(e.what()));
        return;
    }
    l.close();
    l.open();
    AfficherChargement(false);
    accept();
}
