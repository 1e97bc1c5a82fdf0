/*
 * Implements the scriptable audio library fake: the scripting methods fill a device map keyed by
 * flow and a property table keyed by flow and name, and each library entry point appends a
 * FakeAudioCall to the log before returning. PropertyControl ties the two together: it finds the
 * flow of the record it is given by matching that record against the scripted devices, then reads
 * or writes that flow's table entry. PropertyCalls, Writes and Log only filter or format the log,
 * so they see calls in the order they were made.
 */
#include "support/fake_audio_library.h"

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <sstream>

namespace korvath::test {

namespace {

// Every other field keeps its default, so result 0 means success unless the caller overwrites it.
FakeAudioCall NewCall(const char* name, int32_t flow = -1) {
  FakeAudioCall call;
  call.call = name;
  call.flow = flow;
  return call;
}

// Only these two names are stored as float text on a write; every other property is stored as an
// integer.
bool IsScalarVolume(std::string_view name) {
  return name == "VolumeScalarControl" || name == "AAVolumeScalarControl";
}

}  // namespace

std::string FakeAudioCall::Describe() const {
  std::ostringstream out;
  out << call << " flow " << flow;
  if (call == "GetDeviceById") out << " index " << index;
  if (call == "PropertyControl") {
    out << " " << property << " set " << set;
    if (set == 1) out << " int " << valueInt << " float " << valueFloat;
    if (hasParameter) out << " param " << parameter[0] << "," << parameter[1] << "," << parameter[2];
  }
  out << " -> " << result;
  return out.str();
}

void FakeAudioLibrary::SetDevices(int32_t flow, std::vector<audio::AudioDeviceRecord> records) {
  devices_[flow] = std::move(records);
}

void FakeAudioLibrary::SetProperty(int32_t flow, const std::string& name, const std::string& text) {
  // Replaces the whole entry, so any read or write failure scripted earlier is cleared.
  properties_[{flow, name}] = Entry{text, false, false};
}

void FakeAudioLibrary::FailReads(int32_t flow, const std::string& name, bool fail) {
  // On an absent property this creates an entry with no text, so reads keep failing even with the
  // flag off and Property still answers nothing.
  properties_[{flow, name}].readFails = fail;
}

void FakeAudioLibrary::FailWrites(int32_t flow, const std::string& name, bool fail) {
  properties_[{flow, name}].writeFails = fail;
}

std::optional<std::string> FakeAudioLibrary::Property(int32_t flow, const std::string& name) const {
  auto it = properties_.find({flow, name});
  if (it == properties_.end()) return std::nullopt;
  return it->second.text;
}

std::vector<FakeAudioCall> FakeAudioLibrary::PropertyCalls() const {
  std::vector<FakeAudioCall> found;
  for (const FakeAudioCall& call : calls_)
    if (call.call == "PropertyControl") found.push_back(call);
  return found;
}

std::vector<FakeAudioCall> FakeAudioLibrary::Writes() const {
  std::vector<FakeAudioCall> found;
  for (const FakeAudioCall& call : calls_)
    if (call.call == "PropertyControl" && call.set == 1) found.push_back(call);
  return found;
}

std::string FakeAudioLibrary::Log() const {
  std::string log;
  for (const FakeAudioCall& call : calls_) log += call.Describe() + "\n";
  return log;
}

int32_t FakeAudioLibrary::ConfLibInit() {
  FakeAudioCall call = NewCall("ConfLibInit");
  call.result = initResult_;
  calls_.push_back(call);
  return initResult_;
}

int32_t FakeAudioLibrary::CreateDeviceList() {
  calls_.push_back(NewCall("CreateDeviceList"));
  return 0;
}

int32_t FakeAudioLibrary::GetDeviceCount(int32_t flow, int32_t* count) {
  auto it = devices_.find(flow);
  *count = it == devices_.end() ? 0 : static_cast<int32_t>(it->second.size());
  calls_.push_back(NewCall("GetDeviceCount", flow));
  return 0;
}

int32_t FakeAudioLibrary::GetDeviceById(int32_t flow, int32_t index, audio::AudioDeviceRecord* record) {
  FakeAudioCall call = NewCall("GetDeviceById", flow);
  call.index = index;
  auto it = devices_.find(flow);
  // On an unscripted flow or an out-of-range index the record is left untouched and the call
  // returns -1; index 2 of a two-device flow fails.
  if (it == devices_.end() || index < 0 || index >= static_cast<int32_t>(it->second.size())) {
    call.result = -1;
  } else {
    *record = it->second[static_cast<size_t>(index)];
    call.record = *record;
  }
  calls_.push_back(call);
  return call.result;
}

int32_t FakeAudioLibrary::FlowOf(const audio::AudioDeviceRecord& record) const {
  // Compares against the scripted records in ascending flow order, so a record scripted under two
  // flows resolves to the lower flow.
  for (const auto& [flow, records] : devices_)
    for (const audio::AudioDeviceRecord& scripted : records)
      if (scripted == record) return flow;
  return -1;
}

int32_t FakeAudioLibrary::PropertyControl(audio::AudioDeviceRecord record, std::string_view property, void* value,
                                          void* parameter, int32_t set) {
  FakeAudioCall call = NewCall("PropertyControl", FlowOf(record));
  call.record = record;
  call.property = std::string(property);
  call.set = set;
  if (parameter) {
    call.hasParameter = true;
    std::memcpy(call.parameter.data(), parameter, sizeof call.parameter);
  }
  // Both views are copied from the same first four bytes, so a write of 0.5f logs valueFloat 0.5
  // and valueInt as that float's bit pattern.
  if (set == 1 && value) {
    std::memcpy(&call.valueInt, value, sizeof call.valueInt);
    std::memcpy(&call.valueFloat, value, sizeof call.valueFloat);
  }
  // A record outside the scripted devices, or a null value buffer, fails before the table is
  // touched, so no entry is created.
  if (call.flow < 0 || !value) {
    call.result = -1;
  } else if (set == 1) {
    // A write to a property not yet in the table adds it, so later reads of that property succeed.
    Entry& entry = properties_[{call.flow, call.property}];
    if (entry.writeFails) {
      call.result = -1;
    } else {
      char text[64];
      // For example, 0.5f written to VolumeScalarControl is stored as "0.500000", while 3 written
      // to any other name is stored as "3".
      if (IsScalarVolume(property))
        std::snprintf(text, sizeof text, "%f", static_cast<double>(call.valueFloat));
      else
        std::snprintf(text, sizeof text, "%d", call.valueInt);
      entry.text = text;
    }
  } else {
    auto it = properties_.find({call.flow, call.property});
    if (it == properties_.end() || it->second.readFails || !it->second.text) {
      call.result = -1;
    } else {
      const std::string& text = it->second.text.value();
      // Longer text is cut to kAudioValueBufferBytes minus one bytes so the terminator fits, so
      // the caller's buffer must hold kAudioValueBufferBytes bytes.
      const size_t length = std::min(text.size(), audio::kAudioValueBufferBytes - 1);
      std::memcpy(value, text.data(), length);
      static_cast<char*>(value)[length] = '\0';
    }
  }
  calls_.push_back(call);
  return call.result;
}

}  // namespace korvath::test
