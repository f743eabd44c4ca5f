#pragma once

#include "net/FtpClient.h"

#include <QDialog>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>

class QLabel;
class QProgressBar;
class QPushButton;
class QThread;
class QTreeWidget;
class QTreeWidgetItem;

namespace tulm::casework {

// The document-store folder of a record, as callers put it in
// Data1->Chemin_FTP: each level cleaned (no "/", "\", "..", control
// characters or empty level), joined with "\". A name can thus neither add a
// level nor climb out of the record's folder, whatever it holds.
QString cheminFTP(const QStringList& levels);

// Shows the document store window modally on a record's folder (the levels
// as cheminFTP takes them), through the modal service.
void afficherDocuments(QWidget* owner, const QStringList& levels);

// Where the documents are kept: the FTP store of the database server's
// machine when the workstation names an FTP account (Utilisateur_FTP), else
// a folder of this workstation, Documents under the data folder (the
// embedded database has no server). Paths are relative to the store, "/"
// between levels; a path holding ".", "..", "\" or control characters is
// refused. Every failure throws std::runtime_error with a French message.
class MagasinDocuments {
public:
    virtual ~MagasinDocuments() = default;
    virtual QList<net::FtpEntry> list(const QString& folder) const = 0;
    virtual void makePath(const QString& folder) const = 0;
    virtual void upload(const QString& localFile, const QString& folder, const QString& name,
                        const net::FtpProgress& progress) const = 0;
    virtual void download(const QString& path, const QString& localFile, const net::FtpProgress& progress) const = 0;
    virtual void remove(const QString& path) const = 0;
    virtual void rename(const QString& from, const QString& to) const = 0;
    virtual void removeFolder(const QString& folder) const = 0;
};

// The folder of the documents while no FTP account is named.
QString dossierDocumentsLocal();

} // namespace tulm::casework

// The document store window: the documents of one record, kept on the FTP
// store of the database server's machine, or in the local documents folder
// while no FTP account is named (see MagasinDocuments). The caller puts the
// record's folder in Data1->Chemin_FTP, shows the window modally and destroys
// it afterwards.
//
// "Connecter" makes the folder (level by level) and lists it; the folder view
// then opens, downloads, uploads (file dialog or drop), renames, deletes and
// makes sub-folders, never above the record's folder. Every FTP call runs on
// a worker thread, one at a time; a failure shows in the status line at the
// bottom. Closing the window, however it happens, disconnects and cancels a
// running transfer.
class TF_Client_Documents : public QDialog {
    Q_OBJECT
public:
    explicit TF_Client_Documents(QWidget* owner = nullptr);
    ~TF_Client_Documents() override;

    QPushButton* Connecter;      // "Connecter" / "Deconnecter"
    QProgressBar* Progression;
    QLabel* Titre;               // "   Documents  "
    QPushButton* Quitter;        // "Fermer"
    QWidget* Panneau;            // the folder view and its commands, hidden until connected
    QTreeWidget* Dossier;        // name, size, date
    QPushButton* Envoyer;        // upload a local file
    QPushButton* Enregistrer_Sous;
    QPushButton* Renommer;
    QPushButton* Nouveau_Dossier;
    QPushButton* Supprimer;
    QLabel* Etat;                // status line: the reason of the last failure

    // Opens a downloaded copy of a document with the desktop's program for it
    // (QDesktopServices by default; tests put their own).
    std::function<void(const QString& localFile)> OuvrirDocument;

    void ConnecterClick();
    bool connecte() const { return m_connecte; }
    bool occupe() const { return m_occupe; }
    // The record's folder and the folder shown, "/" between levels.
    QString dossierRacine() const { return m_racine.join(QLatin1Char('/')); }
    QString dossierCourant() const;

    // The commands of the folder view, on the selected entry.
    void EnvoyerClick();
    void EnvoyerFichiers(const QStringList& localFiles);
    void Enregistrer_SousClick();
    void RenommerClick();
    void Nouveau_DossierClick();
    void SupprimerClick();
    void Ouvrir(QTreeWidgetItem* item);

public Q_SLOTS:
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    struct Resultat;
    struct Relais;
    using Changement =
        std::function<void(const tulm::casework::MagasinDocuments&, const tulm::net::FtpProgress&)>;

    void connecter(bool motDePasseDejaDemande);
    // Shows the folder `sous` below the record's folder.
    void aller(const QStringList& sous);
    // Downloads a document of the folder shown to `local`, then hands the file on.
    void telecharger(const QString& nom, const QString& local, std::function<void(const QString&)> ensuite);
    void deconnecter();
    bool demanderMotDePasse();
    // The store the settings name now.
    bool parFtp() const;
    std::shared_ptr<const tulm::casework::MagasinDocuments> magasin() const;
    // Runs one FTP task on a worker: the change (if any), then the listing of
    // `dossier` (if not empty), after a failed change too when
    // `listerApresEchec`, so that the view shows what the store now holds.
    // `fin` gets the outcome on this thread (without one, a listing is
    // shown), unless the window disconnected or closed meanwhile.
    void lancer(Changement changement, const QString& dossier, bool listerApresEchec,
                std::function<void(const Resultat&)> fin);
    void terminer(unsigned generation, const Resultat& r, const std::function<void(const Resultat&)>& fin);
    void progresser(unsigned generation, qint64 fait, qint64 total);
    void afficher(const QList<tulm::net::FtpEntry>& entrees);
    void majCommandes();
    void annulerTravail();
    // The selected entry (never ".."), or nullptr.
    QTreeWidgetItem* selection() const;
    QString chemin(const QString& nom) const;
    // A name typed by the user for a file or folder of the view; empty when
    // cancelled or refused (the refusal is said).
    QString demanderNom(const QString& objectName, const QString& titre, const QString& actuel);
    bool existe(const QString& nom) const;

    QString m_hote;
    QStringList m_racine;     // the record's folder
    QStringList m_sous;       // levels below it now shown
    QList<tulm::net::FtpEntry> m_entrees;
    bool m_connecte = false;
    bool m_occupe = false;
    unsigned m_generation = 0; // results of an older generation are dropped
    int m_echelle = 1;         // bytes per progress-bar step (large files)
    std::shared_ptr<std::atomic<bool>> m_annulation;
    std::shared_ptr<Relais> m_relais;
    QPointer<QThread> m_thread;
};

extern TF_Client_Documents* F_Client_Documents;
