#pragma once
// The audio-light settings: the four styles of the audio-recording program
// (a name and a colour each) and which one is active, kept in
// "AudioFile.json" in the user folder, with a factory copy in DefaultData.
//
//   { "Device": { "AudioLightInfo": {
//       "nAudioStyle": 0-3,
//       "nStyleName1" .. "nStyleName4": UTF-8 names,
//       "nStyleR0", "nStyleG0", "nStyleB0" .. "nStyleR3", "nStyleG3", "nStyleB3": levels 0-9 } } }
//
// The active style's colour goes to the audio-recording program as data copy
// 10: 40 bytes, ten 32-bit values low byte first (red, green, blue, then
// seven zeros); a green of 0 is sent as 1.
//
// Free of Qt: the main window holds the document and the record and does the
// sending.
#include <json/value.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace korvath {

inline constexpr const char* kAudioFileName = "AudioFile.json";
inline constexpr int kAudioStyleCount = 4;
// The colour data copy.
inline constexpr uint32_t kAudioColourCopyId = 10;
inline constexpr size_t kAudioColourCopyBytes = 40;

struct AudioStyleRecord {
  uint8_t style = 0;                                               // 0-3; another value is kept as read
  std::array<std::string, kAudioStyleCount> names;                 // UTF-8
  std::array<std::array<uint8_t, 3>, kAudioStyleCount> colours{};  // red, green, blue per style
  bool operator==(const AudioStyleRecord&) const = default;
};

// The record in a "Device" member: its "AudioLightInfo" member's values
// (numbers as integers stored in 8 bits, names as UTF-8; absent members read
// as 0 or empty). A null document or one without "AudioLightInfo" gives the
// all-zero record.
AudioStyleRecord ReadAudioStyleRecord(const Json::Value& device);
// Writes all its members (style, four names, twelve levels) into `device`'s "AudioLightInfo" (made an object
// when it is none; other members stay).
void WriteAudioStyleRecord(Json::Value& device, const AudioStyleRecord& record);
// The 40 bytes of data copy 10 for the record's active style. A style outside
// 0-3 sends the colour of style 0 (the record has no other).
std::vector<uint8_t> BuildAudioColourCopy(const AudioStyleRecord& record);

// The user's copy and the factory copy of "AudioFile.json".
class AudioStyleFile {
 public:
  AudioStyleFile(std::filesystem::path user, std::filesystem::path factory);
  // The user folder's and DefaultData's "AudioFile.json".
  static AudioStyleFile ForUser();

  // At start-up: the user's "Device" member. When the user's file is missing,
  // unusable or has no "Device" object, an unusable file is kept as
  // ".bad-<time>", the factory copy is written unchanged as the user's file
  // and its "Device" member is taken. Null when neither can be used.
  Json::Value Load() const;
  // The reset: the factory copy is written unchanged as the user's file and
  // its "Device" member is taken (null when it cannot be used; the user's
  // file then stays).
  Json::Value Reset() const;
  // The user's file with its "Device" member replaced by `device`, written
  // atomically (an unusable file is kept as ".bad-<time>" first). 0 or the
  // negative errno of the failed write.
  int Save(const Json::Value& device) const;

  const std::filesystem::path& UserPath() const { return user_; }
  const std::filesystem::path& FactoryPath() const { return factory_; }

 private:
  // The factory copy's "Device" member, and whether it could be read.
  bool ReadFactory(Json::Value& device) const;

  std::filesystem::path user_;
  std::filesystem::path factory_;
};

}  // namespace korvath
