#pragma once
// The skin change notice and its process-wide observer. The skin frame
// broadcasts a SkinChangedParam when the user picks a background; every
// registered receiver (the main window) gets it by value, in registration
// order. UI thread only. Qt-free.
#include <cstdint>
#include <string>
#include <vector>

namespace korvath {

struct SkinChangedParam {
  uint8_t isColour = 0;  // 1: a colour background, 0: an image background
  uint32_t colour = 0;   // 0xAARRGGBB
  std::string image;     // UTF-8: a path relative to the skin folder, or an absolute file path
  friend bool operator==(const SkinChangedParam&, const SkinChangedParam&) = default;
};

class ReceiverImpl {
 public:
  ReceiverImpl() = default;
  // A receiver that goes is taken off the observer's list: a broadcast
  // never reaches a destroyed one.
  virtual ~ReceiverImpl();
  ReceiverImpl(const ReceiverImpl&) = delete;
  ReceiverImpl& operator=(const ReceiverImpl&) = delete;
  virtual void Receive(SkinChangedParam param) = 0;
};

class ObserverImpl {
 public:
  static ObserverImpl& GetInstance();
  // Registers `receiver` at the end of the list (once; a repeat is ignored).
  void AddReceiver(ReceiverImpl* receiver);
  void RemoveReceiver(ReceiverImpl* receiver);
  // Hands `param` to every receiver in registration order. A receiver added
  // or removed by a handler takes effect from the next broadcast (a removed
  // one is not called in this one either).
  void Broadcast(const SkinChangedParam& param);
  std::size_t ReceiverCount() const { return receivers_.size(); }

 private:
  ObserverImpl() = default;
  std::vector<ReceiverImpl*> receivers_;
};

}  // namespace korvath
