// Fuzzer input as the user's "color_option_info.config" (a factory copy
// beside it): the dialog opens on it, reads every swatch, and stores one.
#include <cstdlib>

#include "fuzz_support.h"
#include "profiles/json_access.h"
#include "profiles/json_store.h"
#include "windows/color_option_info.h"

using namespace korvath;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A "color" string reads back as the colour it was written from.
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (const std::optional<uint32_t> colour = ParseColourText(text))
    if (ParseColourText(ColourText(*colour)) != colour) std::abort();

  const std::filesystem::path folder = fuzz::FreshFolder("palette");
  const std::filesystem::path user = folder / kColorOptionFileName;
  const std::filesystem::path factory = folder / "factory.config";
  static const char kFactory[] =
      R"({"coloroptioninfo":{"palletDialogcollectcoloroption":[{"color":"FF000000","UserData":"0"}]}})";
  fuzz::WriteBytes(factory, reinterpret_cast<const uint8_t*>(kFactory), sizeof kFactory - 1);
  fuzz::WriteBytes(user, data, size);

  const ColorOptionFile file(user, factory);
  const Json::Value document = file.Open();
  for (int i = -1; i <= kPaletteSwatchCount; ++i) {
    const CollectedSwatch swatch = ReadCollected(document, i);
    if (swatch.holdsColour && (!swatch.present || swatch.userData != "1")) std::abort();
  }
  if (const std::optional<int> preset = ReadPresetSelected(document))
    if (*preset < -1 || *preset >= kPaletteSwatchCount) std::abort();
  // Whatever was there, the user file is now one the dialog can use...
  Json::Value reread;
  if (JsonFileStore().ReadJsonFile(user, reread) != ReadStatus::kOk || !reread.isObject()) std::abort();
  // ...and a stored swatch reads back.
  if (file.Update([](Json::Value& info) { WriteCollected(info, 3, 0xFFFF0000u, "1"); }) != 0) std::abort();
  const CollectedSwatch stored = ReadCollected(JsonFileStore().ReadJsonFile(user), 3);
  if (!stored.holdsColour || stored.colour != 0xFFFF0000u) std::abort();
  return 0;
}
