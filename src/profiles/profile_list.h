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
// A selected entry out of range reads as entry 0. A list path that is no
// regular file (a symlink...) is left alone and reported. Empty when the list
// cannot be written (reported) or is no regular file.
std::string EnsureProfileList(const std::filesystem::path& userFolder,
                              const std::filesystem::path& factoryDocument);

}  // namespace korvath
