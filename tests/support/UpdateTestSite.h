/*
 * Each helper runs an external program or edits a file and throws std::runtime_error on failure,
 * so a broken setup stops the test with a reason. An UpdateCertificates object comes first and
 * must stay alive, because signFile and HttpsTestSite take paths inside its temporary directory.
 * writeWithVersion replaces its target, so a program is stamped before it is signed and then put
 * in the served folder. The site process logs one JSON object per line, and requests() and
 * ranges() read that log back to show what a client asked for.
 */
#pragma once
// The update's test world: certificates made per run with the openssl tool,
// the HTTPS site on 127.0.0.1 (httpsite.py), program files stamped with any
// version and signed with scripts/sign-update.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>
#include <stdexcept>

namespace tulm::test {

using namespace Qt::StringLiterals;

inline QString sourceRoot()
{
    // The macro must expand to a string literal, since it is joined to "/../.." at compile time.
    // absolutePath() also removes the ".." parts.
    return QDir(QStringLiteral(TULM_TEST_SUPPORT_DIR "/../..")).absolutePath();
}

// Runs a program to its end; throws with its output when it fails.
inline QByteArray runTool(const QString& program, const QStringList& args, const QString& workDir = {})
{
    QProcess p;
    // Merging puts stderr into readAll(), so the exception text carries the tool's own error
    // message. The returned output contains it too.
    p.setProcessChannelMode(QProcess::MergedChannels);
    if (!workDir.isEmpty())
        p.setWorkingDirectory(workDir);
    p.start(program, args);
    // A program that cannot start, or runs past 60 seconds, fails the first test. The exit status
    // is checked before the exit code because a crashed process has no meaningful code.
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        throw std::runtime_error(QString(program + u' ' + args.join(u' ') + u": ").toStdString()
                                 + p.readAll().toStdString());
    return p.readAll();
}

// A test authority, the site's certificate for 127.0.0.1 and the code-signing
// certificates of the cases: the publisher "TULM SOFT", another name, one
// without the code-signing usage, and one from an authority nobody trusts.
class UpdateCertificates {
public:
    // Both authorities are made before the leaves, since leaf() signs with the authority's key and
    // certificate files.
    UpdateCertificates()
    {
        QFile ext(path(u"ext.cnf"));
        if (!ext.open(QIODevice::WriteOnly))
            throw std::runtime_error("cannot write ext.cnf");
        // The section names are the values passed as the last argument of leaf(). "sans_usage" has
        // the same name and authority as "editeur" and differs in its extended key usage, so a
        // refusal of it points to the usage alone.
        ext.write("[server]\nbasicConstraints=CA:FALSE\nsubjectAltName=IP:127.0.0.1\nextendedKeyUsage=serverAuth\n"
                  "[code]\nbasicConstraints=CA:FALSE\nkeyUsage=digitalSignature\nextendedKeyUsage=codeSigning\n"
                  "[mail]\nbasicConstraints=CA:FALSE\nkeyUsage=digitalSignature\nextendedKeyUsage=emailProtection\n");
        // Closing flushes the text to disk before openssl, a separate process, reads it.
        ext.close();
        authority(u"ca"_s, u"TULM Test CA"_s);
        authority(u"autre_ca"_s, u"Autre CA"_s);
        leaf(u"serveur"_s, u"127.0.0.1"_s, u"ca"_s, u"server"_s);
        leaf(u"editeur"_s, u"TULM SOFT"_s, u"ca"_s, u"code"_s);
        leaf(u"autre_nom"_s, u"Autre Editeur"_s, u"ca"_s, u"code"_s);
        leaf(u"sans_usage"_s, u"TULM SOFT"_s, u"ca"_s, u"mail"_s);
        leaf(u"inconnu"_s, u"TULM SOFT"_s, u"autre_ca"_s, u"code"_s);
    }

    QString path(QStringView name) const { return m_dir.filePath(name.toString()); }
    QString ca() const { return path(u"ca.pem"); }
    QString cert(QStringView name) const { return path(QString(name.toString() + u".pem")); }
    QString key(QStringView name) const { return path(QString(name.toString() + u".key")); }

private:
    void authority(const QString& name, const QString& cn)
    {
        // Makes a self-signed certificate. "-nodes" leaves the key unencrypted, so no passphrase
        // prompt can block the run.
        runTool(u"openssl"_s, {u"req"_s, u"-x509"_s, u"-newkey"_s, u"ec"_s, u"-pkeyopt"_s,
                                u"ec_paramgen_curve:prime256v1"_s, u"-nodes"_s, u"-keyout"_s, key(name),
                                u"-out"_s, cert(name), u"-days"_s, u"2"_s, u"-subj"_s, u"/CN="_s + cn,
                                u"-addext"_s, u"basicConstraints=critical,CA:TRUE"_s, u"-addext"_s,
                                u"keyUsage=critical,keyCertSign,cRLSign"_s});
    }
    void leaf(const QString& name, const QString& cn, const QString& ca, const QString& section)
    {
        // The first step makes a new key and a request that carries just the subject name.
        runTool(u"openssl"_s, {u"req"_s, u"-new"_s, u"-newkey"_s, u"ec"_s, u"-pkeyopt"_s,
                                u"ec_paramgen_curve:prime256v1"_s, u"-nodes"_s, u"-keyout"_s, key(name),
                                u"-out"_s, path(QString(name + u".csr")), u"-subj"_s, u"/CN="_s + cn});
        // The second step signs the request with the authority's key and takes the extensions from
        // the named section of ext.cnf. "-CAcreateserial" creates the authority's serial file when
        // it is absent, so the first leaf needs no special case.
        runTool(u"openssl"_s, {u"x509"_s, u"-req"_s, u"-in"_s, path(QString(name + u".csr")), u"-CA"_s, cert(ca),
                                u"-CAkey"_s, key(ca), u"-CAcreateserial"_s, u"-days"_s, u"2"_s, u"-out"_s,
                                cert(name), u"-extfile"_s, path(u"ext.cnf"), u"-extensions"_s, section});
    }

    // Deletes the keys and certificates on destruction, so every path handed out becomes invalid
    // with this object.
    QTemporaryDir m_dir;
};

// Signs a file in place with scripts/sign-update.
inline void signFile(const UpdateCertificates& certs, QStringView signer, const QString& file)
{
    // The signer is the base name given to leaf(), such as "editeur", and selects both the .pem
    // and the .key file.
    runTool(sourceRoot() + u"/scripts/sign-update",
            {QStringLiteral("--cert"), certs.cert(signer), QStringLiteral("--key"), certs.key(signer), file});
}

// Copies a program file with its version note set to `version` ("a.b.c.d").
inline void writeWithVersion(const QString& from, const QString& to, const QString& version)
{
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read the fixture program");
    QByteArray bytes = in.readAll();
    // The pattern contains zero bytes, so its length is given by sizeof; a C string search would
    // stop at the first zero. It is 20 bytes long, and the first match in the file is the one
    // patched.
    const char head[] = {5, 0, 0, 0, 16, 0, 0, 0, 1, 0, 0x56, 0x54, 'T', 'U', 'L', 'M', 0, 0, 0, 0};
    const qsizetype at = bytes.indexOf(QByteArray(head, sizeof head));
    if (at < 0)
        throw std::runtime_error("the fixture program has no version note");
    const QStringList parts = version.split(u'.');
    // Four 32-bit numbers are written right after the pattern, in the host's byte order. Absent
    // parts become 0 and parts after the fourth are ignored: "2.1" is stored as 2, 1, 0, 0.
    for (int i = 0; i < 4; ++i) {
        const quint32 v = i < parts.size() ? parts[i].toUInt() : 0;
        std::memcpy(bytes.data() + at + sizeof head + 4 * i, &v, 4);
    }
    // Removing the old file makes the copy a new one, so a target that is still being executed is
    // left alone rather than written into.
    QFile::remove(to);
    QFile out(to);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write the program copy");
    out.close();
    // Carries over the execute permission, without which the copy could not be run.
    out.setPermissions(in.permissions());
}

// The HTTPS site, serving a folder, until destroyed.
class HttpsTestSite {
public:
    HttpsTestSite(const UpdateCertificates& certs, const QString& root, const QString& mode = QStringLiteral("normal"))
        : m_log(m_dir.filePath(QStringLiteral("site.log")))
    {
        m_process.start(QStringLiteral("/usr/bin/python3"),
                        {QStringLiteral(TULM_TEST_SUPPORT_DIR "/httpsite.py"), QStringLiteral("--root"), root,
                         QStringLiteral("--cert"), certs.cert(u"serveur"), QStringLiteral("--key"),
                         certs.key(u"serveur"), QStringLiteral("--log"), m_log, QStringLiteral("--mode"), mode});
        // The script's first output is its port number, so waiting for it also tells that the site
        // got that far. Each wait allows 10 seconds.
        if (!m_process.waitForStarted(10000) || !m_process.waitForReadyRead(10000))
            throw std::runtime_error("the HTTPS test site did not start: "
                                     + m_process.readAllStandardError().toStdString());
        m_port = m_process.readLine().trimmed().toInt();
    }
    ~HttpsTestSite()
    {
        // Waiting after the kill reaps the process before the QProcess member is destroyed and
        // before the log's folder is deleted.
        m_process.kill();
        m_process.waitForFinished(5000);
    }

    // The address must be the IP named in the server certificate's subjectAltName; "localhost"
    // would fail the host check.
    QString url() const { return QStringLiteral("https://127.0.0.1:%1").arg(m_port); }
    int port() const { return m_port; }

    // The requests served so far, in order.
    QList<QJsonObject> requests() const
    {
        // The log is read anew on each call, so later requests show up. A log that cannot be
        // opened counts as no requests.
        QList<QJsonObject> out;
        QFile f(m_log);
        if (!f.open(QIODevice::ReadOnly))
            return out;
        while (!f.atEnd()) {
            const QByteArray line = f.readLine().trimmed();
            if (!line.isEmpty())
                out.append(QJsonDocument::fromJson(line).object());
        }
        return out;
    }
    // The Range headers of the requests for one path, in order.
    QStringList ranges(const QString& path) const
    {
        QStringList out;
        for (const QJsonObject& r : requests())
            if (r.value(QStringLiteral("path")).toString() == path)
                out.append(r.value(QStringLiteral("range")).toString());
        // A request without a range adds an empty string, so the list keeps one entry per request
        // for that path.
        return out;
    }

private:
    // Declared before m_log, whose initializer uses it, and before m_process, so the folder
    // outlives the process that writes into it.
    QTemporaryDir m_dir;
    QString m_log;
    QProcess m_process;
    int m_port = 0;
};

} // namespace tulm::test
