/*
 * Keeps the background choice in an INI-style file with one section: SkinRecordText writes it,
 * ParseSkinRecord reads it back strictly, and SkinRecordFile loads and saves it at its path. Load
 * returns a default record for a file that is missing, not regular, too big or unparsable, and
 * sets a bad file aside. SkinNoticeOf turns a record into the notice that observers receive.
 */
#include "windows/skin_record.h"

#include <sys/stat.h>

#include <cctype>

#include "profiles/json_store.h"
#include "windows/color_option_info.h"

namespace korvath {
namespace {

constexpr std::string_view kSection = "SKINIMAGE";

// Trims whitespace at both ends, reading bytes as unsigned so high bytes are safe to pass to
// isspace.
std::string_view Trim(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  return text;
}

// Compares byte by byte after toupper, so "flags" matches "FLAGS".
bool SameLetters(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// Flags bytes below 0x20 and DEL.
bool HasControlCharacter(std::string_view text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return true;
  return false;
}

}  // namespace

bool IsSkinRelativeImage(std::string_view image) {
  if (image.empty() || image.size() > kMaxSkinImageLength || HasControlCharacter(image)) return false;
  if (image.front() == '/' || image.front() == '\\') return false;
  // No part may climb out of the skin folder; backslashes count as separators.
  std::size_t start = 0;
  // The `<=` bound also visits the empty part after a trailing separator. Example: "a/../b" splits
  // into "a", "..", "b" and is refused; "a..b" and "skin/x.png" pass.
  while (start <= image.size()) {
    std::size_t end = image.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = image.size();
    if (image.substr(start, end - start) == "..") return false;
    start = end + 1;
  }
  return true;
}

std::string SkinRecordText(const SkinRecord& record) {
  std::string text = "[SKINIMAGE]\nFLAGS=";
  text += std::to_string(static_cast<int>(record.flags));
  text += "\nIMAGE=";
  // A colour record writes an empty IMAGE line followed by a COLOR line; other records have no
  // COLOR line.
  text += record.flags == SkinFlags::kColour ? std::string() : record.image;
  text += "\n";
  if (record.flags == SkinFlags::kColour) text += "COLOR=" + ColourText(record.colour) + "\n";
  return text;
}

std::optional<SkinRecord> ParseSkinRecord(std::string_view text) {
  bool inSection = false, sawSection = false;
  std::optional<std::string> flagsText, image, colourText;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = Trim(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    // Blank lines and lines starting with ';' or '#' are skipped.
    if (line.empty() || line.front() == ';' || line.front() == '#') continue;
    if (line.front() == '[') {
      // A header enters the section only if its name matches the section in any letter case; any
      // other header leaves it.
      inSection = line.back() == ']' && SameLetters(Trim(line.substr(1, line.size() - 2)), kSection);
      sawSection = sawSection || inSection;
      continue;
    }
    // Keys outside the section are ignored.
    if (!inSection) continue;
    const std::size_t equals = line.find('=');
    // A line inside the section without '=' rejects the whole text.
    if (equals == std::string_view::npos) return std::nullopt;
    const std::string_view key = Trim(line.substr(0, equals));
    const std::string value(Trim(line.substr(equals + 1)));
    // A later duplicate key overwrites an earlier one, and unknown keys are ignored.
    if (SameLetters(key, "FLAGS"))
      flagsText = value;
    else if (SameLetters(key, "IMAGE"))
      image = value;
    else if (SameLetters(key, "COLOR"))
      colourText = value;
  }
  if (!sawSection || !flagsText) return std::nullopt;
  // FLAGS must be exactly one digit from 0 to 3.
  if (flagsText->size() != 1 || (*flagsText)[0] < '0' || (*flagsText)[0] > '3') return std::nullopt;
  SkinRecord record;
  record.flags = static_cast<SkinFlags>((*flagsText)[0] - '0');
  switch (record.flags) {
    case SkinFlags::kDefault:
      // A default record ignores IMAGE and always uses the default image.
      record.image = kDefaultSkinImage;
      break;
    case SkinFlags::kSkinImage:
      if (!image || !IsSkinRelativeImage(*image)) return std::nullopt;
      record.image = *image;
      break;
    case SkinFlags::kColour: {
      const std::optional<uint32_t> colour = colourText ? ParseColourText(*colourText) : std::nullopt;
      if (!colour) return std::nullopt;
      record.colour = *colour;
      record.image.clear();
      break;
    }
    case SkinFlags::kOwnPicture:
      // An own picture's name must pass IsSafeFileId, because it is later joined to the folder.
      if (!image || !IsSafeFileId(*image)) return std::nullopt;
      record.image = *image;
      break;
  }
  return record;
}

SkinRecordFile SkinRecordFile::ForUser() {
  return SkinRecordFile(UserRootFolder() / kSkinRecordFileName);
}

SkinRecord SkinRecordFile::Load(SkinRecordStatus* status) const {
  SkinRecordStatus result = SkinRecordStatus::kOk;
  SkinRecord record;
  struct stat st {};
  // lstat does not follow symlinks, so a symlink counts as not regular and is left alone.
  if (::lstat(file_.c_str(), &st) != 0) {
    result = SkinRecordStatus::kMissing;
  } else if (!S_ISREG(st.st_mode)) {
    result = SkinRecordStatus::kLeftAlone;
  } else {
    // Too big is unusable: never read (the store would read up to its own, larger cap).
    std::optional<SkinRecord> parsed;
    // A file over the cap is never read; parsed stays empty, and the file is set aside as bad.
    if (static_cast<std::uintmax_t>(st.st_size) <= kMaxSkinRecordBytes)
      parsed = ParseSkinRecord(JsonFileStore().ReadWholeFile(file_));
    if (parsed) {
      record = *parsed;
    } else {
      KeepBadFile(file_);
      result = SkinRecordStatus::kKeptAsBad;
    }
  }
  // The status is reported only when the caller passes a pointer.
  if (status) *status = result;
  return record;
}

int SkinRecordFile::Save(const SkinRecord& record) const {
  // Returns WriteWholeFile's result, which callers treat as success when it is 0.
  return WriteWholeFile(file_, SkinRecordText(record));
}

SkinChangedParam SkinNoticeOf(const SkinRecord& record, const std::filesystem::path& folder) {
  SkinChangedParam param;
  switch (record.flags) {
    case SkinFlags::kColour:
      param.isColour = 1;
      param.colour = record.colour;
      break;
    case SkinFlags::kOwnPicture:
      // Own pictures are stored by name only and joined to the folder here; default and skin
      // images pass through unchanged.
      param.image = (folder / record.image).string();
      break;
    case SkinFlags::kDefault:
    case SkinFlags::kSkinImage:
      param.image = record.image;
      break;
  }
  return param;
}

}  // namespace korvath
