#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <atomic>
#include <functional>

namespace tulm::net {

// libcurl's global start, once per process, shared by every client.
void curlGlobalInit();

struct HttpOptions {
    QString caFile;               // trusted authorities (PEM); empty: the system's store
    int connectTimeoutMs = 30000;
    int receiveTimeoutMs = 90000; // a transfer that brings no byte for this long ends
    int totalTimeoutMs = 0;       // > 0: the whole transfer ends after this long
    qint64 maxBodyBytes = -1;     // >= 0: a body longer than this ends the transfer
    const std::atomic_bool* stop = nullptr;    // set: the transfer ends at once (program exit)
    const std::atomic_bool* abandon = nullptr; // set: the transfer ends at once (the caller gave up)
};

struct HttpResponse {
    int status = 0;   // 0: no answer came
    int curlCode = 0; // libcurl's result, 0 when the transfer went to its end
    QString error;    // libcurl's text for curlCode
    bool bodyTooLarge = false; // ended because the body went past maxBodyBytes
    bool timedOut = false;     // ended by totalTimeoutMs
    QHash<QByteArray, QByteArray> headers; // of the final answer, names in lower case

    QByteArray header(const QByteArray& name) const { return headers.value(name.toLower()); }
};

// Receives the body in chunks with the answer's status; false ends the
// transfer (curlCode then says so).
using HttpSink = std::function<bool(int status, const char* data, qsizetype size)>;

// Synchronous GET over HTTPS only (redirects followed, HTTPS only), with the
// peer's certificate and name always checked, the proxy variables of the
// environment honoured, the user agent "TULM-SOFT" and no cache on the way.
// Each call has its own connection: a client may be used from any thread.
class HttpClient {
public:
    explicit HttpClient(HttpOptions options = {}) : m_options(std::move(options)) {}

    HttpResponse get(const QString& url, const QList<QByteArray>& headers, const HttpSink& sink) const;
    // The whole body into `body`; more than maxBytes ends the transfer.
    HttpResponse get(const QString& url, QByteArray* body, qint64 maxBytes = 1 << 20) const;

    const HttpOptions& options() const { return m_options; }

private:
    HttpOptions m_options;
};

} // namespace tulm::net
