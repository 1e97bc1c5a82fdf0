/*
 * A watch-list row is matched in two stages: first by the numbers parsed from a path, then also by
 * the opened collection's usage page and usage.
 */
#include "device_link/interface_entry.h"

namespace korvath {

bool MatchesPathIdentity(const InterfaceEntry& row, uint16_t vendor, uint16_t product,
                         uint16_t interfaceNumber, uint16_t collectionNumber) {
  // Every field must be equal, so a number missing from the path (parsed as 0) matches only 0.
  return row.vendorId == vendor && row.productId == product && row.interfaceNumber == interfaceNumber &&
         row.collectionNumber == collectionNumber;
}

bool MatchesCollection(const InterfaceEntry& row, uint16_t vendor, uint16_t product, uint16_t interfaceNumber,
                       uint16_t collectionNumber, uint16_t usagePage, uint16_t usage) {
  return MatchesPathIdentity(row, vendor, product, interfaceNumber, collectionNumber) &&
         row.usagePage == usagePage && row.usage == usage;
}

}  // namespace korvath
