/*
 * Maps the audio light style between its JSON form and the colour copy the audio-recording program
 * takes. The record functions translate a device object's AudioLightInfo member, and
 * BuildAudioColourCopy packs the chosen style's colour. AudioStyleFile pairs a user file with a
 * factory file: Load falls back to the factory, Reset copies it over, and Save replaces only
 * Device.
 */
#include "app/audio_style.h"

#include "profiles/json_access.h"
#include "profiles/json_store.h"

namespace korvath {
namespace {

constexpr const char* kDevice = "Device";
constexpr const char* kInfo = "AudioLightInfo";
constexpr const char* kStyle = "nAudioStyle";
constexpr char kComponents[3] = {'R', 'G', 'B'};

// Names count from 1 while colours use the index as it is: style 0 has nStyleName1 and, for green,
// nStyleG0.
std::string NameKey(int n) {
  return "nStyleName" + std::to_string(n + 1);
}
std::string ColourKey(int component, int style) {
  return std::string("nStyle") + kComponents[component] + std::to_string(style);
}

// The "Device" member of a document, when it is an object.
bool DeviceOf(const Json::Value& document, Json::Value& device) {
  const Json::Value& member = json::Member(document, kDevice);
  if (!member.isObject()) return false;
  device = member;
  return true;
}

void PutLittleEndian(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
}

}  // namespace

AudioStyleRecord ReadAudioStyleRecord(const Json::Value& device) {
  AudioStyleRecord record;
  const Json::Value& info = json::Member(device, kInfo);
  // Without an AudioLightInfo object the record keeps its default values.
  if (!info.isObject()) return record;
  record.style = json::AsByte(json::Member(info, kStyle));
  for (int n = 0; n < kAudioStyleCount; ++n) {
    record.names[static_cast<size_t>(n)] = json::AsString(json::Member(info, NameKey(n)));
    for (int c = 0; c < 3; ++c)
      record.colours[static_cast<size_t>(n)][static_cast<size_t>(c)] =
          json::AsByte(json::Member(info, ColourKey(c, n)));
  }
  return record;
}

void WriteAudioStyleRecord(Json::Value& device, const AudioStyleRecord& record) {
  // A device or info of another type is replaced by an empty object, so the member writes below go
  // to an object; members of an existing object stay.
  if (!device.isObject()) device = Json::Value(Json::objectValue);
  Json::Value& info = device[kInfo];
  if (!info.isObject()) info = Json::Value(Json::objectValue);
  info[kStyle] = static_cast<int>(record.style);
  for (int n = 0; n < kAudioStyleCount; ++n) {
    info[NameKey(n)] = record.names[static_cast<size_t>(n)];
    for (int c = 0; c < 3; ++c)
      info[ColourKey(c, n)] =
          static_cast<int>(record.colours[static_cast<size_t>(n)][static_cast<size_t>(c)]);
  }
}

std::vector<uint8_t> BuildAudioColourCopy(const AudioStyleRecord& record) {
  std::vector<uint8_t> bytes(kAudioColourCopyBytes, 0);
  // An out-of-range style falls back to style 0 instead of indexing past `colours`.
  const size_t style = record.style < kAudioStyleCount ? record.style : 0;
  const auto& colour = record.colours[style];
  // Red, green and blue fill bytes 0-3, 4-7 and 8-11, low byte first; any bytes after them stay
  // zero.
  PutLittleEndian(bytes, 0, colour[0]);
  // The recording program takes a green of 0 as "no colour": it gets 1.
  PutLittleEndian(bytes, 4, colour[1] == 0 ? 1u : colour[1]);
  PutLittleEndian(bytes, 8, colour[2]);
  return bytes;
}

AudioStyleFile::AudioStyleFile(std::filesystem::path user, std::filesystem::path factory)
    : user_(std::move(user)), factory_(std::move(factory)) {}

AudioStyleFile AudioStyleFile::ForUser() {
  return AudioStyleFile(UserRootFolder() / kAudioFileName, DefaultDataDir() / kAudioFileName);
}

bool AudioStyleFile::ReadFactory(Json::Value& device) const {
  Json::Value document;
  if (JsonFileStore().ReadJsonFile(factory_, document) != ReadStatus::kOk) return false;
  return DeviceOf(document, device);
}

Json::Value AudioStyleFile::Load() const {
  Json::Value document;
  const ReadStatus status = JsonFileStore().ReadJsonFile(user_, document);
  Json::Value device;
  // A readable user file whose Device is an object wins; every other case falls through to the
  // factory.
  if (status == ReadStatus::kOk && DeviceOf(document, device)) return device;
  Json::Value factory;
  // With no usable factory either, a null value is returned and the user file is left untouched.
  if (!ReadFactory(factory)) return Json::Value();
  // A file the user may have edited by hand is kept before it is replaced;
  // a path that is no regular file is left alone and not replaced.
  if (status == ReadStatus::kNotAFile) return factory;
  if (status != ReadStatus::kMissing) KeepBadFile(user_);
  CopyWholeFile(factory_, user_);
  return factory;
}

Json::Value AudioStyleFile::Reset() const {
  Json::Value factory;
  if (!ReadFactory(factory)) return Json::Value();
  // Unlike Load, Reset overwrites the user file without keeping a copy aside.
  CopyWholeFile(factory_, user_);
  return factory;
}

int AudioStyleFile::Save(const Json::Value& device) const {
  // The rest of the user document is kept; only Device is replaced before writing.
  Json::Value document = ReadDocumentForUpdate(user_);
  document[kDevice] = device;
  return JsonFileStore().WriteJsonFile(user_, document);
}

}  // namespace korvath
