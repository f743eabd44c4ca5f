#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace tulm::net {

// The account of the document store. The password is handed to libcurl as a
// separate option: it never appears in a URL, a message or a log.
struct FtpAccount {
    QString host;
    quint16 port = 21;
    QString user;
    QString password;
};

struct FtpEntry {
    QString name;
    bool isFolder = false;
    qint64 size = 0;
    QDateTime modified; // UTC; invalid when the server does not say
};

// Bytes done and bytes expected (0 when unknown). Returning false cancels the
// transfer.
using FtpProgress = std::function<bool(qint64 done, qint64 total)>;

// Synchronous FTP client (passive, IPv4, TLS when the server offers it).
// Remote paths are relative to the login folder, with "/" between levels;
// a path holding ".", "..", "\" or control characters is refused. Every
// failure throws std::runtime_error with a French message for the user.
// Each call opens its own connection, so a client may be used from a worker
// thread (one call at a time).
class FtpClient {
public:
    explicit FtpClient(FtpAccount account);

    QList<FtpEntry> list(const QString& folder) const;
    // Creates each missing level of the folder in turn.
    void makePath(const QString& folder) const;
    // The file is sent under a temporary name and renamed once complete, so a
    // failed or cancelled upload never leaves a truncated file under remoteName.
    void upload(const QString& localFile, const QString& remoteFolder, const QString& remoteName,
                const FtpProgress& progress = {}) const;
    // Writes through a temporary file: a failed or cancelled download leaves
    // no file (and an existing localFile untouched).
    void download(const QString& remotePath, const QString& localFile,
                  const FtpProgress& progress = {}) const;
    void remove(const QString& remotePath) const;
    void rename(const QString& from, const QString& to) const;
    void removeFolder(const QString& folder) const;

    // One level of a remote path built from names and codes: "/", "\" and
    // control characters are removed and blanks trimmed; an empty result, "."
    // or ".." becomes "_", so a component can neither add nor climb a level.
    static QString cleanComponent(const QString& component);
    static QString joinPath(const QStringList& components);

    // Listing parsers (MLSD facts, or the Unix "ls -l" form of LIST).
    static QList<FtpEntry> parseMlsd(const QByteArray& text);
    static QList<FtpEntry> parseUnixList(const QByteArray& text, const QDateTime& nowUtc);

private:
    FtpAccount m_account;
};

} // namespace tulm::net
