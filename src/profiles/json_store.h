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
// Identifiers (profile, macro and effect names on disk) longer than this are rejected.
inline constexpr std::size_t kMaxFileIdLength = 128;

enum class ReadStatus {
  kOk,          // parsed
  kMissing,     // no such file
  kUnreadable,  // exists but cannot be read, is too big, empty or not JSON
};

class JsonFileStore {
 public:
  // The file's bytes; empty when it is missing, not a regular file, larger
  // than kMaxDocumentBytes or cannot be read.
  std::string ReadWholeFile(const std::filesystem::path& path) const;
  // The parsed document, or null. A leading UTF-8 byte-order mark is skipped;
  // nesting deeper than 1000 levels is a parse failure.
  Json::Value ReadJsonFile(const std::filesystem::path& path) const;
  // As ReadJsonFile, telling a missing file from an unusable one.
  ReadStatus ReadJsonFile(const std::filesystem::path& path, Json::Value& out) const;
  // Writes `value` in the styled form (three-space indentation, object keys
  // in ascending order, two line ends at the end), atomically: a temporary
  // file in the same folder, fsync, rename. The file gets mode 0600.
  // Returns 0 on success and -1 when the document did not reach the disk.
  int WriteJsonFile(const std::filesystem::path& path, const Json::Value& value) const;
  // Identifier made of the local date and time, "2019_07_05_14_03_09_045".
  // Never returns the same identifier twice in this process, and skips any
  // identifier for which `inUse` returns true (an entry of a list, a file).
  std::string MakeTimestampId(const std::function<bool(const std::string&)>& inUse = {}) const;
  // The file name without folder and extension.
  std::string FileTitleOf(const std::filesystem::path& path) const;
};

// Parses JSON text as the store does (byte-order mark skipped, comments
// allowed, depth limited); false on any failure, `out` is then null.
bool ParseJsonText(std::string_view text, Json::Value& out);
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
// replaced, so that a hand-edited document is never lost. Returns the new
// path, or empty when there was nothing to keep or the rename failed.
std::filesystem::path KeepBadFile(const std::filesystem::path& path);

// Reads a document that is about to be changed and written back. A missing
// file gives an empty object. An existing file that is unusable (not JSON,
// not an object, or whose `arrayMember` is neither null nor an array) is
// first kept aside with KeepBadFile; unless it was an object, an empty object
// takes its place.
Json::Value ReadDocumentForUpdate(const std::filesystem::path& path, std::string_view arrayMember = {});

// Copies a file byte for byte, atomically replacing `to` (mode 0600). The
// source is read like a document (at most kMaxDocumentBytes). False on failure.
bool CopyWholeFile(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace korvath
