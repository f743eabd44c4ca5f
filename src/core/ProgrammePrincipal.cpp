#include "core/ProgrammePrincipal.h"

#include "core/PremierDemarrage.h"
#include "core/U_Connecter.h"
#include "core/U_Data1.h"
#include "core/U_PRINCIPAL.h"
#include "core/U_Rapport.h"
#include "core/U_User.h"
#include "db/Connection.h"
#include "core/U_Societe.h"
#include "core/U_Utilisateur.h"
#include "core/U_tache.h"
#include "sys/RegionalFormats.h"
#include "sys/Settings.h"
#include "widgets/Application.h"
#include "widgets/Libelles.h"
#include "widgets/LoadingSplash.h"
#include "widgets/Messages.h"
#include "widgets/ModalRunner.h"
#include "widgets/Skins.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLibraryInfo>
#include <QLocale>
#include <QLockFile>
#include <QStandardPaths>
#include <QTranslator>

#include <cstdio>
#include <vector>

using namespace Qt::StringLiterals;

std::unique_ptr<QLockFile> MutexApplication;

namespace tulm::core {

namespace {

QString s_cheminVerrou;
std::vector<FabriqueFenetre> s_fenetresDemarrage;
std::vector<FabriqueFenetre> s_fenetresApresConnexion;
std::function<void(const QString&)> s_miseAJourAuto;

// What the start-up made, destroyed in the reverse order at the end.
struct Programme {
    std::unique_ptr<TF_PRINCIPAL> principal;
    std::unique_ptr<TData1> donnees;
    std::unique_ptr<TF_User> user;
    std::vector<std::unique_ptr<QWidget>> fenetres;
};
std::unique_ptr<Programme> s_programme;

// The few texts of Qt's file dialogs that Debian's catalogue lacks (the type
// of a folder in the detailed view, "Folder"), in French.
class TraductionsQtManquantes : public QTranslator {
public:
    using QTranslator::QTranslator;
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* source, const char*, int) const override
    {
        if (qstrcmp(context, "QAbstractFileIconProvider") != 0)
            return {};
        if (qstrcmp(source, "Folder") == 0 || qstrcmp(source, "File Folder") == 0)
            return u"Dossier"_s;
        if (qstrcmp(source, "Drive") == 0)
            return u"Lecteur"_s;
        return {};
    }
};

// The business windows of this version, opened by the main window's commands.
void enregistrerFenetres()
{
    TF_PRINCIPAL::registerForm(u"TF_Societe"_s, [](QWidget* owner) { return std::make_unique<TF_Societe>(owner); });
    TF_PRINCIPAL::registerForm(u"TF_Utilisateur"_s,
                               [](QWidget* owner) { return std::make_unique<TF_Utilisateur>(owner); });
    TF_PRINCIPAL::registerForm(u"TF_tache"_s, [](QWidget* owner) { return std::make_unique<TF_tache>(owner); });
    TF_PRINCIPAL::registerForm(u"TF_Rapport"_s, [](QWidget* owner) { return std::make_unique<TF_Rapport>(owner); });
}

// The embedded engine keeps its databases as files: on the first start the
// default database does not exist yet, and the login form lists only what
// exists. Its tables are made when the data module first connects.
void creerBaseLocale()
{
    const sys::Settings settings;
    db::ConnectionParams params;
    params.engine = db::engineFromName(settings.value(sys::keys::Engine));
    if (params.engine != db::Engine::Sqlite)
        return;
    params.database = BaseParDefaut;
    params.dataFolder = settings.value(sys::keys::Data_Folder);
    if (!db::Connection::databaseExists(params))
        db::Connection::createDatabase(params);
}

// Start-up timing (bench/bench_startup): with the environment variable
// TULM_MESURE_DEMARRAGE set, the program writes "login-shown" on its output
// once the login window has been painted, and then closes that window, which
// ends the run as a cancelled login does.
class MesureDemarrage final : public QObject {
public:
    explicit MesureDemarrage(QDialog* login) : QObject(login), m_login(login) { login->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_login && event->type() == QEvent::Paint && !m_done) {
            m_done = true;
            QMetaObject::invokeMethod(
                m_login,
                [login = m_login] {
                    std::fputs("login-shown\n", stdout);
                    std::fflush(stdout);
                    login->reject();
                },
                Qt::QueuedConnection);
        }
        return false;
    }

private:
    QDialog* m_login;
    bool m_done = false;
};

} // namespace

QString CheminVerrouApplication()
{
    if (!s_cheminVerrou.isEmpty())
        return s_cheminVerrou;
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    return QDir(folder).filePath(NomVerrouApplication + u".lock"_s);
}

void setCheminVerrouApplication(const QString& path)
{
    s_cheminVerrou = path;
}

bool PrendreInstanceUnique()
{
    auto lock = std::make_unique<QLockFile>(CheminVerrouApplication());
    // Held for the whole run: never stale by age, only when its owner is gone.
    lock->setStaleLockTime(0);
    if (!lock->tryLock(0))
        return false;
    MutexApplication = std::move(lock);
    return true;
}

void LibererInstanceUnique()
{
    MutexApplication.reset();
}

void InscrireFenetreDemarrage(FabriqueFenetre fabrique)
{
    s_fenetresDemarrage.push_back(std::move(fabrique));
}

void InscrireFenetreApresConnexion(FabriqueFenetre fabrique)
{
    s_fenetresApresConnexion.push_back(std::move(fabrique));
}

void InscrireMiseAJourAuto(std::function<void(const QString&)> demarrer)
{
    s_miseAJourAuto = std::move(demarrer);
}

bool ChargerTraductionsQt()
{
    static QTranslator* installed = nullptr;
    if (installed)
        return true;
    auto* app = QCoreApplication::instance();
    if (!app)
        return false;
    auto translator = std::make_unique<QTranslator>(app);
    if (!translator->load(QLocale(QLocale::French, QLocale::France), u"qtbase"_s, u"_"_s,
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return false;
    // Searched after the catalogue: its own texts first.
    QCoreApplication::installTranslator(new TraductionsQtManquantes(app));
    QCoreApplication::installTranslator(translator.get());
    installed = translator.release(); // owned by the application
    QObject::connect(installed, &QObject::destroyed, [] { installed = nullptr; });
    return true;
}

bool PreparerProgramme()
{
    ChargerTraductionsQt();
    // One copy per user session; a second one says so and does nothing else.
    if (!PrendreInstanceUnique()) {
        widgets::Messages::information(u"Application déjà lancée!!!"_s);
        return false;
    }

    widgets::AfficherChargement(true, u"Chargement.."_s);
    QCoreApplication::processEvents();
    // The program's own formats for amounts and dates; the desktop's
    // regional settings are left as the user set them.
    sys::regional::apply();
    widgets::InitialiserLibelles();
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
        widgets::Skins::apply(*app, widgets::Skins::defaultName());
    creerBaseLocale();
    enregistrerFenetres();

    s_programme = std::make_unique<Programme>();
    Programme& p = *s_programme;
    p.principal = std::make_unique<TF_PRINCIPAL>();
    p.donnees = std::make_unique<TData1>();
    Data1->onProgramDate = [](QDate date) {
        if (F_PRINCIPAL)
            F_PRINCIPAL->afficherDateProgramme(date);
    };
    Data1->onDatabaseWithoutUser = &PremierDemarrage;
    auto connecter = std::make_unique<TF_Connecter>();
    p.user = std::make_unique<TF_User>();
    F_User = p.user.get();
    for (const FabriqueFenetre& fabrique : s_fenetresDemarrage)
        p.fenetres.push_back(fabrique());

    Data1->BASE = BaseParDefaut;
    Data1->Server_tulm = ServeurParDefaut;
    widgets::AfficherChargement(false);

    if (qEnvironmentVariableIsSet("TULM_MESURE_DEMARRAGE"))
        new MesureDemarrage(connecter.get());
    // Unless the login succeeds the program ends here.
    const int login = Data1->Terminer ? int(QDialog::Rejected) : widgets::ModalRunner::run(*connecter);
    connecter.reset();
    widgets::AfficherChargement(false);
    if (login != QDialog::Accepted || Data1->Terminer)
        return false;

    p.principal->Server1->setText(u"Server : "_s + Data1->Server_tulm);
    for (const FabriqueFenetre& fabrique : s_fenetresApresConnexion)
        p.fenetres.push_back(fabrique());
    if (s_miseAJourAuto)
        s_miseAJourAuto(Data1->Server_tulm);
    return true;
}

void FinaliserProgramme()
{
    if (s_programme) {
        Programme& p = *s_programme;
        while (!p.fenetres.empty())
            p.fenetres.pop_back();
        if (F_User == p.user.get())
            F_User = nullptr;
        p.user.reset();
        p.donnees.reset(); // closes the database connection
        p.principal.reset();
        s_programme.reset();
    }
    widgets::AfficherChargement(false);
    widgets::FinaliserLibelles();
    LibererInstanceUnique();
}

int ProgrammePrincipal()
{
    // An error while the program prepares ends it, with the error's message.
    bool pret = false;
    const bool sansErreur = widgets::runGuarded([&pret] { pret = PreparerProgramme(); });
    int code = sansErreur ? 0 : 1;
    if (pret) {
        F_PRINCIPAL->showMaximized();
        code = QCoreApplication::exec();
    }
    FinaliserProgramme();
    return code;
}

} // namespace tulm::core
