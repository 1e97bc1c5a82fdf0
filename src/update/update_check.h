#pragma once
// The update check: for each row of the update catalogue whose device is
// connected (and for the program itself) one POST to the update service asks
// whether a newer version exists; the answers become the rows of the
// settings window's update list and one overall status.
//
// The request of one row (body sent with a trailing NUL byte, counted in
// Content-Length):
//   POST <base>api/updates
//   app_key=<vendor>_<itemKind>_<modelCode>_<productCode>_<itemFlag>&version=<v>
// <v> is the installed version in hexadecimal digits for firmware rows
// (0x0123 sends "123") and in decimal for the program's row (2.0.0.10 sends
// "20010"). The reply is a JSON object:
//   {"device_id": <int>, "name": "...", "version": "...",
//    "version_name": "...", "path": "..."}
// "version" is the offered version (hexadecimal for firmware rows, decimal
// for the program); a row offers an update when the installed version is
// below it.
//
// Nothing here touches widgets or Qt: the worker calls its callbacks on its
// own thread and the settings window posts them to the UI thread. Nothing is
// downloaded or run: "name" and "path" of a reply are kept as plain text.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/bounded_worker.h"
#include "devices/catalogue.h"
#include "update/http_client.h"

namespace korvath::update {

// States of a row of the update list; the window shows RowStateTextId.
enum RowState : int32_t {
  kRowLess = 0,           // "LessUpdateText", greyed
  kRowNeedUpdate = 1,     // "NeedUpdateText", check box offered
  kRowNeedUpdateToo = 2,  // "NeedUpdateText"
  kRowDownloadWait = 3,   // "DownloadWaitText": marked by "update_OK_btn"
  kRowDownloading = 4,    // "DownloadIngText"
  kRowDownloadOk = 5,     // "DownloadOkText"
  kRowUpdating = 6,       // "UpdateIngText"
  kRowUpToDate = 7,       // "UpdateOkText", grey
  kRowUpdateFailed = 8,   // "UpdateFailText"
};
const char* RowStateTextId(int32_t state);  // "" for an unknown state

// The update page's overall status; the window shows OverallStatusTextId
// (for kStatusLatest followed by the last-check date).
enum OverallStatus : int32_t {
  kStatusChecking = 0,   // "GetUpdateInfoText"
  kStatusHaveUpdate = 1,  // "HaveUpdateInfoText"
  kStatusNoInfo = 2,      // "NoUpdateInfoText": some row could not be asked or answered
  kStatusUpdating = 3,    // "ISUpdateINGText"
  kStatusLatest = 4,      // "UpdateIsLastText": every row answered, none newer
  kStatusNotConfigured = 5,  // "UpdateNotConfiguredText": no service address is set
};
const char* OverallStatusTextId(int32_t status);  // "" for an unknown status

// How a row's request went.
enum class RowOutcome : uint8_t {
  kPending,        // not asked yet
  kAnswered,       // a usable reply: state 1 or 7
  kNotSent,        // the request never reached the service ("NO_LINK_SERVER")
  kFailed,         // sent, but an HTTP error status, no reply, or a reply that is not usable
  kNotConfigured,  // no service address: nothing was sent
};

// Texts taken from a reply are capped at this many bytes (cut at a UTF-8
// character boundary) and lose their control characters.
inline constexpr size_t kMaxReplyTextBytes = 256;

// One row of the update list.
struct UpdateRow {
  int32_t itemKind = 0;       // the catalogue's item kind (0: the program)
  std::string name;           // "AP" for the program, else the catalogue's short type
  std::string installedText;  // "V0123" (firmware, "V%04x"), "V20010" (program, "V%d")
  std::string offeredText;    // "V0124" / the version name; empty unless an update is offered
  int32_t state = kRowUpToDate;
  RowOutcome outcome = RowOutcome::kPending;
  // From the reply, plain text (never a file path), capped:
  int32_t deviceId = 0;
  std::string replyName;
  std::string versionName;
  std::string path;
};

// A connected device as the update check sees it: its kind code and the
// bcdDevice of its USB device.
struct ConnectedFirmware {
  uint32_t kindCode = 0;
  uint16_t versionNumber = 0;
};

// The update items to ask about, in catalogue order: the firmware rows whose
// device is connected (row 0 the mouse, by cable or receiver; row 1 the
// keyboard; row 2 the mouse pad) with its bcdDevice as current version, and
// the program's row with `programVersion`. Rows whose version is 0 (device
// absent, program version unknown) are left out.
std::vector<UpdateItem> BuildUpdateItems(const std::vector<ConnectedFirmware>& devices,
                                         int32_t programVersion);

// "2.0.0.10" -> 20010: the dots removed, the rest read as decimal. Nothing
// for an empty text, any character other than digits and dots, or a number
// above INT32_MAX.
std::optional<int32_t> ParseProgramVersion(std::string_view dotted);
// 1 to 8 hexadecimal digits, nothing else (no sign, prefix or space).
std::optional<uint32_t> ParseFirmwareVersion(std::string_view text);
// This build's version text ("2.3.0.2") and its number (2302; 0 if unusable).
std::string ProgramVersionText();
int32_t ProgramVersion();

bool IsFirmwareItem(const UpdateItem& item);
// "PELIN_1_PN73Q21C_MS_1".
std::string AppKey(const UpdateItem& item);
// The body bytes of the row's request, the trailing NUL included.
std::string RequestBody(const UpdateItem& item);
// <base>api/updates ('/' put between when the base lacks it); empty when the
// base is empty or not an http:// or https:// address.
std::string ServiceUrl(std::string_view base);

// The row as listed before its answer: name, installed version, state 7.
UpdateRow InitialRow(const UpdateItem& item);
std::vector<UpdateRow> InitialRows(const std::vector<UpdateItem>& items);

// The fields of a reply. Nothing when the reply is not a JSON object, has a
// known field of the wrong type ("device_id" not an integer within 32 bits,
// the others not strings), or its "version" is missing or no valid version
// for the row (firmware: ParseFirmwareVersion; program: ParseProgramVersion,
// so "20011" and "2.0.0.11" read alike).
struct ReplyFields {
  int32_t deviceId = 0;
  std::string name, version, versionName, path;  // cleaned and capped
  uint32_t offered = 0;                          // "version" as a number
};
std::optional<ReplyFields> ParseUpdateReply(std::string_view reply, bool firmwareRow);

// The row after its request: `result` and the reply bytes as HttpRequest
// gave them, `statusCode` the HTTP status. A non-2xx status, no reply, or a
// reply ParseUpdateReply refuses leaves the row's texts as listed and marks
// it kFailed (kNotSent when the request never went out).
UpdateRow RowAfterReply(const UpdateItem& item, int result, std::string_view reply, long statusCode);

// kStatusHaveUpdate when any row offers an update; else kStatusNotConfigured
// when no service is set; else kStatusNoInfo when any row is not kAnswered
// (an answer we could not use never reads as "latest"); else kStatusLatest.
int32_t OverallStatusOf(const std::vector<UpdateRow>& rows);

// The last-check record: UserRootFolder()/"updatetime.config", a JSON object
// {"updatelasttime": {"value": "2026-12-3"}} (year-month-day, no leading zeros).
std::filesystem::path LastCheckFile();
inline constexpr std::string_view kLastCheckFileName = "updatetime.config";
// The date kept in the file. A missing file is created (with an empty date);
// an unusable one (too big, not JSON, wrong shape, a date that is no date) is
// kept aside as "<name>.bad-<time>" and replaced by a fresh one. Nothing when
// no date is kept.
std::optional<std::string> ReadLastCheckDate(const std::filesystem::path& file);
// Writes the date atomically; 0 or the negative errno.
int WriteLastCheckDate(const std::filesystem::path& file, std::string_view date);
// Today's local date as "%d-%d-%d".
std::string TodayText();

// The service's base address: the environment variable KORVATH_UPDATE_SERVER
// when it is set, else the string "UpdateServer" of "settings.json" in the
// configuration folder; empty when neither is set (the check then sends
// nothing and says the service is not configured).
std::string UpdateServer();
std::string UpdateServerFrom(const std::filesystem::path& configDir);
inline constexpr std::string_view kUpdateServerEnv = "KORVATH_UPDATE_SERVER";

// Runs the check of a list of items on its own thread.
class UpdateCheckWorker {
 public:
  struct Callbacks {
    // A row's result, `index` into the items given to Start.
    std::function<void(size_t index, const UpdateRow& row)> onRow;
    // After the last row: the overall status and the last-check date (today
    // when any row was answered, else the date kept before).
    std::function<void(int32_t status, const std::string& lastCheckDate)> onFinished;
  };
  struct Options {
    std::string serverBase;          // UpdateServer() in the program
    std::filesystem::path lastCheckFile;  // LastCheckFile() in the program; empty: none kept
    http::HttpClientSettings client;  // time-outs, trust
  };

  // How long Stop waits for the thread; a stop ends a request within
  // milliseconds, so this is only reached when something hangs.
  static constexpr int kJoinTimeoutMs = 500;

  UpdateCheckWorker();
  ~UpdateCheckWorker();  // Stop()
  UpdateCheckWorker(const UpdateCheckWorker&) = delete;
  UpdateCheckWorker& operator=(const UpdateCheckWorker&) = delete;

  // Starts the check; false while a check runs. The callbacks run on the
  // worker thread: they must not wait on the UI thread (post, never send).
  bool Start(std::vector<UpdateItem> items, Options options, Callbacks callbacks);
  // Cancels the request under way and waits (bounded) for the thread. No
  // callback runs after Stop returns, even if the thread outlives the wait.
  void Stop();
  bool Running() const;

 private:
  // The callbacks and the flag that closes them, shared with the thread so
  // that a thread outliving Stop's wait finds them closed.
  struct Gate;
  std::shared_ptr<Gate> gate_;
  BoundedWorker worker_;
};

}  // namespace korvath::update
