/*
 * Sends every trace line either to an installed sink or, when none is set, to stderr filtered by
 * KORVATH_TRACE. One function-local mutex guards both swapping the sink and each Trace call, so a
 * sink receives lines one at a time and runs while that lock is held.
 */
#include "common/trace.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace korvath {
namespace {

std::mutex& SinkLock() {
  static std::mutex lock;
  return lock;
}

TraceSink& CurrentSink() {
  static TraceSink sink;
  return sink;
}

bool EnabledByEnvironment(std::string_view category) {
  const char* env = std::getenv("KORVATH_TRACE");
  if (!env || !*env) return false;
  std::string_view list(env);
  if (list == "1" || list == "all") return true;
  while (!list.empty()) {
    size_t comma = list.find(',');
    // Example: with "hid,device" and category "device", the piece "hid" fails, the prefix up to
    // the comma is dropped, and "device" then matches. The variable is read on every call.
    if (list.substr(0, comma) == category) return true;
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  return false;
}

}  // namespace

void Trace(std::string_view category, std::string_view line) {
  std::lock_guard<std::mutex> hold(SinkLock());
  if (CurrentSink()) {
    // The lock is held here and std::mutex is not recursive, so a sink must not call Trace or
    // SetTraceSink.
    CurrentSink()(category, line);
    return;
  }
  if (EnabledByEnvironment(category))
    std::fprintf(stderr, "[%.*s] %.*s\n", static_cast<int>(category.size()), category.data(),
                 static_cast<int>(line.size()), line.data());
}

TraceSink SetTraceSink(TraceSink sink) {
  std::lock_guard<std::mutex> hold(SinkLock());
  TraceSink old = std::move(CurrentSink());
  CurrentSink() = std::move(sink);
  return old;
}

}  // namespace korvath
