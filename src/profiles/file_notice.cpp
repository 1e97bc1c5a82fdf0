/*
 * Keeps one process-wide notice state, a sink plus a set of (file, problem) pairs already told,
 * behind a mutex, so that a problem with a file reaches the sink once until it is forgotten.
 * ReportFileNotice traces every notice, checks and records its pair under the lock, then calls a
 * copy of the sink with the lock released. NoteFileWritten forgets every pair of one file, and
 * installing a sink forgets them all. ProblemOfError maps an errno to a problem, and
 * DescribeFileNotice turns a problem into one sentence for the user.
 */
#include "profiles/file_notice.h"

#include <cerrno>
#include <mutex>
#include <set>
#include <utility>

#include "common/trace.h"

namespace korvath {
namespace {

struct NoticeState {
  std::mutex mutex;
  FileNoticeSink sink;
  // (file, problem) pairs already told; bounded so a flood of distinct
  // names cannot grow it without end.
  std::set<std::pair<std::string, int>> told;
};

// Once this many pairs are remembered the whole set is dropped, not trimmed, so after a flood a
// file already told may be told again.
constexpr std::size_t kMaxRemembered = 4096;

NoticeState& State() {
  static NoticeState* state = new NoticeState;  // used from exit paths too: never destroyed
  return *state;
}

}  // namespace

FileNoticeSink SetFileNoticeSink(FileNoticeSink sink) {
  NoticeState& state = State();
  std::lock_guard lock(state.mutex);
  // The swap leaves the previous sink in the parameter, which is what gets returned; clearing the
  // set lets the new sink hear notices the old one already heard.
  std::swap(state.sink, sink);
  state.told.clear();
  return sink;
}

bool ReportFileNotice(const FileNotice& notice) {
  Trace("file", DescribeFileNotice(notice));
  NoticeState& state = State();
  FileNoticeSink sink;
  {
    std::lock_guard lock(state.mutex);
    // A kept-aside copy is news every time: each one is a different file.
    if (notice.problem != FileProblem::kKeptAsBad) {
      // The key is the path as given plus the enum value, so one name reached through two
      // different paths counts as two files.
      auto key = std::make_pair(notice.file.string(), static_cast<int>(notice.problem));
      if (state.told.count(key)) return false;
      if (state.told.size() >= kMaxRemembered) state.told.clear();
      state.told.insert(std::move(key));
    }
    // The sink is copied under the lock and called after it is released, so a sink that reports a
    // notice itself or installs a sink does not deadlock on the non-recursive mutex.
    sink = state.sink;
  }
  // With no sink the pair is still remembered; installing a sink later clears that memory.
  if (!sink) return false;
  sink(notice);
  return true;
}

void NoteFileWritten(const std::filesystem::path& file) {
  NoticeState& state = State();
  std::lock_guard lock(state.mutex);
  if (state.told.empty()) return;
  const std::string name = file.string();
  // Pairs sort by name, then problem; every enumerator is at least 0, so {name, -1} sorts before
  // all of this file's pairs, and the loop erases them one after another, e.g. ("a.Json",0) and
  // ("a.Json",1), stopping at the first other name.
  for (auto it = state.told.lower_bound({name, -1}); it != state.told.end() && it->first == name;)
    it = state.told.erase(it);
}

FileProblem ProblemOfError(int error) {
  switch (error) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return FileProblem::kDiskFull;
    case EROFS:
    case EACCES:
    case EPERM:
      return FileProblem::kReadOnly;
    case EISDIR:
    case ELOOP:
    case ENOTDIR:
    case EEXIST:
      return FileProblem::kNotAFile;
    case ENOENT:
      return FileProblem::kNoFolder;
    default:
      return FileProblem::kWriteFailed;
  }
}

std::string DescribeFileNotice(const FileNotice& notice) {
  const std::string name = notice.file.filename().string();
  switch (notice.problem) {
    case FileProblem::kDiskFull:
      return "Could not save " + name + ": the disk is full.";
    case FileProblem::kReadOnly:
      return "Could not save " + name + ": the folder or file is read-only.";
    case FileProblem::kNotAFile:
      return "Could not use " + name + ": it is not a regular file (left as it is).";
    case FileProblem::kNoFolder:
      return "Could not save " + name + ": its folder is missing.";
    case FileProblem::kWriteFailed:
      return "Could not save " + name + ": write error " + std::to_string(notice.error) + ".";
    case FileProblem::kKeptAsBad:
      return name + " could not be used as it was; the original is kept as " +
             notice.keptAs.filename().string() + ".";
  }
  // Reached only for a value outside the enumerators.
  return "Problem with " + name + ".";
}

}  // namespace korvath
