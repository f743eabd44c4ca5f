#pragma once
// A pyftpdlib server on 127.0.0.1 serving a temporary folder, for the tests
// of the FTP client and the document store. The script prints its port once
// it listens. Debian's pyftpdlib belongs to /usr/bin/python3.

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace tulm::test {

class FtpTestServer {
public:
    // options: "--no-mlsd", "--no-auth-delay", "--slow" (see ftpserver.py).
    FtpTestServer(const QString& user, const QString& password, const QStringList& options = {})
    {
        process.setProgram(QStringLiteral("/usr/bin/python3"));
        process.setArguments(QStringList{QStringLiteral(TULM_TEST_SUPPORT_DIR "/ftpserver.py"), root.path(), user,
                                         password}
                             + options);
        process.setProcessChannelMode(QProcess::SeparateChannels);
        process.start();
        for (int i = 0; i < 100 && !process.canReadLine(); ++i)
            process.waitForReadyRead(50);
        port = quint16(process.readLine().trimmed().toUInt());
    }
    ~FtpTestServer()
    {
        process.kill();
        process.waitForFinished(2000);
    }
    FtpTestServer(const FtpTestServer&) = delete;
    FtpTestServer& operator=(const FtpTestServer&) = delete;

    // A path in the served folder.
    QString local(const QString& path) const { return root.filePath(path); }

    QTemporaryDir root;
    QProcess process;
    quint16 port = 0; // 0 when the server did not start
};

} // namespace tulm::test
