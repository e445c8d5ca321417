/*
 * Parses a JSON text and flattens its top level into metadata pairs; nested values stay JSON text.
 * Parsing ends before the first pair is set, so malformed text throws without adding any.
 */
#include "rawhost/arri/arridescriptive.h"

#include <cstdio>
#include <map>
#include <stdexcept>
#include <nlohmann/json.hpp>

#include "image/imgmeta.h"

namespace arri {

namespace {

using nlohmann::json;

// Deeper documents are refused: their values are written out recursively.
constexpr int kMaxDepth = 256;

// Strings come out without quotes, anything else as compact JSON, such as true or [1,2].
std::string ValueText(const json& v) {
  return v.is_string() ? v.get<std::string>() : v.dump(-1, ' ', false);
}

double Number(const json& v) {
  if (!v.is_number())
    throw json::type_error::create(302, std::string("type must be number, but is ") + v.type_name(),
                                   &v);
  return v.get<double>();
}

void AddItem(const std::string& key, const json& value, ImgMetadata* pairs) {
  // A numerator of 2000 over a denominator of 1000 is stored as "2.000000". An object lacking
  // either member is stored as JSON under its own key.
  if (key == "lensSqueezeFactor" && value.is_object() && value.contains("numerator") &&
      value.contains("denominator")) {
    char text[64];
    std::snprintf(text, sizeof text, "%f",
                  Number(value["numerator"]) / Number(value["denominator"]));
    pairs->Set("anamorphicSqueeze", text);
    return;
  }
  const std::string text = ValueText(value);
  // Converters report an absent value as these.
  if (key.rfind("converter", 0) == 0 && (text == "-1" || text == "4294967.5")) return;
  if (text.empty()) return;
  pairs->Set(key.c_str(), text.c_str());
}

}  // namespace

void AddDescriptivePairs(const char* text, size_t length, ImgMetadata* pairs) {
  // Runs during parsing, so a document that is too deep is stopped before its tree is complete.
  // Returning true keeps each value.
  const json::parser_callback_t bounded = [](int depth, json::parse_event_t, json&) {
    if (depth > kMaxDepth) throw std::runtime_error("descriptive metadata nested too deeply");
    return true;
  };
  const json doc = json::parse(text, text + length, bounded, true, false);
  if (doc.is_object()) {
    // Members in byte-wise key order (the library's own order).
    std::map<std::string, const json*> members;
    // The map holds pointers into `doc`, which must outlive it.
    for (auto it = doc.begin(); it != doc.end(); ++it) members[it.key()] = &it.value();
    for (const auto& [key, value] : members) AddItem(key, *value, pairs);
  } else if (doc.is_array()) {
    // Array elements take their index as key: "0", "1" and so on.
    for (size_t i = 0; i < doc.size(); ++i) AddItem(std::to_string(i), doc[i], pairs);
  } else if (!doc.is_null()) {
    // A bare value goes under an empty key; null adds nothing.
    AddItem("", doc, pairs);
  }
}

}  // namespace arri
