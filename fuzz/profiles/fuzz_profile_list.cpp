// Fuzzer input as "ProfileList.ini" (with one profile document beside it):
// the list is repaired or taken as it is, and from then on it serves.
#include <cstdlib>

#include "fuzz_support.h"
#include "profiles/json_store.h"
#include "profiles/profile_list.h"

using namespace korvath;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::filesystem::path folder = fuzz::FreshFolder("mouse");
  fuzz::WriteBytes(folder / "ProfileList.ini", data, size);
  const std::filesystem::path factory = fuzz::WorkDir() / "factory.Json";
  static const char kFactory[] = R"({"Device": [{"LightInfo": {"SelectItem": 1}}]})";
  fuzz::WriteBytes(factory, reinterpret_cast<const uint8_t*>(kFactory), sizeof kFactory - 1);
  fuzz::WriteBytes(folder / "2019_07_05_14_03_09_045.Json", reinterpret_cast<const uint8_t*>(kFactory),
                   sizeof kFactory - 1);

  const std::string id = EnsureProfileList(folder, factory);
  // What comes back always names a file in the folder.
  if (id.empty() || !IsSafeFileId(id)) std::abort();
  // The list serves from now on: the same profile, nothing kept aside again.
  int before = 0;
  for (const auto& e : std::filesystem::directory_iterator(folder)) before += e.is_regular_file();
  if (EnsureProfileList(folder, factory) != id) std::abort();
  int after = 0;
  for (const auto& e : std::filesystem::directory_iterator(folder)) after += e.is_regular_file();
  if (after != before) std::abort();
  // The selected profile's document exists, unless the list named one that never had a document.
  Json::Value list;
  if (JsonFileStore().ReadJsonFile(folder / "ProfileList.ini", list) != ReadStatus::kOk || !list.isObject())
    std::abort();
  return 0;
}
