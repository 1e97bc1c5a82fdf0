// The update check: which rows are asked, what each request says, how each
// reply (fair or hostile) becomes a row and the overall status, the
// last-check record, where the service's address comes from, and the worker
// against a server of the test's own.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <set>

#include "support/scratch.h"
#include "update/test_http_server.h"
#include "update/update_check.h"

namespace korvath::update {
namespace {

using test::HttpReply;
using test::ScratchDir;
using test::ScopedEnv;
using test::TestHttpServer;

// ---- versions

TEST(UpdateVersions, ProgramVersionIsBoundedDecimal) {
  struct Case {
    const char* text;
    std::optional<int32_t> value;
  };
  const std::vector<Case> cases = {
      {"2.0.0.10", 20010},     {"1.0.2.3", 1023},        {"2302", 2302},
      {"2147483647", INT32_MAX}, {"2147483648", std::nullopt}, {"99999999999999999999999", std::nullopt},
      {"", std::nullopt},      {"...", std::nullopt},    {"2.0a", std::nullopt},
      {"-1", std::nullopt},    {" 1", std::nullopt},     {"1.0\n", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseProgramVersion(c.text), c.value) << "\"" << c.text << "\"";
}

TEST(UpdateVersions, FirmwareVersionIsOneToEightHexDigits) {
  struct Case {
    const char* text;
    std::optional<uint32_t> value;
  };
  // One to eight hex digits in either case, with no prefix, sign or space: 0124 gives 0x124 and
  // DeadBeef gives 0xDEADBEEF, while nine digits are refused.
  const std::vector<Case> cases = {
      {"0124", 0x124u},        {"123", 0x123u},          {"a", 0xAu},
      {"FFFFFFFF", 0xFFFFFFFFu}, {"DeadBeef", 0xDEADBEEFu}, {"123456789", std::nullopt},
      {"", std::nullopt},      {"-1", std::nullopt},     {"+1", std::nullopt},
      {"0x12", std::nullopt},  {"12 ", std::nullopt},    {"g", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseFirmwareVersion(c.text), c.value) << "\"" << c.text << "\"";
}

TEST(UpdateVersions, ThisBuildsVersionIsItsNumber) {
  // Read independently: the digits of the version text.
  std::string digits;
  for (char ch : ProgramVersionText())
    if (ch != '.') digits += ch;
  ASSERT_FALSE(digits.empty());
  EXPECT_EQ(ProgramVersion(), std::stoi(digits)) << ProgramVersionText();
}

// ---- which rows are asked

TEST(UpdateItems, OnlyConnectedDevicesAndTheProgramInCatalogueOrder) {
  struct Case {
    const char* name;
    std::vector<ConnectedFirmware> devices;
    int32_t program;
    std::vector<std::pair<std::string, int32_t>> expected;  // short type, current version
  };
  // Each device is a {kind, version} pair. Per these cases, kinds 2 and 6 give MS, 1 and 9 give
  // KB, and 3 gives R48. Rows come out in the order MS, KB, R48, then AP for the program, whatever
  // order the devices are listed in. Version 0, kinds 5 and 7 and a program version of 0 give no
  // row.
  const std::vector<Case> cases = {
      {"nothing connected", {}, 20010, {{"AP", 20010}}},
      {"the mouse pad is the third firmware row", {{3, 0x0310}}, 20010, {{"R48", 0x0310}, {"AP", 20010}}},
      {"mouse through its receiver", {{6, 0x0123}}, 20010, {{"MS", 0x0123}, {"AP", 20010}}},
      {"keyboard through its receiver", {{9, 0x0201}}, 20010, {{"KB", 0x0201}, {"AP", 20010}}},
      {"the headset has no row", {{7, 0x0100}}, 20010, {{"AP", 20010}}},
      {"strip order does not matter",
       {{7, 0x0100}, {3, 0x0300}, {1, 0x0200}, {2, 0x0123}},
       2302,
       {{"MS", 0x0123}, {"KB", 0x0200}, {"R48", 0x0300}, {"AP", 2302}}},
      {"version 0 counts as not there", {{2, 0}}, 20010, {{"AP", 20010}}},
      {"unknown program version leaves its row out", {{1, 0x0200}}, 0, {{"KB", 0x0200}}},
      {"an unknown kind is ignored", {{5, 0x0123}}, 20010, {{"AP", 20010}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<UpdateItem> items = BuildUpdateItems(c.devices, c.program);
    std::vector<std::pair<std::string, int32_t>> got;
    for (const UpdateItem& item : items) got.emplace_back(item.shortType, item.currentVersion);
    EXPECT_EQ(got, c.expected);
  }
}

// ---- what a request says

TEST(UpdateRequest, BodyUrlAndRowTexts) {
  struct Case {
    const char* name;
    int row;  // of the catalogue
    int32_t version;
    std::string body;  // expected, trailing NUL included
    const char* rowName;
    const char* installed;
  };
  using namespace std::string_literals;
  // Firmware goes out as lower-case hex without leading zeros (0x0123 gives 123, 0x1A0F gives
  // 1a0f) while the installed text keeps four digits (V0123, V1a0f). The program version goes out
  // in decimal. Each body ends in a NUL, which the s literal keeps.
  const std::vector<Case> cases = {
      {"mouse firmware 0x0123 sends 123, shows V0123", 0, 0x0123, "app_key=PELIN_1_PN73Q21C_MS_1&version=123\0"s,
       "MS", "V0123"},
      {"mouse pad firmware in hex digits", 2, 0x1A0F, "app_key=PELIN_2_PN73Q05C_1_R48_1&version=1a0f\0"s, "R48",
       "V1a0f"},
      {"program 2.0.0.10 sends 20010", 3, 20010, "app_key=PELIN_0_ALL_R48_TB2_TB1_1&version=20010\0"s, "AP",
       "V20010"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Per the expected row names, catalogue rows 0, 2 and 3 are the MS, R48 and AP rows.
    UpdateItem item = UpdateCatalogue()[c.row];
    item.currentVersion = c.version;
    EXPECT_EQ(RequestBody(item), c.body);
    const UpdateRow row = InitialRow(item);
    EXPECT_EQ(row.name, c.rowName);
    EXPECT_EQ(row.installedText, c.installed);
    // Before any reply, a row starts up to date with nothing offered.
    EXPECT_EQ(row.state, kRowUpToDate);
    EXPECT_EQ(row.offeredText, "");
  }
}

TEST(UpdateRequest, ServiceUrl) {
  struct Case {
    const char* base;
    const char* url;
  };
  // Only http and https bases give a URL. The path api/updates is joined with a single slash
  // whether or not the base ends in one, and any other base gives an empty URL.
  const std::vector<Case> cases = {
      {"http://127.0.0.1:8080/", "http://127.0.0.1:8080/api/updates"},
      {"https://updates.example/v1", "https://updates.example/v1/api/updates"},
      {"", ""},
      {"ftp://host/", ""},
      {"file:///etc/passwd", ""},
      {"127.0.0.1:80", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(ServiceUrl(c.base), c.url) << "\"" << c.base << "\"";
}

// ---- replies, fair and hostile, as one table

UpdateItem Firmware0123() {
  // Catalogue row 0 with installed firmware 0x0123, the baseline that the reply table compares
  // against.
  UpdateItem item = UpdateCatalogue()[0];
  item.currentVersion = 0x0123;
  return item;
}

UpdateItem Program20010() {
  // Catalogue row 3, the program row, at 20010.
  UpdateItem item = UpdateCatalogue()[3];
  item.currentVersion = 20010;
  return item;
}

// A valid reply padded with spaces to exactly `size` bytes (no terminator).
std::string Padded(std::string json, size_t size) {
  // Spaces after the closing brace are JSON whitespace, so the padded reply stays valid; it shows
  // that a reply filling all 102400 bytes is still read.
  json.resize(size, ' ');
  return json;
}

TEST(UpdateReply, EachReplyBecomesARow) {
  struct Case {
    const char* name;
    UpdateItem item;
    int result;  // as HttpRequest gave it; -2: the reply's size
    std::string reply;
    long status;
    RowOutcome outcome;
    int32_t state;
    std::string offered;
    std::string replyName;
    std::string path;
  };
  const std::string longName(1000, 'n');
  // The name string opens but never closes, and the reply is longer than 102400 bytes while its
  // result is 102400, so only the cut part is read and it has no end.
  const std::string unterminated = R"({"version":"0124","name":")" + std::string(102400, 'x');
  // Markup in version_name must come back byte for byte as the offered text.
  const std::string richName = "<b>V2.1</b><img src=\"x\">";
  // Installed 0x0123 against an offered 0124 is newer, so the row needs an update and offers
  // V0124; 0123 and 0100 are not newer. A result of 0 with the text NO_LINK_SERVER means the
  // request was never sent, while a result of 0 with other bytes means it was sent but nothing
  // came back; -1 is the client's refusal.
  const std::vector<Case> cases = {
      {"newer firmware 0124", Firmware0123(), -2, R"({"version":"0124","device_id":7,"name":"MS"})", 200,
       RowOutcome::kAnswered, kRowNeedUpdate, "V0124", "MS", ""},
      {"same firmware 0123", Firmware0123(), -2, R"({"version":"0123"})", 200, RowOutcome::kAnswered, kRowUpToDate,
       "", "", ""},
      {"older firmware", Firmware0123(), -2, R"({"version":"0100"})", 200, RowOutcome::kAnswered, kRowUpToDate, "",
       "", ""},
      {"program: the version name is offered", Program20010(), -2,
       R"({"version":"20011","version_name":"V2.0.0.11"})", 200, RowOutcome::kAnswered, kRowNeedUpdate, "V2.0.0.11",
       "", ""},
      {"program: a dotted version reads as its digits", Program20010(), -2, R"({"version":"2.0.0.11"})", 200,
       RowOutcome::kAnswered, kRowNeedUpdate, "V2.0.0.11", "", ""},
      {"program: rich text stays plain text", Program20010(), -2,
       R"({"version":"30000","version_name":"<b>V2.1</b><img src=\"x\">"})", 200, RowOutcome::kAnswered,
       kRowNeedUpdate, richName, "", ""},
      {"array instead of object", Firmware0123(), -2, "[1,2]", 200, RowOutcome::kFailed, kRowUpToDate, "", "", ""},
      {"device_id as text", Firmware0123(), -2, R"({"device_id":"12","version":"0124"})", 200, RowOutcome::kFailed,
       kRowUpToDate, "", "", ""},
      {"device_id beyond 32 bits", Firmware0123(), -2, R"({"device_id":4294967296,"version":"0124"})", 200,
       RowOutcome::kFailed, kRowUpToDate, "", "", ""},
      {"version as object", Firmware0123(), -2, R"({"version":{}})", 200, RowOutcome::kFailed, kRowUpToDate, "", "",
       ""},
      {"version -1", Firmware0123(), -2, R"({"version":"-1"})", 200, RowOutcome::kFailed, kRowUpToDate, "", "", ""},
      {"version missing", Firmware0123(), -2, R"({"name":"MS"})", 200, RowOutcome::kFailed, kRowUpToDate, "", "", ""},
      {"program version too big", Program20010(), -2, R"({"version":"99999999999"})", 200, RowOutcome::kFailed,
       kRowUpToDate, "", "", ""},
      {"name as number", Firmware0123(), -2, R"({"version":"0124","name":5})", 200, RowOutcome::kFailed,
       kRowUpToDate, "", "", ""},
      {"102400 bytes without a terminator", Firmware0123(), 102400, unterminated, 200, RowOutcome::kFailed,
       kRowUpToDate, "", "", ""},
      {"102400 bytes of a valid reply", Firmware0123(), -2, Padded(R"({"version":"0124"})", 102400), 200,
       RowOutcome::kAnswered, kRowNeedUpdate, "V0124", "", ""},
      {"long name is capped", Firmware0123(), -2, R"({"version":"0124","name":")" + longName + "\"}", 200,
       RowOutcome::kAnswered, kRowNeedUpdate, "V0124", longName.substr(0, kMaxReplyTextBytes), ""},
      {"path stays text, control characters dropped", Firmware0123(), -2,
       R"({"version":"0124","path":"../../x\n\u0007.exe"})", 200, RowOutcome::kAnswered, kRowNeedUpdate, "V0124", "",
       "../../x.exe"},
      {"HTTP error status", Firmware0123(), -2, R"({"version":"0124"})", 500, RowOutcome::kFailed, kRowUpToDate, "",
       "", ""},
      {"not JSON", Firmware0123(), -2, "<html>busy</html>", 200, RowOutcome::kFailed, kRowUpToDate, "", "", ""},
      {"sent, nothing came back", Firmware0123(), 0, std::string(14, '\0'), 0, RowOutcome::kFailed, kRowUpToDate, "",
       "", ""},
      {"never sent", Firmware0123(), 0, "NO_LINK_SERVER", 0, RowOutcome::kNotSent, kRowUpToDate, "", "", ""},
      {"refused by the client", Firmware0123(), -1, "", 0, RowOutcome::kNotSent, kRowUpToDate, "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // -2 stands for the reply's own length, as if all of it arrived; other results pass as they
    // are, so that a cut reply or a failure can be staged.
    const int result = c.result == -2 ? static_cast<int>(c.reply.size()) : c.result;
    const UpdateRow row = RowAfterReply(c.item, result, c.reply, c.status);
    EXPECT_EQ(row.outcome, c.outcome);
    EXPECT_EQ(row.state, c.state);
    EXPECT_EQ(row.offeredText, c.offered);
    EXPECT_EQ(row.replyName, c.replyName);
    EXPECT_EQ(row.path, c.path);
    // Whatever came back, the row keeps its own name and installed version.
    EXPECT_EQ(row.name, InitialRow(c.item).name);
    EXPECT_EQ(row.installedText, InitialRow(c.item).installedText);
  }
}

TEST(UpdateReply, CapCutsOnACharacterBoundary) {
  // 255 ASCII bytes then a three-byte character: the character does not fit
  // whole and goes; nothing half of it stays.
  const std::string name = std::string(255, 'a') + "\xE4\xB8\xAD" + "tail";
  const std::optional<ReplyFields> fields =
      ParseUpdateReply(R"({"version":"1","name":")" + name + "\"}", true);
  ASSERT_TRUE(fields);
  // The three-byte character would not fit whole, so the cut falls before its first byte.
  EXPECT_EQ(fields->name, std::string(255, 'a'));
}

// ---- the overall status

TEST(UpdateStatus, OverallStatusOfRows) {
  auto row = [](RowOutcome outcome, int32_t state) {
    UpdateRow r;
    r.outcome = outcome;
    r.state = state;
    return r;
  };
  const UpdateRow newer = row(RowOutcome::kAnswered, kRowNeedUpdate);
  const UpdateRow latest = row(RowOutcome::kAnswered, kRowUpToDate);
  const UpdateRow failed = row(RowOutcome::kFailed, kRowUpToDate);
  const UpdateRow notSent = row(RowOutcome::kNotSent, kRowUpToDate);
  const UpdateRow unset = row(RowOutcome::kNotConfigured, kRowUpToDate);
  struct Case {
    const char* name;
    std::vector<UpdateRow> rows;
    int32_t status;
  };
  // One newer row gives 'have update' even beside a failed row. 'Latest' needs every row answered
  // and up to date. All rows unsent, or any failure among up-to-date rows, give 'no info', and
  // rows that are all unconfigured give 'not configured'.
  const std::vector<Case> cases = {
      {"one newer", {latest, newer, failed}, kStatusHaveUpdate},
      {"all latest", {latest, latest}, kStatusLatest},
      {"no network", {notSent, notSent}, kStatusNoInfo},
      {"one failed reply is no 'latest'", {latest, failed}, kStatusNoInfo},
      {"not configured", {unset, unset}, kStatusNotConfigured},
  };
  for (const Case& c : cases) EXPECT_EQ(OverallStatusOf(c.rows), c.status) << c.name;
}

// ---- the last-check record

TEST(LastCheckRecord, ReadKeepsUnusableFilesAside) {
  struct Case {
    const char* name;
    std::optional<std::string> content;  // nothing: no file
    std::optional<std::string> date;
    bool keptAside;
  };
  // An empty date reads as no date but keeps the file in place. Text that is not JSON, an array, a
  // number instead of text, a date with letters, or a file padded past 5000 bytes is moved aside
  // under a .bad- name and replaced.
  const std::vector<Case> cases = {
      {"missing file is created", std::nullopt, std::nullopt, false},
      {"a kept date", R"({"updatelasttime":{"value":"2026-1-5"}})", "2026-1-5", false},
      {"an empty date", R"({"updatelasttime":{"value":""}})", std::nullopt, false},
      {"not JSON", "2026-1-5", std::nullopt, true},
      {"an array", "[1]", std::nullopt, true},
      {"date as number", R"({"updatelasttime":{"value":20260105}})", std::nullopt, true},
      {"date with letters", R"({"updatelasttime":{"value":"2026-1-5x"}})", std::nullopt, true},
      {"too big a file", R"({"updatelasttime":{"value":"2026-1-5"}, "pad":")" + std::string(5000, ' ') + "\"}",
       std::nullopt, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    const std::filesystem::path file = dir.path() / "user" / std::string(kLastCheckFileName);
    if (c.content) dir.Write("user/" + std::string(kLastCheckFileName), *c.content);
    EXPECT_EQ(ReadLastCheckDate(file), c.date);
    int bad = 0;
    std::string badContent;
    // Counts the files moved aside and keeps the content of the last one, to compare it with what
    // was written.
    for (const auto& entry : std::filesystem::directory_iterator(file.parent_path()))
      if (entry.path().filename().string().starts_with(std::string(kLastCheckFileName) + ".bad-")) {
        ++bad;
        badContent = test::ReadFile(entry.path());
      }
    EXPECT_EQ(bad, c.keptAside ? 1 : 0);
    if (c.keptAside) {
      EXPECT_EQ(badContent, *c.content);
    }
    // Whatever was there, a usable record is there now, and reading it again
    // keeps nothing more aside.
    EXPECT_EQ(ReadLastCheckDate(file), c.date);
    int badAfter = 0;
    for (const auto& entry : std::filesystem::directory_iterator(file.parent_path()))
      badAfter += entry.path().filename().string().find(".bad-") != std::string::npos;
    EXPECT_EQ(badAfter, bad);
  }
}

TEST(LastCheckRecord, WrittenDateReadsBack) {
  ScratchDir dir;
  const std::filesystem::path file = dir.path() / std::string(kLastCheckFileName);
  ASSERT_EQ(WriteLastCheckDate(file, TodayText()), 0);
  EXPECT_EQ(ReadLastCheckDate(file), TodayText());
  // The date has no leading zeros: three numbers, the year first.
  const std::string today = TodayText();
  EXPECT_EQ(std::count(today.begin(), today.end(), '-'), 2) << today;
  // The character after the first dash is the month's first digit; a leading 0 there would mean a
  // zero-padded month.
  EXPECT_NE(today.substr(today.find('-') + 1, 1), "0") << today;
}

// The record is never read through a symlink: reading gives no date, the link stays a link, and
// its target is neither rewritten nor moved.
TEST(LastCheckRecord, SymlinkIsLeftAlone) {
  ScratchDir dir;
  const std::filesystem::path target = dir.Write("elsewhere.json", R"({"keep":"me"})");
  const std::filesystem::path file = dir.path() / std::string(kLastCheckFileName);
  std::filesystem::create_symlink(target, file);
  EXPECT_EQ(ReadLastCheckDate(file), std::nullopt);
  EXPECT_TRUE(std::filesystem::is_symlink(file));
  EXPECT_EQ(test::ReadFile(target), R"({"keep":"me"})");
}

// ---- where the service's address comes from

TEST(UpdateServerSetting, EnvironmentThenSettingsFile) {
  struct Case {
    const char* name;
    std::optional<std::string> env;
    std::optional<std::string> settings;  // content of settings.json
    std::string expected;
  };
  // The environment variable takes precedence whenever it is set, even when empty, which turns the
  // service off. Otherwise the UpdateServer key of the settings file is used, and a wrong type or
  // broken JSON reads as unset.
  const std::vector<Case> cases = {
      {"nothing set", std::nullopt, std::nullopt, ""},
      {"settings file", std::nullopt, R"({"LANGUAGE":1,"UpdateServer":"https://u.example/"})", "https://u.example/"},
      {"environment wins", "http://127.0.0.1:1/", R"({"UpdateServer":"https://u.example/"})",
       "http://127.0.0.1:1/"},
      {"empty environment turns it off", "", R"({"UpdateServer":"https://u.example/"})", ""},
      {"wrong type reads as unset", std::nullopt, R"({"UpdateServer":5})", ""},
      {"unreadable settings", std::nullopt, "{", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    // Points the settings lookup at the scratch directory, so the machine's own settings are never
    // read.
    ScopedEnv config("XDG_CONFIG_HOME", dir.path().string());
    ScopedEnv env(std::string(kUpdateServerEnv), c.env);
    if (c.settings) dir.Write("Tarnwell Korvath Q7/settings.json", *c.settings);
    EXPECT_EQ(UpdateServer(), c.expected);
  }
}

// ---- the worker against a server

// What the worker reported, as the window would see it.
struct Recorder {
  std::mutex lock;
  std::condition_variable changed;
  // Rows in arrival order, each with its index, so that the test checks both the order and the
  // indices.
  std::vector<std::pair<size_t, UpdateRow>> rows;
  std::optional<int32_t> status;
  std::string date;
  // Counts calls of the finish callback; the worker test expects exactly one.
  int finished = 0;

  // Both callbacks run on the worker's thread. Each takes the lock and notifies, so WaitFinished
  // wakes.
  UpdateCheckWorker::Callbacks Callbacks() {
    return {[this](size_t index, const UpdateRow& row) {
              std::lock_guard<std::mutex> hold(lock);
              rows.emplace_back(index, row);
              changed.notify_all();
            },
            [this](int32_t s, const std::string& d) {
              std::lock_guard<std::mutex> hold(lock);
              status = s;
              date = d;
              ++finished;
              changed.notify_all();
            }};
  }
  // Waits up to 20 seconds for the first finish; false on time-out.
  bool WaitFinished() {
    std::unique_lock<std::mutex> hold(lock);
    return changed.wait_for(hold, std::chrono::seconds(20), [this] { return finished > 0; });
  }
};

// The app key of a raw request's body.
std::string AppKeyOf(const std::string& request) {
  // For example, "app_key=K&version=123" gives K: at + 8 skips "app_key=" and the length runs up
  // to the '&'. With no '&', find gives npos and substr takes the rest; with no key at all, the
  // result is empty.
  const size_t at = request.find("app_key=");
  if (at == std::string::npos) return {};
  return request.substr(at + 8, request.find('&', at) - at - 8);
}

// A kAnswer reply with the given body and status.
HttpReply Json(std::string body, int status = 200) {
  HttpReply r;
  r.body = std::move(body);
  r.status = status;
  return r;
}


TEST(UpdateCheckWorker, WholeCheckAgainstAServer) {
  struct Case {
    const char* name;
    std::map<std::string, HttpReply> replies;  // by app key; others get a 404
    std::vector<int32_t> states;
    std::vector<RowOutcome> outcomes;
    int32_t status;
    bool dateWritten;
  };
  // The three app keys the responder routes on, as the request bodies carry them.
  const std::string ms = "PELIN_1_PN73Q21C_MS_1", pad = "PELIN_2_PN73Q05C_1_R48_1",
                    ap = "PELIN_0_ALL_R48_TB2_TB1_1";
  const std::vector<Case> cases = {
      {"one newer",
       {{ms, Json(R"({"version":"0124"})")}, {pad, Json(R"({"version":"0200"})")}, {ap, Json(R"({"version":"20010"})")}},
       {kRowNeedUpdate, kRowUpToDate, kRowUpToDate},
       {RowOutcome::kAnswered, RowOutcome::kAnswered, RowOutcome::kAnswered},
       kStatusHaveUpdate,
       true},
      {"all latest",
       {{ms, Json(R"({"version":"0123"})")}, {pad, Json(R"({"version":"0200"})")}, {ap, Json(R"({"version":"20010"})")}},
       {kRowUpToDate, kRowUpToDate, kRowUpToDate},
       {RowOutcome::kAnswered, RowOutcome::kAnswered, RowOutcome::kAnswered},
       kStatusLatest,
       true},
      {"a server error on one row is no 'latest'",
       {{ms, Json(R"({"version":"0123"})")}, {pad, Json("{}", 503)}, {ap, Json(R"({"version":"20010"})")}},
       {kRowUpToDate, kRowUpToDate, kRowUpToDate},
       {RowOutcome::kAnswered, RowOutcome::kFailed, RowOutcome::kAnswered},
       kStatusNoInfo,
       true},
      {"nothing usable",
       {{ms, Json("[1,2]")}, {pad, Json("oops")}, {ap, Json(R"({"version":{}})")}},
       {kRowUpToDate, kRowUpToDate, kRowUpToDate},
       {RowOutcome::kFailed, RowOutcome::kFailed, RowOutcome::kFailed},
       kStatusNoInfo,
       false},
  };
  // The mouse (0x0123) and the mouse pad (0x0200) are connected; the keyboard is not.
  const std::vector<UpdateItem> items = BuildUpdateItems({{3, 0x0200}, {2, 0x0123}}, 20010);
  // Mouse, mouse pad and program rows; no keyboard row.
  ASSERT_EQ(items.size(), 3u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The responder runs on the server thread and reads the case by reference; the server is
    // destroyed at the end of each iteration, while c is still alive.
    TestHttpServer server([&](const std::string& request) {
      const auto found = c.replies.find(AppKeyOf(request));
      return found != c.replies.end() ? found->second : Json("", 404);
    });
    ASSERT_TRUE(server.Listening());
    ScratchDir dir;
    UpdateCheckWorker::Options options;
    options.serverBase = server.BaseUrl();
    options.lastCheckFile = dir.path() / std::string(kLastCheckFileName);
    Recorder recorder;
    UpdateCheckWorker worker;
    ASSERT_TRUE(worker.Start(items, options, recorder.Callbacks()));
    ASSERT_TRUE(recorder.WaitFinished());
    // Stopped after the finish callback, so the recorder's fields are read once the worker thread
    // has ended.
    worker.Stop();

    // Asked in catalogue order, one request per connected row, the keyboard never.
    std::vector<std::string> keys;
    for (const std::string& request : server.Requests()) keys.push_back(AppKeyOf(request));
    EXPECT_EQ(keys, (std::vector<std::string>{ms, pad, ap}));
    ASSERT_EQ(recorder.rows.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
      // Each row is reported once, with its own index, in catalogue order.
      EXPECT_EQ(recorder.rows[i].first, i);
      EXPECT_EQ(recorder.rows[i].second.state, c.states[i]) << "row " << i;
      EXPECT_EQ(recorder.rows[i].second.outcome, c.outcomes[i]) << "row " << i;
    }
    EXPECT_EQ(recorder.status, c.status);
    EXPECT_EQ(recorder.finished, 1);
    // The date is today's only when some row was answered; then the file keeps it.
    EXPECT_EQ(recorder.date, c.dateWritten ? TodayText() : "");
    EXPECT_EQ(ReadLastCheckDate(options.lastCheckFile),
              c.dateWritten ? std::optional<std::string>(TodayText()) : std::nullopt);
  }
}

TEST(UpdateCheckWorker, NoNetworkAndNoServiceSendNothingUsable) {
  struct Case {
    const char* name;
    std::string base;
    RowOutcome outcome;
    int32_t status;
  };
  const test::RefusingPort refusing;
  ASSERT_NE(refusing.Port(), 0);
  // A refused connection means a request that was not sent. An empty or non-web base means not
  // configured, with no request made at all.
  const std::vector<Case> cases = {
      {"no network", refusing.Url(""), RowOutcome::kNotSent, kStatusNoInfo},
      {"not configured", "", RowOutcome::kNotConfigured, kStatusNotConfigured},
      {"not a web address", "ftp://127.0.0.1/", RowOutcome::kNotConfigured, kStatusNotConfigured},
  };
  const std::vector<UpdateItem> items = BuildUpdateItems({{1, 0x0200}}, 20010);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    UpdateCheckWorker::Options options;
    options.serverBase = c.base;
    options.lastCheckFile = dir.path() / std::string(kLastCheckFileName);
    // An earlier date written first shows that a check with nothing answered keeps it, both in the
    // file and in what it reports.
    ASSERT_EQ(WriteLastCheckDate(options.lastCheckFile, "2025-3-4"), 0);
    Recorder recorder;
    UpdateCheckWorker worker;
    ASSERT_TRUE(worker.Start(items, options, recorder.Callbacks()));
    ASSERT_TRUE(recorder.WaitFinished());
    worker.Stop();
    ASSERT_EQ(recorder.rows.size(), items.size());
    for (const auto& [index, row] : recorder.rows) {
      EXPECT_EQ(row.state, kRowUpToDate) << index;
      EXPECT_EQ(row.outcome, c.outcome) << index;
    }
    EXPECT_EQ(recorder.status, c.status);
    // The date kept from before is what the page shows; the file keeps it.
    EXPECT_EQ(recorder.date, "2025-3-4");
    EXPECT_EQ(ReadLastCheckDate(options.lastCheckFile), "2025-3-4");
  }
}

TEST(UpdateCheckWorker, StopCancelsTheRequestAndNothingFollows) {
  // The first row's request is never answered.
  TestHttpServer server([](const std::string&) {
    HttpReply r;
    r.kind = HttpReply::Kind::kSilent;
    return r;
  });
  ASSERT_TRUE(server.Listening());
  ScratchDir dir;
  UpdateCheckWorker::Options options;
  options.serverBase = server.BaseUrl();
  options.lastCheckFile = dir.path() / std::string(kLastCheckFileName);
  // Counts calls of both callbacks; any call would mean the worker reported something despite the
  // stop.
  std::atomic<int> calls{0};
  UpdateCheckWorker::Callbacks callbacks{[&](size_t, const UpdateRow&) { ++calls; },
                                         [&](int32_t, const std::string&) { ++calls; }};
  UpdateCheckWorker worker;
  // One connected device plus the program makes two rows, so a second request would show if the
  // stop did not end the loop.
  ASSERT_TRUE(worker.Start(BuildUpdateItems({{2, 0x0123}}, 20010), options, callbacks));
  // Waits until the first row's request is logged, so that the stop lands while that request is in
  // flight.
  ASSERT_TRUE(server.WaitFor([&] { return server.Requests().size() == 1; }));
  EXPECT_TRUE(worker.Running());
  worker.Stop();
  // Stop joined the thread: it has ended, so nothing can call back any more.
  EXPECT_FALSE(worker.Running());
  EXPECT_EQ(calls.load(), 0);
  // The request under way was dropped, and no second row was asked.
  EXPECT_TRUE(server.WaitFor([&] { return server.ClosedByClient() == 1; }));
  EXPECT_EQ(server.Requests().size(), 1u);
  // A stopped check leaves no date behind.
  EXPECT_EQ(ReadLastCheckDate(options.lastCheckFile), std::nullopt);
}

}  // namespace
}  // namespace korvath::update
