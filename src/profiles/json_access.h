#pragma once
// Safe access to JSON documents that come from files the user can edit.
//
// jsoncpp throws on many wrong-type accesses (a key on an array, asInt() of a
// string, an index on an object) and its non-const operator[] silently creates
// members or grows arrays. Every read of outside JSON goes through the getters
// here: a wrong type reads as the given default, nothing is ever created, and
// indices are range-checked. The writers create the containers they need,
// replacing a value of the wrong type, and refuse absurd array indices.
#include <json/value.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace korvath::json {

// The largest index a writer accepts: arrays grow at most to this size, so a
// stray -1 or 4000000000 from a file never allocates a huge array.
inline constexpr int64_t kMaxWriteIndex = 65535;

// A shared null value: what the getters return for anything missing.
const Json::Value& Null();

// v[key] when v is an object holding key, else null. Never creates the member.
const Json::Value& Member(const Json::Value& v, std::string_view key);
// v[index] when v is an array and 0 <= index < size, else null.
const Json::Value& Element(const Json::Value& v, int64_t index);
// Number of elements when v is an array, else 0.
uint32_t ArraySize(const Json::Value& v);

// Integer value of a number (real numbers are truncated; values outside the
// 64-bit range and non-numbers give `fallback`). Booleans read as 0/1.
int64_t AsInt(const Json::Value& v, int64_t fallback = 0);
// The integer keeping its low 8 / 16 bits, as the records store them.
inline uint8_t AsByte(const Json::Value& v) {
  return static_cast<uint8_t>(AsInt(v) & 0xFF);
}
inline uint16_t AsWord(const Json::Value& v) {
  return static_cast<uint16_t>(AsInt(v) & 0xFFFF);
}
// The integer clamped into [lo, hi] (a non-number gives `fallback`, also clamped):
// what a file holds out of range reads as the nearest value the page can show.
int64_t AsClamped(const Json::Value& v, int64_t lo, int64_t hi, int64_t fallback = 0);
// A colour component: 0-255.
inline uint8_t AsColour(const Json::Value& v) {
  return static_cast<uint8_t>(AsClamped(v, 0, 255));
}
// A flag: any non-zero number (or true) reads as true.
bool AsFlag(const Json::Value& v);
// The string of a string value, else `fallback`.
std::string AsString(const Json::Value& v, std::string_view fallback = {});

// Writers. MutableMember turns v into an object when it is not one (a null or
// a value of another type) and returns the member, created as null if absent.
Json::Value& MutableMember(Json::Value& v, std::string_view key);
// MutableElement turns v into an array when it is not one and returns element
// index, growing the array with (real) nulls as needed; nullptr when index is
// negative or above kMaxWriteIndex (v is then left unchanged).
Json::Value* MutableElement(Json::Value& v, int64_t index);

// Removes element index of an array; false when v is no array or the index is
// out of range.
bool RemoveElement(Json::Value& v, int64_t index);

}  // namespace korvath::json
