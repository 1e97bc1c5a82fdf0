/*
 * Reads, parses and writes the program's documents as whole files, and holds the UTF-8, identifier
 * and folder helpers around them. Reading goes through ReadFileBytes, which refuses anything that
 * is not a regular file within kMaxDocumentBytes; ParseJsonText then bounds the value count on the
 * raw text before jsoncpp builds a tree with comments and a depth limit. Writing goes through
 * WriteFileAtomically: a temporary file beside the target, mode 0600, fsync, rename, then an fsync
 * of the folder. WriteWholeFile and CopyWholeFile add reporting through NoteFileWritten or
 * ReportFileNotice. ReadDocumentForUpdate uses KeepBadFile, which uses MakeTimestampId, to move an
 * unusable document aside before it is replaced.
 */
#include "profiles/json_store.h"

#include <fcntl.h>
#include <json/reader.h>
#include <json/writer.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <memory>
#include <mutex>
#include <vector>

#include "common/paths.h"
#include "common/trace.h"
#include "profiles/file_notice.h"

namespace korvath {
namespace {

// Category under which every trace line of this file is written.
constexpr std::string_view kTraceCategory = "json";

// Reads the whole regular file into `out`; kMissing when it does not exist.
ReadStatus ReadFileBytes(const std::filesystem::path& path, std::string& out) {
  // Cleared first so that every failing return leaves `out` empty.
  out.clear();
  // O_NONBLOCK keeps a FIFO planted under a document's name from blocking us;
  // O_NOFOLLOW keeps a symlink planted there from being read through.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
  // errno is saved before snprintf and Trace run, because either could change it.
  int error = fd < 0 ? errno : 0;
  char line[64];
  // The trace line carries the open's errno, 0 when it succeeded, so every read attempt is traced.
  std::snprintf(line, sizeof line, "readjsonFile 错误吗：：%d", error);
  Trace(kTraceCategory, line);
  if (fd < 0) {
    // ENOTDIR (a path component is a file) counts as missing; ELOOP is what O_NOFOLLOW gives for a
    // symlink at the final name, so it reads as kNotAFile.
    if (error == ENOENT || error == ENOTDIR) return ReadStatus::kMissing;
    return error == ELOOP ? ReadStatus::kNotAFile : ReadStatus::kUnreadable;
  }
  // fstat on the open descriptor checks the very file that will be read, not whatever the name
  // points to later.
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    ::close(fd);
    return ReadStatus::kUnreadable;
  }
  // A FIFO, device or folder that was opened (O_NONBLOCK let it open) is rejected here.
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return ReadStatus::kNotAFile;
  }
  // The size limit is checked before any reading or allocation.
  if (static_cast<std::uintmax_t>(st.st_size) > kMaxDocumentBytes) {
    ::close(fd);
    return ReadStatus::kUnreadable;
  }
  // The reservation trusts fstat's size only as a hint; the loop below reads until end of file
  // whatever the size.
  out.reserve(static_cast<std::size_t>(st.st_size));
  char buffer[65536];
  for (;;) {
    // Reads in 64 KiB chunks until read returns 0 (end of file).
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      out.clear();
      return ReadStatus::kUnreadable;
    }
    if (n == 0) break;
    out.append(buffer, static_cast<std::size_t>(n));
    // A file that grew past the limit after fstat is cut off at the first chunk that crosses it.
    if (out.size() > kMaxDocumentBytes) {  // grew while we read
      ::close(fd);
      out.clear();
      return ReadStatus::kUnreadable;
    }
  }
  ::close(fd);
  return ReadStatus::kOk;
}

// Loops over short writes; a write returning 0 counts as failure so the loop cannot spin, and a
// failing write leaves its errno for the caller.
bool WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

constexpr std::string_view kTempMarker = ".tmp-";
constexpr std::size_t kTempSuffixLength = 6;  // mkostemp's XXXXXX

// Writes `data` to `path` through a temporary file in the same folder.
// Returns 0 or the errno of the step that failed.
int WriteFileAtomically(const std::filesystem::path& path, std::string_view data) {
  // A path such as "a/" or "/" has no file name to replace.
  if (path.empty() || !path.has_filename()) return EINVAL;
  std::filesystem::path folder = path.parent_path();
  // A bare file name lives in the current folder.
  if (folder.empty()) folder = ".";
  // What stands at the path must be a regular file (or nothing): a symlink,
  // folder or device planted there is neither written through nor replaced.
  struct stat st {};
  // lstat does not follow links; a missing file passes (lstat fails), a non-regular entry gives
  // EISDIR for a folder and ELOOP for anything else.
  if (::lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    Trace(kTraceCategory, "not a regular file, left alone: " + path.string());
    return S_ISDIR(st.st_mode) ? EISDIR : ELOOP;
  }
  // Built by appending: GCC 12 warns (falsely) about "." + string at -O2.
  std::string name = ".";
  name += path.filename().string();
  name += kTempMarker;
  name += "XXXXXX";
  std::string temp = (folder / name).string();
  // mkostemp rewrites the XXXXXX inside temp's buffer, so temp then holds the real name that
  // rename and unlink use.
  int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    Trace(kTraceCategory, "cannot create temporary file for " + path.string());
    return error;
  }
  int error = 0;
  // Steps run in order and stop at the first failure; EIO is used when errno holds 0.
  if (::fchmod(fd, 0600) != 0 || !WriteAll(fd, data) || ::fsync(fd) != 0) error = errno ? errno : EIO;
  // An error from close is kept only when no earlier step failed.
  if (::close(fd) != 0 && error == 0) error = errno ? errno : EIO;
  // The rename happens only after the data is fsynced, so the target holds either the old or the
  // whole new content.
  if (error == 0 && ::rename(temp.c_str(), path.c_str()) != 0) error = errno ? errno : EIO;
  // On any failure the temporary file is removed and the target is left as it was.
  if (error != 0) {
    ::unlink(temp.c_str());
    Trace(kTraceCategory, "write failed: " + path.string());
    return error;
  }
  // Make the rename itself durable.
  int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return 0;
}

// Appends the UTF-8 form of code point cp (already a valid scalar value).
void AppendUtf8(std::string& out, char32_t cp) {
  // The byte count follows the code point's size; U+00E9 gives 0xC3 0xA9 (0xE9 >> 6 = 3, 0xE9 &
  // 0x3F = 0x29).
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Splits milliseconds into seconds for localtime_r (local time zone) and a three-digit remainder:
// 1562335389045 ends in "_045".
std::string FormatLocalTime(int64_t millisSinceEpoch) {
  std::time_t seconds = static_cast<std::time_t>(millisSinceEpoch / 1000);
  int millis = static_cast<int>(millisSinceEpoch % 1000);
  std::tm local{};
  localtime_r(&seconds, &local);
  char text[64];
  std::snprintf(text, sizeof text, "%d_%02d_%02d_%02d_%02d_%02d_%03d", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, millis);
  return text;
}

}  // namespace

// The status is dropped; ReadFileBytes clears the buffer on every failure, so failure reads as
// empty.
std::string JsonFileStore::ReadWholeFile(const std::filesystem::path& path) const {
  std::string bytes;
  ReadFileBytes(path, bytes);
  return bytes;
}

// Uses the overload below with kMaxDocumentValues and drops the status.
Json::Value JsonFileStore::ReadJsonFile(const std::filesystem::path& path) const {
  Json::Value value;
  ReadJsonFile(path, value);
  return value;
}

ReadStatus JsonFileStore::ReadJsonFile(const std::filesystem::path& path, Json::Value& out,
                                       std::size_t maxValues) const {
  // Reset first so every failure leaves null.
  out = Json::Value();
  std::string text;
  ReadStatus status = ReadFileBytes(path, text);
  // An empty file is kUnreadable; kMissing and kNotAFile pass through; every failure traces the
  // path.
  if (status != ReadStatus::kOk || text.empty()) {
    Trace(kTraceCategory, path.string());
    return status == ReadStatus::kMissing || status == ReadStatus::kNotAFile ? status
                                                                             : ReadStatus::kUnreadable;
  }
  return ParseJsonText(text, out, maxValues) ? ReadStatus::kOk : ReadStatus::kUnreadable;
}

// Shares WriteWholeFile so a failing document write is reported the same way as any other file.
int JsonFileStore::WriteJsonFile(const std::filesystem::path& path, const Json::Value& value) const {
  return WriteWholeFile(path, StyledJsonText(value));
}

int WriteWholeFile(const std::filesystem::path& path, std::string_view bytes) {
  // errno starts at 0 so the errno-or-EIO choices in WriteFileAtomically cannot pick up a stale
  // value from an earlier call.
  errno = 0;
  const int error = WriteFileAtomically(path, bytes);
  if (error == 0) {
    NoteFileWritten(path);
    return 0;
  }
  // The failure is reported here once, then returned negated, e.g. ENOSPC as -ENOSPC.
  ReportFileNotice(FileNotice{path, ProblemOfError(error), {}, error});
  return -error;
}

std::string JsonFileStore::MakeTimestampId(const std::function<bool(const std::string&)>& inUse) const {
  // Both statics are shared by every store instance in the process; the mutex makes the
  // check-and-issue step one unit.
  static std::mutex mutex;
  static int64_t lastIssued = 0;
  std::lock_guard lock(mutex);
  int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                    std::chrono::system_clock::now().time_since_epoch())
                    .count();
  // The candidate is above every earlier one: two calls at now = 1000 give 1000, then 1001; a
  // clock set back still moves forward from lastIssued.
  int64_t candidate = now > lastIssued ? now : lastIssued + 1;
  std::string id = FormatLocalTime(candidate);
  // Move on by one millisecond while the identifier is taken; bounded so a
  // predicate that always answers "taken" cannot hang us.
  for (int tries = 0; inUse && inUse(id) && tries < 100000; ++tries) {
    ++candidate;
    id = FormatLocalTime(candidate);
  }
  // Records the value actually returned, including skipped milliseconds, so the next call starts
  // past it.
  lastIssued = candidate;
  return id;
}

std::string JsonFileStore::FileTitleOf(const std::filesystem::path& path) const {
  // "a/b.json" gives "b"; only the last extension goes, so "x.tar.gz" gives "x.tar".
  return path.stem().string();
}

// Starts at 1 for the top value; each '{', '[' and ',' adds one. `{"a":[1,2]}` gives 1+1+1+1 = 4
// (object, array, 1, 2); `{}` gives 2 for one value, hence only an upper bound.
std::size_t CountJsonValues(std::string_view text) {
  std::size_t count = 1;
  for (std::size_t i = 0; i < text.size(); ++i) {
    switch (text[i]) {
      // A backslash skips the next character so `\"` does not end the string; the outer ++i then
      // steps past the closing quote.
      case '"':  // a string: skip to its closing quote
        for (++i; i < text.size() && text[i] != '"'; ++i)
          if (text[i] == '\\') ++i;
        break;
      case '/':  // a comment
        // A line comment is skipped up to its newline; a lone '/' counts nothing.
        if (i + 1 < text.size() && text[i + 1] == '/') {
          while (i < text.size() && text[i] != '\n') ++i;
        } else if (i + 1 < text.size() && text[i + 1] == '*') {
          std::size_t end = text.find("*/", i + 2);
          i = end == std::string_view::npos ? text.size() : end + 1;
        }
        break;
      case '{':
      case '[':
      case ',':
        ++count;
        break;
      default:
        break;
    }
  }
  return count;
}

bool ParseJsonText(std::string_view text, Json::Value& out, std::size_t maxValues) {
  out = Json::Value();
  // A UTF-8 byte-order mark (EF BB BF) is removed before the size and empty checks.
  if (text.size() >= 3 && static_cast<unsigned char>(text[0]) == 0xEF &&
      static_cast<unsigned char>(text[1]) == 0xBB && static_cast<unsigned char>(text[2]) == 0xBF)
    text.remove_prefix(3);
  // A text that is only a byte-order mark counts as empty.
  if (text.empty() || text.size() > kMaxDocumentBytes) return false;
  // Bounded before anything is built: a 16 MiB file of tiny values would
  // otherwise become millions of nodes.
  if (CountJsonValues(text) > maxValues) return false;
  Json::CharReaderBuilder builder;
  // Comments are kept on the values they belong to; past 1000 nesting levels the reader throws,
  // caught below.
  builder["collectComments"] = true;
  builder["stackLimit"] = 1000;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value root;
  std::string errors;
  try {
    // The error text is not used; failure only returns false.
    if (!reader->parse(text.data(), text.data() + text.size(), &root, &errors)) return false;
  } catch (const std::exception&) {  // nesting too deep
    return false;
  }
  // `out` is assigned only on success, so it stays null otherwise.
  out = std::move(root);
  return true;
}

namespace {

// The styled writer cuts member names at an embedded NUL ("Type\0x" would
// come out as "Type" and could shadow a real member), so such members, which
// only a hand-made file can hold, are left out of what is written.
bool HasNulKey(const Json::Value& value) {
  // memberName with an end pointer yields the full name, embedded NULs included, so the search
  // covers the whole length; values and array elements are searched recursively.
  if (value.isObject()) {
    for (auto it = value.begin(); it != value.end(); ++it) {
      const char* end = nullptr;
      const char* name = it.memberName(&end);
      if (std::char_traits<char>::find(name, static_cast<std::size_t>(end - name), '\0')) return true;
      if (HasNulKey(*it)) return true;
    }
  } else if (value.isArray()) {
    for (const Json::Value& element : value)
      if (HasNulKey(element)) return true;
  }
  return false;
}

// Builds a copy without such members at any depth; StyledJsonText walks this only when HasNulKey
// found one, so ordinary documents are written without a copy.
Json::Value WithoutNulKeys(const Json::Value& value) {
  if (value.isObject()) {
    Json::Value clean(Json::objectValue);
    for (auto it = value.begin(); it != value.end(); ++it) {
      const char* end = nullptr;
      const char* name = it.memberName(&end);
      std::string key(name, end);
      if (key.find('\0') == std::string::npos) clean[key] = WithoutNulKeys(*it);
    }
    return clean;
  }
  if (value.isArray()) {
    Json::Value clean(Json::arrayValue);
    for (const Json::Value& element : value) clean.append(WithoutNulKeys(element));
    return clean;
  }
  return value;
}

}  // namespace

std::string StyledJsonText(const Json::Value& value) {
  Json::StyledWriter writer;
  // The appended newline follows the writer's own text.
  if (HasNulKey(value)) return writer.write(WithoutNulKeys(value)) + "\n";
  return writer.write(value) + "\n";
}

// The lead byte fixes the sequence length and the smallest code point it may encode; a stray
// continuation byte or 0xF8-0xFF lead becomes one U+FFFD and one byte consumed.
std::wstring Utf8ToWide(std::string_view text) {
  std::wstring out;
  out.reserve(text.size());
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  std::size_t n = text.size();
  for (std::size_t i = 0; i < n;) {
    unsigned char c = s[i];
    char32_t cp = 0;
    std::size_t len = 0;
    char32_t min = 0;
    if (c < 0x80) {
      cp = c, len = 1;
    } else if ((c & 0xE0) == 0xC0) {
      cp = c & 0x1F, len = 2, min = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
      cp = c & 0x0F, len = 3, min = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
      cp = c & 0x07, len = 4, min = 0x10000;
    } else {
      out += L'\uFFFD';
      ++i;
      continue;
    }
    std::size_t j = 1;
    // C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
    for (; j < len && i + j < n && (s[i + j] & 0xC0) == 0x80; ++j) cp = (cp << 6) | (s[i + j] & 0x3F);
    // Decoding resumes at the byte that broke the sequence, so a valid lead byte there is not
    // lost.
    if (j < len) {  // truncated sequence: replace what we consumed
      out += L'\uFFFD';
      i += j;
      continue;
    }
    // Overlong forms (C0 80 decodes to 0, below 0x80), values above 0x10FFFF and surrogates all
    // become U+FFFD.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
    out += static_cast<wchar_t>(cp);
    i += len;
  }
  return out;
}

std::string WideToUtf8(std::wstring_view text) {
  std::string out;
  out.reserve(text.size());
  for (wchar_t w : text) {
    auto cp = static_cast<char32_t>(w);
    // A lone surrogate such as 0xD800 is written as U+FFFD (EF BF BD).
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
    AppendUtf8(out, cp);
  }
  return out;
}

bool IsSafeFileId(std::string_view id) {
  // "." and ".." would name the folder itself or its parent, and a slash or backslash would reach
  // into another folder.
  if (id.empty() || id.size() > kMaxFileIdLength || id == "." || id == "..") return false;
  for (char c : id) {
    auto u = static_cast<unsigned char>(c);
    // NUL and every other control character, plus DEL, are refused.
    if (u < 0x20 || u == 0x7F || c == '/' || c == '\\') return false;
  }
  return true;
}

std::filesystem::path FileForId(const std::filesystem::path& folder, std::string_view id,
                                std::string_view extension) {
  // An empty path returned here makes WriteFileAtomically fail with EINVAL.
  if (!IsSafeFileId(id)) return {};
  return folder / (std::string(id) + std::string(extension));
}

std::filesystem::path DefaultDataDir() {
  return ProgramDataDir() / "DefaultData";
}

// Parents are created first by recursion, stopping where parent_path() equals the path (the root);
// a parent's failure shows up as the child's mkdir failing.
bool EnsurePrivateFolder(const std::filesystem::path& folder) {
  if (folder.empty()) return false;
  std::error_code ec;
  if (std::filesystem::is_directory(folder, ec)) return true;
  if (folder.has_parent_path() && folder.parent_path() != folder) EnsurePrivateFolder(folder.parent_path());
  // EEXIST is tolerated (created meanwhile, or something else there); the final is_directory check
  // decides.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
  return std::filesystem::is_directory(folder, ec);
}

std::filesystem::path UserRootFolder() {
  std::filesystem::path root = UserDataRoot();
  // A creation failure is ignored; the root path is returned anyway.
  EnsurePrivateFolder(root);
  return root;
}

std::filesystem::path UserTypeFolder(std::string_view typeName) {
  if (!IsSafeFileId(typeName)) return {};
  std::filesystem::path folder = UserDataRoot() / std::string(typeName);
  EnsurePrivateFolder(folder);
  return folder;
}

std::filesystem::path KeepBadFile(const std::filesystem::path& path) {
  struct stat st {};
  // lstat keeps a symlink from being followed, so only a regular file is moved.
  if (path.empty() || ::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
  JsonFileStore store;
  std::filesystem::path aside = path;
  // The result is "<path>.bad-<time stamp>"; symlink_status counts even a dangling link as taking
  // a name.
  aside += ".bad-" + store.MakeTimestampId([&](const std::string& id) {
    std::filesystem::path candidate = path;
    candidate += ".bad-" + id;
    std::error_code exists;
    return std::filesystem::exists(std::filesystem::symlink_status(candidate, exists));
  });
  // A failed rename is reported and leaves the file where it was.
  if (::rename(path.c_str(), aside.c_str()) != 0) {
    const int error = errno;
    ReportFileNotice(FileNotice{path, ProblemOfError(error), {}, error});
    return {};
  }
  ReportFileNotice(FileNotice{path, FileProblem::kKeptAsBad, aside, 0});
  return aside;
}

bool IsStoreTempName(std::string_view name) {
  // ".<name>.tmp-XXXXXX" with a non-empty name.
  if (name.size() < 1 + 1 + kTempMarker.size() + kTempSuffixLength || name.front() != '.') return false;
  const std::size_t marker = name.size() - kTempSuffixLength - kTempMarker.size();
  if (name.substr(marker, kTempMarker.size()) != kTempMarker) return false;
  // The six suffix characters must be letters or digits.
  for (char c : name.substr(name.size() - kTempSuffixLength))
    if (!std::isalnum(static_cast<unsigned char>(c))) return false;
  return true;
}

int RemoveStaleTempFiles(const std::filesystem::path& folder) {
  if (folder.empty()) return 0;
  int removed = 0;
  // symlink_status keeps links out: a link named like a temporary file is not regular and is not
  // removed, a link to a folder is not descended.
  auto sweep = [&](const std::filesystem::path& dir, bool descend) {
    std::error_code ec;
    std::vector<std::filesystem::path> subfolders;
    // Any iteration error ends the sweep of that folder quietly.
    for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
      std::error_code typeError;
      const std::filesystem::file_status status = it->symlink_status(typeError);
      if (typeError) continue;
      const std::string name = it->path().filename().string();
      if (std::filesystem::is_regular_file(status) && IsStoreTempName(name)) {
        if (::unlink(it->path().c_str()) == 0) {
          ++removed;
          Trace(kTraceCategory, "removed the temporary file of an interrupted save: " + it->path().string());
        }
      } else if (descend && std::filesystem::is_directory(status)) {
        subfolders.push_back(it->path());
      }
    }
    return subfolders;
  };
  // The top folder is swept with descent, each sub-folder without, so exactly one level down is
  // reached.
  for (const std::filesystem::path& sub : sweep(folder, true)) sweep(sub, false);
  return removed;
}

Json::Value ReadDocumentForUpdate(const std::filesystem::path& path, std::string_view arrayMember) {
  Json::Value document;
  ReadStatus status = JsonFileStore().ReadJsonFile(path, document);
  // Nothing is moved for these; the write that follows refuses a non-file path itself.
  if (status == ReadStatus::kMissing || status == ReadStatus::kNotAFile)
    return Json::Value(Json::objectValue);
  // Unreadable text or a non-object top value is kept aside and replaced by an empty object.
  if (status != ReadStatus::kOk || !document.isObject()) {
    KeepBadFile(path);
    return Json::Value(Json::objectValue);
  }
  if (!arrayMember.empty()) {
    // find does not create the member; on a wrong type the file is kept aside but the document,
    // member included, is still returned.
    const Json::Value* member = document.find(arrayMember.data(), arrayMember.data() + arrayMember.size());
    if (member && !member->isNull() && !member->isArray()) KeepBadFile(path);
  }
  return document;
}

bool CopyWholeFile(const std::filesystem::path& from, const std::filesystem::path& to) {
  std::string bytes;
  // The source is read under the same rules as a document; an empty source file is copied as an
  // empty file.
  if (from.empty() || to.empty() || ReadFileBytes(from, bytes) != ReadStatus::kOk) return false;
  // Same atomic writer and reporting as WriteWholeFile, with a bool result instead of an errno.
  const int error = WriteFileAtomically(to, bytes);
  if (error == 0) {
    NoteFileWritten(to);
    return true;
  }
  ReportFileNotice(FileNotice{to, ProblemOfError(error), {}, error});
  return false;
}

}  // namespace korvath
