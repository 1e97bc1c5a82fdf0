#include "devices/companion_listener.h"

#include "common/trace.h"
#include "device_link/hid_collection.h"
#include "devices/shared/device_info.h"

namespace korvath {
namespace {

// A read gives up after this long and looks at the stop again; stopping
// normally cancels the read at once by closing the collection.
constexpr int kReadSliceMs = 1000;
// A collection that is closed, or a read that failed at once, is looked at
// again after this pause rather than in a busy loop.
constexpr auto kIdlePause = std::chrono::milliseconds(20);

}  // namespace

CompanionListener::CompanionListener(HidCollection& collection, OnCode onCode, std::string exitTrace,
                                     std::chrono::milliseconds joinTimeout)
    : collection_(collection),
      onCode_(std::move(onCode)),
      exitTrace_(std::move(exitTrace)),
      worker_(joinTimeout) {}

CompanionListener::~CompanionListener() {
  Stop();
}

bool CompanionListener::Start() {
  return worker_.Start([this](std::stop_token stop) { Run(stop); });
}

bool CompanionListener::Stop() {
  if (!worker_.HasThread()) return true;
  worker_.RequestStop();
  collection_.CloseCollection();  // wakes a read in progress
  if (!worker_.Stop()) {
    Trace("device", "线程退出：：对象处于非激发状态，超时\n");
    return false;
  }
  Trace("device", "线程退出：：对象处于激发状态\n");
  return true;
}

bool CompanionListener::IsRunning() const {
  return worker_.IsRunning();
}

void CompanionListener::Run(std::stop_token stop) {
  uint8_t report[64];
  // Where the code sits, learnt from the descriptor once per open of the
  // collection rather than for every report.
  CompanionReportLayout layout;
  uint64_t layoutOpen = 0;  // the open it was learnt from; 0: none yet
  while (!stop.stop_requested()) {
    size_t got = 0;
    if (!collection_.IsOpen() || collection_.ReadReport(report, sizeof report, kReadSliceMs, &got) != 1) {
      std::unique_lock<std::mutex> hold(pauseLock_);
      pause_.wait_for(hold, stop, kIdlePause, [] { return false; });
      continue;
    }
    if (const uint64_t open = collection_.openCount(); open != layoutOpen) {
      layout = FindCompanionLayout(collection_.inputFields());
      layoutOpen = open;
    }
    if (const uint16_t code = DecodeCompanionCode(layout, report, got); code != 0 && !stop.stop_requested())
      onCode_(code);
  }
  Trace("device", exitTrace_);
}

}  // namespace korvath
