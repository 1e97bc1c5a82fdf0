#pragma once
// "ProfileList.ini" of a device type's user folder: the named profiles and
// the selected one. This holds what the device objects need before the
// profile panel exists: the list is made on first use, so a device's changes
// always have a profile document to go to.
//
// {"profilelist": [{"profilename": "profile1", "profileUUID": "2019_07_05_...",
//   "profileislink": 0, "profilelinkmame": ""}, ...], "profileselect": 0}
#include <filesystem>
#include <string>

namespace korvath {

// The identifier of the selected profile. A missing list, an unusable one
// (kept aside as "<name>.bad-<time>") or one with no profiles is replaced by
// a fresh list with "profile1", whose document is made from the factory
// document. A selected entry out of range reads as entry 0. Empty when the
// list cannot be written or its identifier is not a safe file name.
std::string EnsureProfileList(const std::filesystem::path& userFolder, const std::filesystem::path& factoryDocument);

}  // namespace korvath
