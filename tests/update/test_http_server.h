#pragma once
// A small HTTP/1.1 server on 127.0.0.1 for the update tests, on plain sockets
// so that it can keep every request byte for byte (header spelling, spacing
// and the body's trailing NUL) and behave in ways a well-made server never
// does: answer nothing, drip a byte at a time, or speak TLS with a
// certificate nobody trusts.
//
// One connection is served at a time on the server's own thread; each
// request is answered by the responder with the raw request in hand. The
// log (requests, connections, TLS handshakes) is what tests wait on.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace korvath::test {

struct HttpReply {
  enum class Kind {
    kAnswer,  // status line, Content-Length, body, then close
    kSilent,  // read the request, never answer, hold the connection until the client leaves
    kDrip,    // send the headers of a long body, then one byte every dripMs until the client leaves
  };
  Kind kind = Kind::kAnswer;
  int status = 200;
  std::string body;
  int dripMs = 200;
};

class TestHttpServer {
 public:
  using Responder = std::function<HttpReply(const std::string& request)>;
  enum class Transport { kPlain, kTls };

  // Listens at once on an ephemeral port. kTls: a fresh self-signed
  // certificate for 127.0.0.1 (its PEM in CertificateFile()).
  explicit TestHttpServer(Responder responder, Transport transport = Transport::kPlain);
  ~TestHttpServer();
  TestHttpServer(const TestHttpServer&) = delete;
  TestHttpServer& operator=(const TestHttpServer&) = delete;

  bool Listening() const { return listenFd_ >= 0; }
  uint16_t Port() const { return port_; }
  // "http://127.0.0.1:<port>/" or "https://...".
  std::string BaseUrl() const;
  const std::filesystem::path& CertificateFile() const { return certificateFile_; }

  // Every complete request received, raw bytes, in order.
  std::vector<std::string> Requests() const;
  int Connections() const;
  int TlsHandshakes() const;    // completed handshakes
  int ClosedByClient() const;   // connections the client ended while the server still held them

  // Waits up to `limit` for `ready` to hold, checking it after every change
  // of the log.
  bool WaitFor(const std::function<bool()>& ready, std::chrono::milliseconds limit = std::chrono::seconds(20)) const;

 private:
  struct Tls;
  void Serve();
  void ServeOne(int fd);
  // Applies a change to the log under its lock and wakes the waiters.
  void Changed(const std::function<void()>& change);

  Responder responder_;
  Transport transport_;
  int listenFd_ = -1;
  int stopFd_ = -1;
  uint16_t port_ = 0;
  std::filesystem::path certificateFile_;
  Tls* tls_ = nullptr;

  mutable std::mutex lock_;
  mutable std::condition_variable changed_;
  std::vector<std::string> requests_;
  int connections_ = 0;
  int handshakes_ = 0;
  int closedByClient_ = 0;
  uint64_t generation_ = 0;
  std::thread thread_;
};

// A port on 127.0.0.1 where a request finds no server: bound but never
// listening, so a connection is refused, and held for the object's lifetime
// so that no other test's server can take it meanwhile.
class RefusingPort {
 public:
  RefusingPort();
  ~RefusingPort();
  RefusingPort(const RefusingPort&) = delete;
  RefusingPort& operator=(const RefusingPort&) = delete;
  uint16_t Port() const { return port_; }
  std::string Url(const std::string& path) const;

 private:
  int fd_ = -1;
  uint16_t port_ = 0;
};

}  // namespace korvath::test
