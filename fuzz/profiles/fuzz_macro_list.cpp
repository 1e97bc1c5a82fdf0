// Reads fuzzer input as "macro.config" and runs the list operations on it.
// Nothing may be written outside the store's folder.
#include <cstdlib>

#include "fuzz_support.h"
#include "macros/macro_store.h"

using namespace korvath;

// Everything the run writes lives under WorkDir(), which FreshFolder empties first, so the
// directory walk at the end sees only what this input and the store produced.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::filesystem::path folder = fuzz::FreshFolder("store/mouse");
  fuzz::WriteBytes(folder / "macro.config", data, size);
  const char profile[] = R"({"Device": [{"KeyList": [{"Assignment": 7340288, "DefaultAssignment": 1}]}]})";
  fuzz::WriteBytes(folder / "p.Json", reinterpret_cast<const uint8_t*>(profile), sizeof profile - 1);

  MacroStore store;
  store.SetUserFolder(folder);
  store.LoadMacroList();
  size_t count = store.Entries().size();
  if (store.GetMacroNames().size() != count) std::abort();
  // Only the first 64 entries are read, however long the list is, which bounds the work done for
  // one input.
  for (size_t i = 0; i < count && i < 64; ++i) store.ReadMacroEvents(static_cast<int>(i));
  std::vector<MacroRow> rows{MacroRow{MacroEvent::Make(true, 1, 1, 5), L"5"}};
  store.SaveMacro(0, rows);
  store.RenameMacro(0, L"renamed");
  std::wstring added = store.AddMacro();
  // `count` is taken before the save and rename, so AddMacro must give an empty name exactly when
  // the list already had kMaxMacros or more entries.
  if (count >= kMaxMacros ? !added.empty() : added.empty()) std::abort();
  bool any = !store.Entries().empty();
  // DeleteMacro(0) must answer 0 when any entry exists and -1 on an empty list.
  if (store.DeleteMacro(0) != (any ? 0 : -1)) std::abort();
  // Everything written stayed inside the folder.
  for (auto& entry : std::filesystem::recursive_directory_iterator(fuzz::WorkDir())) {
    // Allowed are the folder, its parent and files directly in the folder; anything deeper or
    // beside them aborts.
    if (entry.path().parent_path() != folder && entry.path() != folder &&
        entry.path() != folder.parent_path())
      std::abort();
  }
  return 0;
}
