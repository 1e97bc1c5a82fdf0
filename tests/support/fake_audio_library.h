#pragma once
// FakeAudioLibrary: a scriptable audio library for tests. Devices are
// scripted per flow; properties per flow in a table (name -> decimal text),
// each able to fail its reads, its writes or both. Every call is logged with
// what the caller passed, so a test can check the calls byte for byte.
//
//   a read of a property in the table   answers its text (0)
//   a read of any other property        fails (-1), buffer untouched
//   a write                             succeeds unless scripted to fail;
//                                       it stores the written value as text
//                                       (the scalar volumes as a float "%f",
//                                       the rest as an integer)
//   a record of no scripted device      fails (-1), logged with flow -1
//
// Threads: one thread at a time (the UI thread of the code under test).
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "devices/headset_audio/audio_library.h"

namespace korvath::test {

struct FakeAudioCall {
  std::string call;  // "ConfLibInit", "CreateDeviceList", "GetDeviceCount", "GetDeviceById", "PropertyControl"
  int32_t flow = -1;  // the flow asked, or the flow of the record passed
  int32_t index = -1;  // GetDeviceById
  audio::AudioDeviceRecord record;
  std::string property;
  int32_t set = -1;  // PropertyControl: 0 read, 1 write
  // Writes: the value buffer's first 32 bits, as an integer and as a float.
  int32_t valueInt = 0;
  float valueFloat = 0;
  // The parameter buffer's first three 32-bit words (when one was passed).
  bool hasParameter = false;
  std::array<int32_t, 3> parameter{};
  int32_t result = 0;
  // One line for failure messages: "PropertyControl flow 1 VolumeScalarControl set 1 int ... param -1,0,0 -> 0".
  std::string Describe() const;
};

class FakeAudioLibrary : public audio::AudioLibrary {
 public:
  // What ConfLibInit answers (0 by default).
  void SetInitResult(int32_t result) { initResult_ = result; }
  void SetDevices(int32_t flow, std::vector<audio::AudioDeviceRecord> records);
  // A property of a flow's device answers `text`; its failures are cleared.
  void SetProperty(int32_t flow, const std::string& name, const std::string& text);
  void FailReads(int32_t flow, const std::string& name, bool fail = true);
  void FailWrites(int32_t flow, const std::string& name, bool fail = true);
  // The property's current text; nothing when it is not in the table.
  std::optional<std::string> Property(int32_t flow, const std::string& name) const;

  const std::vector<FakeAudioCall>& Calls() const { return calls_; }
  // The PropertyControl calls only (optionally only writes or reads).
  std::vector<FakeAudioCall> PropertyCalls() const;
  std::vector<FakeAudioCall> Writes() const;
  void ClearCalls() { calls_.clear(); }
  // Every call, one per line, for failure messages.
  std::string Log() const;

  int32_t ConfLibInit() override;
  int32_t CreateDeviceList() override;
  int32_t GetDeviceCount(int32_t flow, int32_t* count) override;
  int32_t GetDeviceById(int32_t flow, int32_t index, audio::AudioDeviceRecord* record) override;
  int32_t PropertyControl(audio::AudioDeviceRecord record, std::string_view property, void* value, void* parameter,
                          int32_t set) override;
  std::string Name() const override { return "fake"; }

 private:
  struct Entry {
    std::optional<std::string> text;
    bool readFails = false;
    bool writeFails = false;
  };
  int32_t FlowOf(const audio::AudioDeviceRecord& record) const;

  int32_t initResult_ = 0;
  std::map<int32_t, std::vector<audio::AudioDeviceRecord>> devices_;
  std::map<std::pair<int32_t, std::string>, Entry> properties_;
  std::vector<FakeAudioCall> calls_;
};

}  // namespace korvath::test
