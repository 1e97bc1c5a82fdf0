#pragma once
// A private folder on a RAM disk where possible (saves fsync per input), emptied between inputs.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace korvath::fuzz {

inline const std::filesystem::path& WorkDir() {
  static const std::filesystem::path dir = [] {
    std::filesystem::path base = std::filesystem::exists("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path();
    return base / ("korvath-fuzz-" + std::to_string(::getpid()));
  }();
  return dir;
}

// Empties and recreates WorkDir()/sub; returns it.
inline std::filesystem::path FreshFolder(const std::string& sub) {
  std::error_code ec;
  std::filesystem::remove_all(WorkDir(), ec);
  std::filesystem::path folder = WorkDir() / sub;
  std::filesystem::create_directories(folder, ec);
  return folder;
}

inline void WriteBytes(const std::filesystem::path& file, const uint8_t* data, size_t size) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

}  // namespace korvath::fuzz
