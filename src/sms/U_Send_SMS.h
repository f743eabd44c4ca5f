#pragma once

#include "SmsClient.h"

#include <QCoreApplication>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;
class QFileSystemWatcher;
class QTimer;

namespace tulm::sms {
class GsmModem;
class SmsGateway;
} // namespace tulm::sms

// The SMS gateway window. Every workstation has one, made once after the
// login and kept hidden: it hands texts to the gateway as a client, and the
// workstation that finds a GSM modem among its serial devices becomes the
// gateway (it publishes its address in Message_Config, asks the router to
// forward its port and listens).
class TF_Send_SMS : public QWidget {
    Q_OBJECT
public:
    struct SerialDevice {
        QString name;   // what the device list shows; a modem's name holds "Modem"
        QString port;   // what is opened
    };
    using DeviceLister = std::function<QList<SerialDevice>()>;
    // Adds (true) or removes (false) the router mapping of the SMS port.
    using PortMapper = std::function<void(const QString& localIp, quint16 port)>;

    // The workstation settings the gateway reads, and the SIM PIN from its secrets.
    struct Reglages {
        QString modemPort;          // Modem_Port: listed first when set
        int modemBaud = 11500;      // Modem_Baud
        quint16 portSms = 5555;     // Port_SMS (0: any free port)
        QString ipLocale;           // IP_Locale: overrides the detected address
        QStringList pairsAutorises; // Pairs_SMS_Autorises
        QString upnpRouteur;        // UPnP_Routeur: "", a description URL or "auto"
        QString pin;                // Code_PIN_SIM (secret)
        bool pinRefuse = false;     // the SIM refused that PIN in an earlier run
        static Reglages lire();
    };

    struct Options {
        QStringList arguments = QCoreApplication::arguments();
        std::optional<Reglages> reglages; // empty: read from the workstation
        DeviceLister devices;       // empty: the machine's serial devices
        PortMapper portMapper;      // empty: the router named by the settings
        bool watchDevices = true;   // follow tty devices appearing and going
        int commandTimeoutMs = 10000;
        int quietGapMs = 100;
        int lignesJournal = 500;    // Memo4 and ListBox1 keep their last lines only
    };

    explicit TF_Send_SMS(QWidget* parent = nullptr);
    explicit TF_Send_SMS(Options options, QWidget* parent = nullptr);
    ~TF_Send_SMS() override;

    // Written by the senders before a hand-over.
    QString TEL_1;
    QString Message_1;

    void open_close_port();
    void WMDeviceChange();
    void Send_message_SMS(const QString& Send_to1, const QString& Message2, bool Confirm1);
    void AjouterInfo(const QString& name, const QString& value);
    // Hands a text to the gateway at host:port; the history row is written
    // for h's record once the gateway says it was sent.
    void envoyer(const QString& host, quint16 port, const tulm::sms::HandOver& h);

    // The address published for the other workstations.
    QString adresseLocale() const;

    tulm::sms::GsmModem* gsm() const { return nrGsm1; }
    tulm::sms::SmsGateway* serveur() const { return ServerSocket1; }
    tulm::sms::SmsClient* client() const { return ClientSocket1; }

    QLabel* CheckBox1;
    QPlainTextEdit* Memo4;
    QListWidget* ListBox1;
    QTreeWidget* lvInfo;
    QListWidget* nrDeviceBox1;
    QLineEdit* Send_to;
    QPlainTextEdit* message1;
    QCheckBox* ch_Confirm;
    QPushButton* B_Send_message;
    QPushButton* Solde;
    QPushButton* B_Send_SMS_LAN;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void journal(const QString& line);
    void nrGsm1AfterInit();
    // The SIM needs a PIN the workstation cannot give: asked once per opening.
    void demanderPin(bool refuse);
    // The modem is closed and the gateway stops listening; `raison` goes to ListBox1.
    void fermerModem(const QString& raison);
    void ClientSocket1Delivered(const tulm::sms::HandOver& h);
    void ecouter();
    QList<SerialDevice> peripheriques() const;

    Options m_options;
    Reglages m_reglages;
    tulm::sms::GsmModem* nrGsm1;
    tulm::sms::SmsGateway* ServerSocket1;
    tulm::sms::SmsClient* ClientSocket1;
    QFileSystemWatcher* m_watcher = nullptr;
    QTimer* m_deviceDebounce = nullptr;
    QStringList m_knownDevices;
    quint64 m_openGeneration = 0;
    bool m_pinSaisi = false;     // a PIN was typed since the modem was opened
};

extern TF_Send_SMS* F_Send_SMS;
