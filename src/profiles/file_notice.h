#pragma once
// What the user is told about their files: a save that did not reach the
// disk, a file that could not be used as it was and was kept aside as
// "<name>.bad-<time>", a path that is no regular file and was left alone.
//
// The store reports here (never throws, never decides how to show it); the
// program installs one sink that shows each notice to the user. A notice is
// given once: the same file with the same problem is not reported again
// until that file has been written successfully.
//
// Thread-safe: the sink runs on the thread that reports, under no lock of
// ours; a sink that touches widgets must post to the UI thread itself.
#include <filesystem>
#include <functional>
#include <string>

namespace korvath {

enum class FileProblem {
  kDiskFull,     // ENOSPC, EDQUOT
  kReadOnly,     // EROFS, EACCES, EPERM
  kNotAFile,     // a symlink, a folder or anything else that is no regular file
  kNoFolder,     // the folder is missing or cannot be made
  kWriteFailed,  // any other write error
  kKeptAsBad,    // unusable as it was; the original now lives at `keptAs`
};

struct FileNotice {
  std::filesystem::path file;
  FileProblem problem = FileProblem::kWriteFailed;
  std::filesystem::path keptAs;  // kKeptAsBad only
  int error = 0;                 // errno of a failed write, 0 otherwise
};

using FileNoticeSink = std::function<void(const FileNotice&)>;

// Installs the program's sink (an empty function removes it). Returns the previous one.
FileNoticeSink SetFileNoticeSink(FileNoticeSink sink);

// Reports `notice` unless the same file already has this problem reported.
// Always traced. True when the sink was called.
bool ReportFileNotice(const FileNotice& notice);
// The file was written: its problems may be reported again.
void NoteFileWritten(const std::filesystem::path& file);

// The problem an errno of a failed write stands for.
FileProblem ProblemOfError(int error);
// One line for the user: "Could not save mouse.Json: the disk is full." or
// "mouse.Json could not be used as it was; the original is kept as mouse.Json.bad-...".
std::string DescribeFileNotice(const FileNotice& notice);

}  // namespace korvath
