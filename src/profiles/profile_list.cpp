/*
 * Keeps the profile list file of a user folder in step with the per-profile documents next to it.
 * EnsureProfileList repairs the list on disk: it makes a first profile, rebuilds an unusable list
 * from the documents, gives broken entries fresh identifiers and clamps the selection, then writes
 * factory-based documents for every identifier it invents. ProfileListManager reaches it through
 * ReadList at the start of each list operation, so each works on a freshly read, repaired list;
 * the ones that change the list then write it back with WriteList. Adding writes the document
 * before listing it, and Delete unlists before removing, so a failure between the two steps leaves
 * an unlisted document rather than a listed profile without one.
 */
#include "profiles/profile_list.h"

#include <algorithm>
#include <cwctype>
#include <set>
#include <system_error>
#include <vector>

#include "common/trace.h"
#include "profiles/basic_profile.h"
#include "profiles/file_notice.h"
#include "profiles/json_access.h"
#include "profiles/json_store.h"

namespace korvath {
namespace {

// The list's content is read and written as JSON despite the extension.
constexpr const char* kListFile = "ProfileList.ini";

// Every entry written to the list has these four members; a new entry is not a link.
Json::Value MakeEntry(const std::string& name, const std::string& id) {
  Json::Value entry(Json::objectValue);
  entry["profilename"] = name;
  entry["profileUUID"] = id;
  entry["profileislink"] = 0;
  entry["profilelinkmame"] = "";
  return entry;
}

// The profile documents of the folder, oldest identifier first: what a list
// that could not be read still had.
std::vector<Json::Value> EntriesFromDocuments(const std::filesystem::path& userFolder) {
  std::vector<std::string> ids;
  std::error_code ec;
  // A directory error ends the scan quietly: increment(ec) sets ec, the loop condition stops, and
  // the identifiers found so far are used.
  for (std::filesystem::directory_iterator it(userFolder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code typeError;
    // symlink_status does not follow links, so a link named like a document is skipped; the file
    // name without its extension is the identifier, and stems that IsSafeFileId refuses are
    // dropped.
    if (!std::filesystem::is_regular_file(it->symlink_status(typeError)) || it->path().extension() != ".Json")
      continue;
    const std::string id = it->path().stem().string();
    if (IsSafeFileId(id)) ids.push_back(id);
  }
  // Sorted by identifier string, so the rebuilt order does not depend on the order in which the
  // directory lists files.
  std::sort(ids.begin(), ids.end());
  std::vector<Json::Value> entries;
  JsonFileStore store;
  for (const std::string& id : ids) {
    Json::Value document;
    // Documents that cannot be read, or are not objects, are left out of the list rather than
    // repaired.
    if (store.ReadJsonFile(ProfileDocumentPath(userFolder, id), document) != ReadStatus::kOk ||
        !document.isObject())
      continue;
    std::string name = json::AsString(json::Member(document, "profilename"));
    // A document with no name, or an empty one, is listed under its identifier.
    entries.push_back(MakeEntry(name.empty() ? id : name, id));
  }
  return entries;
}

}  // namespace

// Returns the selected profile's identifier. It returns an empty string when the folder path is
// empty, the list path is not a file, the folder cannot be made or the list cannot be written.
// Nothing is written when the list is usable, every entry is kept, and its selection is an
// in-range integer.
std::string EnsureProfileList(const std::filesystem::path& userFolder,
                              const std::filesystem::path& factoryDocument) {
  if (userFolder.empty()) return {};
  JsonFileStore store;
  const std::filesystem::path listPath = userFolder / kListFile;
  Json::Value list;
  const ReadStatus status = store.ReadJsonFile(listPath, list);
  // A list path that is not a file is reported and left as it is; nothing is rebuilt over it.
  if (status == ReadStatus::kNotAFile) {
    ReportFileNotice(FileNotice{listPath, FileProblem::kNotAFile, {}, 0});
    return {};
  }
  // An absent (null) "profilelist" in a readable object is accepted as an empty list; any other
  // non-array type makes the whole list count as broken.
  const Json::Value& profiles = json::Member(list, "profilelist");
  // The list as a whole cannot serve: it is kept aside, its profiles are
  // found again through their documents.
  const bool listBroken =
      status == ReadStatus::kUnreadable ||
      (status == ReadStatus::kOk && (!list.isObject() || !(profiles.isArray() || profiles.isNull())));

  std::vector<Json::Value> entries;
  std::vector<std::string> fresh;  // identifiers whose document is to be made
  // Set when any entry had to be replaced; the old file is then kept aside before the list is
  // rewritten.
  bool entriesBroken = false;
  std::set<std::string> seen;
  // Keeps invented identifiers apart from ones already given and from documents already on disk,
  // so a fresh document never overwrites an unlisted file.
  auto takenId = [&](const std::string& candidate) {
    return seen.count(candidate) > 0 || std::filesystem::exists(ProfileDocumentPath(userFolder, candidate));
  };
  if (listBroken) {
    entries = EntriesFromDocuments(userFolder);
    // Seeding seen with the recovered identifiers stops a fresh identifier from repeating one of
    // them.
    for (const Json::Value& entry : entries) seen.insert(json::AsString(json::Member(entry, "profileUUID")));
  } else {
    for (uint32_t i = 0; i < json::ArraySize(profiles); ++i) {
      const Json::Value& entry = json::Element(profiles, i);
      const std::string id = json::AsString(json::Member(entry, "profileUUID"));
      // An entry is kept as it stands, other members included, only if it is an object whose
      // "profileUUID" is a string that IsSafeFileId accepts and no earlier entry used; for a
      // duplicate, the later occurrence is replaced.
      if (entry.isObject() && json::Member(entry, "profileUUID").isString() && IsSafeFileId(id) &&
          !seen.count(id)) {
        seen.insert(id);
        entries.push_back(entry);
        continue;
      }
      // A broken entry: a fresh identifier and document, the name kept.
      entriesBroken = true;
      std::string name = json::AsString(json::Member(entry, "profilename"));
      // An unnamed broken entry is named by its position: the third element becomes "profile3".
      if (name.empty()) name = "profile" + std::to_string(i + 1);
      const std::string id2 = store.MakeTimestampId(takenId);
      seen.insert(id2);
      // The fresh identifier has no document yet; one is written from the factory document after
      // the list is saved.
      fresh.push_back(id2);
      entries.push_back(MakeEntry(name, id2));
    }
  }
  if (entries.empty()) {
    // First use, or nothing left to serve: a fresh list with "profile1".
    const std::string id = store.MakeTimestampId(takenId);
    fresh.push_back(id);
    entries.push_back(MakeEntry("profile1", id));
  }

  // A selection outside the list is clamped into it and written back; it
  // never names (and so never grows) an element that is not there.
  const Json::Value& storedSelect = json::Member(list, "profileselect");
  // A stored 5 with three entries clamps to 2. A missing value is not integral, so even when it
  // lands on 0 the selection counts as changed and is written.
  const int64_t selected =
      std::clamp<int64_t>(json::AsInt(storedSelect, 0), 0, static_cast<int64_t>(entries.size()) - 1);
  const bool selectionKept = storedSelect.isIntegral() && json::AsInt(storedSelect, -1) == selected;
  const std::string selectedId =
      json::AsString(json::Member(entries[static_cast<std::size_t>(selected)], "profileUUID"));

  // This is the only return that writes nothing; any repair, fresh identifier or changed selection
  // leads to a rewrite.
  const bool unchanged = !listBroken && !entriesBroken && fresh.empty() && selectionKept;
  if (unchanged) return selectedId;

  // Only a broken list or broken entries are kept aside before overwriting; a list that just
  // gained a first profile or a clamped selection is not.
  if (listBroken || entriesBroken) KeepBadFile(listPath);
  // A usable list object is reused, so top-level members other than the two rewritten ones stay in
  // the file.
  Json::Value rebuilt = listBroken || !list.isObject() ? Json::Value(Json::objectValue) : list;
  Json::Value array(Json::arrayValue);
  for (Json::Value& entry : entries) array.append(std::move(entry));
  rebuilt["profilelist"] = std::move(array);
  rebuilt["profileselect"] = static_cast<Json::Int64>(selected);
  if (!EnsurePrivateFolder(userFolder)) {
    ReportFileNotice(FileNotice{listPath, FileProblem::kNoFolder, {}, 0});
    return {};
  }
  // Documents are written only after the list is saved, so when this write fails no fresh document
  // is made.
  if (store.WriteJsonFile(listPath, rebuilt) != 0) {
    Trace("profiles", "cannot write " + listPath.string());
    return {};
  }
  // The new profiles' documents: the factory document with name and identifier.
  Json::Value factory = store.ReadJsonFile(factoryDocument);
  // A factory document that is missing or not an object gives new documents holding only the name
  // and identifier.
  if (!factory.isObject()) factory = Json::Value(Json::objectValue);
  for (const Json::Value& entry : rebuilt["profilelist"]) {
    const std::string id = json::AsString(json::Member(entry, "profileUUID"));
    // Only entries invented in this call get a document; profiles already listed keep theirs.
    if (std::find(fresh.begin(), fresh.end(), id) == fresh.end()) continue;
    Json::Value document = factory;
    document["profilename"] = json::AsString(json::Member(entry, "profilename"));
    document["profileUUID"] = id;
    store.WriteJsonFile(ProfileDocumentPath(userFolder, id), document);
  }
  return selectedId;
}

// ---- ProfileListManager

namespace {

// A profile document may be imported when it is an object naming a profile.
bool IsProfileDocument(const Json::Value& document) {
  // Only presence is checked: a "profilename" or "profileUUID" of any non-null type passes, and
  // Named replaces both on import.
  return document.isObject() && !json::Member(document, "profilename").isNull() &&
         !json::Member(document, "profileUUID").isNull();
}

// Folds case per wide character with towlower, so "Profile1" and "PROFILE1" are one name; folding
// beyond ASCII depends on the current C locale.
std::wstring Folded(const std::string& name) {
  std::wstring wide = Utf8ToWide(name);
  for (wchar_t& c : wide) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
  return wide;
}

// An empty name counts as blank too, since all_of holds for an empty range.
bool IsBlank(const std::string& name) {
  return std::all_of(name.begin(), name.end(), [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
  });
}

// `document` with the entry's two name members.
Json::Value Named(Json::Value document, const ProfileListEntry& entry) {
  // A non-object document, such as a null value from an unreadable factory file, becomes an empty
  // object, so the result always carries both members.
  if (!document.isObject()) document = Json::Value(Json::objectValue);
  document["profilename"] = entry.name;
  document["profileUUID"] = entry.id;
  return document;
}

}  // namespace

// Only stores the paths; nothing is read until Init or another call reaches ReadList.
void ProfileListManager::SetFolders(const std::filesystem::path& userFolder,
                                    const std::filesystem::path& factoryDocument) {
  userFolder_ = userFolder;
  factoryDocument_ = factoryDocument;
}

// Clearing selectedId_ makes ReadList take the file's "profileselect" instead of the profile shown
// before; Select then reads again and writes that choice back.
bool ProfileListManager::Init() {
  selectedId_.clear();
  if (!ReadList()) return false;
  Select(selected_);
  return true;
}

// Unlike Init, this keeps selectedId_, so the profile shown stays selected while the file still
// lists it.
bool ProfileListManager::Reload() {
  return ReadList();
}

// Empty while no list is read, since ReadList leaves selected_ at -1 whenever it fails.
std::string ProfileListManager::SelectedId() const {
  return selected_ >= 0 ? entries_[static_cast<std::size_t>(selected_)].id : std::string();
}

std::filesystem::path ProfileListManager::DocumentPath(const std::string& id) const {
  return ProfileDocumentPath(userFolder_, id);
}

bool ProfileListManager::SameName(const std::string& a, const std::string& b) {
  return Folded(a) == Folded(b);
}

// Rename passes the selected index as except, so a profile may keep its name or change only its
// case.
bool ProfileListManager::NameInUse(const std::string& name, int except) const {
  for (std::size_t i = 0; i < entries_.size(); ++i)
    if (static_cast<int>(i) != except && SameName(entries_[i].name, name)) return true;
  return false;
}

std::string ProfileListManager::NewId() const {
  // Never the identifier of a listed profile or of a document on disk (an
  // unlisted one would be overwritten).
  return JsonFileStore().MakeTimestampId([this](const std::string& id) {
    if (std::any_of(entries_.begin(), entries_.end(), [&](const ProfileListEntry& e) { return e.id == id; }))
      return true;
    std::error_code ec;
    // symlink_status also sees a dangling link, so its name counts as taken; a status error makes
    // exists false.
    return std::filesystem::exists(std::filesystem::symlink_status(DocumentPath(id), ec));
  });
}

// Each call starts from nothing, so after a failure entries_ is empty, selected_ is -1 and
// entries_ must not be indexed.
bool ProfileListManager::ReadList() {
  entries_.clear();
  selected_ = -1;
  list_ = Json::Value();
  // The repairs (first use, unusable list kept aside, broken entries,
  // selection clamped) happen there; what is left is a usable list.
  if (userFolder_.empty() || EnsureProfileList(userFolder_, factoryDocument_).empty()) return false;
  // Read back after EnsureProfileList, which may just have rewritten the file.
  if (JsonFileStore().ReadJsonFile(userFolder_ / kListFile, list_) != ReadStatus::kOk || !list_.isObject())
    return false;
  const Json::Value& profiles = json::Member(list_, "profilelist");
  for (uint32_t i = 0; i < json::ArraySize(profiles); ++i) {
    const Json::Value& entry = json::Element(profiles, i);
    entries_.push_back(ProfileListEntry{json::AsString(json::Member(entry, "profilename")),
                                        json::AsString(json::Member(entry, "profileUUID"))});
  }
  if (entries_.empty()) return false;
  // The profile shown stays selected while the file still lists it.
  for (std::size_t i = 0; i < entries_.size(); ++i)
    if (!selectedId_.empty() && entries_[i].id == selectedId_) selected_ = static_cast<int>(i);
  // Otherwise the stored selection is clamped: 9 with four entries gives 3.
  if (selected_ < 0)
    selected_ = static_cast<int>(std::clamp<int64_t>(json::AsInt(json::Member(list_, "profileselect"), 0), 0,
                                                     static_cast<int64_t>(entries_.size()) - 1));
  // Refreshing selectedId_ keeps this profile selected on later reads even if its position moves.
  selectedId_ = entries_[static_cast<std::size_t>(selected_)].id;
  return true;
}

// Entries are rebuilt through MakeEntry, so link members read from the file are reset, while other
// top-level members of list_ stay.
bool ProfileListManager::WriteList() const {
  Json::Value list = list_.isObject() ? list_ : Json::Value(Json::objectValue);
  Json::Value array(Json::arrayValue);
  for (const ProfileListEntry& entry : entries_) array.append(MakeEntry(entry.name, entry.id));
  list["profilelist"] = std::move(array);
  list["profileselect"] = selected_;
  return JsonFileStore().WriteJsonFile(userFolder_ / kListFile, list) == 0;
}

// Returns the clamped index, or -1 when the list cannot be read; the result does not depend on
// whether WriteList succeeds.
int ProfileListManager::Select(int index) {
  if (!ReadList()) return -1;
  // Select(-3) picks 0, and Select(10) with four entries picks 3.
  selected_ = std::clamp(index, 0, static_cast<int>(entries_.size()) - 1);
  selectedId_ = entries_[static_cast<std::size_t>(selected_)].id;
  WriteList();
  return selected_;
}

ProfileOpResult ProfileListManager::Add(int* index) {
  if (!ReadList()) return ProfileOpResult::kRefused;
  if (entries_.size() >= kAddLimit) return ProfileOpResult::kRefused;
  // Takes the lowest unused number: with "profile1" and "profile3" listed, the new one is
  // "profile2".
  int n = 1;
  while (NameInUse("profile" + std::to_string(n))) ++n;
  const ProfileListEntry entry{"profile" + std::to_string(n), NewId()};
  JsonFileStore store;
  // The document first: a listed profile always has one.
  if (store.WriteJsonFile(DocumentPath(entry.id), Named(store.ReadJsonFile(factoryDocument_), entry)) != 0)
    return ProfileOpResult::kWriteFailed;
  entries_.push_back(entry);
  // The selection stays with the profile shown (and loaded by the device).
  if (!WriteList()) return ProfileOpResult::kWriteFailed;
  if (index) *index = static_cast<int>(entries_.size()) - 1;
  return ProfileOpResult::kDone;
}

ProfileOpResult ProfileListManager::Copy(int* index) {
  if (!ReadList()) return ProfileOpResult::kRefused;
  const ProfileListEntry& source = entries_[static_cast<std::size_t>(selected_)];
  JsonFileStore store;
  Json::Value document;
  // A missing or non-object source document gives kNoDocument, and nothing is written.
  if (store.ReadJsonFile(DocumentPath(source.id), document) != ReadStatus::kOk || !document.isObject())
    return ProfileOpResult::kNoDocument;
  // " copy" is appended until the name is unique: "A" becomes "A copy", or "A copy copy" if that
  // is taken.
  std::string name = source.name + " copy";
  while (NameInUse(name)) name += " copy";
  const ProfileListEntry entry{name, NewId()};
  if (store.WriteJsonFile(DocumentPath(entry.id), Named(std::move(document), entry)) != 0)
    return ProfileOpResult::kWriteFailed;
  entries_.push_back(entry);
  if (!WriteList()) return ProfileOpResult::kWriteFailed;
  if (index) *index = static_cast<int>(entries_.size()) - 1;
  return ProfileOpResult::kDone;
}

int ProfileListManager::Rename(const std::string& name) {
  // Blankness is checked before the list is read, so a blank name never touches the files.
  if (IsBlank(name)) return kRenameBlank;
  if (!ReadList()) return kRenameFailed;
  if (NameInUse(name, selected_)) return kRenameTaken;
  ProfileListEntry& entry = entries_[static_cast<std::size_t>(selected_)];
  entry.name = name;
  // The list is written before the document, and neither write's result changes the return value.
  WriteList();
  const std::filesystem::path path = DocumentPath(entry.id);
  Json::Value document = ReadDocumentForUpdate(path);
  document["profilename"] = name;
  JsonFileStore().WriteJsonFile(path, document);
  return kRenameDone;
}

ProfileOpResult ProfileListManager::Delete(int* next) {
  // The last remaining profile cannot be deleted.
  if (!ReadList() || entries_.size() < 2) return ProfileOpResult::kRefused;
  const ProfileListEntry removed = entries_[static_cast<std::size_t>(selected_)];
  entries_.erase(entries_.begin() + selected_);
  // The selection moves to the previous entry: deleting index 2 selects 1, and deleting index 0
  // selects the new first entry.
  selected_ = selected_ > 0 ? selected_ - 1 : 0;
  selectedId_ = entries_[static_cast<std::size_t>(selected_)].id;
  // The list first: should it fail, the profile stays listed with its document.
  if (!WriteList()) {
    // Restoring selectedId_ before ReadList selects the removed profile again, which the unwritten
    // file still lists.
    selectedId_ = removed.id;
    ReadList();
    return ProfileOpResult::kWriteFailed;
  }
  std::error_code ec;
  const std::filesystem::path document = DocumentPath(removed.id);
  if (!document.empty()) std::filesystem::remove(document, ec);  // a failure leaves an unlisted file
  if (next) *next = selected_;
  return ProfileOpResult::kDone;
}

ProfileOpResult ProfileListManager::Import(const std::filesystem::path& source, int* index) {
  JsonFileStore store;
  Json::Value document;
  // Read like any document: at most kMaxDocumentBytes, no symlink followed.
  if (store.ReadJsonFile(source, document) != ReadStatus::kOk || !IsProfileDocument(document))
    return ProfileOpResult::kNotAProfile;
  // The source is checked before the list, so an unusable file gives kNotAProfile even when the
  // list cannot be read.
  if (!ReadList()) return ProfileOpResult::kRefused;
  std::string name = store.FileTitleOf(source);
  // Suffixes accumulate: with "A" and "A(1)" taken, the name becomes "A(1)(2)".
  for (int n = 1; NameInUse(name); ++n) name += "(" + std::to_string(n) + ")";
  const ProfileListEntry entry{name, NewId()};
  // Named overwrites the imported name and identifier, so the stored document takes this entry's
  // identifier, not the source's.
  if (store.WriteJsonFile(DocumentPath(entry.id), Named(std::move(document), entry)) != 0)
    return ProfileOpResult::kWriteFailed;
  entries_.push_back(entry);
  if (!WriteList()) return ProfileOpResult::kWriteFailed;
  if (index) *index = static_cast<int>(entries_.size()) - 1;
  return ProfileOpResult::kDone;
}

ProfileOpResult ProfileListManager::Export(const std::filesystem::path& target) {
  if (!ReadList()) return ProfileOpResult::kRefused;
  JsonFileStore store;
  Json::Value document;
  // The document is exported as stored, with its own name and identifier.
  if (store.ReadJsonFile(DocumentPath(SelectedId()), document) != ReadStatus::kOk || !document.isObject())
    return ProfileOpResult::kNoDocument;
  return store.WriteJsonFile(target, document) == 0 ? ProfileOpResult::kDone : ProfileOpResult::kWriteFailed;
}

ProfileOpResult ProfileListManager::Reset() {
  if (!ReadList()) return ProfileOpResult::kRefused;
  JsonFileStore store;
  Json::Value factory = store.ReadJsonFile(factoryDocument_);
  if (!factory.isObject()) return ProfileOpResult::kNoDocument;
  const ProfileListEntry& entry = entries_[static_cast<std::size_t>(selected_)];
  const std::filesystem::path path = DocumentPath(entry.id);
  // For a headset-kind owner, the two preset members of the current document's first "Device"
  // element replace the factory ones; everything else comes from the factory document.
  if (ownerKind_ == kHeadsetKind) {
    // The user's own equaliser presets survive a reset.
    const Json::Value current = store.ReadJsonFile(path);
    const Json::Value& slot = json::Element(json::Member(current, "Device"), 0);
    for (const char* key : {"CustomEQNameInfo", "CustomEQHzValueInfo"}) {
      const Json::Value& kept = json::Member(slot, key);
      if (kept.isNull()) continue;
      // Nothing is carried over when MutableElement gives no first "Device" element in the factory
      // document.
      Json::Value* target = json::MutableElement(json::MutableMember(factory, "Device"), 0);
      if (target) json::MutableMember(*target, key) = kept;
    }
  }
  return store.WriteJsonFile(path, Named(std::move(factory), entry)) == 0 ? ProfileOpResult::kDone
                                                                          : ProfileOpResult::kWriteFailed;
}

}  // namespace korvath
