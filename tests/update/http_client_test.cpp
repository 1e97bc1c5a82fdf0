// The HTTP client against a real server on 127.0.0.1: what it accepts and
// refuses, what it returns, the request bytes on the wire, TLS trust, and
// how a stop or a dead server ends a request.
#include <gtest/gtest.h>

#include <future>
#include <string>
#include <vector>

#include "update/http_client.h"
#include "update/test_http_server.h"

namespace korvath::http {
namespace {

using test::HttpReply;
using test::TestHttpServer;

constexpr auto kGenerous = std::chrono::seconds(20);


HttpReply Answer(std::string body, int status = 200) {
  HttpReply reply;
  reply.body = std::move(body);
  reply.status = status;
  return reply;
}

// A server that holds the request and never finishes its reply (a byte
// every 20 ms for the dripping one).
HttpReply Misbehaving(HttpReply::Kind kind) {
  HttpReply reply;
  reply.kind = kind;
  reply.dripMs = 20;
  return reply;
}

struct Outcome {
  int result = 0;
  uint32_t lastError = 0;
  long status = -1;
  std::vector<uint8_t> output;
};

Outcome Ask(HttpClient& client, std::string_view method, std::string_view url, const std::string& body,
            size_t capacity, std::stop_token stop = {}) {
  Outcome o;
  // Filled with a marker byte so that what was written, and what was not, shows.
  o.output.assign(capacity + 8, 0xEE);
  HttpRequestArgs args;
  args.method = method;
  args.url = url;
  args.body = reinterpret_cast<const uint8_t*>(body.data());
  args.bodyLength = body.size();
  args.output = o.output.data();
  args.capacity = capacity;
  args.stop = stop;
  args.statusCode = &o.status;
  o.result = client.Request(args);
  o.lastError = client.LastError();
  return o;
}

std::string Text(const Outcome& o, size_t n) { return std::string(o.output.begin(), o.output.begin() + n); }

// ---- results: accepted and refused methods, URLs, servers, capacities

struct ResultCase {
  const char* name;
  const char* method;
  enum class Target { kServer, kNoServer, kEmptyUrl } target;
  std::string replyBody;
  int replyStatus;
  size_t capacity;
  // Expected:
  int result;
  uint32_t lastError;       // checked when `checkError`
  bool checkError;
  std::string output;       // the first bytes of the output
  bool serverAsked;         // the server logged this request
  const char* requestLine;  // its first line
  long status;
};

TEST(HttpClient, ResultsOfRequests) {
  const std::string reply = R"({"version":"0124"})";
  const std::string longReply(5000, 'r');
  const std::vector<ResultCase> cases = {
      {"lower-case post is accepted and sent as POST", "post", ResultCase::Target::kServer, reply, 200, 1024,
       static_cast<int>(reply.size()), 0, false, reply, true, "POST /api/updates HTTP/1.1", 200},
      {"GET is accepted", "GET", ResultCase::Target::kServer, reply, 200, 1024, static_cast<int>(reply.size()), 0,
       false, reply, true, "GET /api/updates HTTP/1.1", 200},
      {"PUT is refused with 87", "PUT", ResultCase::Target::kServer, reply, 200, 1024, -1, kErrorBadMethod, true, "",
       false, "", 0},
      {"empty URL is refused with 3", "POST", ResultCase::Target::kEmptyUrl, reply, 200, 1024, -1, kErrorEmptyUrl,
       true, "", false, "", 0},
      {"no server: NO_LINK_SERVER and 0", "POST", ResultCase::Target::kNoServer, reply, 200, 1024, 0,
       kCurlErrorBase + 7, true, "NO_LINK_SERVER", false, "", 0},
      {"no server, small buffer: the marker is cut", "POST", ResultCase::Target::kNoServer, reply, 200, 5, 0,
       kCurlErrorBase + 7, true, "NO_LI", false, "", 0},
      {"a longer reply is cut at the capacity", "POST", ResultCase::Target::kServer, longReply, 200, 1000, 1000, 0,
       false, longReply.substr(0, 1000), true, "POST /api/updates HTTP/1.1", 200},
      {"a reply that fills the capacity exactly", "POST", ResultCase::Target::kServer, longReply, 200, 5000, 5000, 0,
       false, longReply, true, "POST /api/updates HTTP/1.1", 200},
      {"an error status still returns its body and status", "POST", ResultCase::Target::kServer, "oops", 500, 1024,
       4, 0, false, "oops", true, "POST /api/updates HTTP/1.1", 500},
  };
  for (const ResultCase& c : cases) {
    SCOPED_TRACE(c.name);
    TestHttpServer server([&](const std::string&) { return Answer(c.replyBody, c.replyStatus); });
    ASSERT_TRUE(server.Listening());
    const test::RefusingPort refusing;
    ASSERT_NE(refusing.Port(), 0);
    std::string url = server.BaseUrl() + "api/updates";
    if (c.target == ResultCase::Target::kNoServer) url = refusing.Url("api/updates");
    if (c.target == ResultCase::Target::kEmptyUrl) url.clear();
    HttpClient client;
    const Outcome o = Ask(client, c.method, url, std::string("a=1\0", 4), c.capacity);
    EXPECT_EQ(o.result, c.result);
    if (c.checkError) {
      EXPECT_EQ(o.lastError, c.lastError);
    }
    EXPECT_EQ(Text(o, c.output.size()), c.output);
    // Nothing beyond what was stored (the capacity, or the marker) is touched.
    const size_t written = c.output.size();
    EXPECT_EQ(o.output[written], 0xEE);
    EXPECT_EQ(o.status, c.status);

    // Fence: one more request that surely arrives; the server's log then
    // holds it alone, or the case's request before it.
    HttpClient fence;
    ASSERT_EQ(Ask(fence, "POST", server.BaseUrl() + "fence", "", 64).status, c.replyStatus);
    const std::vector<std::string> requests = server.Requests();
    ASSERT_EQ(requests.size(), c.serverAsked ? 2u : 1u);
    if (c.serverAsked) {
      EXPECT_EQ(requests[0].substr(0, requests[0].find("\r\n")), c.requestLine);
    }
    EXPECT_EQ(server.Connections(), c.serverAsked ? 2 : 1);
  }
}

// ---- the request on the wire, byte for byte

TEST(HttpClient, RequestBytesOnTheWire) {
  struct Case {
    const char* name;
    std::string body;
  };
  // The update check's form with its trailing NUL; a body long enough (over
  // 1 MiB) that libcurl would otherwise ask "Expect: 100-continue" and wait
  // for the server's go; an empty body.
  std::string big(1536 * 1024, 'b');
  big[100] = '\0';
  big.back() = '\0';
  const std::vector<Case> cases = {
      {"form with trailing NUL", std::string("app_key=PELIN_1_PN73Q21C_MS_1&version=123\0", 42)},
      {"long body with NULs inside", big},
      {"empty body", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestHttpServer server([](const std::string&) { return Answer("{}"); });
    ASSERT_TRUE(server.Listening());
    HttpClient client;
    const Outcome o = Ask(client, "POST", server.BaseUrl() + "api/updates", c.body, 64);
    ASSERT_EQ(o.result, 2);
    const std::vector<std::string> requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    const std::string expectedHead = "POST /api/updates HTTP/1.1\r\n"
                                     "Host: 127.0.0.1:" +
                                     std::to_string(server.Port()) +
                                     "\r\n"
                                     "User-Agent: WinHTTP Client/1.0\r\n"
                                     "Content-Length:" +
                                     std::to_string(c.body.size()) +
                                     "\r\n"
                                     "Content-Type: application/x-www-form-urlencoded\r\n"
                                     "Accept:application/prs.Pelin.v1+json\r\n"
                                     "\r\n";
    const std::string& got = requests[0];
    EXPECT_EQ(got.substr(0, got.find("\r\n\r\n") + 4), expectedHead);
    // The body compared whole; on a difference only its sizes are shown.
    EXPECT_TRUE(got.size() >= expectedHead.size() && got.compare(expectedHead.size(), std::string::npos, c.body) == 0)
        << "body of " << got.size() - std::min(got.size(), expectedHead.size()) << " bytes, expected "
        << c.body.size();
  }
}

// ---- TLS: a certificate nobody vouches for is refused before anything is sent

TEST(HttpClient, SelfSignedServerIsRefused) {
  TestHttpServer server([](const std::string&) { return Answer(R"({"version":"1"})"); },
                        TestHttpServer::Transport::kTls);
  ASSERT_TRUE(server.Listening());
  ASSERT_FALSE(server.CertificateFile().empty());
  const std::string url = server.BaseUrl() + "api/updates";

  HttpClient refused;  // the system's CA store
  const Outcome o = Ask(refused, "POST", url, std::string("a=1\0", 4), 256);
  EXPECT_EQ(o.result, 0);
  EXPECT_EQ(Text(o, 14), "NO_LINK_SERVER");
  EXPECT_EQ(o.lastError, kCurlErrorBase + 60) << "peer certificate cannot be verified";
  EXPECT_EQ(o.status, 0);

  // Control and fence: trusting that very certificate, the same request
  // goes through; the server then holds this one request only.
  HttpClientSettings trusting;
  trusting.caFile = server.CertificateFile().string();
  HttpClient trusted(trusting);
  const Outcome ok = Ask(trusted, "POST", url, std::string("a=1\0", 4), 256);
  EXPECT_EQ(ok.result, 15);
  EXPECT_EQ(Text(ok, 15), R"({"version":"1"})");
  EXPECT_EQ(server.Requests().size(), 1u);
  EXPECT_EQ(server.TlsHandshakes(), 1);
}

// ---- stops and dead servers end a request

struct StopCase {
  const char* name;
  HttpReply::Kind kind;
};

TEST(HttpClient, StopEndsARequestUnderWay) {
  const std::vector<StopCase> cases = {
      {"server never answers", HttpReply::Kind::kSilent},
      {"server drips a byte at a time", HttpReply::Kind::kDrip},
  };
  for (const StopCase& c : cases) {
    SCOPED_TRACE(c.name);
    TestHttpServer server([&](const std::string&) { return Misbehaving(c.kind); });
    ASSERT_TRUE(server.Listening());
    std::stop_source stop;
    HttpClient client;
    const std::string url = server.BaseUrl() + "api/updates";
    auto running = std::async(std::launch::async,
                              [&] { return Ask(client, "POST", url, std::string("a=1\0", 4), 4096, stop.get_token()); });
    ASSERT_TRUE(server.WaitFor([&] { return server.Requests().size() == 1; }));
    stop.request_stop();
    ASSERT_EQ(running.wait_for(kGenerous), std::future_status::ready);
    const Outcome o = running.get();
    EXPECT_EQ(o.lastError, kErrorStopped);
    EXPECT_GE(o.result, 0);
    EXPECT_NE(Text(o, 14), "NO_LINK_SERVER") << "the request had been sent";
    // The connection is dropped, not left to the server.
    EXPECT_TRUE(server.WaitFor([&] { return server.ClosedByClient() == 1; }));
  }
}

TEST(HttpClient, StopBeforeTheRequestSendsNothing) {
  TestHttpServer server([](const std::string&) { return Answer("{}"); });
  ASSERT_TRUE(server.Listening());
  std::stop_source stop;
  stop.request_stop();
  HttpClient client;
  const Outcome o = Ask(client, "POST", server.BaseUrl() + "api/updates", "x", 64, stop.get_token());
  EXPECT_EQ(o.result, 0);
  EXPECT_EQ(o.lastError, kErrorStopped);
  EXPECT_EQ(Text(o, 14), "NO_LINK_SERVER");
  // Fence: a request that goes through is the only one the server saw.
  HttpClient fence;
  ASSERT_EQ(Ask(fence, "POST", server.BaseUrl() + "fence", "", 64).result, 2);
  EXPECT_EQ(server.Requests().size(), 1u);
  EXPECT_EQ(server.Connections(), 1);
}

TEST(HttpClient, TimeOutsEndADeadServer) {
  struct Case {
    const char* name;
    HttpReply::Kind kind;
    int receiveTimeoutMs;
    int totalTimeoutMs;
    uint32_t lastError;
  };
  // The drip comes far more often than the idle limit: only the total limit can end it.
  const std::vector<Case> cases = {
      {"silent server: the receive time-out", HttpReply::Kind::kSilent, 300, 0, kErrorIdle},
      {"dripping server: the total limit", HttpReply::Kind::kDrip, 10000, 800, kErrorTooLong},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestHttpServer server([&](const std::string&) { return Misbehaving(c.kind); });
    ASSERT_TRUE(server.Listening());
    HttpClientSettings settings;
    settings.receiveTimeoutMs = c.receiveTimeoutMs;
    settings.totalTimeoutMs = c.totalTimeoutMs;
    HttpClient client(settings);
    const std::string url = server.BaseUrl() + "api/updates";
    auto running = std::async(std::launch::async, [&] { return Ask(client, "POST", url, "x", 64); });
    ASSERT_EQ(running.wait_for(kGenerous), std::future_status::ready);
    const Outcome o = running.get();
    EXPECT_EQ(o.lastError, c.lastError);
    EXPECT_NE(Text(o, 14), "NO_LINK_SERVER");
    EXPECT_EQ(server.Requests().size(), 1u);
  }
}

TEST(HttpClient, InvalidArgumentsAreRefusedUnsent) {
  TestHttpServer server([](const std::string&) { return Answer("{}"); });
  ASSERT_TRUE(server.Listening());
  struct Case {
    const char* name;
    std::string url;
    const uint8_t* body;
    size_t bodyLength;
  };
  static const uint8_t kBody[] = {'a', '=', '1', 0};
  const std::vector<Case> cases = {
      {"a length without body bytes", server.BaseUrl() + "api/updates", nullptr, 5},
      {"a NUL inside the URL", server.BaseUrl() + std::string("api\0/updates", 12), kBody, sizeof kBody},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HttpClient client;
    std::vector<uint8_t> out(64, 0xEE);
    HttpRequestArgs args;
    args.method = "POST";
    args.url = c.url;
    args.body = c.body;
    args.bodyLength = c.bodyLength;
    args.output = out.data();
    args.capacity = out.size();
    EXPECT_EQ(client.Request(args), -1);
    EXPECT_EQ(client.LastError(), kErrorBadMethod);
    EXPECT_EQ(out[0], 0xEE) << "nothing written";
  }
  // Fence: a fair request is the first and only one the server sees.
  HttpClient fence;
  ASSERT_EQ(Ask(fence, "POST", server.BaseUrl() + "fence", "", 64).result, 2);
  EXPECT_EQ(server.Connections(), 1);
  EXPECT_EQ(server.Requests().size(), 1u);
}

// ---- the process-wide client

TEST(HttpClient, ProcessClientResetClearsTheLastError) {
  HttpRequestArgs args;
  args.method = "PUT";
  args.url = "http://127.0.0.1/";
  ASSERT_EQ(HttpRequest(args), -1);
  ASSERT_EQ(HttpLastError(), kErrorBadMethod);
  ResetHttpClient();
  EXPECT_EQ(HttpLastError(), 0u);
}

}  // namespace
}  // namespace korvath::http
