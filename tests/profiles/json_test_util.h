#pragma once
// Helpers for tests that compare parsed JSON rather than raw text.
#include <gtest/gtest.h>
#include <json/value.h>

#include <filesystem>
#include <string>

#include "profiles/json_store.h"

namespace korvath::test {

// Parses JSON text, failing the test when it is not valid.
inline Json::Value Parse(const std::string& text) {
  Json::Value v;
  EXPECT_TRUE(ParseJsonText(text, v)) << text;
  return v;
}

// Reads a document that must exist and parse.
inline Json::Value ReadBack(const std::filesystem::path& file) {
  Json::Value v;
  EXPECT_EQ(JsonFileStore().ReadJsonFile(file, v), ReadStatus::kOk) << file;
  return v;
}

}  // namespace korvath::test
