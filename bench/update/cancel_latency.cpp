// Cancel latency of the update service: a server on 127.0.0.1 takes the
// request and never answers; once it holds the request, a stop is given and
// the time until the request (or the worker's Stop) returns is measured.
//   client: HttpClient::Request with a stop token, stop_source.request_stop()
//   worker: UpdateCheckWorker::Stop() during the first row's request
// Prints min/median/max in milliseconds over the runs (default 50; the first
// argument sets another count).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <string>
#include <vector>

#include "update/http_client.h"
#include "update/test_http_server.h"
#include "update/update_check.h"

using namespace korvath;
using Clock = std::chrono::steady_clock;

namespace {

test::HttpReply Silent(const std::string&) {
  test::HttpReply r;
  r.kind = test::HttpReply::Kind::kSilent;
  return r;
}

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

void Report(const char* name, std::vector<double> ms) {
  std::sort(ms.begin(), ms.end());
  std::printf("%-8s runs %3zu  min %7.3f ms  median %7.3f ms  max %7.3f ms\n", name, ms.size(), ms.front(),
              ms[ms.size() / 2], ms.back());
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;
  test::TestHttpServer server(Silent);
  if (!server.Listening()) return 1;
  const std::string url = server.BaseUrl() + "api/updates";
  const std::string body("app_key=PELIN_1_PN73Q21C_MS_1&version=123\0", 42);

  std::vector<double> client;
  for (int i = 0; i < runs; ++i) {
    std::stop_source stop;
    std::vector<uint8_t> out(http::kReplyBufferBytes);
    auto running = std::async(std::launch::async, [&] {
      http::HttpClient c;
      return c.Request(http::PostArgs(url, body, out, stop.get_token()));
    });
    const size_t want = static_cast<size_t>(i) + 1;
    if (!server.WaitFor([&] { return server.Requests().size() >= want; })) return 2;
    const Clock::time_point t0 = Clock::now();
    stop.request_stop();
    running.get();
    client.push_back(Ms(Clock::now() - t0));
  }
  Report("client", client);

  std::vector<double> worker;
  const std::vector<UpdateItem> items = update::BuildUpdateItems({{2, 0x0123}}, 20010);
  for (int i = 0; i < runs; ++i) {
    const size_t want = server.Requests().size() + 1;
    update::UpdateCheckWorker w;
    update::UpdateCheckWorker::Options options;
    options.serverBase = server.BaseUrl();
    if (!w.Start(items, options, {})) return 3;
    if (!server.WaitFor([&] { return server.Requests().size() >= want; })) return 4;
    const Clock::time_point t0 = Clock::now();
    w.Stop();
    worker.push_back(Ms(Clock::now() - t0));
  }
  Report("worker", worker);
  return 0;
}
