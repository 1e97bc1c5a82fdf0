// Report-descriptor parser: turns the descriptor of one interface into its
// top-level collections with their usages, report lengths and report IDs, the
// facts the matching code and the report filter need, and the place of each
// input field, which the companion decoding needs.
#include <algorithm>
#include <map>

#include "device_link/hid/hid.h"

namespace korvath::hid {
namespace {

enum ItemType { kMain = 0, kGlobal = 1, kLocal = 2 };

// Main item tags.
constexpr uint8_t kInput = 0x8;
constexpr uint8_t kOutput = 0x9;
constexpr uint8_t kFeature = 0xB;
constexpr uint8_t kCollection = 0xA;
constexpr uint8_t kEndCollection = 0xC;
// Global item tags.
constexpr uint8_t kUsagePage = 0x0;
constexpr uint8_t kReportSize = 0x7;
constexpr uint8_t kReportId = 0x8;
constexpr uint8_t kReportCount = 0x9;
constexpr uint8_t kPush = 0xA;
constexpr uint8_t kPop = 0xB;
// Local item tags.
constexpr uint8_t kUsage = 0x0;
constexpr uint8_t kUsageMinimum = 0x1;

constexpr size_t kMaxPushDepth = 32;
constexpr int kMaxCollectionDepth = 64;
// Far beyond any real report; keeps the arithmetic bounded on hostile input.
constexpr uint64_t kMaxReportBits = 8ull * 0xFFFE;

struct GlobalState {
  uint32_t usagePage = 0;
  uint32_t reportSize = 0;
  uint32_t reportCount = 0;
  uint32_t reportId = 0;  // 0: no report ID declared yet
};

struct LocalState {
  bool hasUsage = false;
  uint32_t usage = 0;
  bool usageExtended = false;  // 4-byte usage: the page is in the high half
  void Clear() { *this = LocalState(); }
};

// Bits per report ID of one report type inside one top-level collection.
using BitsById = std::map<uint32_t, uint64_t>;

void Finish(const BitsById& bits, uint16_t* length, std::vector<uint8_t>* ids) {
  uint64_t longest = 0;
  ids->clear();
  for (const auto& [id, count] : bits) {
    longest = std::max(longest, (count + 7) / 8);
    if (id != 0) ids->push_back(static_cast<uint8_t>(id));
  }
  // Like the platform's capability lengths, one byte for the report ID is
  // always counted, whether or not the reports are numbered.
  *length = bits.empty() ? 0 : static_cast<uint16_t>(std::min<uint64_t>(longest + 1, 0xFFFF));
}

}  // namespace

bool ParseReportDescriptor(const uint8_t* data, size_t size, std::vector<TopLevelCollection>* out) {
  out->clear();
  std::vector<TopLevelCollection> result;
  GlobalState global;
  std::vector<GlobalState> stack;
  LocalState local;
  int depth = 0;
  BitsById bits[3];  // input, output, feature of the current top-level collection

  auto fail = [&]() {
    out->clear();
    return false;
  };

  size_t pos = 0;
  while (pos < size) {
    const uint8_t prefix = data[pos];
    if (prefix == 0xFE) {
      // Long item: size byte, tag byte, data. No long item tags are defined;
      // skip it whole.
      if (size - pos < 3) return fail();
      const size_t dataSize = data[pos + 1];
      if (size - pos - 3 < dataSize) return fail();
      pos += 3 + dataSize;
      continue;
    }
    const size_t dataSize = (prefix & 3) == 3 ? 4 : (prefix & 3);
    const uint8_t type = (prefix >> 2) & 3;
    const uint8_t tag = prefix >> 4;
    if (size - pos - 1 < dataSize) return fail();
    uint32_t value = 0;
    for (size_t i = 0; i < dataSize; ++i) value |= static_cast<uint32_t>(data[pos + 1 + i]) << (8 * i);
    pos += 1 + dataSize;

    switch (type) {
      case kMain: {
        if (tag == kCollection) {
          if (depth == 0) {
            TopLevelCollection tlc;
            uint32_t usage = local.hasUsage ? local.usage : 0;
            uint32_t page = global.usagePage;
            if (local.hasUsage && local.usageExtended) {
              page = usage >> 16;
              usage &= 0xFFFF;
            }
            tlc.usagePage = static_cast<uint16_t>(page);
            tlc.usage = static_cast<uint16_t>(usage);
            result.push_back(std::move(tlc));
            for (auto& b : bits) b.clear();
          }
          if (++depth > kMaxCollectionDepth) return fail();
        } else if (tag == kEndCollection) {
          if (depth == 0) return fail();
          if (--depth == 0) {
            TopLevelCollection& tlc = result.back();
            Finish(bits[0], &tlc.inputReportByteLength, &tlc.inputReportIds);
            Finish(bits[1], &tlc.outputReportByteLength, &tlc.outputReportIds);
            Finish(bits[2], &tlc.featureReportByteLength, &tlc.featureReportIds);
          }
        } else if (tag == kInput || tag == kOutput || tag == kFeature) {
          // Data items outside every collection belong to no collection.
          if (depth > 0) {
            const int which = tag == kInput ? 0 : tag == kOutput ? 1 : 2;
            uint64_t& count = bits[which][global.reportId];
            if (which == 0 && result.back().inputFields.size() < TopLevelCollection::kMaxInputFields) {
              InputField field;
              field.reportId = static_cast<uint8_t>(global.reportId);
              field.bitOffset = static_cast<uint32_t>(count);
              field.bitSize = global.reportSize;
              field.count = global.reportCount;
              field.flags = value;
              uint32_t usage = local.hasUsage ? local.usage : 0;
              uint32_t page = global.usagePage;
              if (local.hasUsage && local.usageExtended) {
                page = usage >> 16;
                usage &= 0xFFFF;
              }
              field.usagePage = static_cast<uint16_t>(page);
              field.usage = static_cast<uint16_t>(usage);
              result.back().inputFields.push_back(field);
            }
            count = std::min(kMaxReportBits,
                             count + static_cast<uint64_t>(global.reportSize) * global.reportCount);
          }
        }
        local.Clear();
        break;
      }
      case kGlobal:
        switch (tag) {
          case kUsagePage: global.usagePage = value; break;
          case kReportSize: global.reportSize = value; break;
          case kReportCount: global.reportCount = value; break;
          case kReportId:
            if (value == 0 || value > 0xFF) return fail();
            global.reportId = value;
            break;
          case kPush:
            if (stack.size() >= kMaxPushDepth) return fail();
            stack.push_back(global);
            break;
          case kPop:
            if (stack.empty()) return fail();
            global = stack.back();
            stack.pop_back();
            break;
          default: break;  // logical/physical ranges and units do not matter here
        }
        break;
      case kLocal:
        // The collection's usage is the first one given; a usage minimum
        // stands in when the usages come as a range.
        if ((tag == kUsage || tag == kUsageMinimum) && !local.hasUsage) {
          local.hasUsage = true;
          local.usage = value;
          local.usageExtended = dataSize == 4;
        }
        break;
      default:
        break;  // reserved item type: skipped like the platform does
    }
  }
  if (depth != 0) return fail();
  *out = std::move(result);
  return true;
}

}  // namespace korvath::hid
