// The fields of one usage-statistics record: keys and values, in the order
// of addition. One type for every floor, so the recorder above and the code
// below that reports through hooks hand the same lists around.
#pragma once

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "core/base/localefree.h"

class AnalyticsFields {
public:
  // The value printed with a printf format that takes one double.
  void Add(const char* key, const char* format, double value) {
    char text[64];
    CFormat(text, sizeof text, format, value);
    AddText(key, text);
  }
  void Add(const char* key, const char* value) { AddText(key, value); }
  void AddInt(const char* key, int value) {
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    AddText(key, text);
  }
  // A null value is an empty one.
  void AddText(const char* key, const char* value) {
    fields.emplace_back(key ? key : "", value ? value : "");
  }
  void Clear() { fields.clear(); }
  int Count() const { return static_cast<int>(fields.size()); }
  const char* Key(int i) const { return fields[i].first.c_str(); }
  const char* Value(int i) const { return fields[i].second.c_str(); }
  // Same keys and values in the same order, compared as texts.
  bool operator==(const AnalyticsFields& other) const { return fields == other.fields; }

  std::vector<std::pair<std::string, std::string>> fields;
};
