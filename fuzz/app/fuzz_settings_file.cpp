// Fuzzer input as "settings.json": a stored number is read as a 32-bit value
// or nothing; storing one always succeeds, keeps the other members of a usable
// file and keeps an unusable file aside as "settings.json.bad-<time>".
#include <cstdlib>

#include "app/language.h"
#include "fuzz_support.h"
#include "profiles/json_store.h"

using namespace korvath;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::filesystem::path folder = fuzz::FreshFolder("config");
  fuzz::WriteBytes(folder / "settings.json", data, size);
  Json::Value original;
  const bool usable = ParseJsonText(std::string_view(reinterpret_cast<const char*>(data), size), original) &&
                      original.isObject();
  ReadUserSettingDword(folder, "LANGUAGE");
  if (!WriteUserSettingDword(folder, "LANGUAGE", 1033)) std::abort();
  if (ReadUserSettingDword(folder, "LANGUAGE") != 1033u) std::abort();
  bool kept = false;
  for (const auto& e : std::filesystem::directory_iterator(folder))
    kept |= e.path().filename().string().rfind("settings.json.bad-", 0) == 0;
  if (kept == usable) std::abort();  // kept exactly when it could not be used
  return 0;
}
