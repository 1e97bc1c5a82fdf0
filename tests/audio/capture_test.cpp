// The sound stream itself, in this process: against a private PulseAudio
// server with a tone playing, frames come on the capture's thread and peak
// at the tone's bin; after Stop() returns no frame is called back (a second
// stream's ten frames are the fence); a missing source is reported as a failure on the thread, not a hang.
#include "capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>

#include "audio/pulse_server.h"

namespace korvath::audio {
namespace {

using test::HaveProgram;
using test::PulseServer;
using test::WaitOn;

TEST(Capture, HearsTheToneAndStopsWithinItsBound) {
  if (!HaveProgram("pulseaudio")) GTEST_SKIP() << "the pulseaudio program is not installed";
  PulseServer server;
  ASSERT_TRUE(server.Start()) << server.Error().toStdString();
  ASSERT_TRUE(server.PlayTone(2016, 0.5, 60)) << server.Error().toStdString();
  std::string why;
  ASSERT_TRUE(CheckSoundServer(&why, std::chrono::milliseconds(20000))) << why;

  std::mutex lock;
  int frames = 0, peaked = 0;
  std::string failure;
  CPulseCapture capture;
  std::string error;
  ASSERT_TRUE(capture.Start(
      [&](const SoundFrame& f) {
        std::lock_guard<std::mutex> hold(lock);
        ++frames;
        // 2016 Hz: bin 2016 / 48 = 42.
        peaked += std::max_element(f.begin(), f.end()) - f.begin() == 42 && f[42] > 500;
      },
      [&](const std::string& w) {
        std::lock_guard<std::mutex> hold(lock);
        failure = w;
      },
      &error))
      << error;
  auto count = [&](int* what) {
    std::lock_guard<std::mutex> hold(lock);
    return *what;
  };
  ASSERT_TRUE(WaitOn([&] { return count(&peaked) >= 20; }, 30000))
      << count(&frames) << " frames; " << failure << server.Log().toStdString();
  capture.Stop();
  EXPECT_FALSE(capture.Running());
  const int after = count(&frames);
  // Fence: a second stream of the same sound delivers ten frames; had the
  // first one gone on, it would have delivered some in that time too.
  std::atomic<int> fenceFrames{0};
  CPulseCapture fence;
  ASSERT_TRUE(fence.Start([&](const SoundFrame&) { ++fenceFrames; }, [](const std::string&) {}, &error))
      << error;
  ASSERT_TRUE(WaitOn([&] { return fenceFrames.load() >= 10; }, 30000));
  fence.Stop();
  EXPECT_EQ(count(&frames), after) << "a frame came after Stop()";
  EXPECT_TRUE(failure.empty()) << failure;
}

TEST(Capture, AMissingSourceIsAFailureNotAHang) {
  if (!HaveProgram("pulseaudio")) GTEST_SKIP() << "the pulseaudio program is not installed";
  PulseServer server;
  ASSERT_TRUE(server.Start()) << server.Error().toStdString();
  CPulseCapture capture("korvath_no_such_source");
  std::atomic<bool> failed{false};
  std::string error;
  ASSERT_TRUE(capture.Start([](const SoundFrame&) {}, [&](const std::string&) { failed = true; }, &error))
      << error;
  EXPECT_TRUE(WaitOn([&] { return failed.load(); }, 30000));
  capture.Stop();
}

TEST(Capture, NoServerIsSaidAtOnce) {
  setenv("PULSE_SERVER", "unix:/nonexistent/korvath-test-socket", 1);
  std::string why;
  EXPECT_FALSE(CheckSoundServer(&why, std::chrono::milliseconds(20000)));
  EXPECT_NE(why.find("cannot reach a sound server"), std::string::npos) << why;
  unsetenv("PULSE_SERVER");
}

}  // namespace
}  // namespace korvath::audio
