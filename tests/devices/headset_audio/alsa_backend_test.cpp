// The ALSA backend of the headset's audio library against a real alsa-lib:
// the emulator's headset brings its sound card into the fake sysfs tree, and
// the tests' ALSA configuration routes "hw:70" to the test card plugin
// (tests/audio_card), whose values the tests read back from its state file,
// through alsa-lib's control interface and through amixer in another process.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "devices/headset_audio/alsa_audio_library.h"
#include "emulator/emulator.h"
#include "audio_card/test_sound_card.h"
#include "common/trace.h"
#include "support/scratch.h"

namespace korvath::audio {
namespace {

namespace fs = std::filesystem;
using emu::Product;

constexpr int kCard = emu::kEmulatedSoundCardBase;
constexpr char kSentinel = '#';

// A value buffer filled with the sentinel, so "left alone" can be seen.
struct Buffer {
  char bytes[kAudioValueBufferBytes];
  Buffer() { std::memset(bytes, kSentinel, sizeof bytes); }
  bool Untouched() const {
    for (char c : bytes)
      if (c != kSentinel) return false;
    return true;
  }
  std::string Text() const { return std::string(bytes, strnlen(bytes, sizeof bytes)); }
};

class AlsaBackendTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(emulator_.Start()) << emulator_.Error();
    library_ = std::make_unique<AlsaAudioLibrary>(emulator_.SysfsRoot().string());
    ASSERT_EQ(library_->ConfLibInit(), kAudioOk);
  }

  // Plugs the headset (unless told not to) and takes the records.
  void Connect(bool plug = true) {
    if (plug) {
      ASSERT_TRUE(emulator_.Plug(Product::kHeadset));
    }
    ASSERT_EQ(library_->CreateDeviceList(), kAudioOk);
    int32_t count = 0;
    ASSERT_EQ(library_->GetDeviceCount(kFlowMicrophone, &count), kAudioOk);
    ASSERT_EQ(count, 1);
    ASSERT_EQ(library_->GetDeviceById(kFlowPlayback, 0, &playback_), kAudioOk);
    ASSERT_EQ(library_->GetDeviceById(kFlowMicrophone, 0, &mic_), kAudioOk);
  }

  int32_t Read(const AudioDeviceRecord& record, const std::string& property, Buffer* buffer) {
    int32_t parameter[3] = {-1, 0, 0};
    return library_->PropertyControl(record, property, buffer->bytes, parameter, 0);
  }
  std::string ReadText(const std::string& property) {
    Buffer buffer;
    const int32_t result = Read(mic_, property, &buffer);
    return result == kAudioOk ? buffer.Text() : "failed " + std::to_string(result);
  }
  template <typename T>
  int32_t Write(const AudioDeviceRecord& record, const std::string& property, T v) {
    Buffer buffer;
    std::memset(buffer.bytes, 0, sizeof buffer.bytes);
    std::memcpy(buffer.bytes, &v, sizeof v);
    int32_t parameter[3] = {-1, 0, 0};
    return library_->PropertyControl(record, property, buffer.bytes, parameter, 1);
  }

  std::map<std::string, std::string> State() const { return card_.State(kCard); }
  fs::path StateFile() const { return card_.StateFile(kCard); }
  std::optional<long> CtlValue(const std::string& control) const { return card_.Value(kCard, control); }
  bool SetCtlValue(const std::string& control, long v) const { return card_.SetValue(kCard, control, v); }

  test::ScratchDir scratch_;
  test::TestSoundCard card_{scratch_.path()};
  emu::Emulator emulator_;
  std::unique_ptr<AlsaAudioLibrary> library_;
  AudioDeviceRecord playback_, mic_;
};

// The records follow the headset's card through plugging, a second headset,
// other devices, unplugging and replugging; a record of a card that went
// away (or came back with a new plug) fails and leaves the buffer alone.
TEST_F(AlsaBackendTest, RecordsFollowTheCard) {
  auto counts = [&](const char* step) {
    EXPECT_EQ(library_->CreateDeviceList(), kAudioOk) << step;
    int32_t playback = -1, mic = -1;
    EXPECT_EQ(library_->GetDeviceCount(kFlowPlayback, &playback), kAudioOk) << step;
    EXPECT_EQ(library_->GetDeviceCount(kFlowMicrophone, &mic), kAudioOk) << step;
    EXPECT_EQ(playback, mic) << step;
    return mic;
  };
  EXPECT_EQ(counts("nothing plugged"), 0);
  ASSERT_TRUE(emulator_.Plug(Product::kMouse));
  ASSERT_TRUE(emulator_.Plug(Product::kMousePad));
  EXPECT_EQ(counts("a mouse and a pad: no sound card"), 0);

  ASSERT_TRUE(emulator_.Plug(Product::kHeadset));
  ASSERT_EQ(counts("headset plugged"), 1);
  AudioDeviceRecord first[2];
  ASSERT_EQ(library_->GetDeviceById(kFlowPlayback, 0, &first[0]), kAudioOk);
  ASSERT_EQ(library_->GetDeviceById(kFlowMicrophone, 0, &first[1]), kAudioOk);
  EXPECT_EQ(first[0].id, kCard);
  EXPECT_EQ(first[0].type, 1);
  EXPECT_EQ(first[0].state, 1);
  EXPECT_EQ(first[1].id, kCard);
  EXPECT_EQ(first[1].type, 2);
  EXPECT_EQ(first[1].state, 1);
  AudioDeviceRecord none;
  EXPECT_NE(library_->GetDeviceById(kFlowMicrophone, 1, &none), kAudioOk) << "index past the list";
  EXPECT_NE(library_->GetDeviceById(2, 0, &none), kAudioOk) << "no such flow";
  Buffer ok;
  EXPECT_EQ(Read(first[1], "VolumeScalarControl", &ok), kAudioOk);

  ASSERT_TRUE(emulator_.Plug(Product::kHeadset, 1));
  ASSERT_EQ(counts("two headsets"), 2);
  AudioDeviceRecord second;
  ASSERT_EQ(library_->GetDeviceById(kFlowMicrophone, 1, &second), kAudioOk);
  EXPECT_EQ(second.id, kCard + 1);
  ASSERT_TRUE(emulator_.Unplug(Product::kHeadset, 1));

  // Gone before the list is rebuilt: the call fails at once.
  ASSERT_TRUE(emulator_.Unplug(Product::kHeadset));
  for (const char* property : {"VolumeScalarControl", "GetSupportFeature"}) {
    Buffer buffer;
    EXPECT_EQ(Read(first[1], property, &buffer), kAudioNoDevice) << "unplugged, " << property;
    EXPECT_TRUE(buffer.Untouched()) << "unplugged, " << property;
  }
  EXPECT_EQ(Write(first[1], "VolumeScalarControl", 0.5f), kAudioNoDevice) << "unplugged write";
  EXPECT_EQ(counts("unplugged"), 0);

  // Back with the same card number, but as a new plug: the old record is void.
  ASSERT_TRUE(emulator_.Plug(Product::kHeadset));
  ASSERT_EQ(counts("replugged"), 1);
  AudioDeviceRecord again;
  ASSERT_EQ(library_->GetDeviceById(kFlowMicrophone, 0, &again), kAudioOk);
  EXPECT_EQ(again.id, kCard);
  EXPECT_NE(again, first[1]);
  Buffer stale;
  EXPECT_EQ(Read(first[1], "VolumeScalarControl", &stale), kAudioNoDevice) << "record of the earlier plug";
  EXPECT_TRUE(stale.Untouched());
  Buffer fresh;
  EXPECT_EQ(Read(again, "VolumeScalarControl", &fresh), kAudioOk) << "record of this plug";
}

// A scalar write lands on the card as raw = min + round(f x (max - min)),
// seen in the plugin's state file and through alsa-lib's control interface.
TEST_F(AlsaBackendTest, ScalarWriteSetsTheRawValue) {
  ASSERT_NO_FATAL_FAILURE(Connect());
  struct Case {
    const char* property;
    const char* control;
    float fraction;
    long raw;  // Mic Capture Volume 0..120, Mic Playback Volume 0..31
  } cases[] = {
      {"VolumeScalarControl", "Mic Capture Volume", 0.0f, 0},
      {"VolumeScalarControl", "Mic Capture Volume", 0.37f, 44},  // 44.4
      {"VolumeScalarControl", "Mic Capture Volume", 0.99f, 119},  // 118.8
      {"VolumeScalarControl", "Mic Capture Volume", 1.0f, 120},
      {"VolumeScalarControl", "Mic Capture Volume", 1.5f, 120},   // clamped
      {"VolumeScalarControl", "Mic Capture Volume", -0.2f, 0},    // clamped
      {"AAVolumeScalarControl", "Mic Playback Volume", 0.37f, 11},  // 11.47
      {"AAVolumeScalarControl", "Mic Playback Volume", 0.5f, 16},   // 15.5
      {"AAVolumeScalarControl", "Mic Playback Volume", 1.0f, 31},
      {"AAVolumeScalarControl", "Mic Playback Volume", 0.02f, 1},   // 0.62
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.property) + " " + std::to_string(c.fraction));
    ASSERT_EQ(Write(mic_, c.property, c.fraction), kAudioOk);
    EXPECT_EQ(State()[c.control], std::to_string(c.raw));
    EXPECT_EQ(CtlValue(c.control), c.raw);
  }
  EXPECT_EQ(State()["Speaker Playback Volume"], "") << "the speaker is never touched";
  EXPECT_EQ(Write(mic_, "VolumeScalarControl", std::nanf("")), kAudioBadArgument) << "not a number";
}

// Every percent the panel can set comes back as the same percent, on the
// microphone (120 steps) and on the coarse monitor (31 steps); after a
// restart of the program the microphone's still does.
TEST_F(AlsaBackendTest, EveryPercentComesBack) {
  ASSERT_NO_FATAL_FAILURE(Connect());
  for (const char* property : {"VolumeScalarControl", "AAVolumeScalarControl"}) {
    for (int p = 0; p <= 100; ++p) {
      ASSERT_EQ(Write(mic_, property, static_cast<float>(p) / 100.0f), kAudioOk) << property << " " << p;
      Buffer buffer;
      ASSERT_EQ(Read(mic_, property, &buffer), kAudioOk) << property << " " << p;
      EXPECT_EQ(std::lround(std::strtod(buffer.bytes, nullptr) * 100.0), p) << property << " " << p
                                                                            << ": read " << buffer.Text();
    }
  }
  for (int p = 0; p <= 100; ++p) {
    ASSERT_EQ(Write(mic_, "VolumeScalarControl", static_cast<float>(p) / 100.0f), kAudioOk) << p;
    AlsaAudioLibrary restarted(emulator_.SysfsRoot().string());
    ASSERT_EQ(restarted.CreateDeviceList(), kAudioOk);
    AudioDeviceRecord record;
    ASSERT_EQ(restarted.GetDeviceById(kFlowMicrophone, 0, &record), kAudioOk);
    Buffer buffer;
    ASSERT_EQ(restarted.PropertyControl(record, "VolumeScalarControl", buffer.bytes, nullptr, 0), kAudioOk);
    EXPECT_EQ(std::lround(std::strtod(buffer.bytes, nullptr) * 100.0), p) << "after a restart: " << p;
  }
}

// A value another program set is read as it is, not as the one this
// program wrote last.
TEST_F(AlsaBackendTest, AnotherProgramsChangeIsRead) {
  ASSERT_NO_FATAL_FAILURE(Connect());
  ASSERT_EQ(Write(mic_, "AAVolumeScalarControl", 0.37f), kAudioOk);
  EXPECT_EQ(ReadText("AAVolumeScalarControl"), "0.370000");
  ASSERT_TRUE(SetCtlValue("Mic Playback Volume", 20));
  EXPECT_EQ(ReadText("AAVolumeScalarControl"), "0.645161") << "20 of 31";
  ASSERT_TRUE(SetCtlValue("Mic Capture Volume", 90));
  EXPECT_EQ(ReadText("VolumeScalarControl"), "0.750000") << "90 of 120";
  EXPECT_EQ(ReadText("VolumeControl"), "10.50") << "-12 dB + 90 x 0.25 dB";
}

// Mute writes turn the element's switch off and on; reads say the mute.
TEST_F(AlsaBackendTest, MuteTogglesTheSwitch) {
  ASSERT_NO_FATAL_FAILURE(Connect());
  struct Case {
    const char* property;
    const char* control;
    int32_t mute;
    long switchOn;
  } cases[] = {
      {"MuteControl", "Mic Capture Switch", 1, 0},   {"MuteControl", "Mic Capture Switch", 0, 1},
      {"MuteControl", "Mic Capture Switch", 7, 0},   {"AAMuteControl", "Mic Playback Switch", 0, 1},
      {"AAMuteControl", "Mic Playback Switch", 1, 0}, {"AAMuteControl", "Mic Playback Switch", 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.property) + " := " + std::to_string(c.mute));
    ASSERT_EQ(Write(mic_, c.property, c.mute), kAudioOk);
    EXPECT_EQ(CtlValue(c.control), c.switchOn);
    EXPECT_EQ(ReadText(c.property), c.switchOn ? "0" : "1");
  }
  EXPECT_EQ(State()["Auto Gain Control"], "") << "no other switch moved";
}

// The volume texts: the dB range, the step and the current dB, and a dB
// write setting the nearest step.
TEST_F(AlsaBackendTest, DecibelTexts) {
  ASSERT_NO_FATAL_FAILURE(Connect());
  ASSERT_TRUE(SetCtlValue("Mic Capture Volume", 60));
  struct Case {
    const char* property;
    const char* text;
  } reads[] = {
      {"GetMaxVol", "18.00"},    {"GetMinVol", "-12.00"},   {"GetVolStep", "0.2500"},
      {"VolumeControl", "3.00"},  // -12 + 60 x 0.25
      {"GetAAMaxVol", "8.00"},   {"GetAAMinVol", "-23.00"}, {"GetAAVolStep", "1.0000"},
      {"AAVolumeControl", "-7.00"},  // the card's 16: -23 + 16
  };
  for (const Case& c : reads) EXPECT_EQ(ReadText(c.property), c.text) << c.property;

  struct Write {
    const char* property;
    const char* control;
    int32_t db;
    long raw;
  } writes[] = {
      {"VolumeControl", "Mic Capture Volume", 5, 68},     // (5 + 12) / 0.25
      {"VolumeControl", "Mic Capture Volume", 0, 48},
      {"VolumeControl", "Mic Capture Volume", -40, 0},    // below the range
      {"VolumeControl", "Mic Capture Volume", 30, 120},   // above it
      {"AAVolumeControl", "Mic Playback Volume", 0, 23},
      {"AAVolumeControl", "Mic Playback Volume", -23, 0},
  };
  for (const Write& w : writes) {
    ASSERT_EQ(this->Write(mic_, w.property, w.db), kAudioOk) << w.property << " " << w.db;
    EXPECT_EQ(CtlValue(w.control), w.raw) << w.property << " " << w.db;
  }
  for (const char* readOnly : {"GetMaxVol", "GetVolStep", "GetAAMinVol"})
    EXPECT_EQ(this->Write(mic_, readOnly, int32_t{3}), kAudioUnsupported) << readOnly;
}

// What the card serves decides the feature mask, and the elements are
// chosen by what they are: a card naming them otherwise, one without a
// microphone, one without dB information.
TEST_F(AlsaBackendTest, FeaturesFollowTheCardsControls) {
  struct Case {
    const char* layout;
    const char* features;  // of the microphone record
    const char* scalarControl;  // what VolumeScalarControl 1.0 moves (null: fails)
    long scalarRaw;
    const char* monitorControl;  // what AAVolumeScalarControl 1.0 moves (null: fails)
    long monitorRaw;
    bool mute, aaMute, decibels;
  } cases[] = {
      {"mic", "3,0,0,0,0,0,0", "Mic Capture Volume", 120, "Mic Playback Volume", 31, true, true, true},
      {"headset", "3,0,0,0,0,0,0", "Headset Capture Volume", 16, "Sidetone Playback Volume", 15, true, false,
       true},
      {"speaker", "0,0,0,0,0,0,0", nullptr, 0, nullptr, 0, false, false, false},
      {"nodb", "1,0,0,0,0,0,0", "Mic Capture Volume", 200, nullptr, 0, false, false, false},
      {"boost", "1,0,0,0,0,0,0", "Mic Capture Volume", 120, nullptr, 0, false, false, true},
      {"frontmic", "3,0,0,0,0,0,0", "Mic Capture Volume", 120, "Front Mic Playback Volume", 31, false, true,
       true},
  };
  ASSERT_TRUE(emulator_.Plug(Product::kHeadset));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.layout);
    test::ScopedEnv layout("KORVATH_TEST_CARD_LAYOUT", std::string(c.layout));
    std::filesystem::remove(StateFile());
    ASSERT_NO_FATAL_FAILURE(Connect(false));
    EXPECT_EQ(ReadText("GetSupportFeature"), c.features);
    Buffer playback;
    ASSERT_EQ(Read(playback_, "GetSupportFeature", &playback), kAudioOk);
    EXPECT_EQ(playback.Text(), "0,0,0,0,0,0,0") << "the playback side serves nothing";

    EXPECT_EQ(Write(mic_, "VolumeScalarControl", 1.0f) == kAudioOk, c.scalarControl != nullptr);
    if (c.scalarControl) {
      EXPECT_EQ(CtlValue(c.scalarControl), c.scalarRaw);
    }
    EXPECT_EQ(Write(mic_, "AAVolumeScalarControl", 1.0f) == kAudioOk, c.monitorControl != nullptr);
    if (c.monitorControl) {
      EXPECT_EQ(CtlValue(c.monitorControl), c.monitorRaw);
    }
    const std::map<std::string, std::string> state = State();
    for (const char* bystander :
         {"Line Capture Volume", "PCM Playback Volume", "Speaker Playback Volume", "Mic Boost Volume"})
      EXPECT_EQ(state.count(bystander), 0u) << bystander << " moved";

    Buffer mute, aaMute, db;
    EXPECT_EQ(Read(mic_, "MuteControl", &mute) == kAudioOk, c.mute);
    EXPECT_EQ(Read(mic_, "AAMuteControl", &aaMute) == kAudioOk, c.aaMute);
    EXPECT_EQ(Read(mic_, "GetMaxVol", &db) == kAudioOk, c.decibels);
    if (!c.aaMute) {
      EXPECT_TRUE(aaMute.Untouched());
    }
    if (!c.decibels) {
      EXPECT_TRUE(db.Untouched());
    }
  }
}

// What the card cannot do fails, on either record, and leaves the buffer
// alone; so do the microphone's properties on the playback record.
TEST_F(AlsaBackendTest, UnsupportedPropertiesFail) {
  ASSERT_NO_FATAL_FAILURE(Connect());
  const char* unsupported[] = {"Enable_EQ_GFX",   "EQ_Slider1",        "EQ_Slider10",
                               "Enable_RFX_GFX",  "RFX_ENVIRONMENT",   "RFX_ROOMSIZE",
                               "VirtualSurroundEffectControl",          "Enable_ENC_LFX",
                               "Enable_MAGICVOICE", "Enable_MICECHO", "MagicVoice_Selection",
                               "XearSurrHP_Room", "volumecontrol",     ""};
  for (const AudioDeviceRecord* record : {&playback_, &mic_}) {
    for (const char* property : unsupported) {
      for (int32_t set : {0, 1}) {
        Buffer buffer;
        int32_t parameter[3] = {4, -1, 0};
        EXPECT_NE(library_->PropertyControl(*record, property, buffer.bytes, parameter, set), kAudioOk)
            << "flow type " << record->type << ", " << property << ", set " << set;
        EXPECT_TRUE(buffer.Untouched()) << "flow type " << record->type << ", " << property;
      }
    }
  }
  for (const char* property : {"VolumeScalarControl", "MuteControl", "GetMaxVol", "AAMuteControl"}) {
    Buffer buffer;
    EXPECT_EQ(Read(playback_, property, &buffer), kAudioUnsupported) << "playback record, " << property;
    EXPECT_TRUE(buffer.Untouched()) << property;
  }
  Buffer feature;
  EXPECT_NE(library_->PropertyControl(mic_, "GetSupportFeature", feature.bytes, nullptr, 1), kAudioOk)
      << "the features cannot be written";
  EXPECT_NE(library_->PropertyControl(mic_, "VolumeScalarControl", nullptr, nullptr, 0), kAudioOk)
      << "no value buffer";
  AudioDeviceRecord forged = mic_;
  forged.id = kCard + 5;
  Buffer forgedBuffer;
  EXPECT_EQ(Read(forged, "VolumeScalarControl", &forgedBuffer), kAudioNoDevice) << "a record never handed out";
  EXPECT_TRUE(forgedBuffer.Untouched());
}

// Without the tests' configuration, or with the card's mixer unreachable,
// the card is listed but serves nothing: the panels show it disabled.
TEST_F(AlsaBackendTest, UnreachableMixerServesNothing) {
  struct Case {
    const char* name;
    std::optional<std::string> config;
    std::string cardDir;
  } cases[] = {
      {"the system's configuration: card 70 is no kernel card", std::nullopt, scratch_.path().string()},
      {"the card's folder is gone", std::string(test::TestSoundCard::kConfigFile), (scratch_.path() / "gone").string()},
  };
  ASSERT_NO_FATAL_FAILURE(Connect());
  // alsa-lib's complaints about the card go to the trace, not the terminal.
  std::vector<std::string> alsaLines;
  const TraceSink previous = SetTraceSink([&](std::string_view category, std::string_view line) {
    if (category == "alsa-lib") alsaLines.emplace_back(line);
  });
  for (const Case& c : cases) {
    test::ScopedEnv config("ALSA_CONFIG_PATH", c.config);
    test::ScopedEnv dir("KORVATH_TEST_CARD_DIR", c.cardDir);
    EXPECT_EQ(ReadText("GetSupportFeature"), "0,0,0,0,0,0,0") << c.name;
    Buffer buffer;
    EXPECT_NE(Read(mic_, "VolumeScalarControl", &buffer), kAudioOk) << c.name;
    EXPECT_TRUE(buffer.Untouched()) << c.name;
    EXPECT_NE(Write(mic_, "MuteControl", int32_t{1}), kAudioOk) << c.name;
  }
  SetTraceSink(previous);
  EXPECT_FALSE(alsaLines.empty()) << "alsa-lib said nothing about the cards it could not open";
}

// amixer, in another process, sees what the backend wrote.
TEST_F(AlsaBackendTest, AmixerSeesTheValue) {
  if (std::system("command -v amixer >/dev/null 2>&1") != 0) GTEST_SKIP() << "amixer (alsa-utils) is not installed";
  ASSERT_NO_FATAL_FAILURE(Connect());
  struct Case {
    float fraction;
    const char* values;  // round(f x 120)
  } cases[] = {{0.42f, "values=50"}, {0.0f, "values=0"}, {0.8f, "values=96"}};
  for (const Case& c : cases) {
    ASSERT_EQ(Write(mic_, "VolumeScalarControl", c.fraction), kAudioOk) << c.fraction;
    const std::string command =
        "amixer -D hw:" + std::to_string(kCard) + " cget name='Mic Capture Volume' 2>&1";
    std::FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char chunk[512];
    while (size_t n = std::fread(chunk, 1, sizeof chunk, pipe)) output.append(chunk, n);
    EXPECT_EQ(::pclose(pipe), 0) << output;
    EXPECT_NE(output.find(std::string(": ") + c.values + "\n"), std::string::npos)
        << c.fraction << ": " << output;
  }
}

}  // namespace
}  // namespace korvath::audio
