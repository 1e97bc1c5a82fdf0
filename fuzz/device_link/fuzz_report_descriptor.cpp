// Report descriptors straight from a device: whatever the bytes, the parser
// returns, and what it returns is consistent.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "device_link/hid/hid.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<korvath::hid::TopLevelCollection> collections;
  const bool ok = korvath::hid::ParseReportDescriptor(data, size, &collections);
  if (!ok && !collections.empty()) std::abort();
  for (const auto& c : collections) {
    for (const auto* ids : {&c.inputReportIds, &c.outputReportIds, &c.featureReportIds})
      for (uint8_t id : *ids)
        if (id == 0) std::abort();
    if (!c.inputReportIds.empty() && c.inputReportByteLength < 1) std::abort();
  }
  return 0;
}
