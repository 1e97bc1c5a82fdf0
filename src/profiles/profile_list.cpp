#include "profiles/profile_list.h"

#include "common/trace.h"
#include "profiles/basic_profile.h"
#include "profiles/json_access.h"
#include "profiles/json_store.h"

namespace korvath {
namespace {

constexpr const char* kListFile = "ProfileList.ini";

}  // namespace

std::string EnsureProfileList(const std::filesystem::path& userFolder, const std::filesystem::path& factoryDocument) {
  if (userFolder.empty()) return {};
  JsonFileStore store;
  const std::filesystem::path listPath = userFolder / kListFile;
  Json::Value list;
  const ReadStatus status = store.ReadJsonFile(listPath, list);
  const Json::Value& profiles = json::Member(list, "profilelist");
  if (status == ReadStatus::kOk && json::ArraySize(profiles) > 0) {
    int64_t selected = json::AsInt(json::Member(list, "profileselect"), 0);
    if (selected < 0 || selected >= json::ArraySize(profiles)) selected = 0;
    const std::string id = json::AsString(json::Member(json::Element(profiles, selected), "profileUUID"));
    return IsSafeFileId(id) ? id : std::string();
  }
  // First use, or a list that cannot serve: a fresh one with "profile1". An
  // unusable file is kept aside rather than lost.
  if (status == ReadStatus::kUnreadable || (status == ReadStatus::kOk && !list.isObject())) KeepBadFile(listPath);
  const std::string id = store.MakeTimestampId([&](const std::string& candidate) {
    return std::filesystem::exists(ProfileDocumentPath(userFolder, candidate));
  });
  Json::Value entry(Json::objectValue);
  entry["profilename"] = "profile1";
  entry["profileUUID"] = id;
  entry["profileislink"] = 0;
  entry["profilelinkmame"] = "";
  Json::Value fresh(Json::objectValue);
  fresh["profilelist"] = Json::Value(Json::arrayValue);
  fresh["profilelist"].append(entry);
  fresh["profileselect"] = 0;
  if (!EnsurePrivateFolder(userFolder) || store.WriteJsonFile(listPath, fresh) != 0) {
    Trace("profiles", "cannot write " + listPath.string());
    return {};
  }
  // The new profile's document: the factory document with its name and identifier.
  Json::Value document = store.ReadJsonFile(factoryDocument);
  if (!document.isObject()) document = Json::Value(Json::objectValue);
  document["profilename"] = "profile1";
  document["profileUUID"] = id;
  store.WriteJsonFile(ProfileDocumentPath(userFolder, id), document);
  return id;
}

}  // namespace korvath
