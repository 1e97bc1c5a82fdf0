#pragma once
// "main.ini" in the user folder: the main window's background as the user
// last chose it, read at start and applied. Qt-free.
//
//   [SKINIMAGE]
//   FLAGS=2
//   IMAGE=
//   COLOR=FF3080C0
//
// FLAGS 0  the default picture; IMAGE "common/background.png"
// FLAGS 1  a picture of the skin; IMAGE its path relative to the skin folder
// FLAGS 2  a colour; COLOR eight hexadecimal digits, alpha first (as the
//          palette's file writes colours); IMAGE empty
// FLAGS 3  the user's own picture; IMAGE the file name of the copy kept in
//          the user folder beside main.ini (made when it was chosen, so a
//          moved or deleted original does not matter)
// Keys are read without regard to letter case; blank lines and lines
// starting with ';' or '#' are skipped; other sections are ignored.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "ui/skin_change.h"

namespace korvath {

inline constexpr const char* kSkinRecordFileName = "main.ini";
inline constexpr const char* kDefaultSkinImage = "common/background.png";
// A record file larger than this is not one of ours.
inline constexpr std::uintmax_t kMaxSkinRecordBytes = 64u * 1024u;
// Longest IMAGE value accepted.
inline constexpr std::size_t kMaxSkinImageLength = 1024;

enum class SkinFlags : int { kDefault = 0, kSkinImage = 1, kColour = 2, kOwnPicture = 3 };

struct SkinRecord {
  SkinFlags flags = SkinFlags::kDefault;
  std::string image = kDefaultSkinImage;
  uint32_t colour = 0;
  friend bool operator==(const SkinRecord&, const SkinRecord&) = default;
};

// The file's text for a record.
std::string SkinRecordText(const SkinRecord& record);
// The record a text holds; nullopt when it holds no usable one (no
// "SKINIMAGE" section, FLAGS not 0 to 3, FLAGS 2 without a COLOR, an IMAGE
// that is absolute, climbs out with "..", holds control characters or is
// too long, FLAGS 3 with an IMAGE that is no plain file name).
std::optional<SkinRecord> ParseSkinRecord(std::string_view text);
// True when `image` may name a picture of the skin folder.
bool IsSkinRelativeImage(std::string_view image);

enum class SkinRecordStatus {
  kOk,
  kMissing,    // no file: the default
  kKeptAsBad,  // unusable: kept aside as "main.ini.bad-<time>" (the user is told), the default
  kLeftAlone,  // a symlink, folder...: neither read nor replaced, the default
};

class SkinRecordFile {
 public:
  explicit SkinRecordFile(std::filesystem::path file) : file_(std::move(file)) {}
  // <user data root>/main.ini (the folder is made when missing).
  static SkinRecordFile ForUser();
  const std::filesystem::path& File() const { return file_; }
  // The folder own pictures are copied into.
  std::filesystem::path Folder() const { return file_.parent_path(); }

  // The recorded choice, or the default (see SkinRecordStatus).
  SkinRecord Load(SkinRecordStatus* status = nullptr) const;
  // Writes the record atomically. 0 or the negative errno (reported).
  int Save(const SkinRecord& record) const;

 private:
  std::filesystem::path file_;
};

// The notice that shows a record: a colour, or the image (the own picture
// as its absolute path in `folder`).
SkinChangedParam SkinNoticeOf(const SkinRecord& record, const std::filesystem::path& folder);

}  // namespace korvath
