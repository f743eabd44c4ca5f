/*
 * Carries out FTP operations through libcurl: listing, creating folders, sending, receiving,
 * renaming and deleting. Each operation first checks its paths with splitPath, then configures a
 * Request, performs it and turns a failing curl code into a French exception. A Request owns one
 * curl handle and lives for one attempt, so nothing is kept between calls except the account.
 * Commands sent before the transfer use paths from the login folder, while those sent after an
 * upload run inside the target folder. File transfers stream through small C callbacks that
 * libcurl calls during perform.
 */
#include "net/FtpClient.h"
#include "net/HttpClient.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSaveFile>
#include <QUrl>

#include <curl/curl.h>

#include <algorithm>
#include <memory>
#include <vector>
#include <mutex>
#include <stdexcept>

namespace tulm::net {

namespace {

constexpr long kConnectTimeoutS = 20;
// Longest wait for the server's answer to a command, as opposed to the time needed to connect or
// to move data.
constexpr long kResponseTimeoutS = 60;
// A transfer slower than 1 byte/s for this long is considered dead.
constexpr long kLowSpeedTimeS = 60;

// The text is stored as UTF-8 in the exception. Being noreturn, it lets the cases of throwFor do
// without a break.
[[noreturn]] void fail(const QString& message)
{
    throw std::runtime_error(message.toStdString());
}

QString quoted(const QString& s)
{
    return QStringLiteral("« %1 »").arg(s);
}

// Covers the ASCII controls, DEL and the range 0x80 to 0x9f. A tab (0x09) is one, while a space
// (0x20) and "é" (0xe9) are not.
bool isControl(QChar c)
{
    const ushort u = c.unicode();
    return u < 0x20 || (u >= 0x7f && u <= 0x9f);
}

// Splits a remote path into its levels; refuses anything that could climb,
// add a level on a Windows server or inject a command.
QStringList splitPath(const QString& path)
{
    // Empty levels are skipped, so "/a//b/" gives "a" and "b" and a leading slash does not lead to
    // the server's root. An empty path gives an empty list, which stands for the login folder;
    // callers that need a real target must test for it.
    QStringList parts;
    for (const QString& part : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        // The dots are compared with the whole level: "a..b" is accepted, ".." is not. A line
        // break inside a level would end the FTP command early, hence the control character test.
        const bool bad = part == QLatin1String(".") || part == QLatin1String("..")
            || part.contains(QLatin1Char('\\')) || std::any_of(part.begin(), part.end(), isControl);
        if (bad)
            fail(QStringLiteral("Le chemin %1 n'est pas valide.").arg(quoted(path)));
        parts << part;
    }
    return parts;
}

// "docs/2024/a.pdf" gives "docs/2024"; a single level gives an empty string.
QString parentOf(const QStringList& parts)
{
    return parts.mid(0, parts.size() - 1).join(QLatin1Char('/'));
}

struct CurlDeleter {
    // Cleaning up the handle also closes the connection it holds.
    void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
struct SlistDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
using SlistPtr = std::unique_ptr<curl_slist, SlistDeleter>;

// curl_slist_append copies the text, so the temporary UTF-8 buffer may die after each turn. An
// empty input gives a null list.
SlistPtr makeSlist(const QStringList& lines)
{
    curl_slist* list = nullptr;
    for (const QString& line : lines)
        list = curl_slist_append(list, line.toUtf8().constData());
    return SlistPtr(list);
}

// Gathers a listing in memory. libcurl delivers it in pieces of arbitrary size, so lines are split
// only once the transfer is over.
size_t collectBody(char* data, size_t size, size_t count, void* user)
{
    static_cast<QByteArray*>(user)->append(data, qsizetype(size * count));
    return size * count;
}

size_t writeToFile(char* data, size_t size, size_t count, void* user)
{
    const qint64 n = static_cast<QSaveFile*>(user)->write(data, qint64(size * count));
    // Any count other than the one received makes libcurl stop with CURLE_WRITE_ERROR, which
    // download reports as a problem with the local file.
    return n == qint64(size * count) ? size * count : 0;
}

// Returning 0 at the end of the file tells libcurl that the upload data is complete.
size_t readFromFile(char* buffer, size_t size, size_t count, void* user)
{
    const qint64 n = static_cast<QFile*>(user)->read(buffer, qint64(size * count));
    return n < 0 ? CURL_READFUNC_ABORT : size_t(n);
}

// The server's replies arrive here; the last line explains a refusal.
size_t keepReply(char* data, size_t size, size_t count, void* user)
{
    const QString line = QString::fromUtf8(data, qsizetype(size * count)).trimmed();
    // Each line replaces the one before, and blank lines are ignored so that they do not erase a
    // useful reply.
    if (!line.isEmpty())
        *static_cast<QString*>(user) = line;
    return size * count;
}

// Filters the frequent calls of libcurl, so that the user's callback runs only when one of the two
// figures has changed. The initial -1 values let a first report of 0 out of 0 through.
struct ProgressState {
    const FtpProgress* callback = nullptr;
    bool upload = false;
    qint64 lastDone = -1;
    qint64 lastTotal = -1;

    bool report(qint64 done, qint64 total)
    {
        // With no callback, or with unchanged figures, the transfer simply goes on.
        if (!callback || !*callback || (done == lastDone && total == lastTotal))
            return true;
        lastDone = done;
        lastTotal = total;
        return (*callback)(done, total);
    }
};

// libcurl gives both directions at once, so the upload flag picks the pair that counts. A non-zero
// result aborts the transfer with CURLE_ABORTED_BY_CALLBACK, which throwFor words as a
// cancellation.
int onProgress(void* user, curl_off_t dlTotal, curl_off_t dlNow, curl_off_t ulTotal, curl_off_t ulNow)
{
    auto* state = static_cast<ProgressState*>(user);
    const bool go = state->upload ? state->report(ulNow, ulTotal) : state->report(dlNow, dlTotal);
    return go ? 0 : 1;
}

// One libcurl request on its own connection. Relative paths in QUOTE commands
// are then always taken from the login folder.
class Request {
public:
    // Prepares the options common to all operations; the caller then adds the path, commands and
    // callbacks before perform. The account is kept by reference and must outlive the Request.
    explicit Request(const FtpAccount& account) : m_account(account)
    {
        curlGlobalInit();
        // The host is checked before a handle exists, so a malformed one never reaches the
        // network.
        checkHost();
        m_handle.reset(curl_easy_init());
        if (!m_handle)
            fail(connectionFailure(QStringLiteral("libcurl n'a pas pu démarrer.")));
        CURL* h = m_handle.get();
        // An empty buffer is how curlText knows that libcurl left no detailed message.
        m_errors[0] = '\0';
        curl_easy_setopt(h, CURLOPT_ERRORBUFFER, m_errors);
        // Keeps libcurl from using signals for its timeouts, which would be unsuitable in a worker
        // thread.
        curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "ftp");
        curl_easy_setopt(h, CURLOPT_IPRESOLVE, CURL_IPRESOLVE_V4);
        curl_easy_setopt(h, CURLOPT_FTPPORT, nullptr); // passive
        curl_easy_setopt(h, CURLOPT_FTP_SKIP_PASV_IP, 1L); // data connection to the control host only
        curl_easy_setopt(h, CURLOPT_USE_SSL, long(CURLUSESSL_TRY));
        curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutS);
        curl_easy_setopt(h, CURLOPT_SERVER_RESPONSE_TIMEOUT, kResponseTimeoutS);
        curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, kLowSpeedTimeS);
        // libcurl copies string options, so these temporary buffers need not survive the call.
        curl_easy_setopt(h, CURLOPT_USERNAME, account.user.toUtf8().constData());
        curl_easy_setopt(h, CURLOPT_PASSWORD, account.password.toUtf8().constData());
        curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, keepReply);
        curl_easy_setopt(h, CURLOPT_HEADERDATA, &m_reply);
    }

    CURL* handle() const { return m_handle.get(); }

    // Address of a remote path; each level is percent-encoded, so blanks,
    // accents, "#" and "?" stay inside their level.
    void setPath(const QStringList& parts, bool folder)
    {
        QByteArray url = "ftp://" + m_account.host.toUtf8() + ':' + QByteArray::number(m_account.port) + '/';
        for (const QString& part : parts)
            url += QUrl::toPercentEncoding(part) + '/';
        // With no levels the slash after the port must stay: it designates the login folder.
        if (!folder && !parts.isEmpty())
            url.chop(1);
        curl_easy_setopt(m_handle.get(), CURLOPT_URL, url.constData());
    }

    // libcurl keeps only the pointer to a command list, so m_lists holds each list until the
    // Request ends. CURLOPT_QUOTE commands run before libcurl enters the folder of the URL,
    // CURLOPT_POSTQUOTE ones after the transfer.
    void setQuote(CURLoption option, const QStringList& commands)
    {
        m_lists.push_back(makeSlist(commands));
        curl_easy_setopt(m_handle.get(), option, m_lists.back().get());
    }

    void setProgress(ProgressState* state)
    {
        // Progress callbacks are off by default in libcurl; without this line onProgress would not
        // be called and a transfer could not be cancelled.
        curl_easy_setopt(m_handle.get(), CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(m_handle.get(), CURLOPT_XFERINFOFUNCTION, onProgress);
        curl_easy_setopt(m_handle.get(), CURLOPT_XFERINFODATA, state);
    }

    CURLcode perform() { return curl_easy_perform(m_handle.get()); }

    // The last code received from the server, or 0 when none came. list uses it to tell an unknown
    // command from a real failure.
    long replyCode() const
    {
        long code = 0;
        curl_easy_getinfo(m_handle.get(), CURLINFO_RESPONSE_CODE, &code);
        return code;
    }

    // Server reply of the last refusal, without its number.
    QString reply() const { return scrub(m_reply.section(QLatin1Char(' '), 1).trimmed()); }

    QString connectionFailure(const QString& reason) const
    {
        return QStringLiteral("Connexion FTP impossible à %1 : %2").arg(quoted(m_account.host), reason);
    }

    // The French message for a failed request; the caller gives the message
    // for the refusals specific to its operation.
    [[noreturn]] void throwFor(CURLcode code, const QString& remote, const QString& refusal) const
    {
        // The first cases concern the connection and name the host; the later ones concern the
        // path or the operation. Only refusals of a command or transfer use the caller's text,
        // followed by the server's own words when there are any.
        switch (code) {
        case CURLE_COULDNT_RESOLVE_HOST:
            fail(connectionFailure(QStringLiteral("adresse inconnue.")));
        case CURLE_COULDNT_CONNECT:
            fail(connectionFailure(QStringLiteral("le serveur ne répond pas ou refuse la connexion.")));
        case CURLE_LOGIN_DENIED:
            fail(connectionFailure(QStringLiteral("utilisateur ou mot de passe refusé.")));
        case CURLE_OPERATION_TIMEDOUT:
            fail(connectionFailure(QStringLiteral("délai dépassé.")));
        case CURLE_WEIRD_SERVER_REPLY:
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CACERT_BADFILE:
            fail(connectionFailure(curlText(code)));
        // libcurl gives this code when the server refuses to enter a folder, so the caller must
        // pass the folder in remote, not the file.
        case CURLE_REMOTE_ACCESS_DENIED:
            fail(QStringLiteral("Le dossier %1 est introuvable.").arg(quoted(remote)));
        case CURLE_REMOTE_FILE_NOT_FOUND:
            fail(QStringLiteral("Le fichier %1 est introuvable.").arg(quoted(remote)));
        case CURLE_ABORTED_BY_CALLBACK:
            fail(QStringLiteral("Transfert annulé."));
        case CURLE_QUOTE_ERROR:
        case CURLE_UPLOAD_FAILED:
        case CURLE_FTP_COULDNT_RETR_FILE:
            fail(refusal + (reply().isEmpty() ? QString() : QStringLiteral(" (%1)").arg(reply())));
        default:
            fail(QStringLiteral("Erreur FTP avec %1 : %2").arg(quoted(m_account.host), curlText(code)));
        }
    }

private:
    void checkHost() const
    {
        // The host is put into the URL unencoded, so "/", "@" and ":" must not get in: they would
        // change which part of the address is the host, the user or the port. This also excludes
        // IPv6 literals.
        static const QRegularExpression valid(QStringLiteral("^[A-Za-z0-9]([A-Za-z0-9.-]*[A-Za-z0-9])?$"));
        if (!valid.match(m_account.host).hasMatch())
            fail(connectionFailure(QStringLiteral("adresse non valide.")));
    }

    QString curlText(CURLcode code) const
    {
        // The buffer usually says more than the generic text of the code, so it is preferred when
        // filled.
        const QString text = m_errors[0] ? QString::fromUtf8(m_errors) : QString::fromUtf8(curl_easy_strerror(code));
        return scrub(text.trimmed());
    }

    // Belt and braces: no text from the server or libcurl may show the password.
    QString scrub(QString text) const
    {
        // Replacing an empty string would insert the stars around every character, hence the test.
        if (!m_account.password.isEmpty())
            text.replace(m_account.password, QStringLiteral("****"));
        return text;
    }

    const FtpAccount& m_account;
    std::unique_ptr<CURL, CurlDeleter> m_handle;
    std::vector<SlistPtr> m_lists;
    QString m_reply;
    char m_errors[CURL_ERROR_SIZE];
};

// Only the first 14 characters are read, so "20240131120500.123" gives 31 January 2024 at
// 12:05:00. The clock reading is kept and declared to be UTC, as MLSD times are. Unreadable text
// gives an invalid date.
QDateTime mlsdTime(const QString& value)
{
    QDateTime t = QDateTime::fromString(value.left(14), QStringLiteral("yyyyMMddHHmmss"));
    t.setTimeSpec(Qt::UTC);
    return t;
}

} // namespace

FtpClient::FtpClient(FtpAccount account) : m_account(std::move(account)) {}

QString FtpClient::cleanComponent(const QString& component)
{
    QString out;
    out.reserve(component.size());
    for (QChar c : component) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || isControl(c))
            continue;
        out += c;
    }
    // Trimming comes before the test on dots, so " .. " is also recognised and becomes "_".
    // Likewise "../x" has already become "..x", which is a harmless ordinary name.
    out = out.trimmed();
    if (out.isEmpty() || out == QLatin1String(".") || out == QLatin1String(".."))
        return QStringLiteral("_");
    return out;
}

// The number of levels is preserved: "A/B" becomes the single level "AB", and an empty component
// becomes "_" instead of vanishing. An empty list gives the login folder.
QString FtpClient::joinPath(const QStringList& components)
{
    QStringList cleaned;
    for (const QString& c : components)
        cleaned << cleanComponent(c);
    return cleaned.join(QLatin1Char('/'));
}

QList<FtpEntry> FtpClient::parseMlsd(const QByteArray& text)
{
    QList<FtpEntry> entries;
    for (const QByteArray& raw : text.split('\n')) {
        const QString line = QString::fromUtf8(raw).remove(QLatin1Char('\r'));
        // The first space separates the facts from the name. In "type=file;size=120; rapport
        // final.pdf" the name keeps its own space.
        const int space = line.indexOf(QLatin1Char(' '));
        if (space < 0)
            continue;
        FtpEntry e;
        e.name = line.mid(space + 1);
        QString type;
        for (const QString& fact : line.left(space).split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            // Fact names are compared in lower case because servers may write "Type" or "type".
            // Unknown facts are ignored.
            const QString key = fact.section(QLatin1Char('='), 0, 0).toLower();
            const QString value = fact.section(QLatin1Char('='), 1);
            if (key == QLatin1String("type"))
                type = value.toLower();
            else if (key == QLatin1String("size"))
                e.size = value.toLongLong();
            else if (key == QLatin1String("modify"))
                e.modified = mlsdTime(value);
        }
        // The entries for the listed folder itself and its parent are left out, so the result
        // holds only its contents.
        if (type == QLatin1String("cdir") || type == QLatin1String("pdir") || e.name.isEmpty())
            continue;
        // An entry of any other type, or with no type fact, counts as a file.
        e.isFolder = type == QLatin1String("dir");
        entries << e;
    }
    return entries;
}

QList<FtpEntry> FtpClient::parseUnixList(const QByteArray& text, const QDateTime& nowUtc)
{
    // The captures are, in order, the type letter, size, month, day, time or year, and name. A
    // single blank is consumed before the name, so further leading blanks belong to it.
    static const QRegularExpression form(QStringLiteral(
        "^([-dl])\\S{9}\\S*\\s+\\d+\\s+\\S+\\s+\\S+\\s+(\\d+)\\s+([A-Za-z]{3})\\s+(\\d{1,2})\\s+"
        "(\\d{1,2}:\\d{2}|\\d{4})\\s(.+)$"));
    static const QStringList months = {"jan", "feb", "mar", "apr", "may", "jun",
                                       "jul", "aug", "sep", "oct", "nov", "dec"};
    QList<FtpEntry> entries;
    for (const QByteArray& raw : text.split('\n')) {
        const QString line = QString::fromUtf8(raw).remove(QLatin1Char('\r'));
        const auto m = form.match(line);
        if (!m.hasMatch())
            continue; // "total N" and unknown forms
        FtpEntry e;
        e.isFolder = m.captured(1) == QLatin1String("d");
        e.size = m.captured(2).toLongLong();
        e.name = m.captured(6);
        // A link is listed as "name -> target"; only the name is kept, and the entry is not marked
        // as a folder.
        if (m.captured(1) == QLatin1String("l"))
            e.name = e.name.section(QStringLiteral(" -> "), 0, 0);
        if (e.name == QLatin1String(".") || e.name == QLatin1String(".."))
            continue;
        // indexOf gives -1 for an unknown month name, hence 0 here; such an entry is still
        // returned, with an invalid date.
        const int month = int(months.indexOf(m.captured(3).toLower())) + 1;
        const int day = m.captured(4).toInt();
        const QString when = m.captured(5);
        if (month > 0) {
            if (when.contains(QLatin1Char(':'))) {
                // Recent files show the time instead of the year: the year is
                // the one that does not put the date in the future.
                const QTime time = QTime::fromString(when.rightJustified(5, QLatin1Char('0')), QStringLiteral("HH:mm"));
                // If now is 10 January 2024, "Dec 28 14:30" first gives December 2024, which is in
                // the future, so 2023 is taken. The one-day margin allows for servers that list
                // local time. The padding above turns "9:05" into "09:05" for the strict format.
                QDateTime t(QDate(nowUtc.date().year(), month, day), time, Qt::UTC);
                if (t > nowUtc.addDays(1))
                    t = QDateTime(QDate(nowUtc.date().year() - 1, month, day), time, Qt::UTC);
                e.modified = t;
            } else {
                // Older files show a year and no time, so midnight is used.
                e.modified = QDateTime(QDate(when.toInt(), month, day), QTime(0, 0), Qt::UTC);
            }
        }
        entries << e;
    }
    return entries;
}

QList<FtpEntry> FtpClient::list(const QString& folder) const
{
    // Tries MLSD first, whose facts are exact, then falls back to a plain LIST. The path is
    // checked once for both attempts.
    const QStringList parts = splitPath(folder);
    QByteArray body;
    {
        Request r(m_account);
        r.setPath(parts, true);
        // Replaces the LIST command that libcurl would send for a folder address.
        curl_easy_setopt(r.handle(), CURLOPT_CUSTOMREQUEST, "MLSD");
        curl_easy_setopt(r.handle(), CURLOPT_WRITEFUNCTION, collectBody);
        curl_easy_setopt(r.handle(), CURLOPT_WRITEDATA, &body);
        const CURLcode code = r.perform();
        if (code == CURLE_OK)
            return parseMlsd(body);
        const long reply = r.replyCode();
        // 500/502/504: the server does not know MLSD; anything else is a real failure.
        if (reply != 500 && reply != 502 && reply != 504)
            r.throwFor(code, folder, QStringLiteral("Impossible de lire le dossier %1.").arg(quoted(folder)));
    }
    // Drops whatever the first attempt may have received, so that it does not mix with the new
    // listing.
    body.clear();
    Request r(m_account);
    r.setPath(parts, true);
    curl_easy_setopt(r.handle(), CURLOPT_WRITEFUNCTION, collectBody);
    curl_easy_setopt(r.handle(), CURLOPT_WRITEDATA, &body);
    if (const CURLcode code = r.perform(); code != CURLE_OK)
        r.throwFor(code, folder, QStringLiteral("Impossible de lire le dossier %1.").arg(quoted(folder)));
    return parseUnixList(body, QDateTime::currentDateTimeUtc());
}

void FtpClient::makePath(const QString& folder) const
{
    const QStringList parts = splitPath(folder);
    if (parts.isEmpty())
        return;
    // One MKD per level ("*": an existing level is not an error), then a CWD
    // into the whole path proves that it exists.
    QStringList commands;
    // For "a/b/c" this sends MKD a, MKD a/b and MKD a/b/c, in that order, since a parent must
    // exist before its child.
    for (qsizetype i = 1; i <= parts.size(); ++i)
        commands << QStringLiteral("*MKD ") + parts.mid(0, i).join(QLatin1Char('/'));
    Request r(m_account);
    r.setQuote(CURLOPT_QUOTE, commands);
    r.setPath(parts, true);
    // Skips the listing: only the commands and the change of folder are wanted.
    curl_easy_setopt(r.handle(), CURLOPT_NOBODY, 1L);
    if (const CURLcode code = r.perform(); code != CURLE_OK) {
        // throwFor would say that the folder is missing; here the same code means that it could
        // not be created.
        if (code == CURLE_REMOTE_ACCESS_DENIED)
            fail(QStringLiteral("Impossible de créer le dossier %1.").arg(quoted(folder)));
        r.throwFor(code, folder, QStringLiteral("Impossible de créer le dossier %1.").arg(quoted(folder)));
    }
}

void FtpClient::upload(const QString& localFile, const QString& remoteFolder, const QString& remoteName,
                       const FtpProgress& progress) const
{
    const QStringList folder = splitPath(remoteFolder);
    const QStringList target = splitPath(remoteName);
    // The name must be exactly one level, otherwise the file could land outside remoteFolder.
    if (target.size() != 1)
        fail(QStringLiteral("Le nom %1 n'est pas valide.").arg(quoted(remoteName)));
    QFile file(localFile);
    if (!file.open(QIODevice::ReadOnly))
        fail(QStringLiteral("Impossible de lire le fichier %1.").arg(quoted(localFile)));

    // 64 random bits padded to 16 hexadecimal digits, so that uploads under way in the same folder
    // do not share a temporary name.
    const QString temporary = QStringLiteral(".tulm-%1.part")
                                  .arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'));
    ProgressState state{&progress, true};
    const CURLcode code = [&] {
        Request r(m_account);
        r.setPath(QStringList(folder) << temporary, false);
        // After the transfer the current folder is the target one, so both commands use bare
        // names. RNTO must directly follow RNFR.
        r.setQuote(CURLOPT_POSTQUOTE, {QStringLiteral("RNFR ") + temporary, QStringLiteral("RNTO ") + target.first()});
        curl_easy_setopt(r.handle(), CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(r.handle(), CURLOPT_READFUNCTION, readFromFile);
        curl_easy_setopt(r.handle(), CURLOPT_READDATA, &file);
        // Announcing the size also gives the progress callback its total.
        curl_easy_setopt(r.handle(), CURLOPT_INFILESIZE_LARGE, curl_off_t(file.size()));
        r.setProgress(&state);
        const CURLcode c = r.perform();
        if (c == CURLE_OK)
            return c;
        // Leave nothing behind: the partial file under its temporary name goes.
        Request cleanup(m_account);
        cleanup.setPath({}, true);
        // Unlike the rename, this runs from the login folder and needs the full path. The leading
        // "*" accepts a refusal, for instance when the file was never created. A separate Request
        // leaves the reply and error text of r intact for the message below.
        cleanup.setQuote(CURLOPT_QUOTE, {QStringLiteral("*DELE ") + (QStringList(folder) << temporary).join(QLatin1Char('/'))});
        curl_easy_setopt(cleanup.handle(), CURLOPT_NOBODY, 1L);
        cleanup.perform();
        if (c == CURLE_READ_ERROR)
            fail(QStringLiteral("Impossible de lire le fichier %1.").arg(quoted(localFile)));
        r.throwFor(c, remoteFolder, QStringLiteral("Impossible d'envoyer %1.").arg(quoted(remoteName)));
    }();
    // Failures have already thrown inside the lambda. This final report guarantees a 100 % call,
    // or none if libcurl already gave the same figures; its answer is ignored since the file is in
    // place.
    if (code == CURLE_OK)
        state.report(file.size(), file.size());
}

void FtpClient::download(const QString& remotePath, const QString& localFile, const FtpProgress& progress) const
{
    const QStringList parts = splitPath(remotePath);
    if (parts.isEmpty())
        fail(QStringLiteral("Le chemin %1 n'est pas valide.").arg(quoted(remotePath)));
    // Opened before connecting, so an unwritable destination fails without any network traffic.
    QSaveFile out(localFile);
    if (!out.open(QIODevice::WriteOnly))
        fail(QStringLiteral("Impossible d'écrire le fichier %1.").arg(quoted(localFile)));
    ProgressState state{&progress, false};
    Request r(m_account);
    r.setPath(parts, false);
    curl_easy_setopt(r.handle(), CURLOPT_WRITEFUNCTION, writeToFile);
    curl_easy_setopt(r.handle(), CURLOPT_WRITEDATA, &out);
    r.setProgress(&state);
    const CURLcode code = r.perform();
    if (code != CURLE_OK) {
        // Discards the temporary file, which leaves any existing localFile as it was.
        out.cancelWriting();
        if (code == CURLE_WRITE_ERROR)
            fail(QStringLiteral("Impossible d'écrire le fichier %1.").arg(quoted(localFile)));
        // The refusal concerns the folder, so the message names the parent: for "docs/a.pdf" it is
        // "docs".
        if (code == CURLE_REMOTE_ACCESS_DENIED)
            r.throwFor(code, parentOf(parts), {});
        r.throwFor(code, remotePath, QStringLiteral("Impossible de recevoir %1.").arg(quoted(remotePath)));
    }
    // The received data takes its final name only here, so success must not be reported earlier.
    if (!out.commit())
        fail(QStringLiteral("Impossible d'écrire le fichier %1.").arg(quoted(localFile)));
    const qint64 size = QFileInfo(localFile).size();
    state.report(size, size);
}

namespace {

// Runs commands on a fresh connection, in the login folder.
void runCommands(const FtpAccount& account, const QStringList& commands, const QString& remote,
                 const QString& refusal)
{
    Request r(account);
    // With no levels libcurl changes no folder, and the commands carry full paths. They have no
    // "*", so the first refusal stops the sequence and is reported.
    r.setPath({}, true);
    r.setQuote(CURLOPT_QUOTE, commands);
    curl_easy_setopt(r.handle(), CURLOPT_NOBODY, 1L);
    if (const CURLcode code = r.perform(); code != CURLE_OK)
        r.throwFor(code, remote, refusal);
}

} // namespace

void FtpClient::remove(const QString& remotePath) const
{
    // Splitting then joining removes extra slashes. An empty result would designate the login
    // folder itself and is refused.
    const QString path = splitPath(remotePath).join(QLatin1Char('/'));
    if (path.isEmpty())
        fail(QStringLiteral("Le chemin %1 n'est pas valide.").arg(quoted(remotePath)));
    runCommands(m_account, {QStringLiteral("DELE ") + path}, remotePath,
                QStringLiteral("Impossible de supprimer le fichier %1.").arg(quoted(remotePath)));
}

void FtpClient::rename(const QString& from, const QString& to) const
{
    const QString source = splitPath(from).join(QLatin1Char('/'));
    const QString target = splitPath(to).join(QLatin1Char('/'));
    if (source.isEmpty() || target.isEmpty())
        fail(QStringLiteral("Le chemin %1 n'est pas valide.").arg(quoted(source.isEmpty() ? from : to)));
    // Both commands travel on the same connection because the server remembers the source between
    // them. Both paths start from the login folder, so this can also move a file to another
    // folder.
    runCommands(m_account, {QStringLiteral("RNFR ") + source, QStringLiteral("RNTO ") + target}, from,
                QStringLiteral("Impossible de renommer %1 en %2.").arg(quoted(from), quoted(to)));
}

void FtpClient::removeFolder(const QString& folder) const
{
    const QString path = splitPath(folder).join(QLatin1Char('/'));
    if (path.isEmpty())
        fail(QStringLiteral("Le chemin %1 n'est pas valide.").arg(quoted(folder)));
    // Sends a single RMD; the contents are not deleted beforehand.
    runCommands(m_account, {QStringLiteral("RMD ") + path}, folder,
                QStringLiteral("Impossible de supprimer le dossier %1.").arg(quoted(folder)));
}

} // namespace tulm::net
