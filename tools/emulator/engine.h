#pragma once
// Inside the emulator: the command engine that answers one command frame
// from a model's memory image, and the helpers the server shares with it.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "emulator/emulator.h"

namespace korvath::emu {

// Empty when the frame is a well-formed request; otherwise the reason:
// "length", "report-id", "checksum", "payload-length", "byte7", "tail".
std::string ValidateCommandFrame(const uint8_t* data, size_t size);

// The reply to one request. A frame that failed validation is answered with
// its command byte and status 0xFF and changes nothing. When the receiver has
// lost its device, every reply has command byte 0xAA.
struct EngineAnswer {
  std::array<uint8_t, 64> reply{};
  std::string problem;  // "unknown-command", "out-of-range" (answered with status 0xFF)
};
EngineAnswer AnswerCommand(MemoryImage& memory, const uint8_t* frame64, bool frameValid,
                           bool deviceReachable);
std::array<uint8_t, 64> UnreachableReply();

// Stores a headset LED output report. Empty when it was well formed; else
// the reason, and nothing is stored: "size", "report-id", "zone", "plane",
// "byte3", "padding" (a non-zero byte past the plane's values).
std::string StoreHeadsetLeds(MemoryImage& memory, const uint8_t* report, size_t size);

// Fills bytes 1 and 2 from bytes 3..63.
void SealFrame(std::array<uint8_t, 64>& frame);

std::vector<uint8_t> TruncateDescriptor(const std::vector<uint8_t>& descriptor);

}  // namespace korvath::emu
