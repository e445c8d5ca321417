// JSON and MessagePack documents from files and caches, read with a cap on
// their nesting. nlohmann's reader keeps its own stack, but copying,
// comparing and writing what it made recurse once per level, so a small
// file of nested arrays could exhaust the stack or be written back a
// thousand times larger. None of our formats nests deeper than seven.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

namespace ML::Util {

inline constexpr int kMaxJsonDepth = 16;

// Strict JSON (no comments). Bad syntax, and a document whose arrays and
// objects nest deeper than maxDepth, throw nlohmann's parse_error, the
// latter "... the document nests deeper than 16 levels".
nlohmann::json parseJson(const std::string& text, int maxDepth = kMaxJsonDepth);
// The same for a document in another of nlohmann's formats (MessagePack).
nlohmann::json parseJson(const uint8_t* bytes, size_t size, nlohmann::json::input_format_t format,
                         int maxDepth = kMaxJsonDepth);

}  // namespace ML::Util
