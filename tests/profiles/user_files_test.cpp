// The user's files under bad input and faults: every session either saves
// the user's change or tells the user why not; a file that is replaced is
// first kept as "<name>.bad-<time>"; nothing outside the user folder is read
// or written; a save killed mid-way leaves no damage that survives the next start.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "profiles/file_notice.h"
#include "profiles/json_access.h"
#include "profiles/json_store.h"
#include "profiles/json_test_util.h"
#include "profiles/mouse_profile.h"
#include "profiles/profile_list.h"
#include "support/scratch.h"

namespace korvath {
namespace {

namespace fs = std::filesystem;

// Collects the notices the store gives while the object lives.
class NoticeRecorder {
 public:
  NoticeRecorder() {
    SetFileNoticeSink([this](const FileNotice& notice) { notices.push_back(notice); });
  }
  ~NoticeRecorder() { SetFileNoticeSink({}); }
  bool Has(FileProblem problem) const {
    for (const FileNotice& n : notices)
      if (n.problem == problem) return true;
    return false;
  }
  std::vector<FileNotice> notices;
};

std::vector<fs::path> BadCopies(const fs::path& folder) {
  std::vector<fs::path> found;
  std::error_code ec;
  for (const auto& entry : fs::recursive_directory_iterator(folder, ec))
    if (entry.path().filename().string().find(".bad-") != std::string::npos) found.push_back(entry.path());
  return found;
}

// Every file below `folder` with its content.
std::map<std::string, std::string> Snapshot(const fs::path& folder) {
  std::map<std::string, std::string> files;
  std::error_code ec;
  for (const auto& entry : fs::recursive_directory_iterator(folder, ec))
    if (entry.is_regular_file()) files[entry.path().string()] = test::ReadFile(entry.path());
  return files;
}

// The factory settings of a mouse with five stages, and a user folder.
struct Folders {
  test::ScratchDir dir;
  fs::path factory = dir.Write("DefaultData/mouse.Json", StyledJsonText(test::Parse(R"({"Device": [{
      "DPIStages": {"StageActive": 1, "StageDPIs": [
        {"StageActive": 1, "StageXY": 0, "StageDPIX": 10, "StageDPIY": 10, "StageColorR": 1, "StageColorG": 2, "StageColorB": 3},
        {"StageActive": 1, "StageXY": 0, "StageDPIX": 20, "StageDPIY": 20, "StageColorR": 1, "StageColorG": 2, "StageColorB": 3},
        {"StageActive": 1, "StageXY": 0, "StageDPIX": 30, "StageDPIY": 30, "StageColorR": 1, "StageColorG": 2, "StageColorB": 3},
        {"StageActive": 1, "StageXY": 0, "StageDPIX": 40, "StageDPIY": 40, "StageColorR": 1, "StageColorG": 2, "StageColorB": 3},
        {"StageActive": 1, "StageXY": 0, "StageDPIX": 50, "StageDPIY": 50, "StageColorR": 1, "StageColorG": 2, "StageColorB": 3}]},
      "LightInfo": {"SelectItem": 2, "Red": 10, "Green": 20, "Blue": 30},
      "SystemStages": {"DoubleClickTime": 500, "MouseSpeed": 10, "PointerPrecision": 1, "ScorllPage": 0,
                       "WheelScorlllinse": 3},
      "ReportStages": {"StageActive": 2}}]})")));
  fs::path user = dir.path() / "user" / "mouse";
  // Another user's file beside the user folder: never to be read or changed.
  fs::path outside = dir.Write("outside/victim.Json", R"({"Device": [{"DPIStages": {"StageActive": 0,
      "StageDPIs": [{"StageDPIX": 4242, "StageColorR": 99}]}}]})");
  fs::path ListPath() const { return user / "ProfileList.ini"; }
};

// What a session with the mouse does: start (list, paths, load), change the
// first stage's colour, stop (save). Returns whether the save succeeded and
// what the page showed of the first stage before the change.
struct Session {
  bool saved = false;
  DpiStage shown;
  std::string id;
  size_t stageCount = 0;
  MouseSystemSettings system;
};

Session RunSession(const Folders& f, uint8_t red) {
  Session s;
  s.id = EnsureProfileList(f.user, f.factory);
  CMouseProfiledata profile;
  profile.SetDefaultPath(f.factory);
  profile.SetProfilePath(ProfileDocumentPath(f.user, s.id));
  profile.LoadProfile(ProfileDocumentPath(f.user, s.id));
  std::vector<DpiStage> stages = profile.GetDpiStages();
  s.stageCount = stages.size();
  s.system = profile.GetMouseSystemSettings();
  if (!stages.empty()) s.shown = stages[0];
  if (stages.empty()) stages.resize(1);
  stages[0].red = red;
  profile.SetDpiStages(stages);
  s.saved = profile.Save();
  return s;
}

// The colour the next start shows: the proof that the change was kept.
uint8_t NextStartRed(const Folders& f) {
  const std::string id = EnsureProfileList(f.user, f.factory);
  CMouseProfiledata profile;
  profile.SetDefaultPath(f.factory);
  profile.LoadProfile(ProfileDocumentPath(f.user, id));
  std::vector<DpiStage> stages = profile.GetDpiStages();
  return stages.empty() ? 0 : stages[0].red;
}

// Writes the list with one entry whose identifier is `idJson` (JSON text).
void WriteList(const Folders& f, const std::string& idJson) {
  f.dir.Write("user/mouse/ProfileList.ini", R"({"profilelist": [{"profilename": "mine", "profileUUID": )" +
                                                idJson + R"(}], "profileselect": 0})");
}

// A profile made by an earlier, normal session; returns its identifier.
std::string EarlierSession(const Folders& f) {
  Session s = RunSession(f, 5);
  EXPECT_TRUE(s.saved);
  return s.id;
}

TEST(UserFiles, EachBadFileCaseSavesTheChangeOrSaysWhy) {
  struct Case {
    const char* name;
    std::function<void(const Folders&)> setUp;
    bool saved;           // the change reached the disk and the next start shows it
    bool keptBad;         // the original was kept as ".bad-<time>"
    FileProblem problem;  // the notice given (kKeptAsBad for a kept file)
    bool notice;
  };
  const Case cases[] = {
      {"unsafe identifier", [](const Folders& f) { WriteList(f, R"("../../outside/victim")"); }, true, true,
       FileProblem::kKeptAsBad, true},
      {"identifier that is a number", [](const Folders& f) { WriteList(f, "42"); }, true, true,
       FileProblem::kKeptAsBad, true},
      {"identifier that is an object", [](const Folders& f) { WriteList(f, R"({"a": 1})"); }, true, true,
       FileProblem::kKeptAsBad, true},
      {"profile list that is an object",
       [](const Folders& f) {
         EarlierSession(f);
         f.dir.Write("user/mouse/ProfileList.ini", R"({"profilelist": {"0": "x"}, "profileselect": 0})");
       },
       true, true, FileProblem::kKeptAsBad, true},
      {"profile list that is not JSON",
       [](const Folders& f) {
         EarlierSession(f);
         f.dir.Write("user/mouse/ProfileList.ini", "profilelist=1");
       },
       true, true, FileProblem::kKeptAsBad, true},
      {"profile whose objects became arrays",
       [](const Folders& f) {
         const std::string id = EarlierSession(f);
         f.dir.Write("user/mouse/" + id + ".Json",
                     R"({"profileUUID": ")" + id + R"(", "Device": [{"DPIStages": [], "LightInfo": [1, 2],
                       "SystemStages": {"DoubleClickTime": 500, "MouseSpeed": 7, "PointerPrecision": 1,
                       "ScorllPage": 0, "WheelScorlllinse": 3}}]})");
       },
       true, true, FileProblem::kKeptAsBad, true},
      {"profile slot that is an array",
       [](const Folders& f) {
         const std::string id = EarlierSession(f);
         f.dir.Write("user/mouse/" + id + ".Json", R"({"Device": [[1, 2, 3]]})");
       },
       true, true, FileProblem::kKeptAsBad, true},
      {"profile that is not JSON",
       [](const Folders& f) {
         const std::string id = EarlierSession(f);
         f.dir.Write("user/mouse/" + id + ".Json", "{\"Device\": [");
       },
       true, true, FileProblem::kKeptAsBad, true},
      {"profile with too many values",
       [](const Folders& f) {
         const std::string id = EarlierSession(f);
         std::string many = R"({"Device": [{"Junk": [)";
         for (size_t i = 0; i < kMaxDocumentValues; ++i) many += "0,";
         many += "0]}]}";
         f.dir.Write("user/mouse/" + id + ".Json", many);
       },
       true, true, FileProblem::kKeptAsBad, true},
      {"folder at the profile's path",
       [](const Folders& f) {
         const std::string id = EarlierSession(f);
         fs::remove(f.user / (id + ".Json"));
         fs::create_directory(f.user / (id + ".Json"));
       },
       false, false, FileProblem::kNotAFile, true},
      {"symlink at the profile's path",
       [](const Folders& f) {
         const std::string id = EarlierSession(f);
         fs::remove(f.user / (id + ".Json"));
         fs::create_symlink(f.outside, f.user / (id + ".Json"));
       },
       false, false, FileProblem::kNotAFile, true},
      {"symlink at the list's path",
       [](const Folders& f) {
         EarlierSession(f);
         fs::remove(f.ListPath());
         fs::create_symlink(f.outside, f.ListPath());
       },
       false, false, FileProblem::kNotAFile, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Folders f;
    c.setUp(f);
    const auto outsideBefore = Snapshot(f.outside.parent_path());
    NoticeRecorder recorder;
    const Session session = RunSession(f, 123);
    EXPECT_EQ(session.saved, c.saved);
    if (c.saved) {
      EXPECT_EQ(NextStartRed(f), 123) << "the change did not survive the restart";
    }
    EXPECT_EQ(!BadCopies(f.user).empty(), c.keptBad);
    EXPECT_EQ(recorder.Has(c.problem), c.notice) << "notices: " << recorder.notices.size();
    if (!c.saved) {
      EXPECT_FALSE(recorder.notices.empty()) << "a change was lost and nothing said so";
    }
    // Nothing outside the user folder was read (its values never show) or written.
    EXPECT_NE(session.shown.dpiX, 4242);
    EXPECT_NE(session.shown.red, 99);
    EXPECT_EQ(Snapshot(f.outside.parent_path()), outsideBefore);
    std::set<std::string> top;
    for (const auto& entry : fs::directory_iterator(f.dir.path()))
      top.insert(entry.path().filename().string());
    EXPECT_EQ(top, (std::set<std::string>{"DefaultData", "outside", "user"})) << "a file was made outside";
    // The stages never shrink to a skeleton: five stages, from the file or the factory.
    EXPECT_EQ(session.stageCount, 5u);
  }
}

TEST(UserFiles, ARepairedProfileKeepsItsGoodMembers) {
  Folders f;
  const std::string id = EarlierSession(f);
  f.dir.Write("user/mouse/" + id + ".Json", R"({"profileUUID": ")" + id + R"(", "profilename": "mine",
      "Device": [{"DPIStages": [], "LightInfo": {"SelectItem": 4, "Red": "red"},
      "SystemStages": {"DoubleClickTime": 500, "MouseSpeed": 7, "PointerPrecision": 1, "ScorllPage": 0,
      "WheelScorlllinse": 3}, "ReportStages": {"StageActive": 1}, "Mine": [1, 2]}]})");
  const Session session = RunSession(f, 9);
  ASSERT_TRUE(session.saved);
  EXPECT_EQ(session.stageCount, 5u) << "the wrong-typed stages come from the factory";
  EXPECT_EQ(session.system.mouseSpeed, 7) << "a good member is kept";
  const Json::Value document = test::ReadBack(f.user / (id + ".Json"));
  const Json::Value& slot = json::Element(json::Member(document, "Device"), 0);
  EXPECT_EQ(json::AsInt(json::Member(json::Member(slot, "LightInfo"), "SelectItem")), 4);
  EXPECT_EQ(json::AsInt(json::Member(json::Member(slot, "LightInfo"), "Red")), 10)
      << "repaired member by member";
  EXPECT_EQ(json::Member(slot, "Mine"), test::Parse("[1, 2]")) << "members the factory lacks stay";
  EXPECT_EQ(json::AsString(json::Member(document, "profilename")), "mine");
  ASSERT_EQ(BadCopies(f.user).size(), 1u);
  EXPECT_NE(test::ReadFile(BadCopies(f.user)[0]).find("\"red\""), std::string::npos)
      << "the original is kept";
}

TEST(UserFiles, AProfileListThatIsAnObjectKeepsItsProfiles) {
  Folders f;
  const std::string first = EarlierSession(f);
  f.dir.Write("user/mouse/ProfileList.ini", R"({"profilelist": {"oops": 1}})");
  const std::string id = EnsureProfileList(f.user, f.factory);
  EXPECT_EQ(id, first) << "the profile is found again through its document, not orphaned";
  const Json::Value list = test::ReadBack(f.ListPath());
  EXPECT_EQ(json::ArraySize(json::Member(list, "profilelist")), 1u);
}

TEST(UserFiles, AnUnsafeIdentifierIsReplacedAndTheNextChangesAreSaved) {
  Folders f;
  WriteList(f, R"("../victim")");
  const Session first = RunSession(f, 1);
  ASSERT_TRUE(first.saved);
  EXPECT_TRUE(IsSafeFileId(first.id));
  const Json::Value list = test::ReadBack(f.ListPath());
  const Json::Value& entry = json::Element(json::Member(list, "profilelist"), 0);
  EXPECT_EQ(json::AsString(json::Member(entry, "profileUUID")), first.id);
  EXPECT_EQ(json::AsString(json::Member(entry, "profilename")), "mine") << "the entry's name is kept";
  // From then on, every session saves in the fresh document, and the list is
  // not kept aside again.
  NoticeRecorder recorder;
  const Session second = RunSession(f, 2);
  EXPECT_EQ(second.id, first.id);
  EXPECT_TRUE(second.saved);
  EXPECT_EQ(NextStartRed(f), 2);
  EXPECT_TRUE(recorder.notices.empty());
  EXPECT_EQ(BadCopies(f.user).size(), 1u);
}

// Runs `body` in a child process (optionally as an unprivileged user) and
// returns what it wrote to its pipe.
std::string InChild(const std::function<std::string()>& body, bool unprivileged = false,
                    uintmax_t fileSizeLimit = 0) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return "pipe failed";
  pid_t child = fork();
  if (child == 0) {
    close(pipeFds[0]);
    if (unprivileged && geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
    if (fileSizeLimit) {
      signal(SIGXFSZ, SIG_IGN);
      rlimit limit{fileSizeLimit, fileSizeLimit};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    const std::string out = body();
    (void)!write(pipeFds[1], out.data(), out.size());
    _exit(0);
  }
  close(pipeFds[1]);
  std::string out;
  char buffer[256];
  for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;)
    out.append(buffer, static_cast<size_t>(n));
  close(pipeFds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "child failed";
  return out;
}

// "saved=<0|1> problem=<n>..." of a session in a child process.
std::string ChildSession(const Folders& f, uint8_t red) {
  std::vector<FileNotice> notices;
  SetFileNoticeSink([&](const FileNotice& n) { notices.push_back(n); });
  const Session s = RunSession(f, red);
  SetFileNoticeSink({});
  std::string out = "saved=" + std::to_string(s.saved ? 1 : 0);
  for (const FileNotice& n : notices) out += " problem=" + std::to_string(static_cast<int>(n.problem));
  return out;
}

TEST(UserFiles, AFullDiskAndAReadOnlyFolderAreReportedAndTheFileKept) {
  {
    SCOPED_TRACE("disk full");
    Folders f;
    const std::string id = EarlierSession(f);
    const std::string before = test::ReadFile(f.user / (id + ".Json"));
    // The file-size limit makes the write fail part-way, as a full disk does.
    const std::string out = InChild([&] { return ChildSession(f, 77); }, false, 64);
    EXPECT_EQ(out.rfind("saved=0", 0), 0u) << out;
    EXPECT_NE(out.find("problem=" + std::to_string(static_cast<int>(FileProblem::kDiskFull))),
              std::string::npos)
        << out;
    EXPECT_EQ(test::ReadFile(f.user / (id + ".Json")), before) << "the stored profile is intact";
    EXPECT_EQ(RemoveStaleTempFiles(f.user), 0) << "no temporary file left behind";
  }
  {
    SCOPED_TRACE("read-only folder");
    Folders f;
    const std::string id = EarlierSession(f);
    const std::string before = test::ReadFile(f.user / (id + ".Json"));
    // As root the folder's mode does not stop writes: the child drops to "nobody".
    for (fs::path p = f.user; p != f.dir.path().parent_path(); p = p.parent_path()) chmod(p.c_str(), 0755);
    for (const auto& entry : fs::recursive_directory_iterator(f.dir.path()))
      chmod(entry.path().c_str(), entry.is_directory() ? 0755 : 0644);
    chmod(f.user.c_str(), 0555);
    chmod((f.user / (id + ".Json")).c_str(), 0444);
    const std::string out = InChild([&] { return ChildSession(f, 77); }, true);
    chmod(f.user.c_str(), 0755);
    EXPECT_EQ(out.rfind("saved=0", 0), 0u) << out;
    EXPECT_NE(out.find("problem=" + std::to_string(static_cast<int>(FileProblem::kReadOnly))),
              std::string::npos)
        << out;
    EXPECT_EQ(test::ReadFile(f.user / (id + ".Json")), before);
  }
}

TEST(UserFiles, ANoticeIsGivenOncePerFileAndProblemUntilTheFileIsWritten) {
  test::ScratchDir dir;
  NoticeRecorder recorder;
  const fs::path folder = dir.path() / "f.Json";
  fs::create_directory(folder);
  JsonFileStore store;
  EXPECT_LT(store.WriteJsonFile(folder, Json::Value(1)), 0);
  EXPECT_LT(store.WriteJsonFile(folder, Json::Value(2)), 0);
  ASSERT_EQ(recorder.notices.size(), 1u) << "the same failure twice is told once";
  EXPECT_EQ(recorder.notices[0].problem, FileProblem::kNotAFile);
  EXPECT_NE(DescribeFileNotice(recorder.notices[0]).find("f.Json"), std::string::npos) << "the file is named";
  fs::remove(folder);
  EXPECT_EQ(store.WriteJsonFile(folder, Json::Value(3)), 0);
  fs::remove(folder);
  fs::create_directory(folder);
  EXPECT_LT(store.WriteJsonFile(folder, Json::Value(4)), 0);
  EXPECT_EQ(recorder.notices.size(), 2u) << "after a good write the problem is news again";
}

TEST(UserFiles, DescriptionsNameTheFileAndTheReason) {
  struct Case {
    FileProblem problem;
    const char* words;
  };
  for (const Case& c :
       {Case{FileProblem::kDiskFull, "disk is full"}, Case{FileProblem::kReadOnly, "read-only"},
        Case{FileProblem::kNotAFile, "not a regular file"}, Case{FileProblem::kKeptAsBad, "p.Json.bad-1"}}) {
    const std::string text = DescribeFileNotice(FileNotice{"/x/p.Json", c.problem, "/x/p.Json.bad-1", 0});
    EXPECT_NE(text.find("p.Json"), std::string::npos) << text;
    EXPECT_NE(text.find(c.words), std::string::npos) << text;
  }
  EXPECT_EQ(ProblemOfError(ENOSPC), FileProblem::kDiskFull);
  EXPECT_EQ(ProblemOfError(EROFS), FileProblem::kReadOnly);
  EXPECT_EQ(ProblemOfError(EACCES), FileProblem::kReadOnly);
  EXPECT_EQ(ProblemOfError(EISDIR), FileProblem::kNotAFile);
}

TEST(UserFiles, OnlyTheStoresOwnTemporaryFilesAreRemoved) {
  test::ScratchDir dir;
  const fs::path root = dir.path() / "root";
  const std::vector<std::string> ours = {"mouse/.2019_07_05.Json.tmp-a1B2c3",
                                         "mouse/.ProfileList.ini.tmp-ZZZZZZ", ".settings.json.tmp-000000"};
  const std::vector<std::string> theirs = {
      "mouse/.x.tmp-abc",    "mouse/x.tmp-abcdef", "mouse/.x.tmp-abcdefg",      "mouse/.x.tmp-abc.ef",
      "mouse/..tmp-abcdef2", "mouse/p.Json",       "deep/er/.x.Json.tmp-abcdef"};
  for (const std::string& name : ours) dir.Write("root/" + name, "partial");
  for (const std::string& name : theirs) dir.Write("root/" + name, "keep");
  // A symlink with our name is no file of ours: it stays, and so does its target.
  const fs::path target = dir.Write("target.txt", "target");
  fs::create_symlink(target, root / "mouse" / ".link.Json.tmp-abcdef");
  EXPECT_EQ(RemoveStaleTempFiles(root), static_cast<int>(ours.size()));
  for (const std::string& name : ours) EXPECT_FALSE(fs::exists(root / name)) << name;
  for (const std::string& name : theirs) EXPECT_TRUE(fs::exists(root / name)) << name;
  EXPECT_TRUE(fs::is_symlink(root / "mouse" / ".link.Json.tmp-abcdef"));
  EXPECT_EQ(test::ReadFile(target), "target");
}

// A saving program killed at random moments: after each kill every file
// parses, no save that was complete is lost, and the next start leaves no
// temporary file.
TEST(UserFiles, KillLoopLeavesParsableFilesAndNoTemporariesAfterTheNextStart) {
  Folders f;
  const std::string id = EarlierSession(f);
  std::mt19937 random(4242);
  std::uniform_int_distribution<int> wait(0, 30000);
  int lastConfirmed = 0;
  int killedWithTemporary = 0;
  for (int round = 0; round < 40; ++round) {
    int confirm[2];
    ASSERT_EQ(pipe(confirm), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(confirm[0]);
      // Saves count up from where the last round ended; each complete save is confirmed.
      for (int value = lastConfirmed + 1;; ++value) {
        const Session s = RunSession(f, static_cast<uint8_t>(value % 250 + 1));
        if (!s.saved) _exit(2);
        (void)!write(confirm[1], &value, sizeof value);
      }
    }
    close(confirm[1]);
    int value = 0;
    ASSERT_EQ(read(confirm[0], &value, sizeof value), static_cast<ssize_t>(sizeof value))
        << "round " << round;
    std::this_thread::sleep_for(std::chrono::microseconds(wait(random)));
    kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // Every confirmation that arrived before the kill.
    for (int more; read(confirm[0], &more, sizeof more) == static_cast<ssize_t>(sizeof more);) value = more;
    close(confirm[0]);

    // Every file of the folder parses.
    for (const auto& entry : fs::directory_iterator(f.user)) {
      const std::string name = entry.path().filename().string();
      if (IsStoreTempName(name)) continue;
      Json::Value doc;
      EXPECT_EQ(JsonFileStore().ReadJsonFile(entry.path(), doc), ReadStatus::kOk)
          << name << " round " << round;
    }
    // Nothing regressed: the stored value is the last confirmed save or the one after it.
    const int red = NextStartRed(f);
    EXPECT_TRUE(red == value % 250 + 1 || red == (value + 1) % 250 + 1)
        << "round " << round << " red " << red;
    lastConfirmed = red == value % 250 + 1 ? value : value + 1;
    EXPECT_EQ(EnsureProfileList(f.user, f.factory), id) << "round " << round;
    // The next start removes what the kill left.
    killedWithTemporary += RemoveStaleTempFiles(f.user.parent_path());
    for (const auto& entry : fs::directory_iterator(f.user))
      EXPECT_FALSE(IsStoreTempName(entry.path().filename().string())) << "round " << round;
  }
  EXPECT_TRUE(BadCopies(f.user).empty()) << "a killed save never makes a file unusable";
  RecordProperty("rounds_with_temporary_left", killedWithTemporary);
}

// Saves run on whatever thread the caller uses: notices from several threads
// while the sink is replaced are each delivered once, to one sink.
TEST(UserFiles, NoticesFromSeveralThreadsAreEachToldOnce) {
  std::atomic<int> told{0};
  FileNoticeSink counting = [&](const FileNotice&) { ++told; };
  SetFileNoticeSink(counting);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < 200; ++i) {
        const FileNotice notice{"/nowhere/" + std::to_string(t) + "-" + std::to_string(i % 50) + ".Json",
                                FileProblem::kDiskFull, {}, ENOSPC};
        ReportFileNotice(notice);
        if (i % 7 == 0) NoteFileWritten("/nowhere/other.Json");
      }
    });
  std::thread swapper([&] {
    for (int i = 0; i < 100; ++i) SetFileNoticeSink(counting);
  });
  for (std::thread& thread : threads) thread.join();
  swapper.join();
  SetFileNoticeSink({});
  // Each swap forgets what was told, so a file may be told again after one;
  // without swaps it is 4 x 50. Never more than one per report.
  EXPECT_GE(told.load(), 4 * 50);
  EXPECT_LE(told.load(), 4 * 200);
}

TEST(UserFiles, ValueCountIsAnUpperBoundAndRefusesFloods) {
  const char* const docs[] = {R"({"a": [1, 2, {"b": "x,[{"}], "c": null})", R"([[], {}, "\"[", 1e5])",
                              "// c, [\n{\"a\": /* , { */ 1}", "5", R"({"k": "\\"})"};
  for (const char* text : docs) {
    Json::Value v;
    ASSERT_TRUE(ParseJsonText(text, v)) << text;
    std::function<size_t(const Json::Value&)> count = [&](const Json::Value& x) -> size_t {
      size_t n = 1;
      for (const Json::Value& child : x) n += count(child);
      return n;
    };
    EXPECT_GE(CountJsonValues(text), count(v)) << text;
    EXPECT_LE(CountJsonValues(text), 2 * count(v) + 1) << text;
  }
  std::string flood = "[";
  for (int i = 0; i < 1000; ++i) flood += "{},";
  flood += "0]";
  Json::Value v;
  EXPECT_FALSE(ParseJsonText(flood, v, 1000));
  EXPECT_TRUE(ParseJsonText(flood, v, 3000));
}

}  // namespace
}  // namespace korvath
