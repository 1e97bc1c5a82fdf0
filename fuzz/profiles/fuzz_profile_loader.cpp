// Loads fuzzer input as a profile document (and as the light configuration
// and a custom effect) and runs every reader and writer on it.
#include <cstdlib>

#include "fuzz_support.h"
#include "profiles/json_access.h"
#include "profiles/mouse_profile.h"

using namespace korvath;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::filesystem::path folder = fuzz::FreshFolder("mouse");
  std::filesystem::path path = folder / "p.Json";
  fuzz::WriteBytes(path, data, size);
  fuzz::WriteBytes(folder / "e.light", data, size);
  fuzz::WriteBytes(folder / "f.Json", data, size);

  CMouseProfiledata profile;
  profile.SetDefaultPath(folder / "f.Json");
  profile.SetProfilePath(path);
  profile.SetLightConfigPath(path);
  profile.LoadProfile(path);
  Json::Value before = profile.profile();

  LightRecord light = profile.GetLightInfo();
  profile.ReadAudioLight();
  profile.GetLightList();
  std::vector<KeyListEntry> keys = profile.GetKeyList();
  profile.LoadLightConfig(path);
  profile.GetLightEffects();
  std::vector<DpiStage> stages = profile.GetDpiStages();
  profile.GetActiveStage();
  MouseSystemSettings settings = profile.GetMouseSystemSettings();
  profile.GetCorrections();
  // Getters never change the profile object.
  if (!(profile.profile() == before)) std::abort();

  profile.SetLightInfo(light);
  profile.SetKeyList(keys);
  profile.SetDpiStages(stages);
  profile.SetActiveStage(profile.GetActiveStage());
  profile.SetMouseSystemSettings(settings);
  if (!profile.Save()) std::abort();
  // What was saved reads back with the same records. (Strings holding
  // invalid UTF-8 come back changed once, as the writer escapes them.)
  CMouseProfiledata reloaded;
  Json::Value first = reloaded.LoadProfile(path);
  if (!(reloaded.GetLightInfo() == light) || !(reloaded.GetDpiStages() == stages)) std::abort();
  reloaded.SetProfilePath(path);
  if (!reloaded.Save()) std::abort();
  // From then on a save and load is exact.
  CMouseProfiledata again;
  if (!(again.LoadProfile(path) == first)) std::abort();
  return 0;
}
