#pragma once
// The program's HTTP client: one blocking request with a form-encoded body,
// the whole reply body collected into the caller's buffer. Its only user is
// the update check, on that check's worker thread.
//
// What goes on the wire (header lines in this order after the request line,
// Host and User-Agent, which libcurl writes):
//   Content-Length:<body length in decimal>
//   Content-Type: application/x-www-form-urlencoded
//   Accept:application/prs.Pelin.v1+json
// The body bytes follow exactly as given (the update check sends its form
// text with one trailing NUL byte, counted in the length). No
// "Expect: 100-continue" is ever sent; redirects are not followed; only
// http:// and https:// are spoken; TLS peers are verified against the
// system's CA store (a peer that fails verification gets nothing: the
// request counts as not sent).
//
// Results of HttpRequest:
//   -1  the request was refused before anything was tried: empty URL (last
//       error 3), a method other than GET or POST in any letter case, a body
//       length without body bytes or a URL with a NUL inside (87), or no
//       transfer handle (kErrorNoHandle);
//    0  nothing received. When the request never reached the server (no
//       route, refused connection, name not found, TLS verification failed,
//       stopped before it was sent), the output holds the 14 bytes
//       "NO_LINK_SERVER" (no terminator, cut at the capacity);
//   >0  the number of reply-body bytes stored, at most the capacity: a
//       longer reply is cut there. The reply is bytes, never a C string:
//       the count is its length.
// A stop (the stop token) ends the transfer within a few milliseconds; the
// result is then what had been stored so far (0 and "NO_LINK_SERVER" when
// nothing was sent yet) with last error kErrorStopped.
//
// Proxies: libcurl's defaults (the http_proxy / https_proxy / no_proxy
// environment variables), as the desktop's session sets them.
//
// Built on libcurl's multi interface with our own deadlines: the idle
// time-outs (send, receive) are measured by us from the transfer's progress,
// because libcurl's own low-speed limit cannot catch a server that drips a
// byte every few seconds.
#include <cstddef>
#include <cstdint>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>

namespace korvath::http {

// The reply body the update check asks for fits in this many bytes.
inline constexpr size_t kReplyBufferBytes = 102400;
// Written to the output when the request was never sent.
inline constexpr std::string_view kNoLinkServer = "NO_LINK_SERVER";

// Last-error values of our own. Otherwise the last error is
// kCurlErrorBase + the libcurl result code of the failed transfer.
inline constexpr uint32_t kErrorEmptyUrl = 3;
inline constexpr uint32_t kErrorBadMethod = 87;  // also any other invalid argument
inline constexpr uint32_t kCurlErrorBase = 1000;
inline constexpr uint32_t kErrorNoHandle = 2000;  // libcurl could not make a handle
inline constexpr uint32_t kErrorStopped = 2001;   // the stop token ended it
inline constexpr uint32_t kErrorIdle = 2002;      // no progress within the send or receive time-out
inline constexpr uint32_t kErrorTooLong = 2003;   // the whole transfer took longer than the total limit

// The client's settings. Reset() puts these values back.
struct HttpClientSettings {
  std::string userAgent = "WinHTTP Client/1.0";
  // Name resolution has no limit of its own: the connect time-out covers it.
  int connectTimeoutMs = 60000;
  int sendTimeoutMs = 30000;     // longest pause while the request goes out
  int receiveTimeoutMs = 30000;  // longest pause while waiting for or reading the reply
  // The whole transfer ends after this long even when the server keeps
  // dripping bytes within the idle time-outs.
  int totalTimeoutMs = 120000;
  // Empty: peers are verified against the system's CA store. A PEM file:
  // only its certificates are trusted instead (tests use it to show that a
  // peer is refused only for want of trust).
  std::string caFile;
};

struct HttpRequestArgs {
  std::string_view method;  // "GET" or "POST", any letter case
  std::string_view url;     // http:// or https://, UTF-8
  const uint8_t* body = nullptr;
  size_t bodyLength = 0;
  uint8_t* output = nullptr;  // the reply body goes here...
  size_t capacity = 0;        // ...never beyond this many bytes
  std::stop_token stop;       // a stop request cancels the transfer
  // When given: the reply's HTTP status code (0 when there was none).
  long* statusCode = nullptr;
};

// The arguments of a POST of `body` (bytes, NULs included) into all of
// `reply`, cancelled by `stop`.
HttpRequestArgs PostArgs(std::string_view url, std::string_view body, std::span<uint8_t> reply,
                         std::stop_token stop = {}, long* statusCode = nullptr);

// One client with its own settings and last error. One request at a time
// per client; separate clients may run at once.
class HttpClient {
 public:
  HttpClient();
  explicit HttpClient(HttpClientSettings settings);

  // Puts the default settings back and clears the last error.
  void Reset();
  HttpClientSettings& Settings() { return settings_; }
  const HttpClientSettings& Settings() const { return settings_; }
  // The result codes above.
  int Request(const HttpRequestArgs& args);
  uint32_t LastError() const { return lastError_; }

 private:
  HttpClientSettings settings_;
  uint32_t lastError_ = 0;
};

// The process-wide client the update check uses, as one set of functions.
// Not for use from two threads at once.
void ResetHttpClient();
int HttpRequest(const HttpRequestArgs& args);
uint32_t HttpLastError();

}  // namespace korvath::http
