/*
 * Performs blocking HTTPS downloads with libcurl and reports the outcome in an HttpResponse
 * instead of throwing. The main get configures a handle and runs it; meanwhile onHeader fills the
 * headers, onBody passes the data to the sink and onProgress watches the stop flags. These
 * callbacks share a Transfer that lives on the stack of get, so it is valid only during that call.
 * The second get is a wrapper whose sink gathers the body in memory.
 */
#include "net/HttpClient.h"

#include <QElapsedTimer>

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace tulm::net {

void curlGlobalInit()
{
    // Global initialisation must come before any handle is created. With call_once, threads
    // arriving together wait for a single initialisation.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

namespace {

struct Transfer {
    CURL* handle = nullptr;
    const HttpSink* sink = nullptr;
    const HttpOptions* options = nullptr;
    HttpResponse* response = nullptr;
    qint64 received = 0; // body bytes of the final answer

    // Both flags are optional, and either one ends the transfer. They are atomic reads, so another
    // thread may set them.
    bool stopped() const
    {
        return (options->stop && options->stop->load()) || (options->abandon && options->abandon->load());
    }
};

size_t onHeader(char* data, size_t size, size_t count, void* user)
{
    auto* t = static_cast<Transfer*>(user);
    const QByteArray line = QByteArray(data, qsizetype(size * count)).trimmed();
    // Headers of a redirect or an interim answer are thus discarded, and only those of the last
    // answer remain.
    if (line.startsWith("HTTP/")) {
        t->response->headers.clear(); // a new answer (after a redirect or a 100)
        t->received = 0;
    } else {
        const qsizetype colon = line.indexOf(':');
        // Names are stored in lower case, so "Content-Type" is found under "content-type". The
        // blank line that ends the headers has no colon and is skipped.
        if (colon > 0)
            t->response->headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
    }
    return size * count;
}

size_t onBody(char* data, size_t size, size_t count, void* user)
{
    auto* t = static_cast<Transfer*>(user);
    long status = 0;
    curl_easy_getinfo(t->handle, CURLINFO_RESPONSE_CODE, &status);
    if (t->stopped())
        return CURL_WRITEFUNC_ERROR;
    const qsizetype n = qsizetype(size * count);
    const qint64 max = t->options->maxBodyBytes;
    // A negative limit means none. With a limit of 100 and 90 bytes received, a piece of 20 is
    // refused whole and never reaches the sink. The flag distinguishes this case, since a stop or
    // a refusal by the sink here gives the same curl code.
    if (max >= 0 && t->received + n > max) {
        t->response->bodyTooLarge = true;
        return CURL_WRITEFUNC_ERROR;
    }
    t->received += n;
    if (t->sink && *t->sink && !(*t->sink)(int(status), data, n))
        return CURL_WRITEFUNC_ERROR;
    return size * count;
}

// libcurl also calls this while no data arrives, so a stop request is noticed on a silent
// connection.
int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    return static_cast<Transfer*>(user)->stopped() ? 1 : 0;
}

} // namespace

HttpResponse HttpClient::get(const QString& url, const QList<QByteArray>& headers, const HttpSink& sink) const
{
    curlGlobalInit();
    HttpResponse response;
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> handle(curl_easy_init(), &curl_easy_cleanup);
    if (!handle) {
        response.curlCode = CURLE_FAILED_INIT;
        response.error = QString::fromUtf8(curl_easy_strerror(CURLE_FAILED_INIT));
        return response;
    }
    CURL* h = handle.get();
    Transfer t{h, &sink, &m_options, &response};

    curl_slist* list = nullptr;
    for (const QByteArray& header : headers)
        list = curl_slist_append(list, header.constData());
    list = curl_slist_append(list, "Pragma: no-cache");
    list = curl_slist_append(list, "Cache-Control: no-cache");
    // libcurl does not copy the header list, so it must stay alive until the transfer ends.
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> ownedList(list, &curl_slist_free_all);

    const QByteArray address = url.toUtf8();
    const QByteArray caFile = m_options.caFile.toLocal8Bit();
    curl_easy_setopt(h, CURLOPT_URL, address.constData());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https");
    // A redirect to plain http is refused, so following redirects cannot leave TLS.
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!caFile.isEmpty())
        curl_easy_setopt(h, CURLOPT_CAINFO, caFile.constData());
    curl_easy_setopt(h, CURLOPT_USERAGENT, "TULM-SOFT");
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, list);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, long(m_options.connectTimeoutMs));
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    // libcurl counts whole seconds here, so the delay is rounded up: 1500 ms gives 2. The minimum
    // of 1 matters because 0 would switch the check off.
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, long(std::max(1, (m_options.receiveTimeoutMs + 999) / 1000)));
    if (m_options.totalTimeoutMs > 0)
        curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, long(m_options.totalTimeoutMs));
    curl_easy_setopt(h, CURLOPT_BUFFERSIZE, 65536L); // reads of 64 KiB
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &t);

    QElapsedTimer elapsed;
    elapsed.start();
    const CURLcode code = curl_easy_perform(h);
    // libcurl uses one code for every kind of timeout. The elapsed time singles out the total
    // limit: with a limit of 30000 ms, a connection abandoned after 10000 ms does not set
    // timedOut.
    response.timedOut = code == CURLE_OPERATION_TIMEDOUT && m_options.totalTimeoutMs > 0
                        && elapsed.elapsed() >= m_options.totalTimeoutMs;
    long status = 0;
    // The status stays 0 when no answer arrived, and may be set even though the transfer failed
    // later.
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    response.status = int(status);
    response.curlCode = int(code);
    if (code != CURLE_OK)
        response.error = QString::fromUtf8(curl_easy_strerror(code));
    return response;
}

HttpResponse HttpClient::get(const QString& url, QByteArray* body, qint64 maxBytes) const
{
    body->clear();
    return get(url, {}, [body, maxBytes](int, const char* data, qsizetype size) {
        // A piece that would exceed maxBytes is not added, and the transfer ends with a write
        // error; body keeps what came before. This limit does not set bodyTooLarge, which belongs
        // to maxBodyBytes.
        if (body->size() + size > maxBytes)
            return false;
        body->append(data, size);
        return true;
    });
}

} // namespace tulm::net
