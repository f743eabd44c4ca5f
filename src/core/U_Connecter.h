#pragma once

#include "core/ConnectionList.h"
#include "db/Dialect.h"
#include "net/TcpProbe.h"

#include <QDialog>
#include <QPixmap>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace tulm::core {
class DatabaseDiscovery;
}
namespace tulm::widgets {
class ActivityDots;
}

// The start-up dialog: the user chooses a server and one of its databases,
// the data module connects as soon as the server answers, and the user logs
// in. The known servers and databases, and the last server, database and
// user, live in the connection list (Connection.xml), read and written only
// here.
//
// With the embedded engine (the workstation setting Engine = sqlite) the
// server 127.0.0.1 is the local data folder and its databases are the files
// there: nothing is probed, the server always counts as reachable. With
// PostgreSQL the server is a host, watched on the port of the setting
// Server_Port, and its databases are read from its catalogue.
class TF_Connecter : public QDialog {
    Q_OBJECT
public:
    // What a test changes; the defaults are the program's.
    struct Options {
        QString baseFolder;                  // folder of TULM_DOC; empty: ConnectionList::DefaultBaseFolder()
        tulm::net::ProbeTiming probeTiming;  // rhythm of the reachability probes
        int listingProbeTimeoutMs = 1000;    // port test before a database listing
        // The local-network search of "Scan Serveur" (empty: ScanSQLServers).
        std::function<QStringList()> scan;
    };

    explicit TF_Connecter(QWidget* parent = nullptr);
    explicit TF_Connecter(const Options& options, QWidget* parent = nullptr);
    ~TF_Connecter() override;

    // The server chosen, trimmed; empty when none.
    QString ServerIP() const;
    // The database selected in DBList; empty when none.
    QString SelectedDatabaseName() const;

    // Shows again (or adds) a database of the current server and selects it.
    void AddDatabase(const QString& AName);
    // Hides a database of the current server from the list; it is never dropped.
    void HideDatabase(const QString& AName);
    // Forgets a server and its databases (the file only).
    void DeleteIP(const QString& AName);

    void SetServerIP(const QString& address);
    // Refills the server box and selects (or types) the given address.
    void FillServerList(const QString& selection);
    // Makes address the current server: login off, its known databases,
    // the reachability watch and a new listing of its databases.
    void SelectServer(const QString& address);
    // Refills DBList for the current server and selects one database.
    void FillDatabaseList(const QString& preferred);
    // Lists the databases of host in the background (DiscoveryResult).
    void StartDiscovery(const QString& host);

    // Connects the data module to the chosen server and database when the
    // server is reachable and that pair is not the one connected already;
    // a failure is reported and leaves the login controls as they were.
    // When the PostgreSQL server refuses the role's password, the password
    // is asked for once, kept in the workstation secrets and the connection
    // tried again; cancelling leaves the login off without a message.
    void TryConnect();
    void ConnectTo(const QString& server);
    // The login controls off; the data module keeps its connection.
    void LoginOff();
    void SetBusy(bool on);
    // Each change of the server's reachability.
    void LanStatus(bool reachable);

    // Checks the user and password; on success records the last login and
    // closes with Accepted.
    void LoginClick();
    // Puts the user table on the user named in CH.
    void PASSPropertiesEditValueChanged();
    // F1: shows or hides the maintenance commands.
    void ToggleHiddenCommands();
    void B_DELETE_DATABASEClick();
    // "Scan Serveur": searches the local network for database servers in the
    // background (one search at a time in the program) and offers them.
    void B_Scan_ServeurClick();
    // The search's result, on the user-interface thread.
    void ScanFinished(const QStringList& found);
    // The form whose search is running, or nullptr.
    static TF_Connecter* scanOwner();
    QStringList scanned() const { return FScanned; }

    // State, for the start-up code and tests.
    const tulm::core::ConnectionList& connectionList() const { return m_list; }
    bool lanReachable() const { return FLanReachable; }
    QString connectedTo() const { return FConnectedTo; }
    int discoveryGeneration() const;
    tulm::net::TConnectionMotileThreading* probes() const { return FProbes.get(); }
    tulm::db::Engine engine() const { return m_engine; }
    // Port watched and listed on (PostgreSQL).
    quint16 serverPort() const { return m_port; }

    // Closing: drops a listing still running and stops the probes.
    void done(int r) override;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildForm();
    void FormCreate();
    void FormShow();
    void FormClose();
    void CreateLanData();
    void HideSpinner();
    void WMFadeIn();
    void DBListPropertiesChange();
    void ip_ListPropertiesChange(int index);
    void DiscoveryResult(const QString& host, const QStringList& names);
    // Delete in the dropped-down server list: forgets the highlighted server.
    void ForgetHighlightedServer();
    void FitApplicationName();
    // Asks the database password of the settings' role on server and keeps
    // it; false when the user cancels.
    bool AskDatabasePassword(const QString& server);

    Options m_options;
    tulm::core::ConnectionList m_list;
    tulm::db::Engine m_engine = tulm::db::Engine::Sqlite;
    quint16 m_port = 5432;

    QString FLanData;            // the server chosen
    std::unique_ptr<tulm::net::TConnectionMotileThreading> FProbes;
    bool m_watching = false;     // reachability watched (probes, or the always-reachable local folder)
    tulm::core::DatabaseDiscovery* m_discovery = nullptr;
    QStringList FScanned;        // the addresses found by the last "Scan Serveur"
    QString FConnectedTo;        // server "|" database Data1 holds for this form
    bool FLanReachable = false;
    QPixmap FLoginOff;
    QPixmap m_loginA;
    bool m_shownOnce = false;
    bool m_askingPassword = false; // a listing or probe ending meanwhile must not ask again

    QComboBox* ip_List = nullptr;
    QComboBox* DBList = nullptr;
    QComboBox* CH = nullptr;
    QLineEdit* PASS = nullptr;
    QPushButton* B_PASS = nullptr;
    QPushButton* Login = nullptr;
    QPushButton* Anuller = nullptr;
    QPushButton* B_DELETE_DATABASE = nullptr;
    QPushButton* B_Scan_Serveur = nullptr;
    tulm::widgets::ActivityDots* Spinner = nullptr;
    QLabel* Nom_Application = nullptr;
    QLabel* Version_Application = nullptr;
    QLabel* Bas_de_page = nullptr;
};

extern TF_Connecter* F_Connecter;
