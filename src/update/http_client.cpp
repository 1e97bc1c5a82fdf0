#include "update/http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <mutex>

namespace korvath::http {
namespace {

using Clock = std::chrono::steady_clock;

// How long one wait in the transfer loop may last at most: the stop wakes it
// at once (curl_multi_wakeup), so this only bounds how late an idle
// deadline is noticed.
constexpr int kLoopWaitMs = 50;

constexpr const char* kContentType = "Content-Type: application/x-www-form-urlencoded";
constexpr const char* kAccept = "Accept:application/prs.Pelin.v1+json";

void GlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
         });
}

struct Sink {
  uint8_t* output;
  size_t capacity;
  size_t stored = 0;
  bool full = false;  // the reply reached the capacity: the rest is not wanted
};

size_t WriteBody(char* data, size_t size, size_t count, void* user) {
  auto* sink = static_cast<Sink*>(user);
  const size_t bytes = size * count;
  const size_t room = sink->capacity - sink->stored;
  const size_t take = std::min(bytes, room);
  if (take > 0) std::memcpy(sink->output + sink->stored, data, take);
  sink->stored += take;
  if (sink->stored >= sink->capacity) {
    // Full: end the transfer rather than read a reply we would throw away.
    sink->full = true;
    return take == bytes && bytes > 0 ? bytes : CURL_WRITEFUNC_ERROR;
  }
  return bytes;
}

// Transfer handles, freed in the right order whatever way the request ends.
struct Handles {
  CURLM* multi = nullptr;
  CURL* easy = nullptr;
  curl_slist* headers = nullptr;
  bool added = false;
  ~Handles() {
    if (added) curl_multi_remove_handle(multi, easy);
    if (easy) curl_easy_cleanup(easy);
    if (multi) curl_multi_cleanup(multi);
    if (headers) curl_slist_free_all(headers);
  }
};

// Bytes moved so far in either direction: any change is progress.
curl_off_t Progress(CURL* easy) {
  curl_off_t up = 0, down = 0;
  long requestBytes = 0, headerBytes = 0;
  curl_easy_getinfo(easy, CURLINFO_SIZE_UPLOAD_T, &up);
  curl_easy_getinfo(easy, CURLINFO_SIZE_DOWNLOAD_T, &down);
  curl_easy_getinfo(easy, CURLINFO_REQUEST_SIZE, &requestBytes);
  curl_easy_getinfo(easy, CURLINFO_HEADER_SIZE, &headerBytes);
  return up + down + requestBytes + headerBytes;
}

// The request line and headers have left (the request counts as sent).
bool RequestSent(CURL* easy) {
  long requestBytes = 0;
  curl_easy_getinfo(easy, CURLINFO_REQUEST_SIZE, &requestBytes);
  return requestBytes > 0;
}

}  // namespace

HttpRequestArgs PostArgs(std::string_view url, std::string_view body, std::span<uint8_t> reply,
                         std::stop_token stop, long* statusCode) {
  HttpRequestArgs args;
  args.method = "POST";
  args.url = url;
  args.body = reinterpret_cast<const uint8_t*>(body.data());
  args.bodyLength = body.size();
  args.output = reply.data();
  args.capacity = reply.size();
  args.stop = std::move(stop);
  args.statusCode = statusCode;
  return args;
}

HttpClient::HttpClient() = default;
HttpClient::HttpClient(HttpClientSettings settings) : settings_(std::move(settings)) {}

void HttpClient::Reset() {
  settings_ = HttpClientSettings{};
  lastError_ = 0;
}

int HttpClient::Request(const HttpRequestArgs& args) {
  if (args.statusCode) *args.statusCode = 0;
  if (args.url.empty()) {
    lastError_ = kErrorEmptyUrl;
    return -1;
  }
  const bool post = EqualsNoCase(args.method, "POST");
  // A method we do not speak, a body we cannot read, or a URL with a NUL
  // inside (libcurl would see only its first part): an invalid argument.
  const bool bodyMissing = args.bodyLength > 0 && args.body == nullptr;
  const bool urlCut = args.url.find('\0') != std::string_view::npos;
  if ((!post && !EqualsNoCase(args.method, "GET")) || bodyMissing || urlCut) {
    lastError_ = kErrorBadMethod;
    return -1;
  }
  GlobalInit();
  Handles h;
  h.multi = curl_multi_init();
  h.easy = curl_easy_init();
  if (!h.multi || !h.easy) {
    lastError_ = kErrorNoHandle;
    return -1;
  }

  Sink sink{args.output, args.output ? args.capacity : 0};
  const std::string url(args.url);
  const std::string contentLength = "Content-Length:" + std::to_string(args.bodyLength);
  for (const char* line : {contentLength.c_str(), kContentType, kAccept, "Expect:"})
    h.headers = curl_slist_append(h.headers, line);

  CURL* e = h.easy;
  curl_easy_setopt(e, CURLOPT_URL, url.c_str());
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_USERAGENT, settings_.userAgent.c_str());
  curl_easy_setopt(e, CURLOPT_HTTPHEADER, h.headers);
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!settings_.caFile.empty()) {
    curl_easy_setopt(e, CURLOPT_CAINFO, settings_.caFile.c_str());
    curl_easy_setopt(e, CURLOPT_CAPATH, nullptr);
  }
  if (settings_.connectTimeoutMs > 0)
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(settings_.connectTimeoutMs));
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, WriteBody);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, &sink);
  if (post) {
    curl_easy_setopt(e, CURLOPT_POST, 1L);
  } else if (args.bodyLength > 0) {
    curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, "GET");
  }
  if (post || args.bodyLength > 0) {
    // Never a C string: the length says where the body ends (it ends in a NUL).
    curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(args.bodyLength));
    curl_easy_setopt(e, CURLOPT_POSTFIELDS, args.bodyLength > 0 ? reinterpret_cast<const char*>(args.body) : "");
  }

  if (curl_multi_add_handle(h.multi, e) != CURLM_OK) {
    lastError_ = kErrorNoHandle;
    return -1;
  }
  h.added = true;

  uint32_t failure = 0;
  CURLcode done = CURLE_OK;
  bool finished = false;
  {
    // The stop wakes the wait below at once.
    CURLM* multi = h.multi;
    std::stop_callback wake(args.stop, [multi] { curl_multi_wakeup(multi); });
    const Clock::time_point start = Clock::now();
    Clock::time_point lastProgressAt = start;
    curl_off_t lastProgress = -1;
    while (true) {
      if (args.stop.stop_requested()) {
        failure = kErrorStopped;
        break;
      }
      int running = 0;
      if (curl_multi_perform(h.multi, &running) != CURLM_OK) {
        failure = kErrorNoHandle;
        break;
      }
      int queued = 0;
      while (CURLMsg* msg = curl_multi_info_read(h.multi, &queued)) {
        if (msg->msg == CURLMSG_DONE) {
          done = msg->data.result;
          finished = true;
        }
      }
      if (finished || running == 0) break;

      const Clock::time_point now = Clock::now();
      const curl_off_t progress = Progress(e);
      if (progress != lastProgress) {
        lastProgress = progress;
        lastProgressAt = now;
      }
      // Before the request is out, libcurl's connect time-out rules; after
      // it, the send and receive time-outs are pauses without progress.
      if (RequestSent(e)) {
        curl_off_t up = 0;
        curl_easy_getinfo(e, CURLINFO_SIZE_UPLOAD_T, &up);
        const bool sending = static_cast<size_t>(up) < args.bodyLength;
        const int idleMs = sending ? settings_.sendTimeoutMs : settings_.receiveTimeoutMs;
        if (idleMs > 0 && now - lastProgressAt >= std::chrono::milliseconds(idleMs)) {
          failure = kErrorIdle;
          break;
        }
      }
      if (settings_.totalTimeoutMs > 0 && now - start >= std::chrono::milliseconds(settings_.totalTimeoutMs)) {
        failure = kErrorTooLong;
        break;
      }
      curl_multi_poll(h.multi, nullptr, 0, kLoopWaitMs, nullptr);
    }
  }

  const bool sent = RequestSent(e);
  long status = 0;
  curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status);
  if (args.statusCode) *args.statusCode = status;
  if (finished && done != CURLE_OK && !(done == CURLE_WRITE_ERROR && sink.full))
    failure = kCurlErrorBase + static_cast<uint32_t>(done);
  if (failure != 0) lastError_ = failure;

  if (!sent) {
    if (failure == 0) lastError_ = kCurlErrorBase + static_cast<uint32_t>(CURLE_COULDNT_CONNECT);
    const size_t n = std::min(kNoLinkServer.size(), sink.capacity);
    if (n > 0) std::memcpy(args.output, kNoLinkServer.data(), n);
    return 0;
  }
  return static_cast<int>(std::min<size_t>(sink.stored, static_cast<size_t>(INT32_MAX)));
}

namespace {
HttpClient& ProcessClient() {
  static HttpClient client;
  return client;
}
}  // namespace

void ResetHttpClient() { ProcessClient().Reset(); }
int HttpRequest(const HttpRequestArgs& args) { return ProcessClient().Request(args); }
uint32_t HttpLastError() { return ProcessClient().LastError(); }

}  // namespace korvath::http
