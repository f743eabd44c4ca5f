/*
 * Shows and edits the single company row of Data1->societe in a three-tab dialog. Ordinary columns
 * go through editors tagged with a "dataField" property and a FieldBinder, while the logo and the
 * mail password are handled by hand. The dataset's state drives the window: its signals lead to
 * etatChange and afficherLogo, which set the buttons, the password box and the picture. Showing
 * the window opens the dataset and closing it closes the dataset, so edits that were not validated
 * are lost. Data1 must exist for as long as the window is in use.
 */
#include "core/U_Societe.h"
#include "widgets/DetachWindow.h"

#include "core/schema/AppSchema.h"

#include "core/U_Data1.h"
#include "db/Dataset.h"
#include "widgets/UpperCaseValidator.h"
#include "widgets/Application.h"
#include "widgets/FieldBinder.h"
#include "widgets/FieldEditors.h"
#include "widgets/Messages.h"

#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QShowEvent>
#include <QStyle>
#include <QTabWidget>
#include <QToolButton>
#include <QValidator>
#include <QVBoxLayout>

#include <exception>

using namespace Qt::StringLiterals;
using tulm::db::Dataset;
using tulm::widgets::Messages;
using tulm::widgets::runGuarded;

TF_Societe* F_Societe = nullptr;

const QString TF_Societe::MotDePasseAutrePoste =
    u"Mot de passe enregistré sur un autre poste : saisissez-le à nouveau"_s;

namespace {

const QString Inchange = u"(inchangé)"_s;
const QSize TailleLogo(180, 110);
const int LargeurEditeur = 240;

// Looked up through Data1 at each call instead of being kept, so Data1 must not be null here; the
// destructor tests it first for that reason.
Dataset& societe()
{
    return Data1->societe;
}


// The editor of a column of societe, bound through its "dataField".
QWidget* editeur(const QString& field, QWidget* parent)
{
    const Dataset& d = societe();
    const int i = d.fieldIndex(field);
    // A column the dataset does not know gives index -1 and falls back to a plain text editor of
    // size 0, instead of reading a field that is not there.
    const tulm::db::FieldDef* f = i >= 0 ? &d.field(i) : nullptr;
    QWidget* w = tulm::widgets::createTypedEditor(f ? f->type : tulm::db::Type::Text, f ? f->size : 0, parent);
    w->setObjectName(field);
    w->setProperty("dataField", field);
    return w;
}

struct Ligne {
    const char16_t* caption;
    const char16_t* field;
};

// A group of captioned editors (no title: an untitled frame).
QGroupBox* groupe(const QString& title, std::initializer_list<Ligne> lignes, QFormLayout** form = nullptr)
{
    auto* box = new QGroupBox(title);
    auto* layout = new QFormLayout(box);
    layout->setFieldGrowthPolicy(QFormLayout::ExpandingFieldsGrow);
    layout->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    for (const Ligne& l : lignes) {
        QWidget* w = editeur(QString::fromUtf16(l.field), box);
        w->setMinimumWidth(LargeurEditeur);
        layout->addRow(QString::fromUtf16(l.caption), w);
    }
    if (form)
        *form = layout;
    return box;
}

} // namespace

TF_Societe::TF_Societe(QWidget* owner) : QDialog(owner)
{
    setObjectName(u"F_Societe"_s);
    setWindowTitle(u"Société"_s);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    // Has to come first: etatChange, called below and by the signals, uses the buttons and labels
    // created here without testing them.
    construire();
    m_binder = new tulm::widgets::FieldBinder(this, societe());

    Dataset& s = societe();
    connect(&s, &Dataset::stateChanged, this, &TF_Societe::etatChange);
    // The logo label has no "dataField", so it is redrawn from here when the current row, the row
    // set or the row's content changes.
    connect(&s, &Dataset::currentChanged, this, &TF_Societe::afficherLogo);
    connect(&s, &Dataset::rowsReset, this, &TF_Societe::afficherLogo);
    connect(&s, &Dataset::rowChanged, this, &TF_Societe::afficherLogo);
    // The dataset may have been opened or closed before this window existed, so the first state is
    // read directly rather than awaited from a signal.
    etatChange();
    F_Societe = this;
}

TF_Societe::~TF_Societe()
{
    // Without Data1 there is no dataset left to detach from, and societe() would dereference a
    // null pointer.
    if (Data1)
        tulm::widgets::detachWindow(this, {&societe()});
    else
        tulm::widgets::detachWindow(this);
    // A window created later may have taken over the global pointer; it is cleared only if it
    // still designates this one.
    if (F_Societe == this)
        F_Societe = nullptr;
}

void TF_Societe::construire()
{
    // Top bar: the title and "Fermer".
    auto* barreHaut = new QFrame(this);
    barreHaut->setObjectName(u"BarreHaut"_s);
    barreHaut->setFrameShape(QFrame::StyledPanel);
    auto* titre = new QLabel(u"Société"_s, barreHaut);
    titre->setObjectName(u"Titre"_s);
    QFont grand = titre->font();
    grand.setBold(true);
    grand.setPointSizeF(grand.pointSizeF() * 1.4);
    titre->setFont(grand);
    Fermer = new QToolButton(barreHaut);
    Fermer->setObjectName(u"Fermer"_s);
    Fermer->setText(u"Fermer"_s);
    Fermer->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
    Fermer->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    Fermer->setAutoRaise(true);
    Fermer->setFocusPolicy(Qt::NoFocus);
    // QDialog::reject ends in done(), so this button closes the dataset as well.
    connect(Fermer, &QToolButton::clicked, this, &QDialog::reject);
    auto* haut = new QHBoxLayout(barreHaut);
    haut->setContentsMargins(8, 4, 4, 4);
    haut->addWidget(titre);
    haut->addStretch(1);
    haut->addWidget(Fermer);

    // "Général": identity, contacts, logo.
    QFormLayout* identite = nullptr;
    QGroupBox* general = groupe({},
                                {{u"Société", u"societe"},
                                 {u"Adresse", u"adresse"},
                                 {u"Wilaya", u"wilaya"},
                                 {u"Région", u"region"},
                                 {u"Activité", u"activite"},
                                 {u"المؤسسة", u"societe_AR"}},
                                &identite);
    for (const QString& name : {u"societe"_s, u"societe_AR"_s}) {
        // Relies on both columns having a line edit as their editor, since the result is used
        // without a test.
        auto* edit = general->findChild<QLineEdit*>(name);
        edit->setValidator(new tulm::widgets::UpperCaseValidator(edit));
    }
    general->findChild<QWidget*>(u"societe_AR"_s)->setLayoutDirection(Qt::RightToLeft);
    QGroupBox* contact = groupe(u"Contact"_s, {{u"Tel1", u"tel1"},
                                               {u"Tel2", u"tel2"},
                                               {u"Fax", u"fax"},
                                               {u"Email", u"email"},
                                               {u"Mobile", u"mobile"}});

    QFormLayout* formeLogo = nullptr;
    QGroupBox* groupeLogo = groupe(u"Logo"_s, {}, &formeLogo);
    logo = new QLabel(groupeLogo);
    logo->setObjectName(u"logo"_s);
    logo->setFixedSize(TailleLogo);
    logo->setFrameShape(QFrame::StyledPanel);
    logo->setAlignment(Qt::AlignCenter);
    logo->setBackgroundRole(QPalette::Base);
    logo->setAutoFillBackground(true);
    Charger_Logo = new QToolButton(groupeLogo);
    Charger_Logo->setObjectName(u"Charger_Logo"_s);
    Charger_Logo->setText(u"Charger…"_s);
    Charger_Logo->setIcon(style()->standardIcon(QStyle::SP_DialogOpenButton));
    Charger_Logo->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    connect(Charger_Logo, &QToolButton::clicked, this, [this] { runGuarded([this] { Charger_LogoClick(); }); });
    auto* image = new QVBoxLayout;
    image->addWidget(logo);
    image->addWidget(Charger_Logo, 0, Qt::AlignLeft);
    formeLogo->addRow(u"Logo"_s, image);
    QWidget* siteWeb = editeur(u"site_web"_s, groupeLogo);
    siteWeb->setMinimumWidth(LargeurEditeur);
    formeLogo->addRow(u"Site web"_s, siteWeb);

    auto* pageGeneral = new QWidget;
    auto* colonnes = new QHBoxLayout(pageGeneral);
    auto* gauche = new QVBoxLayout;
    gauche->addWidget(general);
    gauche->addWidget(contact);
    gauche->addStretch(1);
    auto* droite = new QVBoxLayout;
    droite->addWidget(groupeLogo);
    droite->addStretch(1);
    colonnes->addLayout(gauche, 3);
    colonnes->addLayout(droite, 2);

    // "Plus d'info": fiscal and bank identifiers, capital.
    auto* pageInfo = new QWidget;
    auto* info = new QVBoxLayout(pageInfo);
    info->addWidget(groupe(u"Info Fiscal"_s, {{u"N° RC", u"n_rc"},
                                              {u"Id Fiscal", u"Id_fiscal"},
                                              {u"NIS", u"nis"},
                                              {u"RIB", u"rib"},
                                              {u"Article d'Imposition", u"article_a_imposition"},
                                              {u"N_Compte CCP", u"n_compte_ccp"},
                                              {u"Cle CCP", u"cle_ccp"},
                                              {u"Capital", u"capital"},
                                              {u"NIF", u"NIF"}}));
    info->addStretch(1);
    // Two characters: a short box.
    auto* cle = pageInfo->findChild<QWidget*>(u"cle_ccp"_s);
    // Lifts the minimum of 240 that groupe() gave to each editor; left in place, it would win over
    // the small maximum set next.
    cle->setMinimumWidth(0);
    cle->setMaximumWidth(fontMetrics().horizontalAdvance(u"00"_s) * 3);

    // "Gmail Envoi ": the account that sends mail; its password is not a
    // bound field (see afficherMotDePasse).
    auto* pageGmail = new QWidget;
    auto* gmail = new QVBoxLayout(pageGmail);
    QFormLayout* formeGmail = nullptr;
    QGroupBox* groupeGmail = groupe(u"Gmail Envoi "_s, {{u"Gmail_user", u"gmail_user"}}, &formeGmail);
    // Created without a "dataField" property, unlike the editors made by editeur(), so that the
    // stored value is not put in the box.
    gmail_password = new QLineEdit(groupeGmail);
    gmail_password->setMinimumWidth(LargeurEditeur);
    gmail_password->setObjectName(u"gmail_password"_s);
    gmail_password->setEchoMode(QLineEdit::Password);
    gmail_password->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhNoPredictiveText | Qt::ImhSensitiveData);
    Etat_gmail_password = new QLabel(groupeGmail);
    Etat_gmail_password->setObjectName(u"Etat_gmail_password"_s);
    Etat_gmail_password->setWordWrap(true);
    QPalette alerte = Etat_gmail_password->palette();
    alerte.setColor(QPalette::WindowText, QColor(0xb0, 0x30, 0x20));
    Etat_gmail_password->setPalette(alerte);
    Etat_gmail_password->hide();
    formeGmail->addRow(u"Gmail_password"_s, gmail_password);
    formeGmail->addRow(QString(), Etat_gmail_password);
    gmail->addWidget(groupeGmail);
    gmail->addStretch(1);
    // textEdited is emitted for the user's typing but not for clear() or setText(). The clear() in
    // etatChange therefore cannot put the row back in edit just after it was validated or
    // cancelled.
    connect(gmail_password, &QLineEdit::textEdited, this, [] {
        runGuarded([] {
            Dataset& s = societe();
            if (s.isActive() && !s.isEditing())
                s.edit();
        });
    });

    PageControl = new QTabWidget(this);
    PageControl->setObjectName(u"PageControl"_s);
    PageControl->setTabPosition(QTabWidget::South);
    PageControl->addTab(pageGeneral, u"Général"_s);
    PageControl->addTab(pageInfo, u"Plus d'info"_s);
    PageControl->addTab(pageGmail, u"Gmail Envoi "_s);

    // Bottom bar: "Valider" and "Annuler".
    auto* barreBas = new QFrame(this);
    barreBas->setObjectName(u"BarreBas"_s);
    barreBas->setFrameShape(QFrame::StyledPanel);
    Valider = new QPushButton(style()->standardIcon(QStyle::SP_DialogApplyButton), u"Valider"_s, barreBas);
    Valider->setObjectName(u"Valider"_s);
    Annuler = new QPushButton(style()->standardIcon(QStyle::SP_DialogCancelButton), u"Annuler"_s, barreBas);
    Annuler->setObjectName(u"Annuler"_s);
    for (QPushButton* b : {Valider, Annuler}) {
        b->setAutoDefault(false);
        // Reached with Tab but not focused by a click, so the field being typed in keeps the focus
        // while the button is pressed.
        b->setFocusPolicy(Qt::TabFocus);
    }
    connect(Valider, &QPushButton::clicked, this, [this] { runGuarded([this] { ValiderClick(); }); });
    connect(Annuler, &QPushButton::clicked, this, [this] { runGuarded([this] { AnnulerClick(); }); });
    auto* bas = new QHBoxLayout(barreBas);
    bas->setContentsMargins(4, 4, 4, 4);
    bas->addStretch(1);
    bas->addWidget(Valider);
    bas->addWidget(Annuler);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addWidget(barreHaut);
    layout->addWidget(PageControl, 1);
    layout->addWidget(barreBas);
    // Holds the window at the size its layout asks for; the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void TF_Societe::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A spontaneous show comes from the window system, for example when a minimised window is
    // restored. Going on would jump back to the first tab and reopen the dataset under edits in
    // progress.
    if (event->spontaneous())
        return;
    PageControl->setCurrentIndex(0);
    runGuarded([] {
        Dataset& s = societe();
        s.open();
        // Letterheads need a company: an empty table gets one.
        if (s.isEmpty()) {
            // Posted at once, so the new row is saved even if the user closes without changing
            // anything, and the window does not start in edit because of it.
            s.append();
            s[u"societe"_s] = tulm::core::NomSocieteParDefaut();
            s.post();
        }
    });
    // Outside the guarded block, so that the buttons, the password box and the logo match the
    // dataset's real state even when opening it failed.
    etatChange();
    afficherLogo();
}

void TF_Societe::keyPressEvent(QKeyEvent* event)
{
    // Enter moves on to the next field, as Tab does; Escape does not close
    // the window (only "Fermer" does).
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        focusNextChild();
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        // QDialog's own handler would turn Escape into reject(), so the key is consumed before
        // reaching it.
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

// Accepting, rejecting and the title bar's close button all end here, which makes it the one place
// where the dataset is closed.
void TF_Societe::done(int result)
{
    // Closing drops what was not validated.
    runGuarded([] { societe().close(); });
    QDialog::done(result);
}

// Brings the controls in line with the dataset: the buttons work only during an edit, and the
// password box needs an open dataset. During an edit the password text is left alone, because the
// first character typed is itself what starts the edit.
void TF_Societe::etatChange()
{
    const Dataset& s = societe();
    const bool editing = s.isEditing();
    Valider->setEnabled(editing);
    Annuler->setEnabled(editing);
    gmail_password->setEnabled(s.isActive());
    if (!editing) {
        // A typed password lives only until the row is validated or cancelled.
        gmail_password->clear();
        afficherMotDePasse();
    }
}

// Three outcomes: nothing stored, or no row to read, gives an empty box without a message; a
// readable password gives the "(inchangé)" hint; an unreadable one gives the hint and the message
// below it. A new password can be typed in the last case too.
void TF_Societe::afficherMotDePasse()
{
    const Dataset& s = societe();
    const bool stored = s.isActive() && !s.isEmpty() && !s.value(u"gmail_password"_s).toString().isEmpty();
    gmail_password->setPlaceholderText(stored ? Inchange : QString());
    bool lisible = true;
    if (stored) {
        // Only whether it can be read matters here; the text is dropped at once.
        try {
            QString clear = Data1->societeMailPassword();
            clear.fill(u' ');
        } catch (const std::exception&) {
            lisible = false;
        }
    }
    Etat_gmail_password->setText(lisible ? QString() : MotDePasseAutrePoste);
    Etat_gmail_password->setVisible(!lisible);
}

void TF_Societe::afficherLogo()
{
    const Dataset& s = societe();
    const QByteArray bytes = s.isActive() ? s.value(u"logo"_s).toByteArray() : QByteArray();
    QPixmap picture;
    // A closed dataset, an empty column and bytes that Qt cannot decode all end in a blank label.
    if (bytes.isEmpty() || !picture.loadFromData(bytes)) {
        logo->clear();
        return;
    }
    // The picture must fit in 174 by 104, the label less 6 each way, with its proportions kept:
    // 400 by 200 becomes 174 by 87, and a small 50 by 50 is enlarged to 104 by 104.
    logo->setPixmap(picture.scaled(TailleLogo - QSize(6, 6), Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

void TF_Societe::Charger_LogoClick()
{
    Dataset& s = societe();
    // Without an open dataset and a row there is nowhere to put the picture, so the file dialog is
    // not even shown.
    if (!s.isActive() || s.isEmpty())
        return;
    const QString path = Messages::instance().chooseOpenFile(
        u"Logo"_s, QString(), u"Images (*.png *.jpg *.jpeg *.bmp *.gif)"_s);
    if (path.isEmpty())
        return;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        Messages::warning(u"Le fichier « %1 » ne peut pas être lu."_s.arg(QFileInfo(path).fileName()));
        return;
    }
    const QByteArray bytes = file.readAll();
    // Decoded only as a test, before the row is touched: a wrong file leaves the row as it was and
    // starts no edit. What gets stored is the file's own bytes, not a converted image.
    if (QImage::fromData(bytes).isNull()) {
        Messages::warning(u"Le fichier « %1 » n'est pas une image."_s.arg(QFileInfo(path).fileName()));
        return;
    }
    if (!s.isEditing())
        s.edit();
    // Only the edited row changes here; "Valider" saves the new logo and "Annuler" drops it.
    s[u"logo"_s] = bytes;
}

void TF_Societe::ValiderClick()
{
    Dataset& s = societe();
    if (!s.isEditing())
        return;
    // Without a name the changes are dropped, the last saved values come back.
    if (s.value(u"societe"_s).toString().trimmed().isEmpty()) {
        s.cancel();
        return;
    }
    // An empty box means the stored password is kept. This has to precede post(), because leaving
    // the edit state makes etatChange clear the box and the typed text would be gone.
    if (!gmail_password->text().isEmpty())
        Data1->setSocieteMailPassword(gmail_password->text());
    s.post();
}

void TF_Societe::AnnulerClick()
{
    Dataset& s = societe();
    // Leaving the edit state also erases a half-typed password, through etatChange.
    if (s.isEditing())
        s.cancel();
}
