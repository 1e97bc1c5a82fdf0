// The headset's audio settings against the scriptable audio library: the
// start sequence (device choice, features, defaults, state read) and every
// operation, checked on the library's call log and on the saved profile.
#include "devices/headset_audio/headset_audio_core.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>

#include "common/trace.h"
#include "devices/accessory/accessory_core.h"
#include "profiles/json_access.h"
#include "support/fake_audio_library.h"
#include "support/scratch.h"

namespace korvath {
// Readable failures of the record.
void PrintTo(const HeadsetAudioSettings& s, std::ostream* out) {
  *out << "{magic " << s.magicEnable << "/" << s.magicType << " eq " << s.eqType << "/" << s.customEqSelect
       << " mic " << s.micInSelect << "/" << s.micInValue << " monitor " << s.micMonitorSelect << "/"
       << s.micMonitorValue << "}";
}
}  // namespace korvath

namespace korvath::audio {
namespace {

using test::FakeAudioCall;
using test::FakeAudioLibrary;

// A playback record the device choice accepts: id 101, type 1, state 1. The tests only ever vary
// the second field (type) and the fourth (state), and the third stays 0.
constexpr AudioDeviceRecord kSpeaker{101, 1, 0, 1};
// The microphone record: id 201 with type 2, the type the microphone choice takes.
constexpr AudioDeviceRecord kMic{201, 2, 0, 1};
// The mask ScriptHeadset puts first in both flows' feature text and the state cases give the
// microphone. The voice case that passes only kFeatureMicVolume shows the voice-changer bit is
// among these bits.
constexpr uint32_t kAllFeatures = 0x2001F;

// The built-in curves, retyped here so a slip in the program's table shows.
constexpr int kCurves[12][10] = {
    {7, 11, 2, -3, -1, 4, 9, 12, 9, 5},      {7, 11, 6, -3, -11, -1, 6, 13, 6, 13},
    {10, 4, 0, -3, -4, -3, -2, -1, 0, 0},    {2, 1, -2, -3, -5, -7, 0, 4, 9, 8},
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0},          {7, 14, -13, -6, -1, 8, 13, 7, 2, 6},
    {14, 10, 4, 0, -4, -3, -1, 1, 2, 3},     {2, 1, -2, -3, -5, -1, 7, 11, 15, 13},
    {8, 2, -4, -8, 1, 3, 8, 11, 14, 16},     {-3, 4, 10, 0, -11, 3, 9, 13, 6, 0},
    {18, 14, 8, 2, -3, -6, -1, 2, 5, 6},     {2, 1, -2, -4, -8, 4, 12, 16, 18, 15},
};

// A write as the library must see it.
struct Write {
  // 0 is the playback flow and 1 is the microphone flow, as the expected writes below use them.
  int32_t flow;
  std::string property;
  // For float properties the fake logs the float's bit pattern here, which is why the level test
  // compares it with FloatBits.
  int32_t value;
  // Only some properties carry the three-word parameter, e.g. {-1, 0, 0} on VolumeScalarControl
  // and {4, -1, 0} on the surround control. The defaults let a three-member brace list stand for a
  // write without one.
  bool hasParameter = false;
  std::array<int32_t, 3> parameter{};
  // Compares all five members, so a write whose parameter differs, or is missing, fails the
  // comparison.
  friend bool operator==(const Write&, const Write&) = default;
};

// Lets gtest print a mismatching Write readably. The parameter is shown only when the write
// carries one.
std::ostream& operator<<(std::ostream& out, const Write& w) {
  out << "{flow " << w.flow << " " << w.property << " = " << w.value;
  if (w.hasParameter) out << " param " << w.parameter[0] << "," << w.parameter[1] << "," << w.parameter[2];
  return out << "}";
}

// Keeps the fake's write order, so comparing whole vectors checks the order as well as the values.
std::vector<Write> Writes(const FakeAudioLibrary& fake) {
  std::vector<Write> writes;
  for (const FakeAudioCall& c : fake.Writes())
    writes.push_back(Write{c.flow, c.property, c.valueInt, c.hasParameter, c.parameter});
  return writes;
}

// The writes that apply a curve: "Enable_EQ_GFX" := 1, then the ten sliders.
std::vector<Write> CurveWrites(const int (&gains)[10]) {
  // The enable write and the sliders all go to the playback flow (0). Sliders are named from 1
  // while gains are indexed from 0, so gains[3] becomes "EQ_Slider4".
  std::vector<Write> writes{{0, "Enable_EQ_GFX", 1}};
  for (int i = 0; i < 10; ++i) writes.push_back({0, "EQ_Slider" + std::to_string(i + 1), gains[i]});
  return writes;
}

// memcpy reads the float's bytes as an int32 without breaking aliasing rules. 0.30f thus becomes
// the integer the fake logs in valueInt.
int32_t FloatBits(float f) {
  int32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  return bits;
}

// Captures trace lines while alive.
struct TraceCapture {
  // The sink and Count both take this lock, so lines appended by a tracing thread and a count
  // taken by the test never overlap.
  std::mutex mutex;
  std::vector<std::string> lines;
  TraceCapture() {
    // Only the line is kept; the sink's first argument is ignored. Count then matches whole lines
    // exactly.
    SetTraceSink([this](std::string_view, std::string_view line) {
      std::lock_guard lock(mutex);
      lines.emplace_back(line);
    });
  }
  // Clearing the sink on destruction keeps later traces from writing into a destroyed capture.
  // Each test declares the capture before its Rig, so the Rig goes first.
  ~TraceCapture() { SetTraceSink({}); }
  // Counts exact matches, e.g. 2 for "UpdateAPOAvailable failed!" when both flows' feature texts
  // are too short.
  int Count(const std::string& line) {
    std::lock_guard lock(mutex);
    return static_cast<int>(std::count(lines.begin(), lines.end(), line));
  }
};

// A headset profile on disk, the fake library and the audio settings over both.
struct Rig {
  // Member order matters: the scratch directory, path and profile exist before `audio`, whose save
  // callback and constructor use `profile`.
  test::ScratchDir dir;
  std::filesystem::path path;
  CHs6533Profiledata profile;
  FakeAudioLibrary fake;
  // Counts calls of the save callback; Start resets it so a test sees only its own operation's
  // saves.
  int saves = 0;
  // The callback counts first and then returns the profile's own Save result. HeadsetAudio gets
  // back whether the document reached disk.
  HeadsetAudio audio{profile, [this] {
                       ++saves;
                       return profile.Save();
                     }};

  // The default slot: preset 5, microphone on at 80, monitoring on at 50. The "MicMoniter" keys
  // are the ones the profile reads and must keep that spelling.
  explicit Rig(const std::string& slot = R"({"SystemSetStages": {"EqType": 5, "MicInSelect": 1, "MicInValue": 80,
                 "MicMoniterSelect": 1, "MicMoniterValue": 50}})") {
    // A slot is one element of the document's "Device" array. Every test writes its own p.Json in
    // a fresh scratch directory.
    path = dir.Write("p.Json", R"({"Device": [)" + slot + "]}");
    // The path is set before loading so that Save writes back to this same file, which Saved and
    // SavedRecord reload.
    profile.SetProfilePath(path);
    profile.LoadProfile(path);
  }
  // Both devices present, every feature, the current values readable.
  void ScriptHeadset() {
    // One usable record per flow, so both flows get a chosen device.
    fake.SetDevices(kFlowPlayback, {kSpeaker});
    fake.SetDevices(kFlowMicrophone, {kMic});
    // The mask plus six zeros makes the seven items the feature parser needs. Six or fewer leave
    // the features at zero and trace a failure.
    const std::string features = std::to_string(kAllFeatures) + ",0,0,0,0,0,0";
    fake.SetProperty(kFlowPlayback, "GetSupportFeature", features);
    fake.SetProperty(kFlowMicrophone, "GetSupportFeature", features);
    // What a headset answers: on, 80 %, monitoring on at 50 %, voice 1.
    fake.SetProperty(kFlowMicrophone, "MuteControl", "0");
    // 0.8 and 0.5 equal the profile's 80 and 50, so the state read at start leaves the record as
    // loaded.
    fake.SetProperty(kFlowMicrophone, "VolumeScalarControl", "0.800000");
    fake.SetProperty(kFlowMicrophone, "AAMuteControl", "0");
    fake.SetProperty(kFlowMicrophone, "AAVolumeScalarControl", "0.500000");
    fake.SetProperty(kFlowMicrophone, "Enable_MAGICVOICE", "0");
    fake.SetProperty(kFlowMicrophone, "MagicVoice_Selection", "0");
  }
  // Started with the profile loaded; the log then starts empty.
  void Start() {
    // Loading first lets the state read in Start overwrite the profile's values with what the
    // device answers.
    audio.LoadFromProfile();
    audio.Start(&fake);
    // Clearing the log after Start leaves only the calls of the operation under test. Start's own
    // feature reads and default writes would otherwise fill it.
    fake.ClearCalls();
    saves = 0;
  }
  // What the document on disk holds.
  Json::Value Saved() const {
    // A fresh profile object reads the file itself, so the result shows what was written, not the
    // in-memory state of rig.profile.
    CHs6533Profiledata reloaded;
    reloaded.LoadProfile(path);
    return reloaded.profile();
  }
  HeadsetAudioSettings SavedRecord() const {
    CHs6533Profiledata reloaded;
    reloaded.LoadProfile(path);
    return reloaded.GetHeadsetAudio();
  }
};

// ---------------------------------------------------------------- start

TEST(HeadsetAudioStart, ChoosesThePlaybackDeviceByTypeAndStateAndTheFirstMicrophone) {
  struct Case {
    const char* name;
    std::vector<AudioDeviceRecord> playback;
    std::vector<AudioDeviceRecord> microphone;
    // For example, 2 means the record with id 2 must receive every playback property call.
    int32_t playbackId;    // -1: none chosen
    int32_t microphoneId;  // -1: none chosen
  };
  // The playback choice prefers an active (state 1) record of type 1, then 12, 7, 4 in that order,
  // whatever the list order. The microphone choice takes the first type-2 record and ignores its
  // state.
  const Case cases[] = {
      {"type 1 before an earlier 12", {{1, 12, 0, 1}, {2, 1, 0, 1}}, {{9, 2, 0, 1}}, 2, 9},
      {"inactive type 1 skipped for 12", {{1, 1, 0, 0}, {2, 12, 0, 1}}, {{9, 2, 0, 1}}, 2, 9},
      {"12 before 7", {{1, 7, 0, 1}, {2, 12, 0, 1}}, {{9, 2, 0, 1}}, 2, 9},
      {"7 before 4", {{1, 4, 0, 1}, {2, 7, 0, 1}}, {{9, 2, 0, 1}}, 2, 9},
      {"4 alone", {{1, 3, 0, 1}, {2, 4, 0, 1}}, {{9, 2, 0, 1}}, 2, 9},
      {"the first of two type 1", {{1, 1, 0, 1}, {2, 1, 0, 1}}, {{9, 2, 0, 1}}, 1, 9},
      {"no matching playback record", {{1, 3, 0, 1}, {2, 1, 0, 2}, {3, 4, 0, 0}}, {{9, 2, 0, 1}}, -1, 9},
      {"first type 2 microphone, state not asked", {{1, 1, 0, 1}}, {{8, 3, 0, 1}, {9, 2, 0, 0}, {10, 2, 0, 1}}, 1, 9},
      {"no microphone of type 2", {{1, 1, 0, 1}}, {{8, 3, 0, 1}}, 1, -1},
      {"no playback device at all: nothing chosen", {}, {{9, 2, 0, 1}}, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    // An empty list means the fake reports a count of 0 for that flow.
    rig.fake.SetDevices(kFlowPlayback, c.playback);
    rig.fake.SetDevices(kFlowMicrophone, c.microphone);
    // Start runs without LoadFromProfile here; only the device choice is checked.
    rig.audio.Start(&rig.fake);
    EXPECT_EQ(rig.audio.HasDevice(kFlowPlayback), c.playbackId >= 0);
    EXPECT_EQ(rig.audio.HasDevice(kFlowMicrophone), c.microphoneId >= 0);
    // Every property call goes to the chosen record of its flow; a flow
    // without one is never called.
    for (const FakeAudioCall& call : rig.fake.PropertyCalls()) {
      const int32_t expected = call.flow == kFlowPlayback ? c.playbackId : c.microphoneId;
      EXPECT_NE(expected, -1) << call.Describe();
      EXPECT_EQ(call.record.id, expected) << call.Describe();
    }
    // Guards against a pass with no calls at all, where the loop above would check nothing.
    if (c.playbackId >= 0 || c.microphoneId >= 0) {
      EXPECT_FALSE(rig.fake.PropertyCalls().empty());
    }
  }
}

TEST(HeadsetAudioStart, CallsInitListAndCountsInOrderAndGoesOnWhenInitFails) {
  // 0 is success and 5 stands for any failing result of ConfLibInit.
  for (int32_t init : {0, 5}) {
    SCOPED_TRACE("ConfLibInit answers " + std::to_string(init));
    TraceCapture trace;
    Rig rig;
    rig.fake.SetInitResult(init);
    rig.fake.SetDevices(kFlowPlayback, {{1, 12, 0, 1}, kSpeaker});
    rig.fake.SetDevices(kFlowMicrophone, {kMic});
    rig.audio.Start(&rig.fake);
    std::vector<std::string> head;
    for (const FakeAudioCall& call : rig.fake.Calls())
      if (call.call != "PropertyControl") head.push_back(call.Describe());
    // Flow -1 marks calls that name no flow. Playback is counted and walked by index before the
    // microphone, and the sequence is the same whether or not the init succeeded.
    const std::vector<std::string> expected = {
        "ConfLibInit flow -1 -> " + std::to_string(init),
        "CreateDeviceList flow -1 -> 0",
        "GetDeviceCount flow 0 -> 0",
        "GetDeviceById flow 0 index 0 -> 0",
        "GetDeviceById flow 0 index 1 -> 0",
        "GetDeviceCount flow 1 -> 0",
        "GetDeviceById flow 1 index 0 -> 0",
    };
    EXPECT_EQ(head, expected) << rig.fake.Log();
    // One trace line only when the init failed, and none on success.
    EXPECT_EQ(trace.Count("ConfLibInit called failed!"), init != 0 ? 1 : 0);
    // Even after a failed init the device is chosen: kSpeaker (type 1) beats the earlier type-12
    // record.
    EXPECT_TRUE(rig.audio.HasDevice(kFlowPlayback));
    // The features are the first property calls, playback first.
    const std::vector<FakeAudioCall> props = rig.fake.PropertyCalls();
    ASSERT_GE(props.size(), 2u);
    // The features are not scripted here, so both reads answer -1. They still come first, playback
    // then microphone.
    EXPECT_EQ(props[0].Describe(), "PropertyControl flow 0 GetSupportFeature set 0 -> -1");
    EXPECT_EQ(props[1].Describe(), "PropertyControl flow 1 GetSupportFeature set 0 -> -1");
  }
}

TEST(HeadsetAudioStart, ParsesTheFeatureItemsAndTracesTooFew) {
  struct Case {
    const char* name;
    std::optional<std::string> text;  // nothing: the read fails
    std::array<int32_t, 3> features;
    bool traced;
  };
  // Items 1, 5 and 7 (indices 0, 4, 6) become the three features. "4294967295" keeps its bit
  // pattern as -1 and a non-number word reads 0. Fewer than seven items, empty text or a failed
  // read leave zeros.
  const Case cases[] = {
      {"seven items", "1,2,3,4,5,6,7", {1, 5, 7}, false},
      {"more items and spaces", " 131073, 9, 9, 9, 40 ,9, 60 ,70", {131073, 40, 60}, false},
      {"a mask with the top bit", "4294967295,0,0,0,0,0,0", {-1, 0, 0}, false},
      {"a word that is no number reads 0", "x,1,2,3,y,5,6", {0, 0, 6}, false},
      {"six items", "1,2,3,4,5,6", {0, 0, 0}, true},
      {"empty text", "", {0, 0, 0}, true},
      {"read fails", std::nullopt, {0, 0, 0}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TraceCapture trace;
    Rig rig;
    rig.fake.SetDevices(kFlowPlayback, {kSpeaker});
    rig.fake.SetDevices(kFlowMicrophone, {kMic});
    if (c.text) {
      rig.fake.SetProperty(kFlowPlayback, "GetSupportFeature", *c.text);
      rig.fake.SetProperty(kFlowMicrophone, "GetSupportFeature", *c.text);
    }
    rig.audio.Start(&rig.fake);
    EXPECT_EQ(rig.audio.Features(kFlowPlayback), c.features);
    EXPECT_EQ(rig.audio.Features(kFlowMicrophone), c.features);
    // One trace per flow when parsing fails, hence 2, and none otherwise.
    EXPECT_EQ(trace.Count("UpdateAPOAvailable failed!"), c.traced ? 2 : 0);
  }
}

TEST(HeadsetAudioStart, SupportsAsksTheFlowTheFeatureBelongsTo) {
  Rig rig;
  rig.fake.SetDevices(kFlowPlayback, {kSpeaker});
  rig.fake.SetDevices(kFlowMicrophone, {kMic});
  // The equaliser bit is given only to playback and the microphone bits only to the microphone, so
  // each answer below shows which flow's mask was asked.
  rig.fake.SetProperty(kFlowPlayback, "GetSupportFeature", std::to_string(kFeatureEqualizer) + ",0,0,0,0,0,0");
  rig.fake.SetProperty(kFlowMicrophone, "GetSupportFeature",
                       std::to_string(kFeatureMicVolume | kFeatureMonitor) + ",0,0,0,0,0,0");
  // Before Start no masks have been read, so every feature is unsupported.
  EXPECT_FALSE(rig.audio.Supports(kFeatureMicVolume)) << "before Start";
  rig.audio.Start(&rig.fake);
  struct Case {
    uint32_t bit;
    bool supported;
  };
  const Case cases[] = {{kFeatureEqualizer, true},   {kFeatureMicVolume, true},   {kFeatureMonitor, true},
                        {kFeatureVoiceChanger, false}, {kFeatureSurround, false}, {kFeatureNoiseCancel, false}};
  for (const Case& c : cases) EXPECT_EQ(rig.audio.Supports(c.bit), c.supported) << "bit " << c.bit;
  // The two-argument form checks one flow's own mask; playback's mask here holds only the
  // equaliser bit.
  EXPECT_FALSE(rig.audio.Supports(kFlowPlayback, kFeatureMicVolume)) << "the playback device's own mask";
}

// Start reads each default's property first and writes the default only when that read fails. The
// four properties scripted below are missing from the expected writes.
TEST(HeadsetAudioStart, WritesEachDefaultOnceWhereItsReadFailed) {
  Rig rig;
  rig.fake.SetDevices(kFlowPlayback, {kSpeaker});
  rig.fake.SetDevices(kFlowMicrophone, {kMic});
  // These read back: no default for them.
  rig.fake.SetProperty(kFlowMicrophone, "VolumeControl", "3.5");
  rig.fake.SetProperty(kFlowPlayback, "EQ_Slider3", "4");
  rig.fake.SetProperty(kFlowMicrophone, "AAMuteControl", "1");
  rig.fake.SetProperty(kFlowPlayback, "VirtualSurroundEffectControl", "0");
  rig.audio.Start(&rig.fake);
  // The order is the expected one: the microphone's Enable_ENC_LFX, then the playback equaliser
  // and room effects, then the microphone mutes, levels and voice. VolumeScalarControl carries
  // {-1, 0, 0} while both AA volumes carry {0, 0, 0}.
  const std::vector<Write> expected = {
      {1, "Enable_ENC_LFX", 0},
      {0, "Enable_EQ_GFX", 0},
      {0, "EQ_Slider1", 0},
      {0, "EQ_Slider2", 0},
      {0, "EQ_Slider4", 0},
      {0, "EQ_Slider5", 0},
      {0, "EQ_Slider6", 0},
      {0, "EQ_Slider7", 0},
      {0, "EQ_Slider8", 0},
      {0, "EQ_Slider9", 0},
      {0, "EQ_Slider10", 0},
      {0, "Enable_RFX_GFX", 0},
      {0, "RFX_ENVIRONMENT", 0},
      {0, "RFX_ROOMSIZE", 0},
      {1, "MuteControl", 0},
      {1, "VolumeScalarControl", 0, true, {-1, 0, 0}},
      {1, "AAVolumeControl", 0, true, {0, 0, 0}},
      {1, "AAVolumeScalarControl", 0, true, {0, 0, 0}},
      {1, "Enable_MAGICVOICE", 0},
      {1, "MagicVoice_Selection", 0},
  };
  EXPECT_EQ(Writes(rig.fake), expected) << rig.fake.Log();
  // The surround default's read carries its three-word parameter.
  bool surroundRead = false;
  for (const FakeAudioCall& call : rig.fake.PropertyCalls()) {
    if (call.property != "VirtualSurroundEffectControl") continue;
    surroundRead = true;
    EXPECT_TRUE(call.hasParameter);
    EXPECT_EQ(call.parameter, (std::array<int32_t, 3>{4, -1, 0}));
  }
  EXPECT_TRUE(surroundRead);

  // Started again (the headset plugged in again): everything reads now.
  rig.fake.ClearCalls();
  rig.audio.Start(&rig.fake);
  EXPECT_TRUE(Writes(rig.fake).empty()) << rig.fake.Log();
}

TEST(HeadsetAudioStart, SurroundDefaultIsWrittenWithItsParameter) {
  Rig rig;
  rig.ScriptHeadset();
  rig.audio.Start(&rig.fake);
  const std::vector<Write> writes = Writes(rig.fake);
  ASSERT_FALSE(writes.empty());
  // ScriptHeadset does not script surround, so its default is the first write and goes out with
  // the same parameter as its read.
  EXPECT_EQ(writes.front(), (Write{0, "VirtualSurroundEffectControl", 0, true, {4, -1, 0}}));
  // VolumeControl is read with -1 and, failing, written with -1.
  EXPECT_NE(std::find(writes.begin(), writes.end(), Write{1, "VolumeControl", 0, true, {-1, 0, 0}}), writes.end());
}

// ---------------------------------------------------------------- state read

TEST(HeadsetAudioState, ReadsLevelsMutesBandsAndVoice) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> microphone;
    std::vector<std::pair<std::string, std::string>> playback;
    uint32_t micFeatures;
    HeadsetAudioSettings expected;  // from the profile's 0,0,5,0,1,80,1,50 where not read
    VolumeTexts mic;
  };
  // In PrintTo's order: voice enable and type, eq type and custom selection, microphone select and
  // level, monitor select and level.
  const HeadsetAudioSettings profileRecord{0, 0, 5, 0, 1, 80, 1, 50};
  // Copies the profile's record and applies one change, so each expected record differs from the
  // profile only where the case says.
  auto with = [&](auto change) {
    HeadsetAudioSettings s = profileRecord;
    change(s);
    return s;
  };
  // Scalars become percents by rounding: 0.29 gives 29 and 0.57 gives 57. A mute of 1 becomes
  // select 0. The dB texts take two decimals, so 3.14159 gives "3.14". Voice selection 2 becomes
  // type 3. A selection of 4, an unparsable level or an enable without the voice bit is left as
  // loaded, and 1.7 stops at 100.
  const Case cases[] = {
      {"nothing readable leaves the profile's values", {}, {}, kAllFeatures, profileRecord, {}},
      {"0.29 rounds to 29 (truncating gave 28)",
       {{"VolumeScalarControl", "0.29"}, {"AAVolumeScalarControl", "0.57"}},
       {},
       kAllFeatures,
       with([](auto& s) {
         s.micInValue = 29;
         s.micMonitorValue = 57;
       }),
       {}},
      {"mutes invert into the selects",
       {{"MuteControl", "1"}, {"AAMuteControl", "0"}},
       {},
       kAllFeatures,
       with([](auto& s) {
         s.micInSelect = 0;
         s.micMonitorSelect = 1;
       }),
       {}},
      {"volume texts with two decimals",
       {{"GetMaxVol", "12"}, {"GetMinVol", "-46.5"}, {"GetVolStep", "0.375"}, {"VolumeControl", "3.14159"}},
       {},
       kAllFeatures,
       profileRecord,
       {"12.00", "-46.50", "0.38", "3.14"}},
      {"voice 0-3 gives type 1-4, enabled read with the voice feature",
       {{"MagicVoice_Selection", "2"}, {"Enable_MAGICVOICE", "1"}},
       {},
       kAllFeatures,
       with([](auto& s) {
         s.magicType = 3;
         s.magicEnable = 1;
       }),
       {}},
      {"voice out of range and enabled without the voice feature are left",
       {{"MagicVoice_Selection", "4"}, {"Enable_MAGICVOICE", "1"}},
       {},
       kFeatureMicVolume,
       profileRecord,
       {}},
      {"a level that is no number is left", {{"VolumeScalarControl", "loud"}}, {}, kAllFeatures, profileRecord, {}},
      {"a level above 1 stays 100",
       {{"VolumeScalarControl", "1.7"}},
       {},
       kAllFeatures,
       with([](auto& s) { s.micInValue = 100; }),
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    rig.fake.SetDevices(kFlowPlayback, {kSpeaker});
    rig.fake.SetDevices(kFlowMicrophone, {kMic});
    // Each case's microphone mask; the voice case depends on it.
    rig.fake.SetProperty(kFlowMicrophone, "GetSupportFeature", std::to_string(c.micFeatures) + ",0,0,0,0,0,0");
    // The defaults step must not make the values readable: their writes fail.
    for (const char* name : {"MuteControl", "VolumeScalarControl", "AAMuteControl", "AAVolumeScalarControl",
                             "Enable_MAGICVOICE", "MagicVoice_Selection", "VolumeControl", "AAVolumeControl"})
      rig.fake.FailWrites(kFlowMicrophone, name);
    for (const auto& [name, text] : c.microphone) rig.fake.SetProperty(kFlowMicrophone, name, text);
    for (const auto& [name, text] : c.playback) rig.fake.SetProperty(kFlowPlayback, name, text);
    // The profile is loaded before Start so unread values keep the profile's numbers, e.g. 80 for
    // the level.
    rig.audio.LoadFromProfile();
    rig.audio.Start(&rig.fake);
    EXPECT_EQ(rig.audio.Record(), c.expected);
    EXPECT_EQ(rig.audio.MicVolume().max, c.mic.max);
    EXPECT_EQ(rig.audio.MicVolume().min, c.mic.min);
    EXPECT_EQ(rig.audio.MicVolume().step, c.mic.step);
    EXPECT_EQ(rig.audio.MicVolume().current, c.mic.current);
    // Start reads state into the record but never calls the save callback.
    EXPECT_EQ(rig.saves, 0) << "reading saves nothing";
  }
}

TEST(HeadsetAudioState, BandsComeFromTheDeviceElseFromTheProfile) {
  // EqType 2 with no EQHzValueInfo row, so the profile yields all-zero bands.
  Rig rig(R"({"SystemSetStages": {"EqType": 2}})");
  rig.ScriptHeadset();
  // Failing slider writes keep the defaults step from making the other nine sliders readable; only
  // EQ_Slider4 answers.
  for (int i = 1; i <= 10; ++i) rig.fake.FailWrites(kFlowPlayback, "EQ_Slider" + std::to_string(i));
  rig.fake.SetProperty(kFlowPlayback, "EQ_Slider4", "-9");
  rig.audio.LoadFromProfile();
  // The profile has no row 2: zeros, which the profile object takes.
  EXPECT_EQ(rig.audio.Bands(), EqBands{});
  rig.audio.Start(&rig.fake);
  // The one band read replaces index 3 (slider 4); the other nine keep the profile's zeros.
  EXPECT_EQ(rig.audio.Bands(), (EqBands{0, 0, 0, -9, 0, 0, 0, 0, 0, 0}));
}

// ---------------------------------------------------------------- no library, no device

TEST(HeadsetAudioOperations, DoNothingWithoutLibraryOrWithoutTheirDevice) {
  struct Case {
    const char* name;
    bool library;
    bool playback;
    bool microphone;
  };
  const Case cases[] = {
      {"no library", false, false, false},
      {"no playback record", true, false, true},
      {"no microphone record", true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The profile has a custom curve "A", so ApplyCustomEq(0) and DeleteCustomEq(0) have an entry
    // to act on.
    Rig rig(R"({"SystemSetStages": {"EqType": 5, "MicInSelect": 1, "MicInValue": 80},
                "CustomEQNameInfo": [{"Name": "A"}], "CustomEQHzValueInfo": [[{"value": 3}]]})");
    // Types 3 and 5 match neither choice rule, so that flow is left without a device.
    rig.fake.SetDevices(kFlowPlayback, {c.playback ? kSpeaker : AudioDeviceRecord{7, 3, 0, 1}});
    rig.fake.SetDevices(kFlowMicrophone, {c.microphone ? kMic : AudioDeviceRecord{8, 5, 0, 1}});
    rig.audio.LoadFromProfile();
    rig.audio.Start(c.library ? &rig.fake : nullptr);
    rig.fake.ClearCalls();
    const std::string before = test::ReadFile(rig.path);
    const HeadsetAudioSettings record = rig.audio.Record();

    // Microphone operations answer whether a microphone record was chosen. Equaliser operations
    // answer whether a playback record was.
    EXPECT_EQ(rig.audio.SetMicLevel(30), c.microphone);
    EXPECT_EQ(rig.audio.ToggleMicMute(), c.microphone);
    EXPECT_EQ(rig.audio.SetMonitorLevel(30), c.microphone);
    EXPECT_EQ(rig.audio.ToggleMonitorMute(), c.microphone);
    EXPECT_EQ(rig.audio.ToggleVoiceChanger(true), c.microphone);
    EXPECT_EQ(rig.audio.SetVoiceChanger(2), c.microphone);
    EXPECT_EQ(rig.audio.SelectEqType(3), c.playback);
    EXPECT_EQ(rig.audio.ApplyCustomEq(0), c.playback);
    // With playback, the new name "B" is appended and the result is 1. Without it the result is
    // -1.
    EXPECT_EQ(rig.audio.SaveCustomEq(L"B", EqBands{}, -1).result, c.playback ? 1 : -1);
    EXPECT_EQ(rig.audio.DeleteCustomEq(0).removed, c.playback);

    // Whatever calls happen are property calls to a flow that has a device; nothing reaches a flow
    // without one.
    for (const FakeAudioCall& call : rig.fake.Calls()) {
      EXPECT_EQ(call.call, "PropertyControl") << call.Describe();
      EXPECT_TRUE(call.flow == kFlowPlayback ? c.playback : c.microphone) << call.Describe();
    }
    // With no library the operations touch neither the file, the record nor the save counter, and
    // Loaded stays false.
    if (!c.library) {
      EXPECT_TRUE(rig.fake.Calls().empty()) << rig.fake.Log();
      EXPECT_EQ(test::ReadFile(rig.path), before) << "the profile is untouched";
      EXPECT_EQ(rig.audio.Record(), record);
      EXPECT_EQ(rig.saves, 0);
      EXPECT_FALSE(rig.audio.Loaded());
    }
  }
}

// ---------------------------------------------------------------- microphone and monitor

TEST(HeadsetAudioOperations, LevelsWriteTheFractionAndStoreOnlyOnSuccess) {
  struct Case {
    const char* name;
    bool monitor;
    int percent;
    bool writeFails;
    float written;   // the float the library gets
    int32_t stored;  // the level afterwards (80 / 50 before)
  };
  // The percent is clamped to 0..100 before it becomes a fraction, so 140 writes 1.0f and stores
  // 100. A failed write keeps the earlier 80 or 50.
  const Case cases[] = {
      {"microphone 30", false, 30, false, 0.30f, 30},
      {"microphone 0", false, 0, false, 0.0f, 0},
      {"microphone above 100 is 100", false, 140, false, 1.0f, 100},
      {"microphone below 0 is 0", false, -5, false, 0.0f, 0},
      {"microphone write fails", false, 30, true, 0.30f, 80},
      {"monitor 65", true, 65, false, 0.65f, 65},
      {"monitor write fails", true, 65, true, 0.65f, 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    rig.ScriptHeadset();
    rig.Start();
    // The scalar carries the level. The shown property is the dB value read back after a
    // successful write to refresh the text.
    const std::string scalar = c.monitor ? "AAVolumeScalarControl" : "VolumeScalarControl";
    const std::string shown = c.monitor ? "AAVolumeControl" : "VolumeControl";
    // The fake answers "-7.126", which the text shows with two decimals as "-7.13".
    rig.fake.SetProperty(kFlowMicrophone, shown, "-7.126");
    rig.fake.FailWrites(kFlowMicrophone, scalar, c.writeFails);
    const std::string before = test::ReadFile(rig.path);

    EXPECT_EQ(c.monitor ? rig.audio.SetMonitorLevel(c.percent) : rig.audio.SetMicLevel(c.percent), !c.writeFails);
    const std::vector<FakeAudioCall> calls = rig.fake.PropertyCalls();
    ASSERT_FALSE(calls.empty());
    // The first call is a set (1) on the microphone flow, with the fraction's float bits and
    // parameter[0] = -1.
    EXPECT_EQ(calls[0].property, scalar);
    EXPECT_EQ(calls[0].flow, kFlowMicrophone);
    EXPECT_EQ(calls[0].set, 1);
    EXPECT_EQ(calls[0].valueInt, FloatBits(c.written)) << "float " << calls[0].valueFloat;
    EXPECT_TRUE(calls[0].hasParameter);
    EXPECT_EQ(calls[0].parameter[0], -1);
    const HeadsetAudioSettings record = rig.audio.Record();
    const int32_t level = c.monitor ? record.micMonitorValue : record.micInValue;
    EXPECT_EQ(level, c.stored);
    const VolumeTexts& texts = c.monitor ? rig.audio.MonitorVolume() : rig.audio.MicVolume();
    // A failed write stops at that call: no read-back, no save, file and text unchanged.
    if (c.writeFails) {
      EXPECT_EQ(calls.size(), 1u) << rig.fake.Log();
      EXPECT_EQ(rig.saves, 0);
      EXPECT_EQ(test::ReadFile(rig.path), before);
      EXPECT_NE(texts.current, "-7.13");
    } else {
      // On success the read-back follows as a get (set 0), the text updates, and one save puts the
      // new record on disk.
      ASSERT_EQ(calls.size(), 2u) << rig.fake.Log();
      EXPECT_EQ(calls[1].property, shown);
      EXPECT_EQ(calls[1].set, 0);
      EXPECT_EQ(texts.current, "-7.13");
      EXPECT_EQ(rig.saves, 1);
      EXPECT_EQ(rig.SavedRecord(), record);
    }
  }
}

TEST(HeadsetAudioOperations, LevelsSurviveARestartWithoutDrifting) {
  // The level goes to the library as a float and comes back as its text at
  // the next start; every percent must come back as itself.
  Rig rig;
  rig.ScriptHeadset();
  rig.Start();
  std::vector<int> drifted;
  // All 101 percents are tried, each read back by a fresh HeadsetAudio as at a program start.
  for (int percent = 0; percent <= 100; ++percent) {
    ASSERT_TRUE(rig.audio.SetMicLevel(percent));
    // The fake keeps "%f"; a library with more digits must round the same way.
    for (const std::string& text :
         {*rig.fake.Property(kFlowMicrophone, "VolumeScalarControl"), std::to_string(percent / 100.0)}) {
      rig.fake.SetProperty(kFlowMicrophone, "VolumeScalarControl", text);
      // The restarted object shares rig.profile and saves nothing; only its record after Start
      // matters.
      HeadsetAudio restarted(rig.profile, [] { return true; });
      restarted.LoadFromProfile();
      restarted.Start(&rig.fake);
      if (restarted.Record().micInValue != percent) drifted.push_back(percent);
    }
  }
  // gtest streams the message only when the check fails, so front() is reached only with a
  // non-empty list.
  EXPECT_TRUE(drifted.empty()) << "first drifted: " << drifted.front();
}

TEST(HeadsetAudioOperations, MuteTogglesWriteTheNewMuteAndRevertNothingOnFailure) {
  struct Case {
    const char* name;
    bool monitor;
    bool writeFails;
  };
  const Case cases[] = {
      {"microphone", false, false},
      {"microphone write fails", false, true},
      {"monitor", true, false},
      {"monitor write fails", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The default slot has both selects at 1, so each toggle starts from unmuted.
    Rig rig;  // microphone and monitoring on
    rig.ScriptHeadset();
    rig.Start();
    const std::string property = c.monitor ? "AAMuteControl" : "MuteControl";
    rig.fake.FailWrites(kFlowMicrophone, property, c.writeFails);
    const std::string before = test::ReadFile(rig.path);
    auto toggle = [&] { return c.monitor ? rig.audio.ToggleMonitorMute() : rig.audio.ToggleMicMute(); };
    auto muted = [&] { return c.monitor ? rig.audio.MonitorMuted() : rig.audio.MicMuted(); };
    ASSERT_FALSE(muted());

    EXPECT_EQ(toggle(), !c.writeFails);
    // The write carries the new mute (1 = muted) on the microphone flow, whether or not it then
    // fails.
    EXPECT_EQ(Writes(rig.fake), (std::vector<Write>{{1, property, 1}}));
    if (c.writeFails) {
      // A failed write leaves the flag, the counter and the file as they were.
      EXPECT_FALSE(muted()) << "the flag stays";
      EXPECT_EQ(rig.saves, 0);
      EXPECT_EQ(test::ReadFile(rig.path), before);
      continue;
    }
    EXPECT_TRUE(muted());
    // Muted is stored as select 0, the inverse of the mute value written.
    EXPECT_EQ(c.monitor ? rig.SavedRecord().micMonitorSelect : rig.SavedRecord().micInSelect, 0);
    // And back on.
    rig.fake.ClearCalls();
    EXPECT_TRUE(toggle());
    EXPECT_EQ(Writes(rig.fake), (std::vector<Write>{{1, property, 0}}));
    EXPECT_FALSE(muted());
    EXPECT_EQ(c.monitor ? rig.SavedRecord().micMonitorSelect : rig.SavedRecord().micInSelect, 1);
    // One save per successful toggle, so two after muting and unmuting.
    EXPECT_EQ(rig.saves, 2);
  }
}

// ---------------------------------------------------------------- equaliser

const char* kThreeCurves = R"({"SystemSetStages": {"EqType": 5, "CustomEqSeletIndex": 0},
    "CustomEQNameInfo": [{"Name": "Alpha"}, {"Name": "Beta"}, {"Name": "Gamma"}],
    "CustomEQHzValueInfo": [
      [{"value": 1}, {"value": 1}, {"value": 1}, {"value": 1}, {"value": 1},
       {"value": 1}, {"value": 1}, {"value": 1}, {"value": 1}, {"value": 1}],
      [{"value": 2}, {"value": -2}, {"value": 2}, {"value": -2}, {"value": 2},
       {"value": -2}, {"value": 2}, {"value": -2}, {"value": 2}, {"value": -2}],
      [{"value": 3}, {"value": 3}, {"value": 3}, {"value": 3}, {"value": 3},
       {"value": 3}, {"value": 3}, {"value": 3}, {"value": 3}, {"value": 3}]]})";
// The three rows of kThreeCurves, in order, for comparing writes and saved gains.
constexpr int kAlpha[10] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
constexpr int kBeta[10] = {2, -2, 2, -2, 2, -2, 2, -2, 2, -2};
constexpr int kGamma[10] = {3, 3, 3, 3, 3, 3, 3, 3, 3, 3};

EqBands ToBands(const int (&gains)[10]) {
  EqBands bands{};
  std::copy(std::begin(gains), std::end(gains), bands.begin());
  return bands;
}

// Collects the "value" members of one row of a section. -999 is given to AsInt as the fallback, so
// a missing value stands out in the comparison.
std::vector<int32_t> SavedRow(const Json::Value& profile, const char* section, int row) {
  std::vector<int32_t> values;
  const Json::Value& r = json::Element(json::Member(profile, section), row);
  for (uint32_t i = 0; i < json::ArraySize(r); ++i)
    values.push_back(static_cast<int32_t>(json::AsInt(json::Member(r[i], "value"), -999)));
  return values;
}

std::vector<int32_t> Vec(const int (&gains)[10]) {
  return std::vector<int32_t>(std::begin(gains), std::end(gains));
}

TEST(HeadsetAudioEqualiser, SelectingATypeWritesItsCurveAndStoresIt) {
  struct Case {
    const char* name;
    int type;
    int selection;  // for type 13
    std::vector<Write> writes;
    int32_t storedType;  // after (5 before)
    int32_t storedSelection;
  };
  std::vector<Case> cases;
  // Types 1 to 12 are presets: each writes its curve and keeps the profile's selection 0.
  for (int t = 1; t <= 12; ++t) cases.push_back({"preset", t, -1, CurveWrites(kCurves[t - 1]), t, 0});
  // Anything outside 1..13 is refused, as is 13 without a valid custom index; these write nothing
  // and keep type 5.
  cases.push_back({"type 0 does nothing", 0, -1, {}, 5, 0});
  cases.push_back({"type 14 does nothing", 14, -1, {}, 5, 0});
  cases.push_back({"type -1 does nothing", -1, -1, {}, 5, 0});
  cases.push_back({"custom without a selection writes nothing", 13, -1, {}, 5, 0});
  cases.push_back({"custom with an index past the list writes nothing", 13, 3, {}, 5, 0});
  // Type 13 with index 1 applies Beta and stores both the type and the index.
  cases.push_back({"custom Beta stores type 13 and its index", 13, 1, CurveWrites(kBeta), 13, 1});
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.type));
    Rig rig(kThreeCurves);
    rig.ScriptHeadset();
    rig.Start();
    const std::string before = test::ReadFile(rig.path);
    // The return value reports whether anything was applied, which here is whenever writes
    // happened.
    EXPECT_EQ(rig.audio.SelectEqType(c.type, c.selection), !c.writes.empty());
    EXPECT_EQ(Writes(rig.fake), c.writes) << rig.fake.Log();
    EXPECT_EQ(rig.audio.Record().eqType, c.storedType);
    // A refused selection leaves the file byte for byte as it was.
    if (c.writes.empty()) {
      EXPECT_EQ(test::ReadFile(rig.path), before);
      continue;
    }
    const Json::Value saved = rig.Saved();
    EXPECT_EQ(rig.SavedRecord().eqType, c.storedType);
    EXPECT_EQ(rig.SavedRecord().customEqSelect, c.storedSelection);
    if (c.type <= 12) {
      // The built-in gains go into the type's row.
      EXPECT_EQ(SavedRow(saved, "EQHzValueInfo", c.type), Vec(kCurves[c.type - 1]));
      EXPECT_EQ(rig.audio.Bands(), ToBands(kCurves[c.type - 1]));
    } else {
      EXPECT_EQ(rig.audio.Bands(), ToBands(kBeta));
    }
  }
}

// Without a selection argument, type 13 applies the stored CustomEqSeletIndex, 0 here, which is
// Alpha.
TEST(HeadsetAudioEqualiser, TheOneArgumentSelectUsesTheStoredCustomCurve) {
  Rig rig(kThreeCurves);
  rig.ScriptHeadset();
  rig.Start();
  EXPECT_TRUE(rig.audio.SelectEqType(13));
  EXPECT_EQ(Writes(rig.fake), CurveWrites(kAlpha));
}

TEST(HeadsetAudioEqualiser, MovingABandSwitchesToCustomWithNoSelectionBeforeTheBandIsWritten) {
  Rig rig(kThreeCurves);  // preset 5
  rig.ScriptHeadset();
  rig.Start();
  // Moving a band on a preset first switches to custom (13) with selection -1 and saves once, then
  // writes only that slider (index 3 is "EQ_Slider4"). The switch itself writes nothing. The
  // return value means the type changed.
  EXPECT_TRUE(rig.audio.SetEqBand(3, -7)) << "the type became 13";
  EXPECT_EQ(Writes(rig.fake), (std::vector<Write>{{0, "EQ_Slider4", -7}}));
  EXPECT_EQ(rig.audio.Record().eqType, 13);
  EXPECT_EQ(rig.audio.CustomSelection(), -1);
  EXPECT_EQ(rig.audio.Bands()[3], -7);
  EXPECT_EQ(rig.SavedRecord().eqType, 13);
  EXPECT_EQ(rig.saves, 1);
  // Already custom: the band alone, nothing saved.
  rig.fake.ClearCalls();
  // Already custom: the slider is written, false comes back and nothing is saved.
  EXPECT_FALSE(rig.audio.SetEqBand(9, 12));
  EXPECT_EQ(Writes(rig.fake), (std::vector<Write>{{0, "EQ_Slider10", 12}}));
  EXPECT_EQ(rig.saves, 1);
  // The switch alone, as the panel asks for it before it moves a band.
  rig.audio.SelectEqType(2);
  rig.fake.ClearCalls();
  EXPECT_TRUE(rig.audio.BeginCustomBands());
  EXPECT_TRUE(rig.fake.Calls().empty()) << rig.fake.Log();
  EXPECT_EQ(rig.SavedRecord().eqType, 13);
  EXPECT_EQ(rig.SavedRecord().customEqSelect, -1);
  // BeginCustomBands returns false when the type is already 13, and SetEqBand then has no switch
  // to make either.
  EXPECT_FALSE(rig.audio.BeginCustomBands()) << "already custom";
  EXPECT_FALSE(rig.audio.SetEqBand(0, 3)) << "the type had changed before";
  // Bands outside 0-9 are not written.
  rig.fake.ClearCalls();
  // Indices outside 0-9 are rejected before any call.
  EXPECT_FALSE(rig.audio.SetEqBand(10, 1));
  EXPECT_FALSE(rig.audio.SetEqBand(-1, 1));
  EXPECT_TRUE(rig.fake.Calls().empty()) << rig.fake.Log();
}

TEST(HeadsetAudioEqualiser, SavingCustomCurves) {
  const EqBands gains{5, 4, 3, 2, 1, 0, -1, -2, -3, -4};
  struct Case {
    const char* name;
    std::wstring saveAs;
    int selection;
    int result;
    int selectionAfter;
    std::vector<std::wstring> names;  // after
  };
  const std::vector<std::wstring> three = {L"Alpha", L"Beta", L"Gamma"};
  // Names are compared without regard to case, so "bETA" is refused with 0. An empty name
  // overwrites the selected curve and needs a selection inside the list, else -1. A new name is
  // appended and becomes the selection, e.g. 3 for the fourth curve.
  const Case cases[] = {
      {"new name appended and selected", L"Delta", 1, 1, 3, {L"Alpha", L"Beta", L"Gamma", L"Delta"}},
      {"same name in other case refused with 0", L"bETA", 0, 0, 0, three},
      {"empty name overwrites the selected curve", L"", 1, 1, 1, three},
      {"empty name without a selection refused", L"", -1, -1, -1, three},
      {"empty name with a selection past the list refused", L"", 7, -1, -1, three},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig(kThreeCurves);
    rig.ScriptHeadset();
    rig.Start();
    const std::string before = test::ReadFile(rig.path);
    const SaveCustomEqResult result = rig.audio.SaveCustomEq(c.saveAs, gains, c.selection);
    EXPECT_EQ(result.result, c.result);
    EXPECT_EQ(result.selection, c.selectionAfter);
    EXPECT_EQ(rig.audio.CustomNames(), c.names);
    // Saving a curve only edits the profile; no library call is made, not even to apply it.
    EXPECT_TRUE(rig.fake.Calls().empty()) << "saving a curve calls nothing: " << rig.fake.Log();
    if (c.result != 1) {
      EXPECT_EQ(test::ReadFile(rig.path), before);
      continue;
    }
    CHs6533Profiledata saved;
    saved.LoadProfile(rig.path);
    EXPECT_EQ(saved.GetCustomEqNames(), c.names);
    EXPECT_EQ(saved.GetCustomEqBands(c.selectionAfter), gains);
    EXPECT_EQ(saved.GetHeadsetAudio().customEqSelect, c.selectionAfter);
    // The other curves keep their gains.
    EXPECT_EQ(saved.GetCustomEqBands(0), ToBands(kAlpha));
    EXPECT_EQ(saved.GetCustomEqBands(2), ToBands(kGamma));
  }
}

TEST(HeadsetAudioEqualiser, TheTwentyFirstCurveIsRefused) {
  Rig rig(R"({"SystemSetStages": {"EqType": 13}})");
  rig.ScriptHeadset();
  rig.Start();
  // Each new name is appended, so curve i lands at index i and is selected.
  for (int i = 0; i < 20; ++i) {
    const SaveCustomEqResult r = rig.audio.SaveCustomEq(L"curve " + std::to_wstring(i), EqBands{i}, -1);
    ASSERT_EQ(r.result, 1) << "curve " << i;
    ASSERT_EQ(r.selection, i);
  }
  const std::string before = test::ReadFile(rig.path);
  // The list holds at most 20 curves. The 21st is refused with -1, the passed selection 19 comes
  // back, and the file is unchanged.
  const SaveCustomEqResult refused = rig.audio.SaveCustomEq(L"one more", EqBands{}, 19);
  EXPECT_EQ(refused.result, -1);
  EXPECT_EQ(refused.selection, 19);
  EXPECT_EQ(rig.audio.CustomNames().size(), 20u);
  EXPECT_EQ(test::ReadFile(rig.path), before);
  // Overwriting the selected one still works with a full list.
  EXPECT_EQ(rig.audio.SaveCustomEq(L"", EqBands{9}, 19).result, 1);
}

TEST(HeadsetAudioEqualiser, DeletingAppliesWhatThePanelShowsNext) {
  struct Case {
    const char* name;
    const char* slot;
    int remove;
    bool removed;
    std::vector<std::wstring> names;
    DeleteCustomEqResult shown;
    std::vector<Write> writes;
    int32_t storedType;
  };
  // A profile with a single custom curve, to show what deleting the last one does.
  const char* one = R"({"SystemSetStages": {"EqType": 13, "CustomEqSeletIndex": 0},
      "CustomEQNameInfo": [{"Name": "Solo"}],
      "CustomEQHzValueInfo": [[{"value": 4}, {"value": 4}, {"value": 4}, {"value": 4}, {"value": 4},
                               {"value": 4}, {"value": 4}, {"value": 4}, {"value": 4}, {"value": 4}]]})";
  // After a deletion, entry 0 of the remaining list is applied and selected. When none remain,
  // preset 1 is applied with selection -1 and the custom layout switched off. Indices -1 and 3
  // remove nothing.
  const Case cases[] = {
      {"middle of three: entry 0 applied",
       kThreeCurves,
       1,
       true,
       {L"Alpha", L"Gamma"},
       {true, 13, 0, true, ToBands(kAlpha)},
       CurveWrites(kAlpha),
       13},
      {"first of three: the next becomes entry 0",
       kThreeCurves,
       0,
       true,
       {L"Beta", L"Gamma"},
       {true, 13, 0, true, ToBands(kBeta)},
       CurveWrites(kBeta),
       13},
      {"the last one: preset 1 applied", one, 0, true, {}, {true, 1, -1, false, ToBands(kCurves[0])},
       CurveWrites(kCurves[0]), 1},
      {"no selection: nothing", kThreeCurves, -1, false, {L"Alpha", L"Beta", L"Gamma"}, {}, {}, 5},
      {"past the list: nothing", kThreeCurves, 3, false, {L"Alpha", L"Beta", L"Gamma"}, {}, {}, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig(c.slot);
    rig.ScriptHeadset();
    rig.Start();
    // Kept so a refused deletion can be shown to leave the type alone.
    const int32_t typeBefore = rig.audio.Record().eqType;
    const DeleteCustomEqResult shown = rig.audio.DeleteCustomEq(c.remove);
    EXPECT_EQ(shown.removed, c.removed);
    EXPECT_EQ(shown.eqType, c.shown.eqType);
    EXPECT_EQ(shown.selection, c.shown.selection);
    EXPECT_EQ(shown.customLayoutEnabled, c.shown.customLayoutEnabled);
    EXPECT_EQ(shown.bands, c.shown.bands);
    EXPECT_EQ(rig.audio.CustomNames(), c.names);
    EXPECT_EQ(Writes(rig.fake), c.writes) << rig.fake.Log();
    if (!c.removed) {
      EXPECT_EQ(rig.audio.Record().eqType, typeBefore);
      EXPECT_EQ(rig.saves, 0);
      continue;
    }
    // The bands the panel is told to show are also the ones now held.
    EXPECT_EQ(rig.audio.Bands(), c.shown.bands);
    CHs6533Profiledata saved;
    saved.LoadProfile(rig.path);
    EXPECT_EQ(saved.GetCustomEqNames(), c.names);
    EXPECT_EQ(saved.GetHeadsetAudio().eqType, c.storedType);
    // Entry 0 is the curve that was applied, so its saved gains must match the bands shown.
    if (!c.names.empty()) {
      EXPECT_EQ(saved.GetCustomEqBands(0), c.shown.bands);
    }
  }
}

// ---------------------------------------------------------------- voice changer

TEST(HeadsetAudioVoice, TheChangerSwitchAndTheVoices) {
  struct Case {
    const char* name;
    std::function<bool(HeadsetAudio&)> act;
    bool applied;
    std::vector<Write> writes;
    int32_t magicEnable;  // after (0 before)
    int32_t magicType;    // after (1 before)
  };
  // Switching the changer on also writes Enable_MICECHO 0; switching it off writes only the
  // enable. Voices 1-4 are written as selections 0-3, and 0 or 5 is refused with no write.
  const Case cases[] = {
      {"on also switches echo off", [](HeadsetAudio& a) { return a.ToggleVoiceChanger(true); }, true,
       {{1, "Enable_MAGICVOICE", 1}, {1, "Enable_MICECHO", 0}}, 1, 1},
      {"off leaves echo alone", [](HeadsetAudio& a) { return a.ToggleVoiceChanger(false); }, true,
       {{1, "Enable_MAGICVOICE", 0}}, 0, 1},
      {"voice 1", [](HeadsetAudio& a) { return a.SetVoiceChanger(1); }, true, {{1, "MagicVoice_Selection", 0}}, 0, 1},
      {"voice 4", [](HeadsetAudio& a) { return a.SetVoiceChanger(4); }, true, {{1, "MagicVoice_Selection", 3}}, 0, 4},
      {"voice 0 does nothing", [](HeadsetAudio& a) { return a.SetVoiceChanger(0); }, false, {}, 0, 1},
      {"voice 5 does nothing", [](HeadsetAudio& a) { return a.SetVoiceChanger(5); }, false, {}, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    rig.ScriptHeadset();
    rig.Start();
    EXPECT_EQ(c.act(rig.audio), c.applied);
    EXPECT_EQ(Writes(rig.fake), c.writes) << rig.fake.Log();
    EXPECT_EQ(rig.audio.Record().magicEnable, c.magicEnable);
    EXPECT_EQ(rig.audio.Record().magicType, c.magicType);
    // Each applied change saves once, and the file then holds the same record as memory.
    EXPECT_EQ(rig.saves, c.applied ? 1 : 0);
    if (c.applied) {
      EXPECT_EQ(rig.SavedRecord(), rig.audio.Record());
    }
  }
}

TEST(HeadsetAudioVoice, TheChangerIsStoredEvenWhenItsWriteFails) {
  Rig rig;
  rig.ScriptHeadset();
  rig.Start();
  // Both voice properties fail to write on the microphone flow.
  rig.fake.FailWrites(kFlowMicrophone, "Enable_MAGICVOICE");
  rig.fake.FailWrites(kFlowMicrophone, "MagicVoice_Selection");
  // Unlike levels and mutes, the voice operations return true and save the new values even though
  // the library refused them.
  EXPECT_TRUE(rig.audio.ToggleVoiceChanger(true));
  EXPECT_TRUE(rig.audio.SetVoiceChanger(2));
  EXPECT_EQ(rig.SavedRecord().magicEnable, 1);
  EXPECT_EQ(rig.SavedRecord().magicType, 2);
}

// ---------------------------------------------------------------- the accessory's profile class

TEST(HeadsetAudioProfileClass, TheHeadsetCoreHoldsTheHeadsetProfile) {
  DeviceCore core;
  // Both accessory cores share one DeviceCore and differ only in their traits.
  AccessoryCore headset(core, HeadsetTraits());
  AccessoryCore pad(core, PadTraits());
  ASSERT_NE(headset.HeadsetProfile(), nullptr);
  // The headset profile pointer is the core's own profile object, seen through the base class. A
  // pad core has none.
  EXPECT_EQ(static_cast<CBasicProfiledata*>(headset.HeadsetProfile()), &headset.Profile());
  EXPECT_EQ(pad.HeadsetProfile(), nullptr);
}

}  // namespace
}  // namespace korvath::audio
