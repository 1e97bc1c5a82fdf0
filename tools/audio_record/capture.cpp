/*
 * Records sound through the PulseAudio client library and passes the float samples to a frame
 * maker. CheckSoundServer uses a short-lived main loop and context and polls them until the
 * context is ready, fails or the timeout passes. Start builds a State that holds the loop, the
 * context and both callbacks, connects it, and runs State::Run on a worker thread. When the
 * context becomes ready, its state callback creates and connects the record stream. Stop sets the
 * stop flag, wakes the loop and waits a bounded time for Run to report done; the worker's own
 * shared_ptr keeps State alive if it outlasts that wait.
 */
#include "capture.h"

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/mainloop.h>
#include <pulse/stream.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace korvath::audio {
namespace {

constexpr const char* kClientName = "korvath-audio";
// One iteration of a bounded loop waits at most this long (microseconds).
constexpr int kIterationUs = 50000;

// The text comes from the context's last error number, so it only describes the most recent failed
// call on that context.
std::string ContextError(pa_context* context, const char* what) {
  return std::string(what) + ": " + pa_strerror(pa_context_errno(context));
}

}  // namespace

bool CheckSoundServer(std::string* error, std::chrono::milliseconds timeout) {
  pa_mainloop* loop = pa_mainloop_new();
  pa_context* context = pa_context_new(pa_mainloop_get_api(loop), kClientName);
  bool ready = false;
  std::string why = "no sound server answered";
  // A negative return means the connect was refused at once. In that case the context never got
  // going, so it is not disconnected below.
  if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
    why = ContextError(context, "cannot reach a sound server");
  } else {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // Each pass waits at most kIterationUs in poll, so the deadline is overshot by about one such
    // wait at most. For example, a 5000 ms timeout gives up shortly after 5 s even if the server
    // never replies.
    while (std::chrono::steady_clock::now() < deadline) {
      const pa_context_state_t state = pa_context_get_state(context);
      if (state == PA_CONTEXT_READY) {
        ready = true;
        break;
      }
      // A failed or terminated context ends the wait at once, and the reason comes from the
      // library.
      if (!PA_CONTEXT_IS_GOOD(state)) {
        why = ContextError(context, "cannot reach a sound server");
        break;
      }
      // A main loop error ends the wait with ready still false.
      if (pa_mainloop_prepare(loop, kIterationUs) < 0 || pa_mainloop_poll(loop) < 0 ||
          pa_mainloop_dispatch(loop) < 0)
        break;
    }
    // The timeout message replaces the reason only when the context is still in a good state, so a
    // context that failed keeps its own error text.
    if (!ready && PA_CONTEXT_IS_GOOD(pa_context_get_state(context)))
      why = "the sound server did not answer within " + std::to_string(timeout.count()) + " ms";
    // The unref and free below run on both branches, so nothing is left behind when connecting
    // fails.
    pa_context_disconnect(context);
  }
  pa_context_unref(context);
  pa_mainloop_free(loop);
  if (!ready && error) *error = why;
  return ready;
}

// Everything the worker uses; the worker holds it too, so a worker that
// outlives a bounded Stop() still finds it.
struct CPulseCapture::State {
  // The wrapper drops any frame made after stop is set, even while the worker is still draining
  // data already read.
  State(FrameCallback frame, ErrorCallback failed)
      : onError(std::move(failed)), maker([frame = std::move(frame), this](const SoundFrame& f) {
          if (!stop.load()) frame(f);
        }) {}
  ErrorCallback onError;
  CFrameMaker maker;
  std::string source;
  pa_mainloop* loop = nullptr;
  pa_context* context = nullptr;
  pa_stream* stream = nullptr;
  std::atomic<bool> stop{false};
  std::string failure;  // set once; ends the loop
  std::mutex doneLock;
  std::condition_variable doneSignal;
  bool done = false;

  // Only the first reason is kept, so teardown or follow-on callbacks do not replace the error
  // that ended the loop.
  void Fail(const std::string& why) {
    if (failure.empty()) failure = why;
  }

  static void OnStreamRead(pa_stream* stream, size_t, void* user) {
    auto* self = static_cast<State*>(user);
    // All readable data is drained in one callback, and each peeked piece is dropped before the
    // next peek. The count passed on is bytes / sizeof(float) because the stream is mono 32-bit
    // float. For example, 1920 bytes give 480 samples.
    while (pa_stream_readable_size(stream) > 0) {
      const void* data = nullptr;
      size_t bytes = 0;
      if (pa_stream_peek(stream, &data, &bytes) < 0) {
        self->Fail(ContextError(self->context, "reading the sound stream failed"));
        return;
      }
      // A zero-byte peek means nothing is queued, and pa_stream_drop must not follow it.
      if (bytes == 0) return;
      // A hole (data null) is silence nobody recorded: skipped.
      if (data) self->maker.Push(static_cast<const float*>(data), bytes / sizeof(float));
      pa_stream_drop(stream);
    }
  }

  static void OnStreamState(pa_stream* stream, void* user) {
    auto* self = static_cast<State*>(user);
    const pa_stream_state_t state = pa_stream_get_state(stream);
    if (state == PA_STREAM_FAILED)
      self->Fail(ContextError(self->context, ("cannot record from " + self->source).c_str()));
    else if (state == PA_STREAM_TERMINATED)
      self->Fail("the sound server ended the recording");
  }

  static void OnContextState(pa_context* context, void* user) {
    auto* self = static_cast<State*>(user);
    const pa_context_state_t state = pa_context_get_state(context);
    // The check on stream makes sure only one stream is created, even if READY is reported again.
    if (state == PA_CONTEXT_READY && !self->stream) {
      const pa_sample_spec sampleFormat{PA_SAMPLE_FLOAT32LE, uint32_t(kSampleRateHz), 1};
      self->stream = pa_stream_new(context, "sound-reactive lighting", &sampleFormat, nullptr);
      if (!self->stream) {
        self->Fail(ContextError(context, "cannot make a record stream"));
        return;
      }
      pa_stream_set_read_callback(self->stream, OnStreamRead, self);
      pa_stream_set_state_callback(self->stream, OnStreamState, self);
      // Pieces of one hop: a frame is made as soon as its samples exist,
      // and the server does not hold seconds of sound back.
      pa_buffer_attr attr{};
      // The value uint32_t(-1) leaves a field to the server's default. Only fragsize is set, to
      // one hop of floats, and PA_STREAM_ADJUST_LATENCY makes the server size its buffering from
      // it.
      attr.maxlength = uint32_t(-1);
      attr.tlength = uint32_t(-1);
      attr.prebuf = uint32_t(-1);
      attr.minreq = uint32_t(-1);
      attr.fragsize = uint32_t(kHopSamples * sizeof(float));
      if (pa_stream_connect_record(self->stream, self->source.c_str(), &attr, PA_STREAM_ADJUST_LATENCY) < 0)
        self->Fail(ContextError(context, ("cannot record from " + self->source).c_str()));
    } else if (state == PA_CONTEXT_FAILED) {
      self->Fail(ContextError(context, "the sound server went away"));
    } else if (state == PA_CONTEXT_TERMINATED) {
      self->Fail("the sound server closed the connection");
    }
  }

  // Each iteration blocks until an event arrives or Stop's wakeup interrupts it. The callbacks are
  // removed before disconnecting, so no callback runs during teardown.
  void Run() {
    while (!stop.load() && failure.empty())
      if (pa_mainloop_iterate(loop, 1, nullptr) < 0) Fail("the sound loop ended");
    if (stream) {
      pa_stream_set_read_callback(stream, nullptr, nullptr);
      pa_stream_set_state_callback(stream, nullptr, nullptr);
      pa_stream_disconnect(stream);
      pa_stream_unref(stream);
      stream = nullptr;
    }
    pa_context_set_state_callback(context, nullptr, nullptr);
    pa_context_disconnect(context);
    pa_context_unref(context);
    context = nullptr;
    // onError runs only for a failure the loop hit by itself, never after Stop asked it to end.
    if (!stop.load() && !failure.empty()) onError(failure);
    std::lock_guard<std::mutex> lock(doneLock);
    done = true;
    doneSignal.notify_all();
  }
};

CPulseCapture::CPulseCapture(std::string source, std::chrono::milliseconds joinTimeout)
    : source_(std::move(source)), joinTimeout_(joinTimeout) {}

CPulseCapture::~CPulseCapture() {
  Stop();
}

// Calling Start while already running returns true and keeps the first stream and callbacks; the
// new ones are dropped.
bool CPulseCapture::Start(FrameCallback onFrame, ErrorCallback onError, std::string* error) {
  if (state_) return true;
  auto state = std::make_shared<State>(std::move(onFrame), std::move(onError));
  state->source = source_;
  state->loop = pa_mainloop_new();
  state->context = pa_context_new(pa_mainloop_get_api(state->loop), kClientName);
  if (!state->context) {
    if (error) *error = "cannot make a sound server context";
    pa_mainloop_free(state->loop);
    return false;
  }
  // A raw pointer is handed to the library. It stays valid because the worker thread keeps its own
  // shared_ptr until Run returns.
  pa_context_set_state_callback(state->context, State::OnContextState, state.get());
  if (pa_context_connect(state->context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
    if (error) *error = ContextError(state->context, "cannot reach a sound server");
    pa_context_unref(state->context);
    pa_mainloop_free(state->loop);
    return false;
  }
  // state_ is set only after every step has succeeded, so a failed Start leaves Running() false.
  state_ = state;
  worker_ = std::thread([state] { state->Run(); });
  return true;
}

void CPulseCapture::Stop() {
  if (!state_) return;
  // Moving state_ out makes Running() false at once and makes a second Stop return immediately.
  std::shared_ptr<State> state = std::move(state_);
  state->stop.store(true);
  pa_mainloop_wakeup(state->loop);
  std::unique_lock<std::mutex> lock(state->doneLock);
  // wait_until on the system clock: libstdc++'s steady-clock wait is a call
  // ThreadSanitizer does not follow; for a bound of seconds either clock does.
  const bool ended = state->doneSignal.wait_until(lock, std::chrono::system_clock::now() + joinTimeout_,
                                                  [&] { return state->done; });
  lock.unlock();
  // Only a worker that has finished is joined and has its loop freed. A detached worker keeps its
  // loop, since it may still be iterating it.
  if (ended) {
    worker_.join();
    pa_mainloop_free(state->loop);
    state->loop = nullptr;
  } else {
    // Left to end by itself; it holds the state (the loop is not freed).
    worker_.detach();
  }
}

}  // namespace korvath::audio
