// Bounded reads of small sysfs-style files.
#include "common/sysfs_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace korvath {

// Opens with O_CLOEXEC so the descriptor is not inherited across exec. On an open failure `out` is
// left untouched. On a read error `out` may hold a partial read. The size check follows each
// append of up to 4096 bytes, so a success can leave `out` up to 4095 bytes past limitBytes.
bool ReadSmallFile(const std::string& path, std::string* out, size_t limitBytes) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  out->clear();
  char buffer[4096];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    // An interrupted read is retried, not reported as a failure.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    out->append(buffer, static_cast<size_t>(n));
    // Passing the limit still returns true, and the caller gets the text read so far.
    if (out->size() > limitBytes) break;
  }
  ::close(fd);
  return true;
}

bool ParseHexField(std::string_view text, uint32_t* value) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.remove_suffix(1);
  // Nine or more digits cannot fit 32 bits. Example: "0c76\n" trims to "0c76" and builds 0x0, 0xC,
  // 0xC7, 0xC76.
  if (text.empty() || text.size() > 8) return false;
  uint32_t v = 0;
  for (char c : text) {
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else return false;
    v = (v << 4) | static_cast<uint32_t>(d);
  }
  *value = v;
  return true;
}

bool ReadHexFile(const std::string& path, uint32_t* value) {
  std::string text;
  return ReadSmallFile(path, &text, 64) && ParseHexField(text, value);
}

long NumberedEntry(std::string_view name, std::string_view prefix) {
  if (name.size() <= prefix.size() || name.substr(0, prefix.size()) != prefix) return -1;
  long n = 0;
  for (char c : name.substr(prefix.size())) {
    // The check comes before the multiply, so n stays below 10,000,010 and the long never
    // overflows.
    if (c < '0' || c > '9' || n > 1000000) return -1;
    n = n * 10 + (c - '0');
  }
  return n;
}

bool ReadDecimalFile(const std::string& path, uint32_t* value) {
  std::string text;
  if (!ReadSmallFile(path, &text, 32)) return false;
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  // An empty prefix turns NumberedEntry into a plain digit parser: "7\n" trims to "7" and gives 7,
  // while an empty, signed or spaced text gives -1.
  const long n = NumberedEntry(text, "");
  if (n < 0) return false;
  *value = static_cast<uint32_t>(n);
  return true;
}

}  // namespace korvath
