/*
 * Builds one update item for each catalogue row that has an installed version, asks the update
 * service about each item with a form-encoded POST, and turns each reply into a display row and
 * then one overall status. BuildUpdateItems supplies the installed versions. RequestBody and
 * ServiceUrl shape each request, RowAfterReply and ParseUpdateReply judge the answer, and
 * OverallStatusOf sums up the rows. UpdateCheckWorker runs this loop on its worker thread and
 * reads the last-check record first. It writes today's date back only when at least one row was
 * answered. A Gate shared with the worker makes Stop block every later callback and file write:
 * once Stop has closed the gate, none of them starts.
 */
#include "update/update_check.h"

#include <json/value.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <system_error>

#include "common/paths.h"
#include "common/trace.h"
#include "profiles/json_access.h"
#include "profiles/json_store.h"

#ifndef KORVATH_VERSION
// With this fallback, ProgramVersion() parses "0" to 0, so BuildUpdateItems drops the program's
// own row and never asks about it.
#define KORVATH_VERSION "0"
#endif

namespace korvath::update {
namespace {

// The firmware rows of the update catalogue, in order, and whose firmware
// each asks about. The third row is the mouse pad's: rows follow the
// catalogue, never the order of the device strip.
constexpr std::array<DeviceFamily, 3> kFirmwareRowFamily = {DeviceFamily::kMouse, DeviceFamily::kKeyboard,
                                                            DeviceFamily::kMousePad};

// The program's settings file and its member naming the service.
constexpr const char* kSettingsFile = "settings.json";
constexpr std::string_view kUpdateServerKey = "UpdateServer";

// A reply holds five values; anything near this many is no reply of the service.
constexpr size_t kMaxReplyValues = 1024;
// "updatetime.config" holds one date: a bigger file is no file of ours.
constexpr std::uintmax_t kMaxLastCheckFileBytes = 4096;
constexpr size_t kMaxDateChars = 16;

constexpr std::string_view kLastCheckObject = "updatelasttime";
constexpr std::string_view kLastCheckValue = "value";

// Control characters dropped, then cut at kMaxReplyTextBytes on a UTF-8
// character boundary.
std::string CleanText(std::string_view text) {
  std::string out;
  out.reserve(std::min(text.size(), kMaxReplyTextBytes));
  // The loop stops one byte past the limit, so out[kMaxReplyTextBytes] exists for the boundary
  // search below.
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) continue;
    out += c;
    if (out.size() > kMaxReplyTextBytes) break;
  }
  if (out.size() > kMaxReplyTextBytes) {
    size_t cut = kMaxReplyTextBytes;
    while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;
    out.resize(cut);
  }
  return out;
}

std::string Format(const char* format, long long value) {
  char text[32];
  // snprintf truncates rather than overflows; 32 chars fit any long long in decimal or hex.
  std::snprintf(text, sizeof text, format, value);
  return text;
}

std::string InstalledText(const UpdateItem& item) {
  // Firmware versions show as at least four hex digits (0x0102 gives "V0102"); the program's
  // version shows in decimal.
  return IsFirmwareItem(item) ? Format("V%04llx", static_cast<uint32_t>(item.currentVersion))
                              : Format("V%lld", item.currentVersion);
}

// A date as the file keeps it: three numbers joined by '-'.
bool IsDateText(std::string_view text) {
  // Accepts exactly three non-empty digit runs, such as "1-2-3". Empty runs are refused: a leading
  // '-' or "1--2" fails at the '-' check, and a trailing '-' fails the final digit check.
  if (text.empty() || text.size() > kMaxDateChars) return false;
  int parts = 1;
  bool digit = false;
  for (char c : text) {
    if (c == '-') {
      if (!digit) return false;
      ++parts;
      digit = false;
    } else if (c >= '0' && c <= '9') {
      digit = true;
    } else {
      return false;
    }
  }
  return parts == 3 && digit;
}

Json::Value LastCheckDocument(std::string_view date) {
  Json::Value doc(Json::objectValue);
  // Produces {"updatelasttime":{"value":date}}, the shape ReadLastCheckDate looks for.
  json::MutableMember(json::MutableMember(doc, kLastCheckObject), kLastCheckValue) = Json::Value(std::string(date));
  return doc;
}

// The reply's "version" as a number: hexadecimal digits for a firmware row,
// the program's version (decimal, dots allowed) for the program's row.
std::optional<uint32_t> OfferedVersion(std::string_view text, bool firmwareRow) {
  if (firmwareRow) return ParseFirmwareVersion(text);
  if (const std::optional<int32_t> v = ParseProgramVersion(text)) return static_cast<uint32_t>(*v);
  return std::nullopt;
}

}  // namespace

const char* RowStateTextId(int32_t state) {
  static constexpr std::array<const char*, 9> kTexts = {
      "LessUpdateText",  "NeedUpdateText", "NeedUpdateText", "DownloadWaitText", "DownloadIngText",
      "DownloadOkText", "UpdateIngText",  "UpdateOkText",   "UpdateFailText"};
  // States 1 and 2 share a text; any state outside 0..8 gives an empty id.
  return state >= 0 && state < static_cast<int32_t>(kTexts.size()) ? kTexts[state] : "";
}

const char* OverallStatusTextId(int32_t status) {
  static constexpr std::array<const char*, 6> kTexts = {"GetUpdateInfoText", "HaveUpdateInfoText",
                                                        "NoUpdateInfoText",  "ISUpdateINGText",
                                                        "UpdateIsLastText",  "UpdateNotConfiguredText"};
  return status >= 0 && status < static_cast<int32_t>(kTexts.size()) ? kTexts[status] : "";
}

std::vector<UpdateItem> BuildUpdateItems(const std::vector<ConnectedFirmware>& devices, int32_t programVersion) {
  std::vector<UpdateItem> items;
  const auto& catalogue = UpdateCatalogue();
  // The first three catalogue rows are firmware rows, matched by kFirmwareRowFamily. Every later
  // row carries the program's version.
  for (size_t row = 0; row < catalogue.size(); ++row) {
    UpdateItem item = catalogue[row];
    if (row < kFirmwareRowFamily.size()) {
      item.currentVersion = 0;
      for (const ConnectedFirmware& device : devices) {
        const KindTraits* traits = TraitsOfKind(device.kindCode);
        // The first connected device of the row's family with a nonzero version wins; later
        // devices of that family are ignored.
        if (traits && traits->family == kFirmwareRowFamily[row] && device.versionNumber != 0) {
          item.currentVersion = device.versionNumber;
          break;
        }
      }
    } else {
      item.currentVersion = programVersion;
    }
    // A row with no matching device, or a program version of 0, is left out, so the service is
    // never asked about it.
    if (item.currentVersion != 0) items.push_back(std::move(item));
  }
  return items;
}

std::optional<int32_t> ParseProgramVersion(std::string_view dotted) {
  int64_t value = 0;
  bool digits = false;
  for (char c : dotted) {
    // Dots are ignored rather than separating fields: "1.2.3" becomes 123. Because value never
    // exceeds INT32_MAX before the multiply, the int64 arithmetic cannot overflow.
    if (c == '.') continue;
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
    if (value > INT32_MAX) return std::nullopt;
    digits = true;
  }
  if (!digits) return std::nullopt;
  return static_cast<int32_t>(value);
}

std::optional<uint32_t> ParseFirmwareVersion(std::string_view text) {
  // At most 8 hex digits, so the shifted value always fits in 32 bits; "1A" gives 26.
  if (text.empty() || text.size() > 8) return std::nullopt;
  uint32_t value = 0;
  for (char c : text) {
    uint32_t digit;
    if (c >= '0' && c <= '9') digit = static_cast<uint32_t>(c - '0');
    else if (c >= 'a' && c <= 'f') digit = static_cast<uint32_t>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F') digit = static_cast<uint32_t>(c - 'A' + 10);
    else return std::nullopt;
    value = value << 4 | digit;
  }
  return value;
}

std::string ProgramVersionText() { return KORVATH_VERSION; }

int32_t ProgramVersion() { return ParseProgramVersion(ProgramVersionText()).value_or(0); }

bool IsFirmwareItem(const UpdateItem& item) { return item.itemKind != 0; }

std::string AppKey(const UpdateItem& item) {
  // Items without an installed version get the key "NULL" instead of the joined fields.
  if (item.currentVersion == 0) return "NULL";
  return item.vendor + "_" + std::to_string(item.itemKind) + "_" + item.modelCode + "_" + item.productCode + "_" +
         std::to_string(item.itemFlag);
}

std::string RequestBody(const UpdateItem& item) {
  std::string body = "app_key=" + AppKey(item);
  body += IsFirmwareItem(item) ? Format("&version=%llx", static_cast<uint32_t>(item.currentVersion))
                               : Format("&version=%lld", item.currentVersion);
  // The trailing NUL stays in the string's size, so it is sent and counted in Content-Length.
  // Firmware versions go unpadded in hex: 0x0102 becomes "&version=102".
  body.push_back('\0');
  return body;
}

std::string ServiceUrl(std::string_view base) {
  const bool web = base.starts_with("http://") || base.starts_with("https://");
  if (!web) return {};
  std::string url(base);
  if (url.back() != '/') url += '/';
  return url + "api/" + "updates";
}

UpdateRow InitialRow(const UpdateItem& item) {
  UpdateRow row;
  row.itemKind = item.itemKind;
  // Rows whose model code is "ALL" are named "AP"; all others use the short type.
  row.name = item.modelCode == "ALL" ? "AP" : item.shortType;
  row.installedText = InstalledText(item);
  row.state = kRowUpToDate;
  return row;
}

std::vector<UpdateRow> InitialRows(const std::vector<UpdateItem>& items) {
  std::vector<UpdateRow> rows;
  rows.reserve(items.size());
  for (const UpdateItem& item : items) rows.push_back(InitialRow(item));
  return rows;
}

std::optional<ReplyFields> ParseUpdateReply(std::string_view reply, bool firmwareRow) {
  Json::Value doc;
  if (!ParseJsonText(reply, doc, kMaxReplyValues) || !doc.isObject()) return std::nullopt;
  ReplyFields fields;
  const Json::Value& id = json::Member(doc, "device_id");
  if (!id.isNull()) {
    // The id must be an integer; a boolean is refused as well, and any refused field rejects the
    // whole reply.
    if (!id.isInt() || id.isBool()) return std::nullopt;
    fields.deviceId = static_cast<int32_t>(json::AsInt(id));
  }
  // Every text field, when present, must be a string.
  for (auto [key, out] : {std::pair{"name", &fields.name}, std::pair{"version", &fields.version},
                          std::pair{"version_name", &fields.versionName}, std::pair{"path", &fields.path}}) {
    const Json::Value& v = json::Member(doc, key);
    if (v.isNull()) continue;
    if (!v.isString()) return std::nullopt;
    *out = json::AsString(v);
  }
  // Parsed before cleaning. A missing "version" leaves the text empty, which both parsers refuse,
  // so the whole reply is rejected.
  const std::optional<uint32_t> offered = OfferedVersion(fields.version, firmwareRow);
  if (!offered) return std::nullopt;
  fields.offered = *offered;
  fields.name = CleanText(fields.name);
  fields.version = CleanText(fields.version);
  fields.versionName = CleanText(fields.versionName);
  fields.path = CleanText(fields.path);
  return fields;
}

UpdateRow RowAfterReply(const UpdateItem& item, int result, std::string_view reply, long statusCode) {
  UpdateRow row = InitialRow(item);
  if (result <= 0) {
    // A refused request (-1) or the NO_LINK_SERVER marker means nothing reached the server; 0
    // without the marker means the request was sent but nothing came back.
    const bool notSent = result < 0 || reply.starts_with(http::kNoLinkServer);
    row.outcome = notSent ? RowOutcome::kNotSent : RowOutcome::kFailed;
    return row;
  }
  // A body outside 2xx, such as an error page, is never parsed.
  if (statusCode < 200 || statusCode > 299) {
    row.outcome = RowOutcome::kFailed;
    return row;
  }
  const std::optional<ReplyFields> fields =
      ParseUpdateReply(reply.substr(0, static_cast<size_t>(result)), IsFirmwareItem(item));
  if (!fields) {
    row.outcome = RowOutcome::kFailed;
    return row;
  }
  row.outcome = RowOutcome::kAnswered;
  row.deviceId = fields->deviceId;
  row.replyName = fields->name;
  row.versionName = fields->versionName;
  row.path = fields->path;
  // Compared as unsigned, and only a strictly greater offer needs an update. For example,
  // installed 123 and offered "1.2.4" (124) gives need-update.
  const bool newer = static_cast<uint32_t>(item.currentVersion) < fields->offered;
  row.state = newer ? kRowNeedUpdate : kRowUpToDate;
  if (newer) {
    const bool useName = !IsFirmwareItem(item) && !fields->versionName.empty();
    // Firmware rows, and program rows without a version name, show "V" plus the raw version text.
    row.offeredText = useName ? fields->versionName : "V" + fields->version;
  }
  return row;
}

int32_t OverallStatusOf(const std::vector<UpdateRow>& rows) {
  bool anyUpdate = false, notConfigured = false, anyUnanswered = false;
  for (const UpdateRow& row : rows) {
    anyUpdate = anyUpdate || row.state == kRowNeedUpdate || row.state == kRowNeedUpdateToo;
    notConfigured = notConfigured || row.outcome == RowOutcome::kNotConfigured;
    anyUnanswered = anyUnanswered || row.outcome != RowOutcome::kAnswered;
  }
  // Priority: any update, then not configured, then any unanswered row, then up to date. An empty
  // row list counts as up to date.
  if (anyUpdate) return kStatusHaveUpdate;
  if (notConfigured) return kStatusNotConfigured;
  if (anyUnanswered) return kStatusNoInfo;
  return kStatusLatest;
}

std::filesystem::path LastCheckFile() { return UserRootFolder() / kLastCheckFileName; }

std::optional<std::string> ReadLastCheckDate(const std::filesystem::path& file) {
  std::error_code ec;
  // symlink_status keeps a symlink from being followed; it is then not a regular file and is left
  // untouched.
  const std::filesystem::file_status st = std::filesystem::symlink_status(file, ec);
  if (ec || st.type() == std::filesystem::file_type::not_found) {
    // A missing file, or a stat error, is replaced by a record holding an empty date.
    WriteLastCheckDate(file, "");
    return std::nullopt;
  }
  if (st.type() != std::filesystem::file_type::regular) return std::nullopt;  // left alone
  const std::uintmax_t size = std::filesystem::file_size(file, ec);
  Json::Value doc;
  // The size is checked before anything is read, so an oversized file is set aside without
  // parsing.
  bool usable = !ec && size <= kMaxLastCheckFileBytes &&
                JsonFileStore().ReadJsonFile(file, doc, kMaxReplyValues) == ReadStatus::kOk && doc.isObject();
  std::string date;
  if (usable) {
    const Json::Value& value = json::Member(json::Member(doc, kLastCheckObject), kLastCheckValue);
    usable = value.isString();
    date = json::AsString(value);
    // An empty date is valid: it is what a freshly written record holds, and it yields no date.
    usable = usable && (date.empty() || IsDateText(date));
  }
  if (!usable) {
    Trace("update", "unusable last-check record kept aside: " + file.string());
    // A bad record is moved aside and then replaced by an empty one, so the next read finds a
    // usable file.
    KeepBadFile(file);
    WriteLastCheckDate(file, "");
    return std::nullopt;
  }
  if (date.empty()) return std::nullopt;
  return date;
}

int WriteLastCheckDate(const std::filesystem::path& file, std::string_view date) {
  if (!file.has_parent_path() || !EnsurePrivateFolder(file.parent_path())) return -ENOENT;
  return JsonFileStore().WriteJsonFile(file, LastCheckDocument(date));
}

std::string TodayText() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  // No zero padding: March 7th gives year-3-7, which IsDateText still accepts.
  std::snprintf(text, sizeof text, "%d-%d-%d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
  return text;
}

std::string UpdateServerFrom(const std::filesystem::path& configDir) {
  Json::Value doc;
  if (JsonFileStore().ReadJsonFile(configDir / kSettingsFile, doc) != ReadStatus::kOk) return {};
  return json::AsString(json::Member(doc, kUpdateServerKey));
}

std::string UpdateServer() {
  // The environment variable overrides the settings file, even when it is set to an empty value.
  if (const char* env = std::getenv(std::string(kUpdateServerEnv).c_str())) return env;
  return UpdateServerFrom(UserConfigDir());
}

// ---- the worker

struct UpdateCheckWorker::Gate {
  // Serialises the worker's callbacks and file access against Stop; once open is false it stays
  // false for this gate.
  std::mutex lock;
  bool open = true;
  Callbacks callbacks;
};

UpdateCheckWorker::UpdateCheckWorker() : worker_(std::chrono::milliseconds(kJoinTimeoutMs)) {}

UpdateCheckWorker::~UpdateCheckWorker() { Stop(); }

bool UpdateCheckWorker::Start(std::vector<UpdateItem> items, Options options, Callbacks callbacks) {
  // A second Start while a check runs is refused and leaves the running worker's gate in place.
  if (worker_.IsRunning()) return false;
  auto gate = std::make_shared<Gate>();
  gate->callbacks = std::move(callbacks);
  gate_ = gate;
  // The gate is captured by value, so the worker holds its own reference whatever later happens to
  // gate_.
  return worker_.Start([gate, items = std::move(items), options = std::move(options)](std::stop_token stop) {
    // Runs `work` while the gate is open; false once Stop has closed it.
    auto whileOpen = [&gate](const auto& work) {
      std::lock_guard<std::mutex> hold(gate->lock);
      if (!gate->open) return false;
      work();
      return true;
    };
    std::optional<std::string> keptDate;
    if (!options.lastCheckFile.empty())
      whileOpen([&] { keptDate = ReadLastCheckDate(options.lastCheckFile); });

    std::vector<UpdateRow> rows = InitialRows(items);
    const std::string url = ServiceUrl(options.serverBase);
    if (url.empty() && !options.serverBase.empty())
      Trace("update", "the update server is no http:// or https:// address: " + options.serverBase);
    http::HttpClient client(options.client);
    std::vector<uint8_t> reply(http::kReplyBufferBytes);
    bool anyAnswered = false;
    for (size_t i = 0; i < items.size(); ++i) {
      // A stop between rows ends the work with no further row, finish callback or date write.
      if (stop.stop_requested()) return;
      if (url.empty()) {
        rows[i].outcome = RowOutcome::kNotConfigured;
      } else {
        // Zeroing keeps bytes from an earlier reply from reading as this row's marker or body.
        std::fill(reply.begin(), reply.end(), 0);
        const std::string body = RequestBody(items[i]);
        long status = 0;
        const int result = client.Request(http::PostArgs(url, body, reply, stop, &status));
        // A request ended by the stop is not reported as a failed row.
        if (stop.stop_requested()) return;
        const std::string_view bytes(reinterpret_cast<const char*>(reply.data()),
                                     result > 0 ? static_cast<size_t>(result) : http::kNoLinkServer.size());
        rows[i] = RowAfterReply(items[i], result, bytes, status);
        if (rows[i].outcome != RowOutcome::kAnswered)
          Trace("update", rows[i].name + (rows[i].outcome == RowOutcome::kNotSent ? ": not sent" : ": no usable reply") +
                              ", last error " + std::to_string(client.LastError()) + ", HTTP status " +
                              std::to_string(status));
        anyAnswered = anyAnswered || rows[i].outcome == RowOutcome::kAnswered;
      }
      // Once Stop has closed the gate, the worker returns instead of asking about the remaining
      // rows.
      if (!whileOpen([&] {
            if (gate->callbacks.onRow) gate->callbacks.onRow(i, rows[i]);
          }))
        return;
    }
    // The reported date stays the stored one unless some row got an answer in this run.
    std::string date = keptDate.value_or("");
    if (anyAnswered) {
      date = TodayText();
      if (!options.lastCheckFile.empty())
        whileOpen([&] { WriteLastCheckDate(options.lastCheckFile, date); });
    }
    const int32_t status = OverallStatusOf(rows);
    whileOpen([&] {
      if (gate->callbacks.onFinished) gate->callbacks.onFinished(status, date);
    });
  });
}

void UpdateCheckWorker::Stop() {
  // Copying gate_ keeps the gate alive here. Taking its lock waits for any callback or file write
  // in progress, so nothing new starts once open is false.
  if (std::shared_ptr<Gate> gate = gate_) {
    std::lock_guard<std::mutex> hold(gate->lock);
    gate->open = false;
  }
  worker_.Stop();
}

bool UpdateCheckWorker::Running() const { return worker_.IsRunning(); }

}  // namespace korvath::update
