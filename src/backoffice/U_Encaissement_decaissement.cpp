/*
 * Runs the cash book: a list page and a record page over one shared dataset, where movements are
 * typed, validated, reopened, deleted, filtered, exported and printed. The current row drives the
 * display: when it changes, afficher() sets the picture, the validation button and whether the
 * record panel can be edited. Validation checks the typed values, then tests the cash box and
 * posts within one transaction. Showing the window opens the accounts and the movements; done()
 * posts what is pending and closes both.
 */
#include "backoffice/U_Encaissement_decaissement.h"

#include "backoffice/CaisseStore.h"
#include "backoffice/Commun.h"
#include "backoffice/U_Categorie.h"
#include "core/U_Data1.h"
#include "core/U_T_EXEL.h"
#include "db/Connection.h"
#include "db/Dataset.h"
#include "report/ReportData.h"
#include "widgets/Abort.h"
#include "widgets/Application.h"
#include "widgets/DataGrid.h"
#include "widgets/FieldBinder.h"
#include "widgets/FieldEditors.h"
#include "widgets/Messages.h"
#include "widgets/ModalRunner.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace tulm::backoffice;
using tulm::db::Dataset;
using tulm::db::Money;
using tulm::widgets::Messages;
using tulm::widgets::ModalRunner;
using tulm::widgets::runGuarded;

TF_Encaissement_decaissement* F_Encaissement_decaissement = nullptr;

namespace {

// Payment modes and account types, in the order they are offered.
const QStringList Types{u"Espéce"_s, u"Chéque"_s, u"Virement"_s, u"Versement"_s};

// Auto-default is switched off so that Enter in an editor does not click a button; in the cash
// book, eventFilter() gives that key its own meaning.
QPushButton* bouton(const QString& name, const QString& caption)
{
    auto* b = new QPushButton(caption);
    b->setObjectName(name);
    b->setAutoDefault(false);
    return b;
}

} // namespace

// --- filter -----------------------------------------------------------------------------------

TF_Filter_Encaissement_decaissement::TF_Filter_Encaissement_decaissement(QWidget* owner) : QDialog(owner)
{
    setObjectName(u"F_Filter_Encaissement_decaissement"_s);
    setWindowTitle(u"Fitler par"_s);
    auto* groupe = new QGroupBox(u"Filtré par:"_s);
    auto* form = new QFormLayout(groupe);
    B1 = new QCheckBox(u"Catégorie"_s);
    B1->setObjectName(u"B1"_s);
    Encaissement = new QComboBox;
    Encaissement->setObjectName(u"Encaissement"_s);
    Encaissement->addItems({SensEncaissement, SensDecaissement});
    form->addRow(B1, Encaissement);
    B2 = new QCheckBox(u"Date "_s);
    B2->setObjectName(u"B2"_s);
    form->addRow(B2);
    // The pairs carry the addresses of the member pointers, so the loop fills D1 and D2
    // themselves. Both start at the workstation's current date.
    for (auto [edit, name] : {std::pair{&D1, u"D1"_s}, std::pair{&D2, u"D2"_s}}) {
        *edit = new tulm::widgets::DateEdit(QDate::currentDate());
        (*edit)->setObjectName(name);
    }
    form->addRow(u"Du"_s, D1);
    form->addRow(u"Au"_s, D2);
    OK = bouton(u"OK"_s, u"OK"_s);
    Annuler = bouton(u"Annuler"_s, u"Annuler"_s);
    connect(OK, &QPushButton::clicked, this, &QDialog::accept);
    connect(Annuler, &QPushButton::clicked, this, &QDialog::reject);
    auto* boutons = new QHBoxLayout;
    boutons->addStretch(1);
    boutons->addWidget(OK);
    boutons->addWidget(Annuler);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(groupe);
    layout->addLayout(boutons);
}

void TF_Filter_Encaissement_decaissement::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (event->spontaneous())
        return;
    // A dialog shown again starts with no criterion ticked, while the direction and the dates keep
    // their last values.
    B1->setChecked(false);
    B2->setChecked(false);
}

FiltreMouvements TF_Filter_Encaissement_decaissement::filtre() const
{
    // The values are copied even when their box is not ticked; parSens and parDate tell whether
    // they count. With only B2 ticked, sens still holds a text but parSens is false.
    FiltreMouvements f;
    f.parSens = B1->isChecked();
    f.sens = Encaissement->currentText();
    f.parDate = B2->isChecked();
    f.du = D1->date();
    f.au = D2->date();
    return f;
}

// --- the cash book ------------------------------------------------------------------------------

TF_Encaissement_decaissement::TF_Encaissement_decaissement(QWidget* owner) : QDialog(owner)
{
    setObjectName(u"F_Encaissement_decaissement"_s);
    setWindowTitle(u"Décaissement"_s);
    // The shared dataset is used while the widgets are being built, so Data1 must exist before
    // this window.
    Dataset& m = mouvements();

    // --- commands
    auto* barre = new QHBoxLayout;
    // A null f leaves the connection to the caller, as for "Fermer" and "Recherche". Otherwise the
    // click calls the member inside runGuarded(), so a handler may leave by throwing, as valider()
    // does with Abort.
    auto commande = [&](const QString& name, const QString& caption, void (TF_Encaissement_decaissement::*f)()) {
        auto* b = bouton(name, caption);
        if (f)
            connect(b, &QPushButton::clicked, this, [this, f] { runGuarded([this, f] { (this->*f)(); }); });
        barre->addWidget(b);
        return b;
    };
    connect(commande(u"Fermer"_s, u"Fermer"_s, nullptr), &QPushButton::clicked, this, &QDialog::reject);
    QPushButton* menu = commande(u"Recherche"_s, u"Menu"_s, nullptr);
    MenuRecherche = new QMenu(menu);
    Imprimer1 = MenuRecherche->addAction(u"Imprimer"_s);
    Imprimer1->setObjectName(u"Imprimer1"_s);
    connect(Imprimer1, &QAction::triggered, this, [this] { runGuarded([this] { Imprimer1Click(); }); });
    connect(menu, &QPushButton::clicked, this, [this] { MenuRecherche->popup(QCursor::pos()); });
    commande(u"Nouveau"_s, u"Nouveau"_s, &TF_Encaissement_decaissement::NouveauClick);
    commande(u"Filter"_s, u"Filter"_s, &TF_Encaissement_decaissement::FilterClick);
    commande(u"cxButton3"_s, u"  Transfert vers "_s, &TF_Encaissement_decaissement::ExporterClick);
    Affiche_Total = new QCheckBox(u"Affiche_Total  "_s);
    Affiche_Total->setObjectName(u"Affiche_Total"_s);
    connect(Affiche_Total, &QCheckBox::clicked, this, [this] { Affiche_TotalClick(); });
    barre->addWidget(Affiche_Total);
    barre->addStretch(1);

    // --- list page
    Pages = new QTabWidget;
    Pages->setObjectName(u"Pages"_s);
    Grid = new tulm::widgets::DataGrid(&m);
    Grid->setObjectName(u"Grid"_s);
    // Movements are changed on the record page; activating a row in this list leads there.
    Grid->setReadOnly(true);
    Grid->setColumns({{u"Num"_s, u"Num"_s},
                      {u"Datep"_s, u"Date"_s},
                      {u"Valide"_s, u"Valide"_s},
                      {u"Categorie"_s, u"Categorie"_s},
                      {u"Compte1"_s, u"Compte"_s},
                      {u"mode_reglement"_s, u"mode_reglement"_s},
                      {u"Motif"_s, u"Motif"_s},
                      {u"Montant"_s, u"Montant"_s},
                      {u"N_cheque_recu"_s, u"N° Chéq/Reçu"_s},
                      {u"date_cheque_recu"_s, u"Date Chéq/Reçu"_s},
                      {u"Encaissement_Decaissement"_s, u"Encaisse_Decaisse"_s},
                      {u"utilisateur"_s, u"utilisateur"_s},
                      {u"Date_heur"_s, u"Date_heur"_s},
                      {u"Autorise_Par"_s, u"Autorise_Par"_s}});
    connect(Grid, &tulm::widgets::DataGrid::rowActivated, this, [this] { Pages->setCurrentIndex(1); });
    Pages->addTab(Grid, u"Liste Des Décaissements"_s);

    // --- record page
    auto* record = new QWidget;
    auto* recordLayout = new QVBoxLayout(record);
    Panel_Record = new QWidget;
    Panel_Record->setObjectName(u"Panel_Record"_s);
    auto* form = new QFormLayout(Panel_Record);
    // Without a widget, the editor is made from the field's type and size, so the dataset's fields
    // must be defined by now even if it is not open. The dataField property is what eventFilter()
    // and focusChamp() later use to recognise an editor, so a field added without it would be
    // missed by both.
    auto champ = [&](const QString& caption, const QString& field, QWidget* w = nullptr) {
        if (!w) {
            const auto& def = m.field(m.fieldIndex(field));
            w = tulm::widgets::createTypedEditor(def.type, def.size);
        }
        w->setObjectName(field);
        w->setProperty("dataField", field);
        w->installEventFilter(this);
        form->addRow(caption, w);
        return w;
    };
    // The day of the movement (kept as a date and time), typed as a date.
    champ(u"Date Opération"_s, u"Datep"_s, new tulm::widgets::DateEdit);
    Categorie = new QComboBox;
    Ajouter_Categorie = new QToolButton;
    Ajouter_Categorie->setObjectName(u"Ajouter_Catégorie"_s);
    Ajouter_Categorie->setText(u"+"_s);
    connect(Ajouter_Categorie, &QToolButton::clicked, this, [this] { runGuarded([this] { Ajouter_CategorieClick(); }); });
    {
        // This line holds two widgets, so champ() cannot build it; the name, the property and the
        // event filter that champ() sets are given by hand.
        auto* ligne = new QWidget;
        auto* l = new QHBoxLayout(ligne);
        l->setContentsMargins(0, 0, 0, 0);
        Categorie->setObjectName(u"Categorie"_s);
        Categorie->setProperty("dataField", u"Categorie"_s);
        Categorie->installEventFilter(this);
        l->addWidget(Categorie, 1);
        l->addWidget(Ajouter_Categorie);
        form->addRow(u"Catégorie"_s, ligne);
    }
    champ(u"Motif"_s, u"Motif"_s);
    // champ() returns the very widget it was given, which makes the cast back to QComboBox valid.
    Compte1 = static_cast<QComboBox*>(champ(u"Compte"_s, u"Compte1"_s, new QComboBox));
    mode_reglement = static_cast<QComboBox*>(champ(u"Mode de Reglement"_s, u"mode_reglement"_s, new QComboBox));
    mode_reglement->addItems(Types);
    champ(u"N° Chéque/Reçu"_s, u"N_cheque_recu"_s);
    champ(u"Date Chéque/Reçu"_s, u"date_cheque_recu"_s);
    champ(u"Autorise_Par"_s, u"Autorise_Par"_s);
    champ(u"Montant "_s, u"Montant"_s);
    // The stamp is written by valider(), not typed. A child disabled explicitly stays disabled
    // when afficher() enables the panel around it.
    champ(u"Date_heur Validation"_s, u"Date_heur"_s)->setEnabled(false);
    champ(u"Observation"_s, u"Observation"_s, new QPlainTextEdit)->setMaximumHeight(70);
    champ(u"utilisateur"_s, u"utilisateur"_s)->setEnabled(false);
    // Created once the editors are in the panel and carry their field names.
    new tulm::widgets::FieldBinder(Panel_Record, m);
    recordLayout->addWidget(Panel_Record);

    Image = new QLabel;
    Image->setObjectName(u"Image"_s);
    Image->setScaledContents(true);
    Image->setMinimumSize(200, 150);
    Image->setFrameShape(QFrame::StyledPanel);
    recordLayout->addWidget(Image, 1);

    auto* actions = new QHBoxLayout;
    Valider = bouton(u"Valider"_s, u"Valider"_s);
    connect(Valider, &QPushButton::clicked, this, [this] { runGuarded([this] { ValiderClick(); }); });
    Decaissement_Supprimer = bouton(u"Decaissement_Supprimer"_s, u"Supprimer"_s);
    connect(Decaissement_Supprimer, &QPushButton::clicked, this, [this] { runGuarded([this] { SupprimerClick(); }); });
    QPushButton* charger = bouton(u"l_Image"_s, u"Charger Le Document"_s);
    connect(charger, &QPushButton::clicked, this, [this] { runGuarded([this] { l_ImageClick(); }); });
    QPushButton* imprimer = bouton(u"Imprimer_Image"_s, u"Imprimer Document"_s);
    connect(imprimer, &QPushButton::clicked, this, [this] { runGuarded([this] { Imprimer_ImageClick(); }); });
    for (QPushButton* b : {Valider, Decaissement_Supprimer, charger, imprimer})
        actions->addWidget(b);
    actions->addStretch(1);
    recordLayout->addLayout(actions);
    Pages->addTab(record, u"Décaissement"_s);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(barre);
    layout->addWidget(Pages, 1);
    resize(1000, 640);

    // Connected last, because afficher() uses the picture, the buttons and the panel, which must
    // all exist when it is first called.
    m.followCurrentRow(this, [this] { afficher(); });
}

TF_Encaissement_decaissement::~TF_Encaissement_decaissement()
{
    // Qt would drop this connection only in the QObject base destructor, when this class's members
    // are already gone.
    mouvements().disconnect(this);
}

// Const, yet it returns a dataset that can be modified: the dataset belongs to Data1, not to this
// window.
Dataset& TF_Encaissement_decaissement::mouvements() const
{
    return Data1->Encaissement_Decaissement;
}

QString TF_Encaissement_decaissement::cheminRecu() const
{
    // The movement's number gives the path, so no file name is stored here. An empty path means
    // there is no current movement; a path that is returned does not mean the file exists, which
    // afficher() tests for itself.
    const Dataset& m = mouvements();
    if (!m.isActive() || m.isEmpty())
        return {};
    return cheminImage(u"Decaissement"_s, m.value(u"Num"_s).toLongLong());
}

void TF_Encaissement_decaissement::chargerListes()
{
    // Clearing and refilling a box changes its index several times; with signals blocked, no
    // listener takes those passing values for a choice made by the user.
    const QSignalBlocker b1(Categorie);
    const QSignalBlocker b2(Compte1);
    Categorie->clear();
    Categorie->addItems(CaisseStore::categories(Data1->C1));
    Compte1->clear();
    Compte1->addItems(CaisseStore::comptes(Data1->C1));
}

void TF_Encaissement_decaissement::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A window restored by the system keeps its page and its lists; what follows is for a real
    // opening.
    if (event->spontaneous())
        return;
    Pages->setCurrentIndex(0);
    Data1->Comptes.open();
    mouvements().open();
    // The lists are read again at each opening, so categories and accounts added since the last
    // one are offered.
    chargerListes();
    // The three rights.
    Ajouter_Categorie->setEnabled(Data1->Ajouter_Catégorie);
    Compte1->setEnabled(Data1->Decaissement_Compte);
    Decaissement_Supprimer->setVisible(Data1->Decaissement_Supprimer);
    afficher();
}

// The display rule: picture, the validation button's caption and the panel.
void TF_Encaissement_decaissement::afficher()
{
    const Dataset& m = mouvements();
    const QString recu = cheminRecu();
    if (!recu.isEmpty() && QFileInfo::exists(recu))
        Image->setPixmap(QPixmap(recu));
    else
        Image->clear();
    const bool courant = m.isActive() && !m.isEmpty();
    const bool valide = courant && m.value(u"Valide"_s).toBool();
    Valider->setText(valide ? u"Modifier"_s : u"Valider"_s);
    // A pending movement can be validated without a special right, but reopening a validated one
    // needs Decaissement_Supprimer. With valide true and the right missing, the button reads
    // "Modifier" and is greyed.
    Valider->setEnabled(courant && (!valide || Data1->Decaissement_Supprimer));
    // A validated movement is locked: its editors come back once rouvrir() has cleared the flag.
    Panel_Record->setEnabled(courant && !valide);
    Decaissement_Supprimer->setEnabled(Panel_Record->isEnabled());
    // The account box has a right of its own, so it can stay greyed inside an enabled panel.
    Compte1->setEnabled(Data1->Decaissement_Compte);
}

bool TF_Encaissement_decaissement::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        auto* w = qobject_cast<QWidget*>(watched);
        // Enter moves to the next editor instead of reaching the dialog. The multi-line
        // observation is left out, since there the key starts a new line.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && w && !qobject_cast<QPlainTextEdit*>(w)) {
            // On the date, category, account and mode Enter waits for a value.
            const QString field = w->property("dataField").toString();
            const bool exige = field == u"Datep" || field == u"Categorie" || field == u"Compte1"
                               || field == u"mode_reglement";
            // A typed date is committed before the test below, which reads the dataset and would
            // otherwise see the old value.
            if (auto* date = qobject_cast<tulm::widgets::DateEdit*>(w); date && !date->commit())
                return true; // text that is no date: said, the editor keeps the focus
            // An empty Motif lets the focus move on, while a null Categorie holds it. The key is
            // consumed in both cases.
            if (!exige || !mouvements().value(field).isNull())
                focusNextChild();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TF_Encaissement_decaissement::focusChamp(const QString& field)
{
    // The page is switched first, because a widget on a hidden page cannot take the focus at once.
    Pages->setCurrentIndex(1);
    for (QWidget* w : Panel_Record->findChildren<QWidget*>())
        if (w->property("dataField").toString() == field) {
            w->setFocus(Qt::OtherFocusReason);
            return;
        }
}

void TF_Encaissement_decaissement::NouveauClick()
{
    Pages->setCurrentIndex(1);
    mouvements().append(); // numbered and stored at once by the record rule
    focusChamp(u"Datep"_s);
}

void TF_Encaissement_decaissement::ValiderClick()
{
    Dataset& m = mouvements();
    if (!m.isActive() || m.isEmpty())
        return;
    // The flag that sets the caption in afficher() also picks the action, so the button does what
    // it says.
    if (m.value(u"Valide"_s).toBool())
        rouvrir();
    else
        valider();
}

void TF_Encaissement_decaissement::valider()
{
    Dataset& m = mouvements();
    MouvementSaisi saisi;
    saisi.date = m.value(u"Datep"_s).toDateTime();
    saisi.categorie = m.value(u"Categorie"_s).toString();
    saisi.compte = m.value(u"Compte1"_s).toString();
    // A null amount leaves saisi.montant unset, which is not the same as an amount of 0. The
    // dereference in the cash-box check relies on premierManque() having stopped an unset amount.
    if (!m.value(u"Montant"_s).isNull())
        saisi.montant = m[u"Montant"_s].toMoney();
    // Gaps are reported one at a time: a message, the focus on the editor concerned, then Abort to
    // leave. Nothing has been written to the row at this point.
    const Manque manque = premierManque(saisi);
    if (manque != Manque::Rien) {
        Messages::information(messageManque(manque));
        focusChamp(champManque(manque));
        throw tulm::widgets::Abort{};
    }

    // The direction comes from the category, not from the user. A category that is not found
    // counts as money out, the side on which the cash box is checked.
    const bool encaissement = CaisseStore::categorieEncaissement(Data1->C1, saisi.categorie).value_or(false);
    // The refusal is only noted inside the transaction and announced after its scope has ended, so
    // the account's row is not held while a message box waits for the user.
    bool refus = false;
    {
        // The check and the post in one transaction holding the account's
        // row: two workstations cannot both take the last money out.
        tulm::db::Transaction tx(Data1->C1);
        // Money in, and accounts other than the cash box, skip the lock and the check. The lock
        // must come before the balance is read: with 100 in the box and two workstations each
        // taking 80, the second waits, then reads 20 and is refused.
        if (estCaisse(saisi.compte) && !encaissement) {
            CaisseStore::verrouillerCompte(Data1->C1, saisi.compte);
            refus = !caisseSuffit(saisi.compte, encaissement, *saisi.montant,
                                  CaisseStore::solde(Data1->C1, saisi.compte));
        }
        if (!refus) {
            if (!m.isEditing())
                m.edit();
            // The previous direction and stamp are kept so that a failed post can put them back.
            const QVariant sens = m.value(u"Encaissement_Decaissement"_s);
            const QVariant stamp = m.value(u"Date_heur"_s);
            m[u"Encaissement_Decaissement"_s] = sensDeCategorie(encaissement);
            m[u"Valide"_s] = true;
            m[u"Date_heur"_s] = Data1->GetDateHeureServer();
            try {
                m.post();
            } catch (...) {
                // Not validated: the row keeps what the user typed, pending.
                if (m.isEditing()) {
                    m[u"Valide"_s] = false;
                    m[u"Encaissement_Decaissement"_s] = sens;
                    m[u"Date_heur"_s] = stamp;
                }
                // Thrown on so that the scope ends without reaching commit() and the click
                // handler's runGuarded() receives the error.
                throw;
            }
            tx.commit();
        }
    }
    if (refus) {
        Messages::information(MessageCaisseVide);
        throw tulm::widgets::Abort{};
    }
}

void TF_Encaissement_decaissement::rouvrir()
{
    if (!Data1->Decaissement_Supprimer)
        return;
    Dataset& m = mouvements();
    m.edit();
    // Only the flag is cleared. The direction and the validation stamp keep their values until the
    // next validation overwrites them.
    m[u"Valide"_s] = false;
    m.post();
}

void TF_Encaissement_decaissement::SupprimerClick()
{
    Dataset& m = mouvements();
    // The right and the state are tested here as well as in the display, so a validated movement
    // must be reopened before it can be deleted.
    if (!Data1->Decaissement_Supprimer || !m.isActive() || m.isEmpty() || m.value(u"Valide"_s).toBool())
        return;
    if (!Messages::confirmDeletion(false))
        return;
    try {
        // A pending edit is dropped first, so that remove() works on the row as stored.
        if (m.isEditing())
            m.cancel();
        m.remove();
    } catch (...) {
        // A delete that fails leaves the movement as it was, without a word.
    }
}

void TF_Encaissement_decaissement::Ajouter_CategorieClick()
{
    if (!Data1->Ajouter_Catégorie)
        return;
    Dataset& m = mouvements();
    if (!m.isActive() || m.isEmpty())
        return;
    // The shared window is used when there is one. Otherwise a window owned by this one is made;
    // its constructor sets F_Categorie, so the next click finds it there.
    TF_Categorie* categories = F_Categorie;
    if (!categories) {
        m_categoriesPropres = std::make_unique<TF_Categorie>(this);
        categories = m_categoriesPropres.get();
    }
    // Closes the category query on every way out of the function, an exception from post()
    // included, and not before categorieCourante() has been read.
    struct Fermeture {
        TF_Categorie* c;
        ~Fermeture() { c->fermerCategories(); }
    } fermeture{categories};
    if (ModalRunner::run(*categories) == QDialog::Accepted) {
        // The lists are reloaded before the field is set, so that a new name is already among the
        // box's items.
        chargerListes();
        const QString nom = categories->categorieCourante();
        if (!m.isEditing())
            m.edit();
        m[u"Categorie"_s] = nom;
        // Stores the category at once, along with anything else typed on the movement. Valide is
        // not touched, so the movement stays pending.
        m.post();
    } else if (m.isEditing()) {
        m.cancel();
    }
}

void TF_Encaissement_decaissement::FilterClick()
{
    TF_Filter_Encaissement_decaissement dialogue(this);
    if (ModalRunner::run(dialogue) != QDialog::Accepted)
        return;
    const FiltreMouvements f = dialogue.filtre();
    // "OK" with neither box ticked is the way to remove a filter set earlier.
    if (!f.actif()) {
        Grid->clearRowFilter();
        return;
    }
    // The filter is captured by copy, because the grid goes on using the condition after this
    // function and its dialog are gone.
    Grid->setRowFilter(f.description(), [f](const tulm::db::RowView& r) {
        return f.garde(r.value(u"Encaissement_Decaissement"_s).toString(), r.value(u"Datep"_s).toDateTime());
    });
}

void TF_Encaissement_decaissement::Affiche_TotalClick()
{
    Grid->setFooter(u"Montant"_s,
                    Affiche_Total->isChecked() ? tulm::widgets::Summary::Sum : tulm::widgets::Summary::None);
}

void TF_Encaissement_decaissement::ExporterClick()
{
    TF_T_EXEL exporter(this);
    exporter.ExportGridToXLSX(u"CAISSE"_s, Grid);
}

void TF_Encaissement_decaissement::l_ImageClick()
{
    // The target path depends on the movement alone: the picked file is copied under that name,
    // whatever its own was.
    const QString recu = cheminRecu();
    if (recu.isEmpty())
        return;
    const QString choisi = Messages::instance().chooseOpenFile(u"Charger Le Document"_s, QString(), u"*.jpg"_s);
    if (choisi.isEmpty())
        return;
    copierImage(choisi, recu); // a failed copy says nothing
    // The row has not changed, only the file behind it, so the picture has to be redrawn by hand.
    afficher();
}

void TF_Encaissement_decaissement::Imprimer_ImageClick()
{
    const QString recu = cheminRecu();
    if (!recu.isEmpty())
        ouvrirFichier(recu);
}

void TF_Encaissement_decaissement::Imprimer1Click()
{
    // The data is gathered in a callback, so the dataset is read when imprimerParChoix() asks for
    // it, not before.
    imprimerParChoix(this, [] {
        return Donnees{tulm::report::ReportDataset::fromDataset(u"B_Encaissement_Decaissement"_s,
                                                                 Data1->Encaissement_Decaissement,
                                                                 tulm::report::RowRange::AllRows)};
    });
}

void TF_Encaissement_decaissement::done(int result)
{
    Dataset& m = mouvements();
    // What was typed stays on the pending movement.
    if (m.isEditing() && !runGuarded([&m] { m.post(); }))
        m.cancel();
    // The category window is shared and may not exist; when it does, its query must not stay open
    // behind the closed cash book.
    if (F_Categorie)
        F_Categorie->fermerCategories();
    QDialog::done(result);
    // Closed after the pending movement has been settled and the dialog has ended; the next
    // showEvent() opens both datasets again.
    m.close();
    Data1->Comptes.close();
}
