// Fuzzer input as "Language.config": the list of languages is read without
// a crash, a throw or an unbounded allocation, whatever the types.
#include "app/language.h"
#include "fuzz_support.h"

using namespace korvath;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::filesystem::path folder = fuzz::FreshFolder("data");
  fuzz::WriteBytes(folder / "Language.config", data, size);
  const std::vector<LanguageEntry> entries = ReadLanguageConfig(folder / "Language.config");
  // Every entry came from the file: never more entries than bytes.
  if (entries.size() > size) __builtin_trap();
  for (int previous = -1; previous < 17; ++previous)
    LanguageFontFace(static_cast<int>(entries.size()), previous);
  return 0;
}
