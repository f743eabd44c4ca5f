/*
 * Reads and writes the workstation's INI file through QSettings, guided by a table of known keys
 * with their defaults and tests. A typed read converts the stored text, applies the key's test and
 * falls back to the default with a warning. A typed write runs the test first, then goes through
 * the untyped setValue(), which turns secrets away before the file is touched. Refusals and failed
 * writes leave as exceptions.
 */
#include "sys/Settings.h"

#include <QLoggingCategory>
#include <QStandardPaths>

#include <stdexcept>

Q_LOGGING_CATEGORY(lcSettings, "tulm.sys.settings")

namespace tulm::sys {

namespace {

const QString AppFolder = QStringLiteral("TULM_DUDAREDUDIDO");

QString fromEnv(const char* name)
{
    return qEnvironmentVariable(name);
}

// An unset and an empty variable both give an empty string and lead to the standard location. A
// folder named by the variable is used as it is, without the application folder added.
QString defaultDataFolder()
{
    const QString env = fromEnv("TULM_DATA_DIR");
    if (!env.isEmpty())
        return env;
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + u'/' + AppFolder;
}

// The comparison is case-sensitive: "SQLite" typed into the file by hand is refused and reads as
// the default "sqlite".
bool isEngine(const QString& v)
{
    return v == engines::SQLite || v == engines::PostgreSQL;
}

bool isPort(const int& v)
{
    return v > 0 && v <= 65535;
}

bool isUpdateSizeMiB(const int& v)
{
    return v >= 1 && v <= 4096;
}

// The upper bound also keeps the later conversion to milliseconds within an int: 1440 minutes make
// 86,400,000.
bool isUpdateMinutes(const int& v)
{
    return v >= 1 && v <= 1440;
}

bool isUpdateSpeedKiB(const int& v)
{
    return v >= 1 && v <= 102400;
}

} // namespace

namespace keys {
// Defaults are functions, run at each read that needs one, so Data_Folder follows the environment
// of that moment. A key without a third argument has no test beyond the conversion to its type.
const Key<QString> Engine{QStringLiteral("Engine"), [] { return engines::SQLite.toString(); }, isEngine};
const Key<int> Server_Port{QStringLiteral("Server_Port"), [] { return 5432; }, isPort};
const Key<QString> Data_Folder{QStringLiteral("Data_Folder"), defaultDataFolder};
const Key<QString> Db_User{QStringLiteral("Db_User"), [] { return QStringLiteral("tulm"); }};
const Key<QString> Update_Site{QStringLiteral("Update_Site"), [] { return QString(); }};
const Key<QString> Server_LAN_Defaut{QStringLiteral("Server_LAN_Defaut"), [] { return QStringLiteral("127.0.0.1"); }};
const Key<QString> Utilisateur_FTP{QStringLiteral("Utilisateur_FTP"), [] { return QString(); }};
const Key<int> Port_FTP{QStringLiteral("Port_FTP"), [] { return 21; }, isPort};
const Key<QString> Dossier_Modeles{QStringLiteral("Dossier_Modeles"), [] { return QString(); }};
const Key<QString> Partage_Mise_a_Jour{QStringLiteral("Partage_Mise_a_Jour"), [] { return QString(); }};
const Key<QString> Certificat_Mise_a_Jour{QStringLiteral("Certificat_Mise_a_Jour"), [] { return QString(); }};
const Key<QString> Editeur_Mise_a_Jour{QStringLiteral("Editeur_Mise_a_Jour"), [] { return QString(); }};
const Key<int> Taille_Max_Mise_a_Jour{QStringLiteral("Taille_Max_Mise_a_Jour"), [] { return 256; }, isUpdateSizeMiB};
const Key<int> Duree_Max_Mise_a_Jour{QStringLiteral("Duree_Max_Mise_a_Jour"), [] { return 60; }, isUpdateMinutes};
const Key<int> Vitesse_Min_Mise_a_Jour{QStringLiteral("Vitesse_Min_Mise_a_Jour"), [] { return 1; }, isUpdateSpeedKiB};
const Key<QString> Dossier_Archive{QStringLiteral("Dossier_Archive"), [] { return QString(); }};
} // namespace keys

bool isSecret(const QString& key)
{
    for (const QString& secret : {keys::Db_Password, keys::Mot_de_Passe_FTP, keys::Code_PIN_SIM}) {
        if (key.compare(secret, Qt::CaseInsensitive) == 0)
            return true;
    }
    // These words catch names missing from the list, such as "Smtp_Password". Code_PIN_SIM
    // contains neither, so the list alone protects it.
    return key.contains(u"mot_de_passe", Qt::CaseInsensitive) || key.contains(u"password", Qt::CaseInsensitive);
}

Settings::Settings() : Settings(defaultFilePath()) {}

Settings::Settings(const QString& iniPath) : m_ini(iniPath, QSettings::IniFormat) {}

QString Settings::defaultFilePath()
{
    const QString file = AppFolder + u".ini";
    const QString env = fromEnv("TULM_CONFIG_DIR");
    if (!env.isEmpty())
        return env + u'/' + file;
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + u'/' + AppFolder + u'/' + file;
}

// This untyped read applies no test; a wrong value comes back as stored.
QVariant Settings::value(const QString& key, const QVariant& defaultValue) const
{
    return m_ini.value(key, defaultValue);
}

void Settings::setValue(const QString& key, const QVariant& value)
{
    if (isSecret(key)) {
        throw std::invalid_argument(
            QStringLiteral("Le paramètre %1 est un secret : il ne s'enregistre pas dans le fichier de configuration.")
                .arg(key)
                .toStdString());
    }
    m_ini.setValue(key, value);
    // setValue() alone changes memory and would let a write failure surface later. Syncing first
    // lets status() report it to this caller.
    m_ini.sync();
    if (m_ini.status() != QSettings::NoError) {
        throw std::runtime_error(
            QStringLiteral("Impossible d'enregistrer les paramètres dans le fichier %1.").arg(m_ini.fileName()).toStdString());
    }
}

bool Settings::convert(const QVariant& stored, QString& out)
{
    if (!stored.canConvert<QString>())
        return false;
    out = stored.toString();
    return true;
}

// The INI file gives numbers back as text, so the digits themselves are parsed: " 5432 " gives
// 5432, while "54x" or an empty text gives false.
bool Settings::convert(const QVariant& stored, int& out)
{
    bool ok = false;
    out = stored.toString().trimmed().toInt(&ok);
    return ok;
}

void Settings::refuseValue(const QString& key, const QVariant& value)
{
    // Passing both arguments to one arg() call keeps a "%2" inside the key from being replaced by
    // the value.
    throw std::invalid_argument(
        QStringLiteral("Valeur incorrecte pour le paramètre %1 : %2").arg(key, value.toString()).toStdString());
}

void Settings::warnIgnored(const QString& key) const
{
    qCWarning(lcSettings) << "ignoring the unusable value of" << key << "in" << m_ini.fileName();
}

} // namespace tulm::sys
