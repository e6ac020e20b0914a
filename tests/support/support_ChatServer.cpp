/*
 * Runs a chat endpoint over HTTP or HTTPS on the loopback address inside the test process, and
 * makes certificates for it with the openssl program. A POST becomes a ChatRequest, is recorded,
 * and goes to the current handler; the ChatReply it returns sets the status, a delay, and either a
 * whole body or a stream of chunks. Handlers run on the server's threads and may overlap. The
 * record and the handler are guarded by lock_, the stop flag by stopLock, whose signal ends
 * waiting replies when the server is destroyed.
 */
#include "support/support_ChatServer.h"

#include <sys/socket.h>

#include <netinet/in.h>

#include <arpa/inet.h>

// The build takes the system library's own defines (TLS, zlib, brotli) from
// its pkg-config file, so its classes are seen as they were compiled.
#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// POSIX leaves this declaration to the program. It has to stand outside the namespace to mean the
// C library's variable.
extern char** environ;

namespace zantoro::test {

namespace {

std::string Lower(std::string text)
{
    // Taken as unsigned char because tolower is undefined for negative values, which bytes above
    // 127 can be as plain char.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// Runs a program with an argument vector, output discarded; throws on failure.
void RunProgram(const std::vector<std::string>& args)
{
    // The pointers lead into args, which outlives the child's start. The cast is needed for the C
    // interface only; the strings are not changed.
    std::vector<char*> argv;
    for (const auto& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Applies to descriptors 1 and 2 of the child; the test's own output is not affected.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The result is an error number and tells only whether the program started. Whether it
    // succeeded is known after the wait.
    if (rc != 0)
        throw std::runtime_error("cannot start " + args[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    // An end by signal counts as a failure too. The message names args[1], so callers must pass at
    // least one argument after the program.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error(args[0] + " " + args[1] + " failed");
}

} // namespace

bool ChatRequest::HasHeader(const std::string& name) const
{
    // Names were stored in lower case on arrival, so the lookup must fold its argument as well.
    return headers.count(Lower(name)) > 0;
}

std::string ChatRequest::Header(const std::string& name) const
{
    auto it = headers.find(Lower(name));
    // A missing header and an empty one look alike here; HasHeader tells them apart.
    return it == headers.end() ? std::string() : it->second;
}

// Makes a private authority and a server certificate signed by it. The order is fixed: the signing
// step needs the authority's key and the server's request, both made before. A client accepts the
// server only if it is given caFile.
TestCertificates MakeTestCertificates(const std::string& folder)
{
    TestCertificates files{folder + "/ca.pem", folder + "/server.pem", folder + "/server.key"};
    const std::string caKey = folder + "/ca.key";
    const std::string csr = folder + "/server.csr";
    const std::string ext = folder + "/server.ext";
    {
        // The inner scope closes the file, so its text is on disk before openssl reads it.
        std::ofstream out(ext);
        // Clients connect by address, and they compare it with this list, so the IP entry is
        // needed besides the name.
        out << "subjectAltName=IP:127.0.0.1,DNS:localhost\n"
               "basicConstraints=CA:FALSE\n"
               "keyUsage=digitalSignature,keyEncipherment\n"
               "extendedKeyUsage=serverAuth\n";
    }
    // Keys are written without a passphrase (-nodes), as openssl would otherwise stop and ask for
    // one.
    RunProgram({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", caKey, "-out", files.caFile,
                "-days", "2", "-subj", "/CN=Zantoro Test CA", "-addext", "basicConstraints=critical,CA:TRUE", "-addext",
                "keyUsage=critical,keyCertSign,cRLSign"});
    RunProgram({"openssl", "req", "-newkey", "rsa:2048", "-nodes", "-keyout", files.keyFile, "-out", csr, "-subj",
                "/CN=127.0.0.1"});
    // The request carries no extensions, so they have to be added while signing.
    RunProgram({"openssl", "x509", "-req", "-in", csr, "-CA", files.caFile, "-CAkey", caKey, "-CAcreateserial", "-out",
                files.certFile, "-days", "2", "-extfile", ext});
    return files;
}

TestCertificates MakeSelfSignedCertificate(const std::string& folder)
{
    // The authority entry stays empty: the certificate is signed with its own key.
    TestCertificates files{"", folder + "/self.pem", folder + "/self.key"};
    RunProgram({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", files.keyFile, "-out",
                files.certFile, "-days", "2", "-subj", "/CN=127.0.0.1", "-addext",
                "subjectAltName=IP:127.0.0.1,DNS:localhost"});
    return files;
}

std::string MakeCertificateFolder(const std::string& caFile, const std::string& folder)
{
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(caFile, folder + "/ca.pem", std::filesystem::copy_options::overwrite_existing);
    // OpenSSL looks up authorities in a folder by file names made from a hash of the subject. This
    // creates those names; the copied file alone would not be found.
    RunProgram({"openssl", "rehash", folder});
    return folder;
}

// Holds either a plain or a TLS server behind the common base. The lock guards only the stop flag,
// and the signal wakes replies that are waiting.
struct ChatServer::Impl {
    std::unique_ptr<httplib::Server> server;
    std::thread listener;
    std::mutex stopLock;
    std::condition_variable stopSignal;
    bool stopping = false;
};

namespace {

// The library listens with a queue of 5 connection requests. A full pool of
// workers connecting at once overflows it, and the connections left out wait
// a second for the kernel to try again; real servers listen with far longer
// queues. Listening again on the bound socket lengthens its queue.
void LengthenListenQueue(int port)
{
    // The socket is searched for by trying descriptor numbers. Closed numbers and other kinds of
    // files fail in getsockname and are passed over; if nothing matches, the queue keeps its
    // length.
    for (int fd = 0; fd < 4096; ++fd) {
        sockaddr_in address{};
        socklen_t length = sizeof address;
        int listening = 0;
        socklen_t flagLength = sizeof listening;
        // The port alone would not do, because an accepted connection has the same local port as
        // the socket that listens.
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0 || address.sin_family != AF_INET ||
            ntohs(address.sin_port) != port ||
            getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &flagLength) != 0 || !listening)
            continue;
        ::listen(fd, 128);
        return;
    }
}

} // namespace

ChatServer::ChatServer(ChatHandler handler) : impl_(std::make_unique<Impl>())
{
    impl_->server = std::make_unique<httplib::Server>();
    Begin(std::move(handler));
}

ChatServer::ChatServer(ChatHandler handler, const TestCertificates& tls) : impl_(std::make_unique<Impl>()), tls_(true)
{
    auto server = std::make_unique<httplib::SSLServer>(tls.certFile.c_str(), tls.keyFile.c_str());
    // A certificate or key that can't be loaded shows up here, before any thread is started.
    if (!server->is_valid())
        throw std::runtime_error("TLS server cannot load its certificate");
    impl_->server = std::move(server);
    Begin(std::move(handler));
}

void ChatServer::Begin(ChatHandler handler)
{
    // A null handler is replaced by one that answers "ok" to every request.
    handler_ = handler ? std::move(handler) : [](const ChatRequest&, int) { return Answer("ok"); };
    auto& server = *impl_->server;
    // Every client keeps its connection open between requests, and each open
    // connection holds one server thread: room for a full pool of workers.
    server.new_task_queue = [] { return new httplib::ThreadPool(72); };
    // Small chunks go out at once instead of being held back to be joined with later ones.
    server.set_tcp_nodelay(true);
    // High enough that the server does not end a connection for its number of requests; 3 idle
    // seconds end it instead.
    server.set_keep_alive_max_count(1000000);
    server.set_keep_alive_timeout(3);
    // Takes a POST to any path. The function keeps a pointer to this object, so the server must be
    // stopped before the members go away.
    server.Post(".*", [this](const httplib::Request& req, httplib::Response& res) {
        ChatRequest request;
        request.method = req.method;
        request.path = req.path;
        for (const auto& [name, value] : req.headers)
            request.headers[Lower(name)] = value;
        request.body = req.body;
        request.remotePort = req.remote_port;
        // The last argument turns exceptions off. A body that is not JSON gives a discarded value,
        // which becomes null, so handlers still see the request and its raw body.
        request.json = nlohmann::ordered_json::parse(req.body, nullptr, false);
        if (request.json.is_discarded())
            request.json = nullptr;
        ChatReply reply = Handle(std::move(request));
        if (reply.delay.count() > 0) {
            std::unique_lock guard(impl_->stopLock);
            // Waits on the signal and does not sleep, so destroying the server cuts a long delay
            // short.
            impl_->stopSignal.wait_for(guard, reply.delay, [this] { return impl_->stopping; });
        }
        res.status = reply.status;
        if (reply.chunks) {
            // The library calls this function after the handler has returned, again and again
            // until it is done. It therefore owns copies of the generator and the interval, and n
            // counts the chunks from 0.
            res.set_chunked_content_provider(
                reply.contentType, [this, chunks = reply.chunks, interval = reply.chunkInterval,
                                    n = std::size_t{0}](std::size_t, httplib::DataSink& sink) mutable {
                    if (interval.count() > 0) {
                        // The pause comes before each chunk, the empty last one included: 3 chunks
                        // at 100 ms end after about 400 ms.
                        std::unique_lock guard(impl_->stopLock);
                        if (impl_->stopSignal.wait_for(guard, interval, [this] { return impl_->stopping; }))
                            return false;
                    } else if (Stopping()) {
                        // Returning false breaks the stream off without a proper end, which a
                        // client sees as a cut connection.
                        return false;
                    }
                    const std::string chunk = chunks(n++);
                    // An empty chunk is the generator's sign that the stream ends normally.
                    if (chunk.empty()) {
                        sink.done();
                        return true;
                    }
                    // Fails once the client has gone; such a chunk is not added to streamed_.
                    if (!sink.write(chunk.data(), chunk.size()))
                        return false;
                    streamed_ += static_cast<std::int64_t>(chunk.size());
                    return true;
                });
        } else {
            res.set_content(reply.body, reply.contentType.c_str());
        }
    });
    port_ = server.bind_to_any_port("127.0.0.1");
    if (port_ <= 0)
        throw std::runtime_error("chat server cannot bind to 127.0.0.1");
    // Needs the port just bound, and runs before the listener thread starts accepting.
    LengthenListenQueue(port_);
    impl_->listener = std::thread([&server] { server.listen_after_bind(); });
    // Returns only when the server is running, so a test can connect, or destroy it, straight
    // away.
    while (!server.is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

ChatServer::~ChatServer()
{
    {
        std::lock_guard guard(impl_->stopLock);
        // Set under the lock, so a reply about to wait can't miss the signal that follows. Waking
        // the replies comes before stop and join, since a worker still in its delay would hold up
        // the join.
        impl_->stopping = true;
    }
    impl_->stopSignal.notify_all();
    impl_->server->stop();
    if (impl_->listener.joinable())
        impl_->listener.join();
}

bool ChatServer::Stopping() const
{
    std::lock_guard guard(impl_->stopLock);
    return impl_->stopping;
}

ChatReply ChatServer::Handle(ChatRequest request)
{
    ChatHandler handler;
    int index = 0;
    {
        // Index and record are made under one lock, so the index a handler gets is the request's
        // place in the list even when several arrive together.
        std::lock_guard guard(lock_);
        index = static_cast<int>(requests_.size());
        requests_.push_back(request);
        handler = handler_;
    }
    // Called on a copy and without the lock, so a slow handler does not hold up others and may
    // itself call Requests or SetHandler.
    return handler(request, index);
}

std::string ChatServer::BaseUrl() const
{
    return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) + "/v1";
}

void ChatServer::SetHandler(ChatHandler handler)
{
    // Holds for requests recorded from now on; those already past that point finish with the
    // handler they copied.
    std::lock_guard guard(lock_);
    handler_ = std::move(handler);
}

std::vector<ChatRequest> ChatServer::Requests() const
{
    std::lock_guard guard(lock_);
    return requests_;
}

int ChatServer::RequestCount() const
{
    std::lock_guard guard(lock_);
    return static_cast<int>(requests_.size());
}

void ChatServer::ClearRequests()
{
    std::lock_guard guard(lock_);
    // The index comes from the size of the list, so the next request is number 0 again.
    requests_.clear();
}

std::string ChatServer::AnswerBody(const std::string& content, std::int64_t totalTokens,
                                   const std::string& finishReason)
{
    // The ordered type writes the keys in the order given here. The whole token count is booked as
    // completion, so the parts add up to the total.
    nlohmann::ordered_json body = {
        {"id", "chatcmpl-test"},
        {"object", "chat.completion"},
        {"choices",
         {{{"index", 0}, {"message", {{"role", "assistant"}, {"content", content}}}, {"finish_reason", finishReason}}}},
        {"usage", {{"prompt_tokens", 0}, {"completion_tokens", totalTokens}, {"total_tokens", totalTokens}}}};
    return body.dump();
}

ChatReply ChatServer::Answer(const std::string& content, std::int64_t totalTokens)
{
    ChatReply reply;
    // Status and content type keep the defaults of ChatReply.
    reply.body = AnswerBody(content, totalTokens);
    return reply;
}

ChatReply ChatServer::Status(int status, const std::string& body)
{
    ChatReply reply;
    reply.status = status;
    reply.body = body;
    return reply;
}

// Finds a port on which a connection is refused: the system picks a free one, and the socket is
// closed without ever listening.
int ClosedPort()
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port is still 0 from the initialisation, which asks the system to choose; getsockname
    // then reads the choice.
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
}

} // namespace zantoro::test
