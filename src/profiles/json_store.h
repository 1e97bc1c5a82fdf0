#pragma once
// Whole-file reading and atomic writing of the program's JSON documents, the
// UTF-8 conversions, time-stamp identifiers, and the folders that hold the
// factory documents and the user's documents.
//
// Nothing here throws: unreadable input reads as empty/null, and a write that
// did not reach the disk is reported (the previous file then stays intact).
#include <json/value.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace korvath {

// Files larger than this are treated as unreadable.
inline constexpr std::uintmax_t kMaxDocumentBytes = 16u * 1024u * 1024u;
// Documents holding more values (objects, arrays, numbers, strings) than
// this are treated as unreadable; counted on the text, before anything is
// built. The largest factory document holds under 5,000.
inline constexpr std::size_t kMaxDocumentValues = 200000;
// Identifiers (profile, macro and effect names on disk) longer than this are rejected.
inline constexpr std::size_t kMaxFileIdLength = 128;

enum class ReadStatus {
  kOk,          // parsed
  kMissing,     // no such file
  kUnreadable,  // exists but cannot be read, is too big, empty or not JSON
  kNotAFile,    // a symlink, folder, FIFO...: never read through, never replaced
};

class JsonFileStore {
 public:
  // The file's bytes; empty when it is missing, not a regular file (a
  // symlink is not followed), larger than kMaxDocumentBytes or cannot be read.
  std::string ReadWholeFile(const std::filesystem::path& path) const;
  // The parsed document, or null. A leading UTF-8 byte-order mark is skipped;
  // nesting deeper than 1000 levels is a parse failure.
  Json::Value ReadJsonFile(const std::filesystem::path& path) const;
  // As ReadJsonFile, telling a missing file from an unusable one. A document
  // of more than `maxValues` values (CountJsonValues) is unusable.
  ReadStatus ReadJsonFile(const std::filesystem::path& path, Json::Value& out,
                          std::size_t maxValues = kMaxDocumentValues) const;
  // Writes `value` in the styled form (three-space indentation, object keys
  // in ascending order, two line ends at the end), atomically: a temporary
  // file in the same folder, fsync, rename. The file gets mode 0600. A path
  // that holds a symlink, folder or anything else that is no regular file is
  // left alone. Returns 0 on success, else the negative errno of the failure
  // (-ENOSPC, -EROFS, -ELOOP for a path that is no regular file...); the
  // previous file then stays as it was. A failure is reported once through
  // ReportFileNotice (file_notice.h).
  int WriteJsonFile(const std::filesystem::path& path, const Json::Value& value) const;
  // Identifier made of the local date and time, "2019_07_05_14_03_09_045".
  // Never returns the same identifier twice in this process, and skips any
  // identifier for which `inUse` returns true (an entry of a list, a file).
  std::string MakeTimestampId(const std::function<bool(const std::string&)>& inUse = {}) const;
  // The file name without folder and extension.
  std::string FileTitleOf(const std::filesystem::path& path) const;
};

// Parses JSON text as the store does (byte-order mark skipped, comments
// allowed, depth limited, at most `maxValues` values); false on any failure,
// `out` is then null.
bool ParseJsonText(std::string_view text, Json::Value& out, std::size_t maxValues = kMaxDocumentValues);
// An upper bound of the number of values the JSON text holds (containers
// opened plus separators plus one), counted without parsing; strings and
// comments are skipped.
std::size_t CountJsonValues(std::string_view text);
// The exact text WriteJsonFile puts in a file. Members whose name holds a NUL
// byte cannot be written faithfully and are left out.
std::string StyledJsonText(const Json::Value& value);

// UTF-8 to wide text; invalid sequences become U+FFFD.
std::wstring Utf8ToWide(std::string_view text);
// Wide text to UTF-8; values that are no Unicode scalar become U+FFFD.
std::string WideToUtf8(std::wstring_view text);

// True when `id`, read from a file the user can edit, may name a file: not
// empty, at most kMaxFileIdLength bytes, no '/', '\\' or control characters,
// and not "." or "..".
bool IsSafeFileId(std::string_view id);
// folder / (id + extension), or an empty path when the id is not safe.
std::filesystem::path FileForId(const std::filesystem::path& folder, std::string_view id,
                                std::string_view extension);

// ProgramDataDir()/"DefaultData": the factory documents (only read).
std::filesystem::path DefaultDataDir();
// UserDataRoot()/typeName, created (mode 0700, also the root) when missing.
// An empty or unsafe type name gives an empty path.
std::filesystem::path UserTypeFolder(std::string_view typeName);
// UserDataRoot(), created (mode 0700) when missing.
std::filesystem::path UserRootFolder();
// Creates the folder and its missing parents with mode 0700; true when it exists afterwards.
bool EnsurePrivateFolder(const std::filesystem::path& folder);

// Renames an unusable file aside as "<name>.bad-<time stamp>" before it is
// replaced, so that a hand-edited document is never lost, and tells the user
// (FileProblem::kKeptAsBad). Returns the new path, or empty when there was
// nothing to keep (no regular file: a symlink is left alone) or the rename failed.
std::filesystem::path KeepBadFile(const std::filesystem::path& path);

// Removes the temporary files of saves that were interrupted (the program
// was killed between creating and renaming them): only names the store makes
// (".<name>.tmp-XXXXXX"), only regular files, only in `folder` and its
// immediate sub-folders. Call it while no other instance can be saving.
// Returns how many were removed.
int RemoveStaleTempFiles(const std::filesystem::path& folder);
// True when `name` is one of the store's temporary names.
bool IsStoreTempName(std::string_view name);

// Reads a document that is about to be changed and written back. A missing
// file gives an empty object. An existing file that is unusable (not JSON,
// not an object, or whose `arrayMember` is neither null nor an array) is
// first kept aside with KeepBadFile; unless it was an object, an empty object
// takes its place. A path that is no regular file gives an empty object and
// is left alone (the write that follows refuses it and says so).
Json::Value ReadDocumentForUpdate(const std::filesystem::path& path, std::string_view arrayMember = {});

// Writes `bytes` as the whole file, atomically, as WriteJsonFile writes a
// document (temporary file, fsync, rename, mode 0600; a path that is no
// regular file is left alone; a failure reported once). For the user's
// files that are not JSON. Returns 0 or the negative errno.
int WriteWholeFile(const std::filesystem::path& path, std::string_view bytes);

// Copies a file byte for byte, atomically replacing `to` (mode 0600). The
// source is read like a document (at most kMaxDocumentBytes). False on failure.
bool CopyWholeFile(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace korvath
