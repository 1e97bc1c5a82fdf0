#pragma once
// The path of a product's collection as the HID layer lists it, for tests
// that attach channels to emulated devices by hand. Header-only: the tests
// that use it link the device link already.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "device_link/hid/hid.h"

namespace korvath::test {

// The first listed path of product `product` whose text holds `collection`
// (e.g. "&col04#"); empty, with a test failure, when there is none.
inline std::string CollectionPath(const hid::Roots& roots, uint16_t product, const char* collection) {
  hid::Enumerator e(roots);
  std::vector<std::string> paths;
  EXPECT_TRUE(e.Enumerate(&paths));
  char token[32];
  std::snprintf(token, sizeof token, "pid_%04x", product);
  for (const auto& p : paths)
    if (p.find(token) != std::string::npos && p.find(collection) != std::string::npos) return p;
  ADD_FAILURE() << "no path for " << product << " " << collection;
  return {};
}

}  // namespace korvath::test
