#include "profiles/json_access.h"

#include <cmath>
#include <limits>

namespace korvath::json {

const Json::Value& Null() {
  static const Json::Value null;
  return null;
}

const Json::Value& Member(const Json::Value& v, std::string_view key) {
  if (!v.isObject()) return Null();
  const Json::Value* found = v.find(key.data(), key.data() + key.size());
  return found ? *found : Null();
}

const Json::Value& Element(const Json::Value& v, int64_t index) {
  if (!v.isArray() || index < 0 || index >= static_cast<int64_t>(v.size())) return Null();
  return v[static_cast<Json::ArrayIndex>(index)];
}

uint32_t ArraySize(const Json::Value& v) {
  return v.isArray() ? v.size() : 0;
}

int64_t AsInt(const Json::Value& v, int64_t fallback) {
  switch (v.type()) {
    case Json::intValue:
      return v.asInt64();
    case Json::uintValue: {
      // Above INT64_MAX the bit pattern is kept: callers use the low bits.
      return static_cast<int64_t>(v.asUInt64());
    }
    case Json::realValue: {
      double d = v.asDouble();
      // 2^63 is exactly representable; anything at or above it is out of range.
      if (!std::isfinite(d) || d >= 9223372036854775808.0 || d < -9223372036854775808.0) return fallback;
      return static_cast<int64_t>(d);
    }
    case Json::booleanValue:
      return v.asBool() ? 1 : 0;
    default:
      return fallback;
  }
}

int64_t AsClamped(const Json::Value& v, int64_t lo, int64_t hi, int64_t fallback) {
  int64_t value = fallback;
  if (v.isUInt64() && !v.isInt64()) {
    value = hi;  // above INT64_MAX
  } else if (v.isDouble() && !v.isIntegral()) {
    const double d = v.asDouble();
    if (std::isnan(d))
      value = fallback;
    else if (d >= static_cast<double>(hi))
      value = hi;
    else if (d <= static_cast<double>(lo))
      value = lo;
    else
      value = static_cast<int64_t>(d);
  } else {
    value = AsInt(v, fallback);
  }
  return value < lo ? lo : value > hi ? hi : value;
}

bool AsFlag(const Json::Value& v) {
  if (v.isBool()) return v.asBool();
  if (v.isDouble() && !v.isIntegral()) {
    double d = v.asDouble();
    return !std::isnan(d) && d != 0.0;
  }
  return AsInt(v) != 0;
}

std::string AsString(const Json::Value& v, std::string_view fallback) {
  if (!v.isString()) return std::string(fallback);
  const char* begin = nullptr;
  const char* end = nullptr;
  if (!v.getString(&begin, &end) || !begin) return {};
  return std::string(begin, end);
}

Json::Value& MutableMember(Json::Value& v, std::string_view key) {
  if (!v.isObject()) v = Json::Value(Json::objectValue);
  return v[std::string(key)];
}

Json::Value* MutableElement(Json::Value& v, int64_t index) {
  if (index < 0 || index > kMaxWriteIndex) return nullptr;
  if (!v.isArray()) v = Json::Value(Json::arrayValue);
  // jsoncpp keeps arrays sparse when an index past the end is assigned: the
  // gap then has no elements (equality and removeIndex see them missing).
  // Fill it with real nulls.
  while (static_cast<int64_t>(v.size()) <= index) v.append(Json::Value());
  return &v[static_cast<Json::ArrayIndex>(index)];
}

bool RemoveElement(Json::Value& v, int64_t index) {
  if (!v.isArray() || index < 0 || index >= static_cast<int64_t>(v.size())) return false;
  // Rebuilt rather than removeIndex(), which fails on the gaps of sparse arrays.
  Json::Value rest(Json::arrayValue);
  for (Json::ArrayIndex i = 0; i < v.size(); ++i)
    if (static_cast<int64_t>(i) != index) rest.append(v[i]);
  v.swap(rest);
  return true;
}

}  // namespace korvath::json
