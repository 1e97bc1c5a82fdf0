#pragma once
// Hearing what the computer plays: a record stream from the sound server's
// monitor of the default output ("@DEFAULT_MONITOR@"), through the
// PulseAudio client library, which PipeWire's pulse server answers as well.
// Plain C++, no Qt.
//
// The stream runs on a worker thread of its own (its own PulseAudio main
// loop), asks for mono 32-bit float at 48000 Hz in pieces of one frame hop,
// and hands the samples to a CFrameMaker; frames and a failure (server gone,
// source missing) reach the caller's callbacks on that thread. Stop() signals
// the loop (pa_mainloop_wakeup) and waits a bounded time; a thread that does
// not end by then is left to end by itself and keeps what it uses alive.
// The library never starts a sound server of its own (no autospawn).
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "spectrum.h"

namespace korvath::audio {

// Where sounds come from; the recorder starts one while it streams.
class ISoundSource {
 public:
  using FrameCallback = std::function<void(const SoundFrame&)>;
  using ErrorCallback = std::function<void(const std::string&)>;
  virtual ~ISoundSource() = default;
  // Starts hearing. False (with *error) when it cannot start at all.
  virtual bool Start(FrameCallback onFrame, ErrorCallback onError, std::string* error) = 0;
  // Stops; nothing is called back once it returns.
  virtual void Stop() = 0;
  virtual bool Running() const = 0;
};

// Whether a sound server answers (PULSE_SERVER or the user's default) within
// `timeout`; *error says why not.
bool CheckSoundServer(std::string* error, std::chrono::milliseconds timeout);

class CPulseCapture : public ISoundSource {
 public:
  // `source`: a source name; the monitor of the default output by default.
  explicit CPulseCapture(std::string source = "@DEFAULT_MONITOR@",
                         std::chrono::milliseconds joinTimeout = std::chrono::milliseconds(2000));
  ~CPulseCapture() override;

  bool Start(FrameCallback onFrame, ErrorCallback onError, std::string* error) override;
  void Stop() override;
  bool Running() const override { return state_ != nullptr; }

 private:
  struct State;
  std::string source_;
  std::chrono::milliseconds joinTimeout_;
  std::shared_ptr<State> state_;  // shared with the worker
  std::thread worker_;
};

}  // namespace korvath::audio
