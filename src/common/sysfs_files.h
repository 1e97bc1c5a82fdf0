#pragma once
// Bounded reads of the small text files sysfs (or a fake sysfs tree of the
// tests and the emulator) describes devices with: "uevent", "idVendor",
// "bInterfaceNumber", ... Every read stops after a limit, so a file that is
// not what it claims cannot make the program read without end.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace korvath {

// The default bound of ReadSmallFile.
inline constexpr size_t kSmallFileLimitBytes = 65536;

// Reads a whole small file into `out`, at most a little beyond `limitBytes`
// (reading stops once the limit is passed); false when it cannot be read.
bool ReadSmallFile(const std::string& path, std::string* out,
                   size_t limitBytes = kSmallFileLimitBytes);

// "0c76\n" -> 0x0C76: up to eight hex digits, trailing newlines and spaces
// ignored; false for anything else.
bool ParseHexField(std::string_view text, uint32_t* value);

// ReadSmallFile + ParseHexField of a one-value file.
bool ReadHexFile(const std::string& path, uint32_t* value);

// The number of a numbered sysfs entry: ("hidraw12", "hidraw") -> 12,
// ("card3", "card") -> 3; -1 when the name is not the prefix followed by
// decimal digits, or the number is beyond reason (over 1000000).
long NumberedEntry(std::string_view name, std::string_view prefix);

// A file holding one decimal number ("7\n", as "devnum"); false for anything else.
bool ReadDecimalFile(const std::string& path, uint32_t* value);

}  // namespace korvath
