// Fuzzer input as the update service's reply body, given to a firmware row
// and to the program's row, once whole and once cut as the reply buffer
// would cut it. Whatever comes: no crash, no throw, and the row keeps its
// promises (texts capped and free of control characters, an update offered
// only with an offered version, the row's own name and installed version).
#include <cstdlib>
#include <string_view>

#include "update/update_check.h"

using namespace korvath;
using namespace korvath::update;

namespace {

bool Clean(const std::string& text) {
  if (text.size() > kMaxReplyTextBytes) return false;
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) return false;
  }
  return true;
}

void Check(const UpdateItem& item, std::string_view reply, long status) {
  const UpdateRow before = InitialRow(item);
  const UpdateRow row = RowAfterReply(item, static_cast<int>(reply.size()), reply, status);
  if (row.name != before.name || row.installedText != before.installedText) std::abort();
  if (!Clean(row.replyName) || !Clean(row.versionName) || !Clean(row.path)) std::abort();
  if (row.state != kRowNeedUpdate && row.state != kRowUpToDate) std::abort();
  if ((row.state == kRowNeedUpdate) != !row.offeredText.empty()) std::abort();
  if (row.outcome != RowOutcome::kAnswered && (row.outcome != RowOutcome::kFailed || row.state != kRowUpToDate))
    std::abort();
  if (status != 200 && row.outcome == RowOutcome::kAnswered) std::abort();
  // The parser agrees with the row.
  const bool parsed = ParseUpdateReply(reply, IsFirmwareItem(item)).has_value();
  if (status == 200 && !reply.empty() && parsed != (row.outcome == RowOutcome::kAnswered)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view reply(reinterpret_cast<const char*>(data), size);
  UpdateItem firmware = UpdateCatalogue()[0];
  firmware.currentVersion = 0x0123;
  UpdateItem program = UpdateCatalogue()[3];
  program.currentVersion = 20010;
  for (const UpdateItem* item : {&firmware, &program}) {
    Check(*item, reply, 200);
    Check(*item, reply, 500);
    Check(*item, reply.substr(0, std::min(reply.size(), http::kReplyBufferBytes)), 200);
  }
  return 0;
}
