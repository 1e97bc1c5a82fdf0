// Which backend of the headset's audio library the program uses.
#include <alsa/asoundlib.h>

#include <cstdlib>

#include "common/trace.h"
#include "device_link/hid/hid.h"
#include "devices/headset_audio/alsa_audio_library.h"
#include "devices/headset_audio/audio_library.h"

namespace korvath::audio {

std::unique_ptr<AudioLibrary> LoadAudioLibrary() {
  const char* env = std::getenv("KORVATH_AUDIO_BACKEND");
  const std::string_view choice = env && *env ? std::string_view(env) : std::string_view("alsa");
  if (choice == "none") {
    Trace("audio", "no audio library (KORVATH_AUDIO_BACKEND=none)");
    return nullptr;
  }
  if (choice != "alsa") {
    Trace("audio", "unknown audio library \"" + std::string(choice) + "\": none loaded");
    return nullptr;
  }
  // ALSA cannot serve when its configuration cannot be read: every open
  // would fail, so the headset's audio settings are better off not loaded.
  if (const int err = snd_config_update(); err < 0) {
    Trace("audio", std::string("ALSA is not usable (") + snd_strerror(err) + "): no audio library");
    return nullptr;
  }
  return std::make_unique<AlsaAudioLibrary>(hid::Roots::FromEnvironment().sysfs);
}

}  // namespace korvath::audio
