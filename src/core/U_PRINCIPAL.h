#pragma once

#include <QDate>
#include <QDialog>
#include <QHash>
#include <QMainWindow>
#include <QPixmap>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>

class QLabel;
class QStatusBar;
class QTimer;
class QToolButton;

namespace tulm::widgets {
class NavigationBar;
class Ribbon;
class SkinGallery;
} // namespace tulm::widgets

// The main window: the ribbon of commands, the navigation bar, the status
// bar, the archive banner and the picture in the centre. Every command opens
// a business window modally or runs one of the window's own operations;
// which commands are usable depends on the logged-in user's tasks
// (Tache_Open). Closing it ends the program.
class TF_PRINCIPAL : public QMainWindow {
    Q_OBJECT
public:
    // Makes a business window owned by `owner` (the main window).
    using FormFactory = std::function<std::unique_ptr<QDialog>(QWidget* owner)>;

    // Business windows are registered by class name ("TF_Societe") as they
    // come into the program, before the main window is built. A command whose
    // window is not registered stays disabled, whatever the user's tasks, and
    // says so in its hint; a navigation item says so when clicked.
    static void registerForm(const QString& formClass, FormFactory factory);
    static void unregisterForm(const QString& formClass);
    static bool isFormRegistered(const QString& formClass);
    // Opens the registered window of that class modally, owned by `owner`
    // (default: the main window), and destroys it when it closes: one window
    // opens another this way without knowing its class (a debtor file opens
    // a back-office window, which casework may not include). False, with
    // nothing shown, when no window of that class is registered.
    static bool openForm(const QString& formClass, QWidget* owner = nullptr);
    // A command of this window whose operation comes from a library core
    // does not link (B_Send_Message shows the SMS gateway window): registered
    // before the window is built, it is available like a registered window.
    static void registerCommand(const QString& command, std::function<void()> action);

    // Hint of a command whose window comes in a later version.
    static const QString ProchaineVersion;
    // Message of a navigation item whose command the user may not use.
    static const QString NonAutorise;

    explicit TF_PRINCIPAL(QWidget* parent = nullptr);
    ~TF_PRINCIPAL() override;

    tulm::widgets::Ribbon* dxRibbon1;
    tulm::widgets::NavigationBar* dxNavBar1;
    tulm::widgets::SkinGallery* B_Affichage;
    QLabel* Panel_ARCHIVE; // yellow banner, shown while an archive database is open
    QWidget* Panel1;       // the centre, holding the picture cxImage1
    QWidget* cxImage1;
    QStatusBar* Panel3;
    QLabel* Server1;       // "Server : " and the server in use
    QLabel* Mise_a_jour;   // the program's date
    QTimer* Timer1;        // one-shot, 2000 ms: the late-payment alert after the first activation

    // The late-payment alert is still to be shown by Timer1.
    bool AlerteRetardEnAttente = true;

    // Login completion: collapses the ribbon, hides the administration tab,
    // asks for the user unless the login form already did, then applies the
    // user's caption, skin and tasks. Runs when the window is shown (and
    // after a switch to or from an archive database).
    void FormShow();
    // Applies the current user's tasks to the commands and the rights.
    void Tache_Open();
    // Change of user through F_User.
    void appel_user();
    void B_Changer_UtulisateurClick() { appel_user(); }
    // Applies a skin chosen in B_Affichage and stores it for the current user.
    void B_AffichageSkinChanged(const QString& name);
    void QuitterClick() { close(); }
    void Timer1Timer();

    // Archives (tab Outils): writes a full backup of the live database to
    // Filename1 (folder and typed name) + the date + ".zqbak".
    void ARCHIVER_sql_server(const QString& Filename1);
    void B_SauvgarderClick();
    // Restores a chosen archive as the archive database and works on it.
    void B_Ouvrir_un_ArchiveClick();
    // Back to the live database.
    void B_Fermer_larchiveClick();

    // Whether the command has something to run in this version.
    bool commandeDisponible(const QString& command) const;
    // Shows the program's date in the status bar (fed by the data module at
    // every connection).
    void afficherDateProgramme(QDate date);

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void construireRuban();
    void construireNavigation();
    void construireCentre();
    void construireBarreEtat();

    void commande(const QString& name);
    void navigation(const QString& item);
    // Opens a registered window modally and destroys it when it closes;
    // false when the class is not registered.
    bool ouvrirFenetre(const QString& formClass);
    void ouvrirApropos();

    void masquerAdministration();
    void montrerAdministration(bool visible);
    void utilisateurConnecte(); // caption, skin and tasks of the current user
    void appliquerSkinUtilisateur();
    void appliquerSchema(const QString& name);
    bool positionnerUtilisateur(const QString& name);
    void basculerAdministration(QEvent* event);
    // After a switch to or from the archive database: live or archive
    // banner, "Souvgarder", and a new login against the database now in use.
    void basculerBase(bool archive, const QString& file);
    void reconnecterBaseVivante();

    QSet<int> m_touchesTenues; // F11 / F12 held down, for the administration chord
};

extern TF_PRINCIPAL* F_PRINCIPAL;

namespace tulm::core {

// The pictures of the program, drawn rather than shipped as files.
// The picture in the centre of the main window, at the given size.
QPixmap ImageAccueil(const QSize& size);
// The program's logo (about box, dialogs).
QPixmap LogoApplication(int size);
// A large command picture of the ribbon, drawn for the command's name.
QPixmap ImageCommande(const QString& command, const QColor& colour, int size);

} // namespace tulm::core
