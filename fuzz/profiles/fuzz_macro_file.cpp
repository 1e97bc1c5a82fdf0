// Reads fuzzer input as a macro file, encodes and names every event, saves
// the events again and reads them back.
#include <cstdlib>

#include "fuzz_support.h"
#include "macros/macro_store.h"

using namespace korvath;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::filesystem::path folder = fuzz::FreshFolder("mouse");
  const char list[] = R"({"MacroInfo": [{"MacroName": "m", "Guid": "g"}]})";
  fuzz::WriteBytes(folder / "macro.config", reinterpret_cast<const uint8_t*>(list), sizeof list - 1);
  fuzz::WriteBytes(folder / "g.mac", data, size);

  MacroStore store;
  store.SetUserFolder(folder);
  store.LoadMacroList();
  auto events = store.ReadMacroEvents(0);
  if (!events) return 0;
  std::vector<MacroRow> rows;
  std::vector<std::array<uint8_t, 4>> encoded;
  for (const MacroEvent& event : *events) {
    encoded.push_back(EncodeMacroEvent(event));
    MacroEventName(event);
    rows.push_back(MacroRow{event, Utf8ToWide(std::to_string(event.Delay()))});
  }
  if (!store.SaveMacro(0, rows)) std::abort();
  auto again = store.ReadMacroEvents(0);
  if (!again || again->size() != events->size()) std::abort();
  for (size_t i = 0; i < again->size(); ++i) {
    // Saving keeps type, button and action; the delay is limited to 0-65535.
    std::array<uint8_t, 4> bytes = EncodeMacroEvent((*again)[i]);
    if (bytes[2] != encoded[i][2] || bytes[3] != encoded[i][3]) std::abort();
    if ((*again)[i].Delay() < 0 || (*again)[i].Delay() > kMaxMacroDelay) std::abort();
  }
  return 0;
}
