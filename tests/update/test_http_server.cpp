/*
 * Serves HTTP/1.1 on a loopback port from one background thread. It takes connections one at a
 * time, reads each request whole (headers plus Content-Length bytes of body), passes the raw bytes
 * to the responder, then answers, stays silent or drips according to the reply kind. The
 * constructor makes the listening socket, an eventfd used as the stop signal and, for TLS, a fresh
 * key and self-signed certificate; the destructor signals the eventfd, joins the thread and
 * removes the certificate file. The request log and counters sit under one mutex, and every change
 * goes through Changed so that WaitFor wakes on it. RefusingPort binds a loopback port without
 * listening, so connections to it are refused.
 */
#include "update/test_http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>

namespace korvath::test {

// The server's TLS side: a key and a self-signed certificate made for this run.
struct TestHttpServer::Tls {
  // Owned by this struct and freed with it; the server creates a Tls only for Transport::kTls.
  SSL_CTX* context = nullptr;
  ~Tls() {
    if (context) SSL_CTX_free(context);
  }
};

namespace {

// The tests talk to 127.0.0.1 directly, whatever proxy the machine running
// them sets: set before main, while the process has one thread.
const bool kLoopbackWithoutProxy = [] {
  ::setenv("no_proxy", "127.0.0.1,localhost", 1);
  ::setenv("NO_PROXY", "127.0.0.1,localhost", 1);
  // The value only anchors the lambda, so that setenv runs during static initialization.
  return true;
}();

// Longest a single request may take to arrive; the tests' clients send at once.
constexpr int kRequestReadMs = 10000;

X509* MakeCertificate(EVP_PKEY* key) {
  X509* cert = X509_new();
  // X509 versions count from zero, so 2 is version 3, the one that carries extensions such as the
  // subjectAltName below.
  X509_set_version(cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
  X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert), 24 * 3600);
  X509_set_pubkey(cert, key);
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1,
                             0);
  X509_set_issuer_name(cert, name);
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  // Issuer and subject certificate are both cert, as in any self-signed certificate; no request or
  // CRL is involved.
  X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
  // If the extension cannot be built, the certificate is signed without it.
  if (X509_EXTENSION* san = X509V3_EXT_conf_nid(nullptr, &ctx, NID_subject_alt_name, "IP:127.0.0.1")) {
    X509_add_ext(cert, san, -1);
    X509_EXTENSION_free(san);
  }
  X509_sign(cert, key, EVP_sha256());
  return cert;
}

// The header block's Content-Length, or 0.
size_t ContentLength(const std::string& head) {
  // Lowercasing makes the header match case-insensitive.
  std::string lower(head);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  // The leading CRLF ties the match to the start of a header line, so a header such as
  // X-Content-Length does not match; the caller keeps the last header's CRLF for the same reason.
  const size_t at = lower.find("\r\ncontent-length:");
  if (at == std::string::npos) return 0;
  // 17 is the length of the searched text. strtoull skips the spaces after the colon, so
  // "Content-Length:42" and "Content-Length: 42" both give 42, and a value with no digits gives 0.
  return static_cast<size_t>(std::strtoull(lower.c_str() + at + 17, nullptr, 10));
}

// One connection's byte stream, plain or TLS.
struct Stream {
  // The connected socket; Serve closes it after ServeOne returns.
  int fd;
  // The server's eventfd, which becomes readable once the destructor signals a stop.
  int stopFd;
  // Set only after a successful handshake; every read and write then goes through it.
  SSL* ssl = nullptr;

  // Waits until the socket is readable or the server stops; false on stop or time-out.
  bool WaitReadable(int timeoutMs) const {
    // Bytes OpenSSL has already decrypted into its buffer do not make the socket readable, so they
    // are checked first; otherwise poll could wait for data that was already received.
    if (ssl && SSL_pending(ssl) > 0) return true;
    pollfd p[2] = {{fd, POLLIN, 0}, {stopFd, POLLIN, 0}};
    // A poll error and a time-out both count as not readable.
    if (::poll(p, 2, timeoutMs) <= 0) return false;
    // A stop wins even when the socket is readable at the same moment.
    return (p[1].revents & POLLIN) == 0;
  }
  // >0 bytes, 0 closed, <0 error.
  int Read(char* buffer, int size) const {
    // SSL_read, like recv, returns 0 or less on close or error, so the caller treats both the same
    // way.
    if (ssl) return SSL_read(ssl, buffer, size);
    return static_cast<int>(::recv(fd, buffer, static_cast<size_t>(size), 0));
  }
  // Loops over partial writes until every byte is sent.
  bool Write(const std::string& bytes) const {
    size_t at = 0;
    while (at < bytes.size()) {
      // MSG_NOSIGNAL makes a send to a client that has already closed fail with an error instead
      // of raising SIGPIPE, which would end the test process.
      const int n = ssl ? SSL_write(ssl, bytes.data() + at, static_cast<int>(bytes.size() - at))
                        : static_cast<int>(::send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL));
      // Zero or less means the peer left or an error occurred; the caller then stops sending.
      if (n <= 0) return false;
      at += static_cast<size_t>(n);
    }
    return true;
  }
};

}  // namespace

// A TLS set-up failure is reported on stderr and leaves CertificateFile() empty, but the server
// still goes on to listen.
TestHttpServer::TestHttpServer(Responder responder, Transport transport)
    : responder_(std::move(responder)), transport_(transport) {
  if (transport_ == Transport::kTls) {
    tls_ = new Tls;
    // A P-256 EC key; if it is null, cert stays null too and the set-up failure branch is taken.
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* cert = key ? MakeCertificate(key) : nullptr;
    tls_->context = SSL_CTX_new(TLS_server_method());
    if (!cert || !tls_->context || SSL_CTX_use_certificate(tls_->context, cert) != 1 ||
        SSL_CTX_use_PrivateKey(tls_->context, key) != 1) {
      std::fprintf(stderr, "test server: no TLS set-up\n");
    } else {
      // mkstemp replaces the six X's and creates a file with a unique name; the destructor removes
      // it.
      char name[] = "/tmp/korvath-test-cert-XXXXXX";
      const int fd = ::mkstemp(name);
      if (fd >= 0) {
        FILE* out = ::fdopen(fd, "w");
        PEM_write_X509(out, cert);
        std::fclose(out);
        certificateFile_ = name;
      }
    }
    // The context keeps its own references to the certificate and key, so these local references
    // are released.
    if (cert) X509_free(cert);
    if (key) EVP_PKEY_free(key);
  }
  // The address is zeroed apart from family and host, so port 0 lets the kernel pick a free port,
  // which getsockname then reports.
  listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (listenFd_ < 0 || ::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listenFd_, 16) != 0 ||
      ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    // On any failure Listening() reports false and no stop fd or thread is made, so the destructor
    // has nothing to signal or join.
    if (listenFd_ >= 0) ::close(listenFd_);
    listenFd_ = -1;
    return;
  }
  port_ = ntohs(address.sin_port);
  // poll sees the eventfd as readable once it has been written to; it is the single stop signal
  // that every wait in Serve and ServeOne watches.
  stopFd_ = ::eventfd(0, EFD_CLOEXEC);
  // Started last, once every member that Serve reads has been set.
  thread_ = std::thread([this] { Serve(); });
}

// Writing to the eventfd wakes Serve's poll and any wait inside ServeOne, so the join returns even
// while a silent or dripping reply holds a connection.
TestHttpServer::~TestHttpServer() {
  if (stopFd_ >= 0) {
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(stopFd_, &one, sizeof one);
  }
  // Joined before the descriptors close, because the thread polls both of them.
  if (thread_.joinable()) thread_.join();
  if (listenFd_ >= 0) ::close(listenFd_);
  if (stopFd_ >= 0) ::close(stopFd_);
  if (!certificateFile_.empty()) {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove(certificateFile_, ec);
  }
  delete tls_;
}

std::string TestHttpServer::BaseUrl() const {
  return std::string(transport_ == Transport::kTls ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) +
         "/";
}

std::vector<std::string> TestHttpServer::Requests() const {
  std::lock_guard<std::mutex> hold(lock_);
  // Copied under the lock, so the caller gets a snapshot that later requests do not change.
  return requests_;
}

int TestHttpServer::Connections() const {
  std::lock_guard<std::mutex> hold(lock_);
  return connections_;
}

int TestHttpServer::TlsHandshakes() const {
  std::lock_guard<std::mutex> hold(lock_);
  return handshakes_;
}

int TestHttpServer::ClosedByClient() const {
  std::lock_guard<std::mutex> hold(lock_);
  return closedByClient_;
}

// Returns true as soon as ready holds; otherwise sleeps until the generation moves or the deadline
// passes. For example, a wait for Requests().size() == 1 checks once and finds it false, wakes
// when Changed logs the request and bumps the generation, checks again and returns true.
bool TestHttpServer::WaitFor(const std::function<bool()>& ready, std::chrono::milliseconds limit) const {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::unique_lock<std::mutex> hold(lock_);
  while (true) {
    // Read under the lock before the check, so any change made after it leaves generation_
    // different from seen.
    const uint64_t seen = generation_;
    // The predicate takes the lock itself, through the accessors.
    hold.unlock();
    if (ready()) return true;
    hold.lock();
    // Every change of the log bumps the generation under the lock, so a
    // change between the check and this wait is never missed.
    if (!changed_.wait_until(hold, deadline, [&] { return generation_ != seen; })) {
      hold.unlock();
      // One last check at the deadline, so a change that landed just as time ran out still counts.
      return ready();
    }
  }
}

void TestHttpServer::Changed(const std::function<void()>& change) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    change();
    ++generation_;
  }
  // Notifying after the lock is released lets woken waiters take it at once.
  changed_.notify_all();
}

// Connections are handled inline, so a second client waits in the listen backlog of 16 until the
// current one is done.
void TestHttpServer::Serve() {
  while (true) {
    pollfd p[2] = {{listenFd_, POLLIN, 0}, {stopFd_, POLLIN, 0}};
    // A failed poll, for example one interrupted by a signal, is retried.
    if (::poll(p, 2, -1) < 0) continue;
    // The stop is checked before accept, so no pending connection is taken after the destructor
    // has signalled.
    if (p[1].revents & POLLIN) return;
    if (!(p[0].revents & POLLIN)) continue;
    const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    // Counted before any handshake or request read, so Connections() includes clients that fail
    // TLS or send nothing.
    Changed([this] { ++connections_; });
    ServeOne(fd);
    ::close(fd);
  }
}

void TestHttpServer::ServeOne(int fd) {
  Stream stream{fd, stopFd_};
  if (tls_) {
    stream.ssl = SSL_new(tls_->context);
    SSL_set_fd(stream.ssl, fd);
    // A failed handshake, such as a client refusing the certificate, ends the connection with no
    // handshake counted and no request logged.
    const bool ok = SSL_accept(stream.ssl) == 1;
    if (!ok) {
      SSL_free(stream.ssl);
      // Clears OpenSSL's per-thread error queue so that this failure does not show up in a later
      // call on the server thread.
      ERR_clear_error();
      return;
    }
    Changed([this] { ++handshakes_; });
  }

  // The request: the header block, then Content-Length bytes of body.
  std::string request;
  size_t headEnd = std::string::npos;
  size_t wanted = 0;
  bool complete = false;
  char chunk[4096];
  while (!complete) {
    // Gives up after kRequestReadMs without data, or on a stop.
    if (!stream.WaitReadable(kRequestReadMs)) break;
    const int n = stream.Read(chunk, sizeof chunk);
    // A close or error before the request is complete leaves complete false, so nothing is
    // answered or logged.
    if (n <= 0) break;
    request.append(chunk, static_cast<size_t>(n));
    if (headEnd == std::string::npos) {
      headEnd = request.find("\r\n\r\n");
      // For example, with headers ending at index 120 and Content-Length 42, wanted is 120 + 4 +
      // 42 = 166 bytes. The + 2 keeps the final header's CRLF for ContentLength's match.
      if (headEnd != std::string::npos) wanted = headEnd + 4 + ContentLength(request.substr(0, headEnd + 2));
    }
    // Any bytes beyond wanted stay in request and are logged with it.
    complete = headEnd != std::string::npos && request.size() >= wanted;
  }

  if (complete) {
    const HttpReply reply = responder_(request);
    // Logged after the responder has decided but before any reply bytes go out, so a client that
    // sees a reply always finds its request already in the log.
    Changed([&] { requests_.push_back(request); });
    switch (reply.kind) {
      case HttpReply::Kind::kAnswer:
        // A fixed reason phrase follows the reply's status; Connection: close tells the client
        // that the body ends the exchange.
        stream.Write("HTTP/1.1 " + std::to_string(reply.status) + " Reply\r\nContent-Type: application/json\r\n" +
                     "Content-Length: " + std::to_string(reply.body.size()) + "\r\nConnection: close\r\n\r\n" +
                     reply.body);
        break;
      case HttpReply::Kind::kSilent: {
        // Hold the connection until the client leaves (or the server stops).
        bool clientLeft = false;
        // Whatever the client sends is read and discarded. Only a read of 0 or less counts as the
        // client leaving; a stop ends the loop without counting.
        while (stream.WaitReadable(-1)) {
          if (stream.Read(chunk, sizeof chunk) <= 0) {
            clientLeft = true;
            break;
          }
        }
        if (clientLeft) Changed([this] { ++closedByClient_; });
        break;
      }
      case HttpReply::Kind::kDrip: {
        // Announces a million-byte body that is never sent in full, so the client keeps waiting
        // for more.
        bool alive = stream.Write("HTTP/1.1 200 Reply\r\nContent-Length: 1000000\r\n\r\n");
        while (alive) {
          // Between bytes, a client that leaves wakes us (readable: EOF).
          pollfd p[2] = {{fd, POLLIN, 0}, {stopFd_, POLLIN, 0}};
          // Each dripMs time-out sends one more byte. A readable socket here means EOF or stray
          // client data, and both are counted as the client leaving.
          const int ready = ::poll(p, 2, reply.dripMs);
          if (ready > 0 && (p[1].revents & POLLIN)) break;
          if (ready > 0 && (p[0].revents & (POLLIN | POLLHUP | POLLERR))) {
            Changed([this] { ++closedByClient_; });
            break;
          }
          // A failed write ends the drip without counting the connection as closed by the client.
          alive = stream.Write("x");
        }
        break;
      }
    }
  }
  // Sends the TLS close alert and frees the session; Serve closes the socket itself after this
  // returns.
  if (stream.ssl) {
    SSL_shutdown(stream.ssl);
    SSL_free(stream.ssl);
  }
}

// Bound but never listening, so the kernel assigns a port and refuses connections to it. port_
// stays 0 on failure, which the tests check before use.
RefusingPort::RefusingPort() {
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
    port_ = ntohs(address.sin_port);
}

RefusingPort::~RefusingPort() {
  if (fd_ >= 0) ::close(fd_);
}

std::string RefusingPort::Url(const std::string& path) const {
  // The path is given without a leading slash, since one is added here.
  return "http://127.0.0.1:" + std::to_string(port_) + "/" + path;
}

}  // namespace korvath::test
