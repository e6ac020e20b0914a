#include "platform/http/HttpClient.h"

#include "platform/http/HttpErrors.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <set>
#include <sys/socket.h>
#include <unistd.h>

namespace zantoro::http {

namespace {

using Clock = std::chrono::steady_clock;

// Upper bound of one wait in the transfer loop: the read timeout is checked
// at least this often.
constexpr int kPollMs = 50;

// Clients may be constructed on several threads at once; call_once lets one of them initialise
// curl while the others wait for it.
void GlobalInit()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::string Lower(std::string text)
{
    // The parameter is unsigned char because tolower is undefined for negative values, which bytes
    // above 127 would be where char is signed.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// The detail of a certificate failure without the word "ssl", so that the
// failure reads as a certificate problem rather than a handshake problem.
std::string CertificateDetail(std::string detail)
{
    // "SSL certificate problem: certificate has expired" becomes "certificate has expired". Each
    // search starts again from the front, so repeated prefixes go too.
    for (const char* noise : {"SSL certificate problem: ", "SSL: "}) {
        for (auto pos = detail.find(noise); pos != std::string::npos; pos = detail.find(noise))
            detail.erase(pos, std::char_traits<char>::length(noise));
    }
    // Any remaining "ssl", in any case and also inside a word such as "OpenSSL", replaces the
    // whole detail with a fixed text.
    if (Lower(detail).find("ssl") != std::string::npos)
        return "the server's certificate was not accepted";
    return detail;
}

std::string Environment(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

// The trust store as OpenSSL and curl users know it: SSL_CERT_FILE replaces
// the bundle file, SSL_CERT_DIR the certificate folders; otherwise the
// built-in system locations. Verification itself is never switched off.
struct TrustStore {
    std::string file;
    std::string folder;
};

// File and folder are chosen separately: an explicit file outranks SSL_CERT_FILE and curl's
// built-in bundle but leaves the folder in use. Post calls this for each request, so the
// environment is read again each time.
TrustStore ChooseTrustStore(const std::string& explicitFile)
{
    const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
    TrustStore store;
    store.file = explicitFile;
    if (store.file.empty())
        store.file = Environment("SSL_CERT_FILE");
    // curl reports a null cainfo or capath when it was built without that default.
    if (store.file.empty() && info->cainfo)
        store.file = info->cainfo;
    store.folder = Environment("SSL_CERT_DIR");
    if (store.folder.empty() && info->capath)
        store.folder = info->capath;
    return store;
}

void RequireHttpScheme(const std::string& url)
{
    const std::string lowerUrl = Lower(url);
    if (lowerUrl.rfind("http://", 0) == 0 || lowerUrl.rfind("https://", 0) == 0)
        return;
    const auto scheme = url.find("://");
    throw NetworkError(NetworkErrorKind::UnknownProtocol,
                       scheme == std::string::npos ? "Unknown protocol" : "Unknown protocol: " + url.substr(0, scheme));
}

curl_slist* BuildHeaderList(const std::vector<HttpHeader>& headers)
{
    curl_slist* list = nullptr;
    for (const auto& header : headers)
        list = curl_slist_append(list, (header.name + ": " + header.value).c_str());
    // Without this curl waits for "100 Continue" before sending a larger body.
    return curl_slist_append(list, "Expect:");
}

long long MsSince(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

} // namespace

struct HttpClient::Impl {
    CURL* easy = nullptr;
    CURLM* multi = nullptr;
    int connectTimeoutMs = 15000;
    // The longest silence on an established connection, not the longest transfer; the default is
    // ten minutes.
    int readTimeoutMs = 600000;
    // Counts from the start of the request, connecting included; 0 means no limit.
    int totalTimeoutMs = 0;
    // 0 means no limit.
    std::size_t maxReplyBytes = 0;
    std::string caFile;

    // Guards the sockets and the in-flight state against AbortRequest.
    std::mutex lock;
    // Every socket curl has open, including idle ones cached between requests.
    std::set<curl_socket_t> sockets;
    bool inFlight = false;
    bool cancelled = false; // for good: no request starts any more
    // Atomic because the transfer loop and OnProgress read it without the lock.
    std::atomic<bool> aborted{false};

    // Per-request state, touched only by the requesting thread.
    std::string body;
    std::string statusLine;
    bool connected = false;
    // Tells a stop at the size limit from other failures, since curl reports just a write error
    // for it.
    bool tooLarge = false;
    int statusCode = 0;
    Clock::time_point lastActivity;
    curl_off_t lastUploaded = 0;

    void Touch() { lastActivity = Clock::now(); }

    static size_t OnWrite(char* data, size_t size, size_t count, void* user)
    {
        auto* self = static_cast<Impl*>(user);
        const std::size_t bytes = size * count;
        // Compares with the room left rather than adding sizes, which could overflow. With a limit
        // of 100 and 80 bytes held, 20 more fit and 21 are refused. The min keeps the subtraction
        // from wrapping below zero.
        if (self->maxReplyBytes > 0 && bytes > self->maxReplyBytes - std::min(self->maxReplyBytes, self->body.size())) {
            // Anything but the full count makes curl fail the transfer and
            // close its connection; nothing more is read.
            self->tooLarge = true;
            return 0;
        }
        self->body.append(data, bytes);
        self->Touch();
        return bytes;
    }

    static size_t OnHeader(char* data, size_t size, size_t count, void* user)
    {
        auto* self = static_cast<Impl*>(user);
        std::string line(data, size * count);
        // An interim reply such as 100 has a status line of its own, so a later one replaces it
        // and the final reply's line remains.
        if (line.rfind("HTTP/", 0) == 0) {
            while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
                line.pop_back();
            self->statusLine = line;
        }
        self->Touch();
        return size * count;
    }

    static int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t ulnow)
    {
        auto* self = static_cast<Impl*>(user);
        // curl calls this even when nothing moves, so only a changed upload count is activity.
        // Received data is noted by OnWrite and OnHeader.
        if (ulnow != self->lastUploaded) {
            self->lastUploaded = ulnow;
            self->Touch();
        }
        // A nonzero result makes curl end the transfer with CURLE_ABORTED_BY_CALLBACK.
        return self->aborted ? 1 : 0;
    }

    // Called once the connection is established or reused: from here on the
    // read timeout counts.
    static int OnPrereq(void* user, char*, char*, int, int)
    {
        auto* self = static_cast<Impl*>(user);
        self->connected = true;
        // Restarts the idle clock, so that time spent on name lookup, connecting and the TLS
        // handshake does not count against the read timeout.
        self->Touch();
        return CURL_PREREQFUNC_OK;
    }

    static curl_socket_t OnOpenSocket(void* user, curlsocktype, curl_sockaddr* address)
    {
        auto* self = static_cast<Impl*>(user);
        // Under the lock: an abort either sees this socket and closes it, or
        // came first and no socket is opened.
        std::lock_guard guard(self->lock);
        if (self->aborted)
            return CURL_SOCKET_BAD;
        const curl_socket_t fd = socket(address->family, address->socktype, address->protocol);
        if (fd != CURL_SOCKET_BAD)
            self->sockets.insert(fd);
        return fd;
    }

    static int OnCloseSocket(void* user, curl_socket_t fd)
    {
        auto* self = static_cast<Impl*>(user);
        {
            std::lock_guard guard(self->lock);
            // Forget the descriptor before closing it: once closed, its number can be given to
            // another file or socket of the process, which AbortRequest would then shut down.
            self->sockets.erase(fd);
        }
        return close(fd);
    }

    // How one transfer loop ended.
    struct Transfer {
        CURLcode result = CURLE_OK;
        bool done = false;
        bool readTimedOut = false;
        bool totalTimedOut = false;
        bool multiFailed = false;
    };

    // Marks the request in flight; a client stopped for good refuses it.
    void Begin()
    {
        std::lock_guard guard(lock);
        if (cancelled)
            throw NetworkError(NetworkErrorKind::Aborted, "Request aborted: the client was stopped");
        inFlight = true;
        aborted = false;
    }

    void Prepare(const std::string& url, curl_slist* headerList, const std::string& payload, char* errorText)
    {
        curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
        curl_easy_setopt(easy, CURLOPT_POST, 1L);
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, payload.data());
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(payload.size()));
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headerList);
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(std::max(1, connectTimeoutMs)));
        const TrustStore trust = ChooseTrustStore(caFile);
        curl_easy_setopt(easy, CURLOPT_CAINFO, trust.file.empty() ? nullptr : trust.file.c_str());
        curl_easy_setopt(easy, CURLOPT_CAPATH, trust.folder.empty() ? nullptr : trust.folder.c_str());
        curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorText);
        body.clear();
        statusLine.clear();
        connected = false;
        tooLarge = false;
        statusCode = 0;
        lastUploaded = 0;
        Touch();
    }

    // The time the loop may wait before it looks again, or -1 when the
    // read timeout or the total limit has passed (recorded in transfer).
    int NextWaitMs(Clock::time_point started, Transfer& transfer) const
    {
        int waitMs = kPollMs;
        if (totalTimeoutMs > 0) {
            const long long spent = MsSince(started);
            if (spent >= totalTimeoutMs) {
                transfer.totalTimedOut = true;
                return -1;
            }
            waitMs = static_cast<int>(std::min<long long>(waitMs, totalTimeoutMs - spent));
        }
        if (connected) {
            const long long idle = MsSince(lastActivity);
            if (idle >= readTimeoutMs) {
                transfer.readTimedOut = true;
                return -1;
            }
            waitMs = static_cast<int>(std::min<long long>(waitMs, readTimeoutMs - idle));
        }
        return std::max(1, waitMs);
    }

    // Drives the transfer until it completes, fails, times out or is aborted.
    Transfer Run()
    {
        Transfer transfer;
        const auto started = Clock::now();
        curl_multi_add_handle(multi, easy);
        // Before every step: an abort that came after the start must not
        // let the step open a connection or send the request.
        while (!aborted) {
            int running = 0;
            if (curl_multi_perform(multi, &running) != CURLM_OK) {
                transfer.multiFailed = true;
                break;
            }
            int queued = 0;
            while (CURLMsg* msg = curl_multi_info_read(multi, &queued)) {
                if (msg->msg == CURLMSG_DONE && msg->easy_handle == easy) {
                    transfer.result = msg->data.result;
                    transfer.done = true;
                }
            }
            if (transfer.done || running == 0 || aborted)
                break;
            const int waitMs = NextWaitMs(started, transfer);
            if (waitMs < 0)
                break;
            curl_multi_poll(multi, nullptr, 0, waitMs, nullptr);
        }
        return transfer;
    }

    // Detaches the transfer; true when it was aborted. Removing an
    // unfinished transfer closes its connection; a finished one keeps it in
    // the cache for the next request.
    bool End(curl_slist* headerList)
    {
        curl_multi_remove_handle(multi, easy);
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, nullptr);
        curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, nullptr);
        curl_slist_free_all(headerList);
        std::lock_guard guard(lock);
        inFlight = false;
        return aborted.exchange(false);
    }

    // A transfer that ended before curl finished it.
    void ThrowIfIncomplete(const Transfer& transfer, bool wasAborted)
    {
        if (wasAborted)
            throw NetworkError(NetworkErrorKind::Aborted, "Request aborted: the connection was closed");
        if (transfer.readTimedOut)
            throw NetworkError(NetworkErrorKind::ReadTimeout,
                               "Read timed out: no data for " + std::to_string(readTimeoutMs) + " ms");
        // Free of digits, like every fixed text here: a message is shown
        // to users, who should not read a port or a count as a status.
        if (transfer.totalTimedOut)
            throw NetworkError(NetworkErrorKind::ReadTimeout,
                               "Read timed out: the answer did not complete within the time limit");
        if (tooLarge) {
            body.clear();
            body.shrink_to_fit();
            throw NetworkError(NetworkErrorKind::Socket,
                               "Socket error: the answer is larger than the limit, the connection was closed");
        }
        if (transfer.multiFailed || !transfer.done)
            throw NetworkError(NetworkErrorKind::Socket, "Socket error: transfer failed");
    }

    [[noreturn]] void ThrowCurlFailure(CURLcode result, const std::string& detail)
    {
        switch (result) {
        case CURLE_COULDNT_RESOLVE_HOST:
            throw NetworkError(NetworkErrorKind::HostNotFound, "Host not found: " + detail);
        case CURLE_COULDNT_CONNECT:
            ThrowConnectFailure(detail);
        case CURLE_OPERATION_TIMEDOUT:
            // No overall timeout is set, so this is the connect timeout.
            throw NetworkError(NetworkErrorKind::ConnectTimeout,
                               "Connection timed out after " + std::to_string(connectTimeoutMs) + " ms");
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_CRL_BADFILE:
            throw NetworkError(NetworkErrorKind::Certificate,
                               "Certificate verification failed: " + CertificateDetail(detail));
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_SSL_ENGINE_NOTFOUND:
        case CURLE_SSL_ENGINE_SETFAILED:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_USE_SSL_FAILED:
        case CURLE_SSL_ENGINE_INITFAILED:
        case CURLE_SSL_SHUTDOWN_FAILED:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_INVALIDCERTSTATUS:
        case CURLE_SSL_CLIENTCERT:
            throw NetworkError(NetworkErrorKind::Tls, "SSL connection failed: " + detail);
        case CURLE_UNSUPPORTED_PROTOCOL:
            throw NetworkError(NetworkErrorKind::UnknownProtocol, "Unknown protocol: " + detail);
        case CURLE_URL_MALFORMAT:
            throw NetworkError(NetworkErrorKind::InvalidUrl, "Invalid URL: " + detail);
        case CURLE_ABORTED_BY_CALLBACK:
            throw NetworkError(NetworkErrorKind::Aborted, "Request aborted: the connection was closed");
        default:
            throw NetworkError(NetworkErrorKind::Socket, "Socket error: " + detail);
        }
    }

    // The system's reason decides the kind of a failed connect.
    [[noreturn]] void ThrowConnectFailure(const std::string& detail)
    {
        long osError = 0;
        curl_easy_getinfo(easy, CURLINFO_OS_ERRNO, &osError);
        if (osError == ECONNREFUSED)
            throw NetworkError(NetworkErrorKind::ConnectionRefused, "Connection refused: " + detail);
        if (osError == ENETUNREACH || osError == EHOSTUNREACH)
            throw NetworkError(NetworkErrorKind::NetworkUnreachable, "Network is unreachable: " + detail);
        if (osError == ETIMEDOUT)
            throw NetworkError(NetworkErrorKind::ConnectTimeout, "Connection timed out: " + detail);
        throw NetworkError(NetworkErrorKind::Socket, "Socket error: " + detail);
    }
};

HttpClient::HttpClient() : impl_(std::make_unique<Impl>())
{
    GlobalInit();
    impl_->easy = curl_easy_init();
    impl_->multi = curl_multi_init();
    CURL* easy = impl_->easy;
    // Keeps curl from using signals for timeouts, which do not suit a process with several
    // threads.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_PROXY, "");
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    // A redirect is not followed: Post returns its body like any reply below 400, and
    // LastStatusCode tells it apart.
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    // Minimum and maximum share this one option, so the two values together pin the connection to
    // TLS 1.2.
    curl_easy_setopt(easy, CURLOPT_SSLVERSION,
                     static_cast<long>(CURL_SSLVERSION_TLSv1_2) | static_cast<long>(CURL_SSLVERSION_MAX_TLSv1_2));
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    // 2 requires the certificate to match the host name, in addition to the chain check above.
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Impl::OnWrite);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, impl_.get());
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Impl::OnHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, impl_.get());
    // curl calls the progress callback only while NOPROGRESS is 0.
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &Impl::OnProgress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, impl_.get());
    curl_easy_setopt(easy, CURLOPT_PREREQFUNCTION, &Impl::OnPrereq);
    curl_easy_setopt(easy, CURLOPT_PREREQDATA, impl_.get());
    curl_easy_setopt(easy, CURLOPT_OPENSOCKETFUNCTION, &Impl::OnOpenSocket);
    curl_easy_setopt(easy, CURLOPT_OPENSOCKETDATA, impl_.get());
    curl_easy_setopt(easy, CURLOPT_CLOSESOCKETFUNCTION, &Impl::OnCloseSocket);
    curl_easy_setopt(easy, CURLOPT_CLOSESOCKETDATA, impl_.get());
}

HttpClient::~HttpClient()
{
    // No transfer is attached outside Post; the connection cache belongs to
    // the multi handle and closes with it.
    curl_multi_cleanup(impl_->multi);
    // impl_ must outlive both cleanups, because closing cached connections calls OnCloseSocket on
    // it; as a member it is destroyed after this body.
    curl_easy_cleanup(impl_->easy);
}

void HttpClient::SetConnectTimeoutMs(int ms)
{
    impl_->connectTimeoutMs = ms;
}

// Not clamped: with 0 or less, an unfinished request times out at the first check after it has
// connected.
void HttpClient::SetReadTimeoutMs(int ms)
{
    impl_->readTimeoutMs = ms;
}

void HttpClient::SetTotalTimeoutMs(int ms)
{
    impl_->totalTimeoutMs = std::max(0, ms);
}

void HttpClient::SetMaxReplyBytes(std::size_t bytes)
{
    impl_->maxReplyBytes = bytes;
}

void HttpClient::SetCaFile(const std::string& path)
{
    impl_->caFile = path;
}

std::string HttpClient::Post(const std::string& url, const std::vector<HttpHeader>& headers, const std::string& body)
{
    RequireHttpScheme(url);
    Impl& s = *impl_;
    s.Begin();
    curl_slist* headerList = BuildHeaderList(headers);
    char errorText[CURL_ERROR_SIZE] = {0};
    s.Prepare(url, headerList, body, errorText);
    const Impl::Transfer transfer = s.Run();
    const bool aborted = s.End(headerList);

    const std::string detail = errorText[0] ? errorText : (transfer.done ? curl_easy_strerror(transfer.result) : "");
    s.ThrowIfIncomplete(transfer, aborted);
    if (transfer.result != CURLE_OK)
        s.ThrowCurlFailure(transfer.result, detail);

    long status = 0;
    curl_easy_getinfo(s.easy, CURLINFO_RESPONSE_CODE, &status);
    s.statusCode = static_cast<int>(status);
    if (status >= 400) {
        const std::string message = s.statusLine.empty() ? "HTTP/1.1 " + std::to_string(status) : s.statusLine;
        throw HttpProtocolError(static_cast<int>(status), std::move(s.body), message);
    }
    return std::move(s.body);
}

// Set once a transfer has completed, also when Post then throws for a status of 400 or more. It is
// 0 after a transfer that failed.
int HttpClient::LastStatusCode() const
{
    return impl_->statusCode;
}

void HttpClient::Cancel() noexcept
{
    {
        std::lock_guard guard(impl_->lock);
        impl_->cancelled = true;
    }
    // Called after the lock is released, because AbortRequest takes the same mutex, which is not
    // recursive. With cancelled already set, no new request can slip in between.
    AbortRequest();
}

// Ends the request in flight but leaves the client usable, unlike Cancel. Without a request it
// does nothing, so it cannot hit a later one.
void HttpClient::AbortRequest() noexcept
{
    std::lock_guard guard(impl_->lock);
    if (!impl_->inFlight)
        return;
    // Set before the sockets go down, so that Post reports the resulting errors as an abort.
    impl_->aborted = true;
    // Shut down, not closed: the descriptors still belong to curl, which closes them through
    // OnCloseSocket on the requesting thread.
    for (curl_socket_t fd : impl_->sockets)
        shutdown(fd, SHUT_RDWR);
    // Ends a wait in curl_multi_poll at once, also when no socket is open yet, as during name
    // lookup. curl allows this call from another thread.
    curl_multi_wakeup(impl_->multi);
}

} // namespace zantoro::http
