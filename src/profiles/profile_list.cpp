#include "profiles/profile_list.h"

#include <algorithm>
#include <set>
#include <vector>

#include "common/trace.h"
#include "profiles/basic_profile.h"
#include "profiles/file_notice.h"
#include "profiles/json_access.h"
#include "profiles/json_store.h"

namespace korvath {
namespace {

constexpr const char* kListFile = "ProfileList.ini";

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
  for (std::filesystem::directory_iterator it(userFolder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code typeError;
    if (!std::filesystem::is_regular_file(it->symlink_status(typeError)) || it->path().extension() != ".Json")
      continue;
    const std::string id = it->path().stem().string();
    if (IsSafeFileId(id)) ids.push_back(id);
  }
  std::sort(ids.begin(), ids.end());
  std::vector<Json::Value> entries;
  JsonFileStore store;
  for (const std::string& id : ids) {
    Json::Value document;
    if (store.ReadJsonFile(ProfileDocumentPath(userFolder, id), document) != ReadStatus::kOk ||
        !document.isObject())
      continue;
    std::string name = json::AsString(json::Member(document, "profilename"));
    entries.push_back(MakeEntry(name.empty() ? id : name, id));
  }
  return entries;
}

}  // namespace

std::string EnsureProfileList(const std::filesystem::path& userFolder,
                              const std::filesystem::path& factoryDocument) {
  if (userFolder.empty()) return {};
  JsonFileStore store;
  const std::filesystem::path listPath = userFolder / kListFile;
  Json::Value list;
  const ReadStatus status = store.ReadJsonFile(listPath, list);
  if (status == ReadStatus::kNotAFile) {
    ReportFileNotice(FileNotice{listPath, FileProblem::kNotAFile, {}, 0});
    return {};
  }
  const Json::Value& profiles = json::Member(list, "profilelist");
  // The list as a whole cannot serve: it is kept aside, its profiles are
  // found again through their documents.
  const bool listBroken =
      status == ReadStatus::kUnreadable ||
      (status == ReadStatus::kOk && (!list.isObject() || !(profiles.isArray() || profiles.isNull())));

  std::vector<Json::Value> entries;
  std::vector<std::string> fresh;  // identifiers whose document is to be made
  bool entriesBroken = false;
  std::set<std::string> seen;
  auto takenId = [&](const std::string& candidate) {
    return seen.count(candidate) > 0 || std::filesystem::exists(ProfileDocumentPath(userFolder, candidate));
  };
  if (listBroken) {
    entries = EntriesFromDocuments(userFolder);
    for (const Json::Value& entry : entries) seen.insert(json::AsString(json::Member(entry, "profileUUID")));
  } else {
    for (uint32_t i = 0; i < json::ArraySize(profiles); ++i) {
      const Json::Value& entry = json::Element(profiles, i);
      const std::string id = json::AsString(json::Member(entry, "profileUUID"));
      if (entry.isObject() && json::Member(entry, "profileUUID").isString() && IsSafeFileId(id) &&
          !seen.count(id)) {
        seen.insert(id);
        entries.push_back(entry);
        continue;
      }
      // A broken entry: a fresh identifier and document, the name kept.
      entriesBroken = true;
      std::string name = json::AsString(json::Member(entry, "profilename"));
      if (name.empty()) name = "profile" + std::to_string(i + 1);
      const std::string id2 = store.MakeTimestampId(takenId);
      seen.insert(id2);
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

  int64_t selected = json::AsInt(json::Member(list, "profileselect"), 0);
  if (selected < 0 || selected >= static_cast<int64_t>(entries.size())) selected = 0;
  const std::string selectedId =
      json::AsString(json::Member(entries[static_cast<std::size_t>(selected)], "profileUUID"));

  const bool unchanged = !listBroken && !entriesBroken && fresh.empty();
  if (unchanged) return selectedId;

  if (listBroken || entriesBroken) KeepBadFile(listPath);
  Json::Value rebuilt = listBroken || !list.isObject() ? Json::Value(Json::objectValue) : list;
  Json::Value array(Json::arrayValue);
  for (Json::Value& entry : entries) array.append(std::move(entry));
  rebuilt["profilelist"] = std::move(array);
  rebuilt["profileselect"] = static_cast<Json::Int64>(selected);
  if (!EnsurePrivateFolder(userFolder)) {
    ReportFileNotice(FileNotice{listPath, FileProblem::kNoFolder, {}, 0});
    return {};
  }
  if (store.WriteJsonFile(listPath, rebuilt) != 0) {
    Trace("profiles", "cannot write " + listPath.string());
    return {};
  }
  // The new profiles' documents: the factory document with name and identifier.
  Json::Value factory = store.ReadJsonFile(factoryDocument);
  if (!factory.isObject()) factory = Json::Value(Json::objectValue);
  for (const Json::Value& entry : rebuilt["profilelist"]) {
    const std::string id = json::AsString(json::Member(entry, "profileUUID"));
    if (std::find(fresh.begin(), fresh.end(), id) == fresh.end()) continue;
    Json::Value document = factory;
    document["profilename"] = json::AsString(json::Member(entry, "profilename"));
    document["profileUUID"] = id;
    store.WriteJsonFile(ProfileDocumentPath(userFolder, id), document);
  }
  return selectedId;
}

}  // namespace korvath
