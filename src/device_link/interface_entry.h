#pragma once
// One row of a watch list: a HID collection the program wants (vendor,
// product, interface and collection numbers, usage page and usage), what it
// is to the device layer (kind code, role, partner row) and, while bound, the
// path it was found at. The device layer's catalogue owns the rows; the
// device watcher gets a copy through its options, so the link layer knows
// nothing of device kinds.
#include <cstdint>
#include <string>

namespace korvath {

struct InterfaceEntry {
  uint16_t vendorId;
  uint16_t productId;
  uint16_t interfaceNumber;
  uint16_t collectionNumber;
  uint16_t kindCode;
  uint16_t role;
  uint16_t bound;
  uint16_t usagePage;
  uint16_t usage;
  uint16_t hasPartner;
  uint16_t partnerRow;
  std::string devicePath;
};

// Stage one of matching a found collection: identity from its path only.
bool MatchesPathIdentity(const InterfaceEntry& row, uint16_t vendor, uint16_t product,
                         uint16_t interfaceNumber, uint16_t collectionNumber);

// Stage two: identity plus the usage page and usage of the opened collection.
bool MatchesCollection(const InterfaceEntry& row, uint16_t vendor, uint16_t product, uint16_t interfaceNumber,
                       uint16_t collectionNumber, uint16_t usagePage, uint16_t usage);

}  // namespace korvath
