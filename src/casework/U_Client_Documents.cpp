/*
 * Shows one record's document folder in a modal dialog and works on it through a MagasinDocuments,
 * either an FTP server or a local folder, depending on whether an FTP user is configured. A
 * command checks that the window is connected and idle, then calls lancer, which runs the change
 * and, if given a folder, a fresh listing on a worker thread. Results and progress come back
 * through Relais as queued calls, and terminer and progresser drop those of an outdated
 * generation. Paths are built from m_racine, the record's folder, and m_sous, the levels opened
 * below it. Data1->Chemin_FTP must be set before the window is shown, since showEvent reads the
 * folder from it.
 */
#include "casework/U_Client_Documents.h"
#include "widgets/DetachWindow.h"

#include "core/U_Data1.h"
#include "sys/Secrets.h"
#include "sys/Settings.h"
#include "widgets/Application.h"
#include "widgets/IconesStandard.h"
#include "widgets/Messages.h"
#include "widgets/ModalRunner.h"

#include <QDesktopServices>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLocale>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QStyle>
#include <QTemporaryDir>
#include <QThread>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>
#include <mutex>
#include <optional>
#include <stdexcept>

using namespace Qt::StringLiterals;
using tulm::net::FtpClient;
using tulm::net::FtpEntry;
using tulm::net::FtpProgress;
using tulm::widgets::Messages;
using tulm::widgets::ModalRunner;
using tulm::widgets::iconeStandard;

// Set by the constructor; the destructor clears it only if it still points to the window being
// destroyed, so a newer window stays registered when an older one goes.
TF_Client_Documents* F_Client_Documents = nullptr;

// Cleans each level by itself before joining, so the backslash here only separates levels:
// {"Clients", "12"} gives Clients\12 if cleaning leaves both as they are. showEvent splits the
// path on the same character.
QString tulm::casework::cheminFTP(const QStringList& levels)
{
    QStringList cleaned;
    for (const QString& level : levels)
        cleaned << FtpClient::cleanComponent(level);
    return cleaned.join(u'\\');
}

// Root of the local store. The levels of Chemin_FTP go below it as they do on the server: with
// data folder D, the record Clients\12 is kept in D/Documents/Clients/12.
QString tulm::casework::dossierDocumentsLocal()
{
    return QDir(tulm::sys::Settings().value(tulm::sys::keys::Data_Folder)).filePath(u"Documents"_s);
}

void tulm::casework::afficherDocuments(QWidget* owner, const QStringList& levels)
{
    // Must come before run: showing the window makes showEvent turn this path into m_racine.
    Data1->Chemin_FTP = cheminFTP(levels);
    TF_Client_Documents documents(owner);
    ModalRunner::run(documents);
}

namespace {

using tulm::casework::MagasinDocuments;

// The FTP store: each call opens its own connection.
class MagasinFtp final : public MagasinDocuments {
public:
    explicit MagasinFtp(tulm::net::FtpAccount compte) : m_client(std::move(compte)) {}
    QList<FtpEntry> list(const QString& folder) const override { return m_client.list(folder); }
    void makePath(const QString& folder) const override { m_client.makePath(folder); }
    void upload(const QString& localFile, const QString& folder, const QString& name,
                const FtpProgress& progress) const override
    {
        m_client.upload(localFile, folder, name, progress);
    }
    void download(const QString& path, const QString& localFile, const FtpProgress& progress) const override
    {
        m_client.download(path, localFile, progress);
    }
    void remove(const QString& path) const override { m_client.remove(path); }
    void rename(const QString& from, const QString& to) const override { m_client.rename(from, to); }
    void removeFolder(const QString& folder) const override { m_client.removeFolder(folder); }

private:
    FtpClient m_client;
};

// Leaves the store call by an exception, which the worker in lancer catches and turns into the
// text shown in Etat. toStdString encodes as UTF-8 and the worker decodes with fromUtf8; the
// accents of the messages depend on both.
[[noreturn]] void echec(const QString& texte)
{
    throw std::runtime_error(texte.toStdString());
}

QString entre(const QString& s)
{
    return u"« %1 »"_s.arg(s);
}

// The local store: a folder of this workstation, read and written as the FTP
// store is (same paths, same refusals, files written under a temporary name
// and renamed once complete).
class MagasinDossier final : public MagasinDocuments {
public:
    explicit MagasinDossier(QString racine) : m_racine(std::move(racine)) {}

    QList<FtpEntry> list(const QString& folder) const override
    {
        const QDir dir(chemin(folder));
        // entryInfoList gives an empty list for a missing folder, so without this test a folder
        // that has vanished would look like an empty one.
        if (!dir.exists())
            echec(u"Le dossier %1 n'existe pas."_s.arg(entre(folder)));
        QList<FtpEntry> out;
        // Hidden and system entries are listed too: left out, they could make a folder look empty
        // that removeFolder then refuses to delete.
        for (const QFileInfo& info :
             dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name)) {
            // Written by copier and not yet complete, so not a document.
            if (info.fileName().startsWith(Partiel))
                continue;
            // Times are handed over in UTC; afficher converts them back to local time.
            out.append({info.fileName(), info.isDir(), info.isDir() ? 0 : info.size(), info.lastModified().toUTC()});
        }
        return out;
    }
    void makePath(const QString& folder) const override
    {
        // mkpath also succeeds when the folder already exists, which lets connecter call this at
        // each connection.
        if (!QDir().mkpath(chemin(folder)))
            echec(u"Impossible de créer le dossier %1."_s.arg(entre(folder)));
    }
    void upload(const QString& localFile, const QString& folder, const QString& name,
                const FtpProgress& progress) const override
    {
        const QString cible = chemin(folder + u'/' + name);
        // copier replaces a file of the same name, but a folder cannot be replaced by a file, so
        // it is refused before anything is copied.
        if (QFileInfo(cible).isDir())
            echec(u"Impossible d'envoyer le document %1 : un dossier porte ce nom."_s.arg(entre(name)));
        copier(localFile, cible, name, progress);
    }
    void download(const QString& path, const QString& localFile, const FtpProgress& progress) const override
    {
        const QString source = chemin(path);
        if (!QFileInfo(source).isFile())
            echec(u"Impossible de lire le document %1 : il n'existe plus."_s.arg(entre(nomDe(path))));
        copier(source, localFile, nomDe(path), progress);
    }
    void remove(const QString& path) const override
    {
        // Deletes files; folders go through removeFolder, and SupprimerClick chooses between the
        // two.
        if (!QFile::remove(chemin(path)))
            echec(u"Impossible de supprimer le document %1."_s.arg(entre(nomDe(path))));
    }
    void rename(const QString& from, const QString& to) const override
    {
        const QString vers = chemin(to);
        // An existing target is refused here, so the outcome does not depend on how the platform
        // treats a rename onto it.
        if (QFileInfo::exists(vers) || !QDir().rename(chemin(from), vers))
            echec(u"Impossible de renommer %1 en %2."_s.arg(entre(nomDe(from)), entre(nomDe(to))));
    }
    void removeFolder(const QString& folder) const override
    {
        // rmdir deletes empty folders only, so deleting a folder never takes documents with it.
        if (!QDir().rmdir(chemin(folder)))
            echec(u"Impossible de supprimer le dossier %1 : il n'est pas vide ou n'existe plus."_s.arg(
                entre(nomDe(folder))));
    }

private:
    // Files being written, until they are complete.
    static constexpr QLatin1StringView Partiel{".tulm-partiel-"};

    // The last level, for messages: "a/b/c.pdf" gives "c.pdf", and a path without a slash gives
    // itself.
    static QString nomDe(const QString& path) { return path.section(u'/', -1); }

    // The local path of a store path; refused like the FTP client refuses it.
    QString chemin(const QString& path) const
    {
        // Empty parts are dropped, so "/a//b" becomes a/b below m_racine and a leading slash
        // cannot make the path absolute.
        const QStringList niveaux = path.split(u'/', Qt::SkipEmptyParts);
        // A level that cleaning would change is refused, not corrected: a corrected path would act
        // on another entry than the one asked for.
        for (const QString& n : niveaux)
            if (FtpClient::cleanComponent(n) != n)
                echec(u"Chemin de document invalide : %1."_s.arg(entre(path)));
        return QDir(m_racine).filePath(niveaux.join(u'/'));
    }

    // Copies through a temporary file beside the target: a failed or
    // cancelled copy leaves no file, and an existing target untouched.
    static void copier(const QString& source, const QString& cible, const QString& nom, const FtpProgress& progress)
    {
        QFile in(source);
        if (!in.open(QIODevice::ReadOnly))
            echec(u"Impossible de lire le document %1 : %2"_s.arg(entre(nom), in.errorString()));
        const QFileInfo info(cible);
        // The temporary file lies in the target's own folder, so the final rename does not have to
        // cross from one disk to another. For a.pdf it is .tulm-partiel-a.pdf, a name that list
        // skips.
        QFile out(info.dir().filePath(Partiel + info.fileName()));
        // Truncate discards what an interrupted copy of the same document may have left under this
        // name.
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            echec(u"Impossible d'écrire le document %1 : %2"_s.arg(entre(nom), out.errorString()));
        const qint64 total = in.size();
        qint64 fait = 0;
        QString erreur;
        // Moves up to 256 KB a turn, until the end or the first error. An empty source skips the
        // loop and still yields an empty target.
        while (erreur.isEmpty() && !in.atEnd()) {
            const QByteArray bloc = in.read(256 * 1024);
            // An empty block before the end of the file means the read failed; without this case
            // the loop could repeat it forever.
            if (bloc.isEmpty() && !in.atEnd())
                erreur = u"Impossible de lire le document %1 : %2"_s.arg(entre(nom), in.errorString());
            else if (out.write(bloc) != bloc.size())
                erreur = u"Impossible d'écrire le document %1 : %2"_s.arg(entre(nom), out.errorString());
            fait += bloc.size();
            // A false return is the request to cancel. It is also asked for after the last block,
            // so a cancel at that point still keeps the target from being replaced. Without a
            // callback the copy cannot be cancelled.
            if (erreur.isEmpty() && progress && !progress(fait, total))
                erreur = u"Transfert de %1 annulé."_s.arg(entre(nom));
        }
        out.close();
        // QFile::rename does not overwrite, so the old target has to go first; it is removed only
        // when the copy has met no error.
        if (erreur.isEmpty() && (QFile::exists(cible) && !QFile::remove(cible)))
            erreur = u"Impossible de remplacer le document %1."_s.arg(entre(nom));
        if (erreur.isEmpty() && !out.rename(cible))
            erreur = u"Impossible d'écrire le document %1 : %2"_s.arg(entre(nom), out.errorString());
        // Failures after the temporary file was opened all end here, so it is deleted before the
        // exception leaves.
        if (!erreur.isEmpty()) {
            out.remove();
            echec(erreur);
        }
    }

    QString m_racine;
};

// The name in the store, from which the commands build their paths. The ".." line has none.
constexpr int RoleNom = Qt::UserRole;
constexpr int RoleDossier = Qt::UserRole + 1;
// Set on the ".." line only, which carries RoleDossier as well; selection uses it to keep that
// line out of the commands.
constexpr int RoleParent = Qt::UserRole + 2;

// The FTP client words a refused account this way (and only that failure).
bool compteRefuse(const QString& erreur)
{
    // Rests on the wording of the message: if that text changes, connecter no longer asks for a
    // new password after a refusal.
    return erreur.contains(u"utilisateur ou mot de passe refusé"_s);
}

// Working copies of the documents opened from the store: one folder for the
// run, removed when the program ends.
QString copieDeTravail(const QString& nom)
{
    // Must outlive this call, since the program that shows a document may read the copy long
    // afterwards.
    static QTemporaryDir copies;
    if (!copies.isValid())
        throw std::runtime_error("Impossible de créer le dossier temporaire des documents.");
    // A name coming from the store becomes a local file name here, hence the cleaning.
    return copies.filePath(FtpClient::cleanComponent(nom));
}

void ouvrirAvecLeBureau(const QString& fichier)
{
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(fichier)))
        Messages::warning(u"Aucun programme n'a pu ouvrir le document %1."_s.arg(entre(QFileInfo(fichier).fileName())));
}

// Gives an empty list for null data and for links that are not local files; the drag and drop
// handlers take that as nothing to accept.
QStringList fichiersLocaux(const QMimeData* data)
{
    QStringList out;
    if (data && data->hasUrls())
        for (const QUrl& url : data->urls())
            if (url.isLocalFile())
                out << url.toLocalFile();
    return out;
}

// The folder view: local files dropped on it are sent to the folder shown.
class VueDossier : public QTreeWidget {
public:
    // Set by the window's constructor; while it is empty, drops are ignored.
    std::function<void(const QStringList&)> deposer;

protected:
    void dragEnterEvent(QDragEnterEvent* e) override { accepter(e); }
    void dragMoveEvent(QDragMoveEvent* e) override { accepter(e); }
    void dropEvent(QDropEvent* e) override
    {
        // Copied out of the event now, because its mime data may be gone by the time the queued
        // call runs.
        const QStringList fichiers = fichiersLocaux(e->mimeData());
        if (fichiers.isEmpty() || !deposer) {
            e->ignore();
            return;
        }
        e->acceptProposedAction();
        // Handled once the drop is over: sending may ask questions.
        QMetaObject::invokeMethod(
            this, [this, fichiers] { tulm::widgets::runGuarded([&] { deposer(fichiers); }); }, Qt::QueuedConnection);
    }

private:
    // QDropEvent is the base of the enter and move events, so both handlers share this test. It
    // looks only at the data dragged; EnvoyerFichiers checks the state of the window.
    static void accepter(QDropEvent* e)
    {
        if (fichiersLocaux(e->mimeData()).isEmpty())
            e->ignore();
        else
            e->acceptProposedAction();
    }
};

// One line of text typed by the user; nothing when cancelled.
std::optional<QString> saisir(QWidget* parent, const QString& objectName, const QString& titre,
                              const QString& libelle, const QString& texte, QLineEdit::EchoMode echo)
{
    QInputDialog dialog(parent);
    dialog.setObjectName(objectName);
    dialog.setWindowTitle(titre);
    dialog.setInputMode(QInputDialog::TextInput);
    dialog.setLabelText(libelle);
    dialog.setTextEchoMode(echo);
    dialog.setTextValue(texte);
    dialog.setOkButtonText(u"OK"_s);
    dialog.setCancelButtonText(u"Annuler"_s);
    // Cancelling gives nullopt, not an empty string, so an empty entry that was accepted stays
    // distinct: demanderMotDePasse stores it, demanderNom refuses it.
    if (ModalRunner::run(dialog) != QDialog::Accepted)
        return std::nullopt;
    return dialog.textValue();
}

QPushButton* bouton(const QString& objectName, const QString& texte, QWidget* parent)
{
    auto* b = new QPushButton(texte, parent);
    b->setObjectName(objectName);
    // Buttons in a dialog are auto-default otherwise, and Enter could press one of them.
    b->setAutoDefault(false);
    return b;
}

} // namespace

// The outcome of one task, handed from the worker to the window.
struct TF_Client_Documents::Resultat {
    QString erreur;             // empty on success
    bool compteRefuse = false;  // the server refused the account
    // Can be true together with an error: a failed change may still be followed by a good listing.
    bool liste = false;         // entrees holds a fresh listing
    QList<FtpEntry> entrees;
};

// The way back from a worker to the window. The window unhooks itself when it
// goes; the lock makes sure nothing is posted to it while it is being
// destroyed (posted events die with their receiver).
struct TF_Client_Documents::Relais {
    // Guards fenetre. poster holds it from its test to its post, the window's destructor while it
    // clears the pointer.
    std::mutex mutex;
    TF_Client_Documents* fenetre = nullptr;

    void poster(std::function<void(TF_Client_Documents&)> appel)
    {
        // Held for the posting only; the call itself runs later in the window's thread, so the
        // worker does not wait for it.
        const std::lock_guard lock(mutex);
        if (fenetre)
            QMetaObject::invokeMethod(
                fenetre, [f = fenetre, appel = std::move(appel)] { appel(*f); }, Qt::QueuedConnection);
    }
};

TF_Client_Documents::TF_Client_Documents(QWidget* owner) : QDialog(owner), m_relais(std::make_shared<Relais>())
{
    m_relais->fenetre = this;
    setObjectName(u"F_Client_Documents"_s);
    setWindowTitle(u"Documents"_s);
    // Called by Ouvrir with the path of the working copy once the download has succeeded.
    OuvrirDocument = ouvrirAvecLeBureau;

    // Title bar, then the top bar.
    Titre = new QLabel(u"   Documents  "_s, this);
    Titre->setObjectName(u"Titre"_s);
    QFont grand = Titre->font();
    grand.setBold(true);
    grand.setPointSizeF(grand.pointSizeF() * 1.4);
    Titre->setFont(grand);
    Quitter = bouton(u"Quitter"_s, u"Fermer"_s, this);
    // reject goes through done, so this way of closing disconnects too.
    connect(Quitter, &QPushButton::clicked, this, &QDialog::reject);
    auto* titre = new QHBoxLayout;
    titre->addWidget(Titre, 1);
    titre->addWidget(Quitter);

    Connecter = bouton(u"Connecter"_s, u"Connecter"_s, this);
    Progression = new QProgressBar(this);
    Progression->setObjectName(u"Progression"_s);
    Progression->setRange(0, 100);
    Progression->setValue(0);
    Progression->setTextVisible(false);
    auto* haut = new QHBoxLayout;
    haut->addWidget(Connecter);
    haut->addWidget(Progression, 1);

    // The folder view and its commands.
    Panneau = new QWidget(this);
    Panneau->setObjectName(u"Panneau"_s);
    auto* vue = new VueDossier;
    Dossier = vue;
    Dossier->setObjectName(u"Dossier"_s);
    Dossier->setColumnCount(3);
    Dossier->setHeaderLabels({u"Nom"_s, u"Taille"_s, u"Date"_s});
    Dossier->setRootIsDecorated(false);
    Dossier->setSelectionMode(QAbstractItemView::SingleSelection);
    Dossier->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Dossier->setAcceptDrops(true);
    Dossier->viewport()->setAcceptDrops(true);
    // Files can be dropped in, while the listed entries cannot be dragged out.
    Dossier->setDragDropMode(QAbstractItemView::DropOnly);
    Dossier->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    Dossier->header()->setStretchLastSection(false);
    vue->deposer = [this](const QStringList& fichiers) { EnvoyerFichiers(fichiers); };
    Envoyer = bouton(u"Envoyer"_s, u"Envoyer"_s, Panneau);
    Enregistrer_Sous = bouton(u"Enregistrer_Sous"_s, u"Enregistrer sous"_s, Panneau);
    Renommer = bouton(u"Renommer"_s, u"Renommer"_s, Panneau);
    Nouveau_Dossier = bouton(u"Nouveau_Dossier"_s, u"Nouveau dossier"_s, Panneau);
    Supprimer = bouton(u"Supprimer"_s, u"Supprimer"_s, Panneau);
    auto* commandes = new QHBoxLayout;
    for (QPushButton* b : {Envoyer, Enregistrer_Sous, Renommer, Nouveau_Dossier, Supprimer})
        commandes->addWidget(b);
    commandes->addStretch(1);
    auto* panneau = new QVBoxLayout(Panneau);
    panneau->setContentsMargins(0, 0, 0, 0);
    panneau->addLayout(commandes);
    panneau->addWidget(Dossier, 1);
    // From here on majCommandes shows or hides it according to m_connecte.
    Panneau->hide();

    Etat = new QLabel(this);
    Etat->setObjectName(u"Etat"_s);
    // Messages contain file names; read as rich text, a name with "<" or "&" could be taken for
    // markup.
    Etat->setTextFormat(Qt::PlainText);
    Etat->setWordWrap(true);

    auto* colonne = new QVBoxLayout(this);
    colonne->addLayout(titre);
    colonne->addLayout(haut);
    colonne->addWidget(Panneau, 1);
    colonne->addWidget(Etat);
    resize(720, 480);

    // Connects a button so that its command runs inside runGuarded; a new command button should be
    // connected through it too.
    const auto relier = [this](QPushButton* b, void (TF_Client_Documents::*action)()) {
        connect(b, &QPushButton::clicked, this,
                [this, action] { tulm::widgets::runGuarded([&] { (this->*action)(); }); });
    };
    relier(Connecter, &TF_Client_Documents::ConnecterClick);
    relier(Envoyer, &TF_Client_Documents::EnvoyerClick);
    relier(Enregistrer_Sous, &TF_Client_Documents::Enregistrer_SousClick);
    relier(Renommer, &TF_Client_Documents::RenommerClick);
    relier(Nouveau_Dossier, &TF_Client_Documents::Nouveau_DossierClick);
    relier(Supprimer, &TF_Client_Documents::SupprimerClick);
    connect(Dossier, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem* item) { tulm::widgets::runGuarded([&] { Ouvrir(item); }); });
    // Renommer, Supprimer and Enregistrer_Sous depend on the chosen line, so their state is worked
    // out again when it changes.
    connect(Dossier, &QTreeWidget::currentItemChanged, this, [this] { majCommandes(); });
    majCommandes();

    F_Client_Documents = this;
}

TF_Client_Documents::~TF_Client_Documents()
{
    tulm::widgets::detachWindow(this);
    // Raises the cancel flag before the wait below; otherwise a long transfer would run on and use
    // up the two seconds.
    annulerTravail();
    {
        // The block frees the lock before the wait: the worker needs it in poster to reach its
        // end.
        const std::lock_guard lock(m_relais->mutex);
        m_relais->fenetre = nullptr;
    }
    // A cancelled transfer stops at its next progress step and removes what
    // it left behind; a worker still waiting on the network finishes alone,
    // its result goes nowhere.
    if (m_thread)
        m_thread->wait(QDeadlineTimer(2000));
    if (F_Client_Documents == this)
        F_Client_Documents = nullptr;
}

void TF_Client_Documents::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Spontaneous events come from the window system, for instance when a minimised window is
    // restored. They must not change the root under an open connection.
    if (event->spontaneous())
        return;
    // Host and folder as they are now: the caller sets the folder just before.
    m_hote = Data1 ? Data1->Server_tulm : QString();
    // Cleared because the window can be shown more than once, and levels would otherwise pile up.
    // An empty Chemin_FTP leaves it empty, which connecter turns into a message.
    m_racine.clear();
    if (Data1)
        for (const QString& niveau : Data1->Chemin_FTP.split(u'\\', Qt::SkipEmptyParts))
            m_racine << FtpClient::cleanComponent(niveau);
}

void TF_Client_Documents::done(int result)
{
    // Stops the running task and empties the view before closing, so a window shown again starts
    // disconnected.
    deconnecter();
    QDialog::done(result);
}

QString TF_Client_Documents::dossierCourant() const
{
    // {"Clients", "12"} and {"Contrats"} give Clients/12/Contrats. Store paths use slashes, unlike
    // Chemin_FTP.
    return (m_racine + m_sous).join(u'/');
}

QString TF_Client_Documents::chemin(const QString& nom) const
{
    return dossierCourant() + u'/' + nom;
}

bool TF_Client_Documents::parFtp() const
{
    // A blank user name means the local folder. It is read from the settings at each task, so a
    // change there counts from the next task on, even while connected.
    return !tulm::sys::Settings().value(tulm::sys::keys::Utilisateur_FTP).trimmed().isEmpty();
}

// Called in the window's thread for each task, so the worker gets a ready store and reads neither
// the settings nor the window's fields.
std::shared_ptr<const MagasinDocuments> TF_Client_Documents::magasin() const
{
    namespace keys = tulm::sys::keys;
    if (!parFtp())
        return std::make_shared<MagasinDossier>(tulm::casework::dossierDocumentsLocal());
    const tulm::sys::Settings settings;
    // A password that is not stored is passed as an empty one; connecter asks for it before the
    // first task.
    return std::make_shared<MagasinFtp>(
        tulm::net::FtpAccount{m_hote, quint16(settings.value(keys::Port_FTP)), settings.value(keys::Utilisateur_FTP),
                              tulm::sys::Secrets::instance().read(keys::Mot_de_Passe_FTP).value_or(QString())});
}

void TF_Client_Documents::ConnecterClick()
{
    // The button is disabled while a task runs, but a call from elsewhere is not held back by
    // that. The other commands repeat such a test for the same reason.
    if (m_occupe)
        return;
    if (m_connecte)
        deconnecter();
    else
        connecter(false);
}

// The argument says whether the user was already asked for the password, which limits an attempt
// to one prompt. With a stored password that is refused, the user is asked and connecter(true)
// tries again; a second refusal is only shown in Etat.
void TF_Client_Documents::connecter(bool motDePasseDejaDemande)
{
    if (m_racine.isEmpty()) {
        Etat->setText(u"Aucun dossier de documents n'est choisi."_s);
        return;
    }
    // The local folder has no account: nothing to ask.
    bool demande = motDePasseDejaDemande || !parFtp();
    // With no stored password the prompt comes before the first try and counts as the only one.
    // Cancelling it leaves the window disconnected.
    if (!demande && !tulm::sys::Secrets::instance().read(tulm::sys::keys::Mot_de_Passe_FTP)) {
        if (!demanderMotDePasse())
            return;
        demande = true;
    }
    const QString racine = dossierRacine();
    // Creating the folder comes first, so that a record without documents can be listed as well.
    // If it fails, the false argument skips the listing.
    lancer([racine](const MagasinDocuments& c, const FtpProgress&) { c.makePath(racine); }, racine, false,
        [this, demande](const Resultat& r) {
            if (r.erreur.isEmpty()) {
                // m_connecte and m_sous must be set before afficher, which uses m_sous for the
                // ".." line and, through majCommandes, m_connecte for the buttons.
                m_connecte = true;
                m_sous.clear();
                Connecter->setText(u"Deconnecter"_s);
                Panneau->show();
                afficher(r.entrees);
            } else if (r.compteRefuse && !demande && demanderMotDePasse()) {
                connecter(true);
            }
        });
}

void TF_Client_Documents::deconnecter()
{
    // Comes first, so that the result of a task under way cannot bring the panel back after it is
    // cleared.
    annulerTravail();
    m_connecte = false;
    m_sous.clear();
    m_entrees.clear();
    Dossier->clear();
    Panneau->hide();
    Connecter->setText(u"Connecter"_s);
    majCommandes();
}

bool TF_Client_Documents::demanderMotDePasse()
{
    namespace keys = tulm::sys::keys;
    const QString utilisateur = tulm::sys::Settings().value(keys::Utilisateur_FTP);
    const auto motDePasse =
        saisir(this, u"F_Mot_De_Passe_FTP"_s, u"Mot de passe FTP"_s,
               u"Le serveur de documents %1 demande le mot de passe de l'utilisateur %2."_s.arg(entre(m_hote),
                                                                                              entre(utilisateur)),
               QString(), QLineEdit::Password);
    if (!motDePasse)
        return false;
    // Stored before it has been tried, since magasin reads the password from there. A refused one
    // stays until the next prompt overwrites it.
    tulm::sys::Secrets::instance().write(keys::Mot_de_Passe_FTP, *motDePasse);
    return true;
}

void TF_Client_Documents::annulerTravail()
{
    // The worker reads this flag at each progress step and before listing; a blocking network call
    // is not interrupted by it.
    if (m_annulation)
        *m_annulation = true;
    m_annulation.reset();
    // Calls already queued carry the old number: if a task began at 3 and this makes it 4,
    // terminer and progresser ignore what it still sends.
    ++m_generation;
    // terminer returns early for an outdated task and will not end the busy state, so it ends
    // here.
    m_occupe = false;
    Progression->setValue(0);
}

// Runs one task at a time: callers check m_occupe first, because a second call would replace
// m_annulation and leave the first task beyond cancelling. An empty changement only lists, an
// empty dossier lists nothing, and an empty fin lets terminer show the listing.
void TF_Client_Documents::lancer(Changement changement, const QString& dossier, bool listerApresEchec,
                                 std::function<void(const Resultat&)> fin)
{
    m_occupe = true;
    Etat->clear();
    Progression->setRange(0, 100);
    Progression->setValue(0);
    m_echelle = 1;
    majCommandes();

    // Shared because either side may let go first: annulerTravail drops the window's pointer while
    // the worker still reads the flag.
    auto annulation = std::make_shared<std::atomic<bool>>(false);
    m_annulation = annulation;
    const unsigned generation = m_generation;
    std::shared_ptr<Relais> relais = m_relais;
    // Captures copies and shared pointers but not the window, which may be destroyed while this
    // runs. fin may refer to the window, but it is called only by terminer, in the window's
    // thread.
    QThread* thread = QThread::create([magasin = magasin(), changement = std::move(changement), dossier,
                                       listerApresEchec, fin = std::move(fin), annulation, generation, relais] {
        const FtpProgress progression = [&](qint64 fait, qint64 total) {
            if (*annulation)
                return false;
            relais->poster([=](TF_Client_Documents& f) { f.progresser(generation, fait, total); });
            return true;
        };
        Resultat r;
        const auto noter = [&r](const std::exception& e) {
            if (!r.erreur.isEmpty())
                return; // the first failure is the one that explains
            r.erreur = QString::fromUtf8(e.what());
            // An empty erreur means success everywhere else, so an exception without text must be
            // given one.
            if (r.erreur.isEmpty())
                r.erreur = u"Erreur inattendue"_s;
            r.compteRefuse = compteRefuse(r.erreur);
        };
        // An exception that left the thread function would end the program; here it becomes a
        // message for the window.
        try {
            if (changement)
                changement(*magasin, progression);
        } catch (const std::exception& e) {
            noter(e);
        }
        // A change may fail halfway, for instance at the third of five files, with the folder
        // already altered; listerApresEchec then refreshes the view all the same. A cancelled task
        // skips this, as its result would be dropped.
        if (!dossier.isEmpty() && (r.erreur.isEmpty() || listerApresEchec) && !*annulation) {
            try {
                r.entrees = magasin->list(dossier);
                r.liste = true;
            } catch (const std::exception& e) {
                noter(e);
            }
        }
        // Queued calls from one thread to one receiver run in order, so this arrives after the
        // last progress call and the bar ends at 0.
        relais->poster([=](TF_Client_Documents& f) { f.terminer(generation, r, fin); });
    });
    // The thread frees itself when it ends; the window does not delete it, since it may outlast
    // the window.
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    m_thread = thread;
    thread->start();
}

void TF_Client_Documents::terminer(unsigned generation, const Resultat& r,
                                   const std::function<void(const Resultat&)>& fin)
{
    if (generation != m_generation)
        return; // disconnected meanwhile
    // Freed before fin is called, because fin may start another task, as connecter does after a
    // refused password; resetting later would mark that new task as finished.
    m_occupe = false;
    m_annulation.reset();
    Progression->setValue(0);
    // An error does not prevent the new listing from being shown below; the message stays beside
    // it.
    if (!r.erreur.isEmpty())
        Etat->setText(r.erreur);
    majCommandes();
    // A given fin decides about the display itself: aller must move m_sous before the list is
    // shown, and telecharger has no list.
    if (fin)
        tulm::widgets::runGuarded([&] { fin(r); });
    else if (r.liste)
        afficher(r.entrees);
}

void TF_Client_Documents::progresser(unsigned generation, qint64 fait, qint64 total)
{
    if (generation != m_generation)
        return;
    constexpr qint64 pasMax = std::numeric_limits<int>::max();
    if (total > 0) {
        // A progress bar counts in int: files past 2 GB move it in larger steps.
        m_echelle = int(total / pasMax + 1);
        // For 5,000,000,000 bytes the step is 2 + 1 = 3 and the range ends at 1,666,666,666, which
        // fits an int. Below the limit the step is 1 and the bar counts bytes.
        Progression->setRange(0, int(total / m_echelle));
    }
    // setValue ignores a value outside the range, so a count beyond the total is held at the
    // maximum.
    Progression->setValue(int(std::min(fait / m_echelle, qint64(Progression->maximum()))));
}

void TF_Client_Documents::afficher(const QList<FtpEntry>& entrees)
{
    // Kept for the name checks in existe and EnvoyerFichiers; the sorted copy serves the display
    // only.
    m_entrees = entrees;
    QList<FtpEntry> tri = entrees;
    // Folders first, then names regardless of case: b.pdf, Zeta (a folder) and A.pdf are shown as
    // Zeta, A.pdf, b.pdf.
    std::sort(tri.begin(), tri.end(), [](const FtpEntry& a, const FtpEntry& b) {
        if (a.isFolder != b.isFolder)
            return a.isFolder;
        return QString::compare(a.name, b.name, Qt::CaseInsensitive) < 0;
    });
    Dossier->clear();
    // In the record's own folder there is no ".." line, so the view offers no way above it.
    if (!m_sous.isEmpty()) {
        auto* parent = new QTreeWidgetItem(Dossier, {u".."_s});
        parent->setIcon(0, iconeStandard(this, QStyle::SP_FileDialogToParent));
        parent->setData(0, RoleParent, true);
        parent->setData(0, RoleDossier, true);
    }
    const QLocale francais(QLocale::French);
    for (const FtpEntry& e : std::as_const(tri)) {
        auto* item = new QTreeWidgetItem(Dossier);
        item->setText(0, e.name);
        item->setData(0, RoleNom, e.name);
        item->setData(0, RoleDossier, e.isFolder);
        item->setIcon(0, iconeStandard(this, e.isFolder ? QStyle::SP_DirIcon : QStyle::SP_FileIcon));
        if (!e.isFolder) {
            item->setText(1, francais.toString(e.size));
            item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
        }
        // An entry without a valid date leaves the column blank.
        if (e.modified.isValid())
            item->setText(2, e.modified.toLocalTime().toString(u"dd/MM/yyyy HH:mm"_s));
    }
    majCommandes();
}

void TF_Client_Documents::majCommandes()
{
    const bool libre = m_connecte && !m_occupe;
    QTreeWidgetItem* item = selection();
    Connecter->setEnabled(!m_occupe);
    Panneau->setVisible(m_connecte);
    Envoyer->setEnabled(libre);
    Nouveau_Dossier->setEnabled(libre);
    Renommer->setEnabled(libre && item);
    Supprimer->setEnabled(libre && item);
    // Only a file can be saved, since telecharger fetches a single document.
    Enregistrer_Sous->setEnabled(libre && item && !item->data(0, RoleDossier).toBool());
}

QTreeWidgetItem* TF_Client_Documents::selection() const
{
    QTreeWidgetItem* item = Dossier->currentItem();
    // The ".." line counts as no selection, so it cannot be renamed, deleted or saved.
    return item && !item->data(0, RoleParent).toBool() ? item : nullptr;
}

bool TF_Client_Documents::existe(const QString& nom) const
{
    // Searches the listing last shown and not the store, so it costs no network call in the
    // window's thread.
    return std::any_of(m_entrees.begin(), m_entrees.end(), [&](const FtpEntry& e) { return e.name == nom; });
}

// Returns an empty string both when the user cancels and when the name is refused, after a warning
// in the second case. Callers stop on it; a valid name is never empty.
QString TF_Client_Documents::demanderNom(const QString& objectName, const QString& titre, const QString& actuel)
{
    const auto saisi = saisir(this, objectName, titre, u"Nom :"_s, actuel, QLineEdit::Normal);
    if (!saisi)
        return {};
    const QString nom = saisi->trimmed();
    // One level of the folder: nothing that could add a level or climb out.
    if (nom.isEmpty() || nom.contains(u'/') || nom.contains(u'\\') || nom.contains(u".."_s)
        || FtpClient::cleanComponent(nom) != nom) {
        Messages::warning(
            u"Le nom %1 n'est pas valide : il ne doit être ni vide ni contenir « / », « \\ » ou « .. »."_s.arg(
                entre(nom)));
        return {};
    }
    // Confirming the current name unchanged is no clash; RenommerClick then has nothing to do. For
    // a new folder actuel is empty, so no listed name is exempt.
    if (existe(nom) && nom != actuel) {
        Messages::warning(u"Le dossier contient déjà un élément nommé %1."_s.arg(entre(nom)));
        return {};
    }
    return nom;
}

void TF_Client_Documents::Ouvrir(QTreeWidgetItem* item)
{
    if (!item || !m_connecte || m_occupe)
        return;
    const QString nom = item->data(0, RoleNom).toString();
    // Tested before RoleDossier, which the ".." line carries too: taken as a folder it would
    // append an empty level. From {"A", "B"} it leads to {"A"}.
    if (item->data(0, RoleParent).toBool())
        aller(m_sous.mid(0, m_sous.size() - 1)); // up, never above the record's folder
    else if (item->data(0, RoleDossier).toBool())
        aller(m_sous + QStringList{nom});
    else
        telecharger(nom, copieDeTravail(nom), [this](const QString& local) {
            if (OuvrirDocument)
                OuvrirDocument(local);
        });
}

void TF_Client_Documents::aller(const QStringList& sous)
{
    // m_sous moves only once the listing has arrived, so a folder that cannot be read leaves the
    // list and the paths where they were.
    lancer({}, (m_racine + sous).join(u'/'), false, [this, sous](const Resultat& r) {
        if (r.liste) {
            m_sous = sous;
            afficher(r.entrees);
        }
    });
}

void TF_Client_Documents::telecharger(const QString& nom, const QString& local,
                                      std::function<void(const QString&)> ensuite)
{
    const QString distant = chemin(nom);
    // The empty folder argument skips the listing: a download changes nothing in the store.
    lancer([distant, local](const MagasinDocuments& c, const FtpProgress& p) { c.download(distant, local, p); }, {}, false,
           [local, ensuite = std::move(ensuite)](const Resultat& r) {
               if (r.erreur.isEmpty() && ensuite)
                   ensuite(local);
           });
}

void TF_Client_Documents::EnvoyerClick()
{
    if (!m_connecte || m_occupe)
        return;
    const QString fichier =
        Messages::instance().chooseOpenFile(u"Envoyer un document"_s, QString(), u"Tous les fichiers (*)"_s);
    // Takes the same way as dropped files, so clashes of names are handled in one place. An empty
    // name means the user cancelled.
    if (!fichier.isEmpty())
        EnvoyerFichiers({fichier});
}

void TF_Client_Documents::EnvoyerFichiers(const QStringList& localFiles)
{
    // The folder view accepts drops even while a task runs; such a drop does nothing.
    if (!m_connecte || m_occupe)
        return;
    // All questions are asked here, in the window's thread, before the task starts. A refused file
    // is skipped and the rest goes on: with one of three declined, two are sent.
    QList<std::pair<QString, QString>> envois; // local file, name in the store
    for (const QString& fichier : localFiles) {
        const QFileInfo info(fichier);
        // The clash is looked for under the cleaned name, because that is the name the document
        // gets in the store.
        const QString nom = FtpClient::cleanComponent(info.fileName());
        if (!info.isFile()) {
            Messages::warning(u"%1 n'est pas un fichier : il n'est pas envoyé."_s.arg(entre(info.fileName())));
            continue;
        }
        const auto meme =
            std::find_if(m_entrees.begin(), m_entrees.end(), [&](const FtpEntry& e) { return e.name == nom; });
        if (meme != m_entrees.end()) {
            if (meme->isFolder) {
                Messages::warning(u"Le dossier contient déjà un dossier nommé %1."_s.arg(entre(nom)));
                continue;
            }
            if (!Messages::question(u"Le fichier %1 existe déjà. Voulez-vous le remplacer ?"_s.arg(entre(nom))))
                continue;
        }
        envois.append({info.absoluteFilePath(), nom});
    }
    if (envois.isEmpty())
        return;
    const QString dossier = dossierCourant();
    lancer(
        [envois, dossier](const MagasinDocuments& c, const FtpProgress& p) {
            // Sent one after the other; the first failure ends the loop and the files before it
            // stay in the store.
            for (const auto& [local, nom] : envois)
                c.upload(local, dossier, nom, p);
        },
        dossier, true, {});
}

void TF_Client_Documents::Enregistrer_SousClick()
{
    QTreeWidgetItem* item = selection();
    if (!item || item->data(0, RoleDossier).toBool() || !m_connecte || m_occupe)
        return;
    const QString nom = item->data(0, RoleNom).toString();
    // The name proposed is cleaned because it becomes a local file name; the user may still choose
    // another.
    const QString local = Messages::instance().chooseSaveFile(
        u"Enregistrer sous"_s, FtpClient::cleanComponent(nom), u"Tous les fichiers (*)"_s);
    if (local.isEmpty())
        return;
    // No follow-up is given, so the saved file is not opened.
    telecharger(nom, local, {});
}

void TF_Client_Documents::RenommerClick()
{
    QTreeWidgetItem* item = selection();
    if (!item || !m_connecte || m_occupe)
        return;
    const QString ancien = item->data(0, RoleNom).toString();
    const QString nouveau = demanderNom(u"F_Renommer"_s, u"Renommer"_s, ancien);
    if (nouveau.isEmpty() || nouveau == ancien)
        return;
    // Both paths start from the current folder, so renaming cannot move an entry elsewhere.
    const QString de = chemin(ancien);
    const QString vers = chemin(nouveau);
    lancer([de, vers](const MagasinDocuments& c, const FtpProgress&) { c.rename(de, vers); }, dossierCourant(), true, {});
}

void TF_Client_Documents::Nouveau_DossierClick()
{
    if (!m_connecte || m_occupe)
        return;
    const QString nom = demanderNom(u"F_Nouveau_Dossier"_s, u"Nouveau dossier"_s, QString());
    if (nom.isEmpty())
        return;
    // makePath would accept an existing folder without a word; demanderNom has already refused the
    // names in the listing.
    const QString nouveau = chemin(nom);
    lancer([nouveau](const MagasinDocuments& c, const FtpProgress&) { c.makePath(nouveau); }, dossierCourant(), true, {});
}

void TF_Client_Documents::SupprimerClick()
{
    QTreeWidgetItem* item = selection();
    if (!item || !m_connecte || m_occupe)
        return;
    if (!Messages::confirmDeletion(false))
        return;
    // Name and kind are copied out of the item here, because the worker must not touch the view.
    const QString cible = chemin(item->data(0, RoleNom).toString());
    const bool estDossier = item->data(0, RoleDossier).toBool();
    lancer(
        [cible, estDossier](const MagasinDocuments& c, const FtpProgress&) {
            estDossier ? c.removeFolder(cible) : c.remove(cible);
        },
        dossierCourant(), true, {});
}
