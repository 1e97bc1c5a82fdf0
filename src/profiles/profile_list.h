#pragma once
// "ProfileList.ini" of a device type's user folder: the named profiles and
// the selected one, and the manager of that list (add, copy, rename, delete,
// import, export, reset). Qt-free; the profile panel shows what it holds.
//
// {"profilelist": [{"profilename": "profile1", "profileUUID": "2019_07_05_...",
//   "profileislink": 0, "profilelinkmame": ""}, ...], "profileselect": 0}
//
// Each profile is one document, <user folder>/<profileUUID>.Json: a copy of
// the factory document with "profilename" and "profileUUID" added. The two
// link members are written with their fixed values and never read.
#include <json/value.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace korvath {

// The identifier of the selected profile, repairing the list on the way:
// - missing, or no profiles: a fresh list with "profile1", whose document is
//   made from the factory document;
// - not JSON, not an object, or "profilelist" no array: kept aside as
//   "<name>.bad-<time>"; the list is rebuilt from the profile documents found
//   in the folder (their "profilename", else their identifier), so none is
//   orphaned; with none, a fresh "profile1";
// - entries that are no object or whose "profileUUID" is not a string, not a
//   safe file name or a repeat: the list is kept aside, each such entry gets
//   a fresh identifier and a document made from the factory document (its
//   name kept when it is a string), so the user's changes are saved again.
// - "profileselect" negative, beyond the last entry or no number: clamped
//   into the list (a non-number reads as 0) and written back; the list never
//   grows for it.
// A list path that is no regular file (a symlink...) is left alone and
// reported. Empty when the list cannot be written (reported) or is no
// regular file.
std::string EnsureProfileList(const std::filesystem::path& userFolder,
                              const std::filesystem::path& factoryDocument);

// One entry of the list as the panel shows it.
struct ProfileListEntry {
  std::string name;  // "profilename", UTF-8
  std::string id;    // "profileUUID", a safe file name
  friend bool operator==(const ProfileListEntry&, const ProfileListEntry&) = default;
};

// What an operation of the manager came to.
enum class ProfileOpResult {
  kDone,
  kRefused,      // not possible now: 50 entries (add), one entry left (delete), no list
  kNotAProfile,  // import: unreadable, over 16 MiB, not an object, or a name member missing
  kNoDocument,   // export, copy, reset: the profile's (or the factory) document is missing or unusable
  kWriteFailed,  // the list or a document could not be written (reported by the store)
};

// Results of Rename, as the main window's messages need them.
inline constexpr int kRenameTaken = 0;
inline constexpr int kRenameDone = 1;
inline constexpr int kRenameBlank = 2;
inline constexpr int kRenameFailed = -1;  // no usable list (the store reported why)

// The profile list of one device type. Every change reads "ProfileList.ini"
// again first (the file wins over what is held: another window, or the
// user's editor, may have changed it), then changes, holds and writes it.
// The selected profile is followed by its identifier across such re-reads;
// when it is gone from the file, the file's "profileselect" (clamped) is.
// Names are compared without regard to letter case.
//
// Not thread-safe: one owner, on one thread (the UI thread).
class ProfileListManager {
 public:
  // The most entries AddProfile makes (copies and imports are not limited).
  static constexpr std::size_t kAddLimit = 50;
  // Owner kind 7 (headset) keeps its custom equaliser arrays over a reset.
  static constexpr int kHeadsetKind = 7;

  void SetOwnerKind(int kind) { ownerKind_ = kind; }
  int OwnerKind() const { return ownerKind_; }
  void SetFolders(const std::filesystem::path& userFolder, const std::filesystem::path& factoryDocument);
  const std::filesystem::path& UserFolder() const { return userFolder_; }

  // Reads (and repairs, EnsureProfileList) the list, making it with
  // "profile1" on first use, and selects the file's "profileselect". False
  // when there is no usable list (no folder, a list path that is no file).
  bool Init();
  // Reads the list again (the panel refreshes from it). False as Init.
  bool Reload();

  const std::vector<ProfileListEntry>& Entries() const { return entries_; }
  // Index of the selected entry; -1 while there is no list.
  int SelectedIndex() const { return selected_; }
  // "profileUUID" of the selected entry; empty while there is no list.
  std::string SelectedId() const;
  // <user folder>/<id>.Json of an entry; empty for an unsafe id.
  std::filesystem::path DocumentPath(const std::string& id) const;

  // Selects entry `index` (clamped into the list, so a stray -1 or a stale
  // index selects an existing entry) and writes it as "profileselect".
  // Returns the index selected, -1 without a list.
  int Select(int index);
  // A new profile "profile<n>" (the smallest n from 1 not in use) made from
  // the factory document, appended; the selection stays. kRefused at 50
  // entries. *index gets the new entry's index.
  ProfileOpResult Add(int* index = nullptr);
  // A copy of the selected profile named "<name> copy" (again " copy" while
  // that is in use), appended; the selection stays. A source document that
  // cannot be read gives kNoDocument and nothing is added.
  ProfileOpResult Copy(int* index = nullptr);
  // Renames the selected profile in the list and in its document:
  // kRenameBlank for an empty or blank name, kRenameTaken when another entry
  // has the name, kRenameFailed without a usable list, else kRenameDone
  // (also for the own name in other case).
  int Rename(const std::string& name);
  // Removes the selected profile and its document, unless it is the last
  // one. The entry before it (the first when it was the first) becomes the
  // selected one and *next gets its index: the owner loads that profile, so
  // no later save can write the removed document again.
  ProfileOpResult Delete(int* next = nullptr);
  // Adds the profile document `source` (read at most kMaxDocumentBytes, an
  // object with "profilename" and "profileUUID") under its file's name,
  // made unique with "(1)", "(2)"... The document is kept as it is but for
  // the two name members. kNotAProfile for anything else (nothing added).
  ProfileOpResult Import(const std::filesystem::path& source, int* index = nullptr);
  // Writes the selected profile's document to `target`. kNoDocument (and
  // nothing written) when the document is missing or unusable.
  ProfileOpResult Export(const std::filesystem::path& target);
  // The selected profile's document becomes the factory document with its
  // name and identifier; a headset's "CustomEQNameInfo" and
  // "CustomEQHzValueInfo" of "Device"[0] are kept. kNoDocument (the profile
  // left as it was) when the factory document is unusable.
  ProfileOpResult Reset();

  // True when `a` and `b` are the same name regardless of letter case.
  static bool SameName(const std::string& a, const std::string& b);

 private:
  // Reads the repaired list into entries_ and follows the selected profile;
  // false without a usable list.
  bool ReadList();
  // Writes entries_ and selected_ as the list; false when that failed.
  bool WriteList() const;
  bool NameInUse(const std::string& name, int except = -1) const;
  std::string NewId() const;

  int ownerKind_ = 0;
  std::filesystem::path userFolder_;
  std::filesystem::path factoryDocument_;
  Json::Value list_;  // the list as last read (other members are kept)
  std::vector<ProfileListEntry> entries_;
  int selected_ = -1;
  std::string selectedId_;
};

}  // namespace korvath
