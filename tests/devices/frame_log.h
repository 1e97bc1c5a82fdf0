#pragma once
// Reads the emulator's JSON-lines log back as the command frames a product
// received: command, payload length, offset and payload. Header-only, for
// the device and the program tests.
#include <json/json.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace korvath::test {

struct LoggedFrame {
  uint8_t command = 0;
  uint8_t length = 0;
  uint16_t offset = 0;
  std::vector<uint8_t> payload;  // `length` bytes from byte 8 (what a write carries)
};

// (command, offset, length) of each frame: a whole sequence compares in one go.
using FrameShape = std::tuple<int, int, int>;
inline std::vector<FrameShape> Shapes(const std::vector<LoggedFrame>& frames) {
  std::vector<FrameShape> shapes;
  for (const LoggedFrame& f : frames) shapes.emplace_back(f.command, f.offset, f.length);
  return shapes;
}

// The payload bytes of every `command` frame, in order: what a chunked write carried.
inline std::vector<uint8_t> Payload(const std::vector<LoggedFrame>& frames, int command) {
  std::vector<uint8_t> bytes;
  for (const LoggedFrame& f : frames)
    if (f.command == command) bytes.insert(bytes.end(), f.payload.begin(), f.payload.end());
  return bytes;
}

class FrameLog {
 public:
  explicit FrameLog(std::filesystem::path file) : file_(std::move(file)) {}

  // The command frames `product` ("mouse", "mouse-receiver") received since
  // the last Mark(), without the LED frames (0x12) of the lighting stream.
  std::vector<LoggedFrame> Frames(const std::string& product) const {
    std::vector<LoggedFrame> frames;
    std::ifstream in(file_);
    size_t line = 0;
    Json::CharReaderBuilder builder;
    for (std::string text; std::getline(in, text); ++line) {
      if (line < mark_) continue;
      Json::Value entry;
      std::string errors;
      std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
      if (!reader->parse(text.data(), text.data() + text.size(), &entry, &errors) || !entry.isObject())
        continue;
      if (entry["dir"].asString() != "in" || entry["product"].asString() != product) continue;
      const std::vector<uint8_t> bytes = Hex(entry["data"].asString());
      if (bytes.size() != 64 || bytes[0] != 0x04 || bytes[3] == 0x12) continue;
      LoggedFrame frame;
      frame.command = bytes[3];
      frame.length = bytes[4];
      frame.offset = static_cast<uint16_t>(bytes[5] | bytes[6] << 8);
      frame.payload.assign(bytes.begin() + 8, bytes.begin() + 8 + std::min<int>(frame.length, 56));
      frames.push_back(frame);
    }
    return frames;
  }
  // Only lines written after this call count.
  void Mark() {
    std::ifstream in(file_);
    mark_ = 0;
    for (std::string text; std::getline(in, text);) ++mark_;
  }
  // The command bytes in order.
  std::vector<int> Commands(const std::string& product) const {
    std::vector<int> commands;
    for (const LoggedFrame& frame : Frames(product)) commands.push_back(frame.command);
    return commands;
  }
  const std::filesystem::path& file() const { return file_; }

 private:
  static std::vector<uint8_t> Hex(const std::string& text) {
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i + 1 < text.size(); i += 2)
      bytes.push_back(static_cast<uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16)));
    return bytes;
  }
  std::filesystem::path file_;
  size_t mark_ = 0;
};

}  // namespace korvath::test
