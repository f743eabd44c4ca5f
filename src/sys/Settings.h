#pragma once

#include <QSettings>
#include <QString>
#include <QStringView>
#include <QVariant>

#include <type_traits>

namespace tulm::sys {

// A known setting of the workstation: its name in the INI file, its default
// and, where only some values make sense, the test a value must pass. A value
// read from the file that fails the test (a hand edit gone wrong) reads as the
// default; writing one throws.
template <typename T>
struct Key {
    QString name;
    T (*defaultValue)();
    bool (*accepts)(const T&) = nullptr;
};

namespace engines {
inline constexpr QStringView SQLite = u"sqlite";
inline constexpr QStringView PostgreSQL = u"postgresql";
} // namespace engines

namespace keys {
extern const Key<QString> Engine;            // engines::SQLite (default) or engines::PostgreSQL
extern const Key<int> Server_Port;           // 5432
extern const Key<QString> Data_Folder;       // $TULM_DATA_DIR, else <generic data>/TULM_DUDAREDUDIDO
extern const Key<QString> Db_User;           // "tulm"
extern const Key<QString> Update_Site;       // "" until the office has one
extern const Key<QString> Server_LAN_Defaut; // "127.0.0.1"
extern const Key<QString> Utilisateur_FTP;   // ""
extern const Key<int> Port_FTP;              // 21: the document store's port on the database server
extern const Key<QString> Dossier_Modeles;   // "": the office share BASE as mounted on this workstation
// The server's update share as mounted here: %1 = the server's host, %2 = the
// program file's name without extension; "" = no share.
extern const Key<QString> Partage_Mise_a_Jour;
extern const Key<QString> Certificat_Mise_a_Jour; // "": the system's certificate store
extern const Key<QString> Editeur_Mise_a_Jour;    // "": every new program file is refused
// Bounds of the update's download from the site.
extern const Key<int> Taille_Max_Mise_a_Jour;  // 256 (MiB, 1 to 4096): a larger announced file is refused
extern const Key<int> Duree_Max_Mise_a_Jour;   // 60 (minutes, 1 to 1440): one download, retries included
extern const Key<int> Vitesse_Min_Mise_a_Jour; // 1 (KiB/s, 1 to 102400): averaged over each minute
extern const Key<QString> Dossier_Archive;   // "": the folder ARCHIVE of the data folder

// Secrets: kept by Secrets, never in the INI file.
inline const QString Db_Password = QStringLiteral("Db_Password");
inline const QString Mot_de_Passe_FTP = QStringLiteral("Mot_de_Passe_FTP");
inline const QString Code_PIN_SIM = QStringLiteral("Code_PIN_SIM");
} // namespace keys

// True for the secret keys above and for any key whose name says it holds a
// password, so that a later setting cannot slip a secret into the file.
bool isSecret(const QString& key);

// The workstation's settings: an INI file, by default
// <generic config>/TULM_DUDAREDUDIDO/TULM_DUDAREDUDIDO.ini, or
// $TULM_CONFIG_DIR/TULM_DUDAREDUDIDO.ini when that variable is set.
// Every write is flushed at once; a file that cannot be written throws.
class Settings {
public:
    Settings();
    explicit Settings(const QString& iniPath);

    static QString defaultFilePath();
    QString fileName() const { return m_ini.fileName(); }

    QVariant value(const QString& key, const QVariant& defaultValue = {}) const;
    // Throws std::invalid_argument for a secret key, std::runtime_error when
    // the file cannot be written.
    void setValue(const QString& key, const QVariant& value);

    template <typename T>
    T value(const Key<T>& key) const;
    // Also throws std::invalid_argument for a value the key does not accept.
    template <typename T>
    void setValue(const Key<T>& key, const std::type_identity_t<T>& value);

private:
    static bool convert(const QVariant& stored, QString& out);
    static bool convert(const QVariant& stored, int& out);
    [[noreturn]] static void refuseValue(const QString& key, const QVariant& value);
    void warnIgnored(const QString& key) const;

    QSettings m_ini;
};

template <typename T>
T Settings::value(const Key<T>& key) const
{
    const QVariant stored = value(key.name);
    if (!stored.isValid())
        return key.defaultValue();
    T out{};
    if (!convert(stored, out) || (key.accepts && !key.accepts(out))) {
        warnIgnored(key.name);
        return key.defaultValue();
    }
    return out;
}

template <typename T>
void Settings::setValue(const Key<T>& key, const std::type_identity_t<T>& value)
{
    if (key.accepts && !key.accepts(value))
        refuseValue(key.name, QVariant::fromValue(value));
    setValue(key.name, QVariant::fromValue(value));
}

} // namespace tulm::sys
