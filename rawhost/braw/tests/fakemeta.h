// An in-memory metadata iterator and arrays with the library's variant
// functions, for tests of the conversion and of fuzzing it.
#pragma once

#include <string>
#include <vector>

#include "rawhost/braw/bmdmeta.h"

struct BmdSafeArray {
  BmdVariantType type;
  // Set freely by a test and not checked against bytes, so bounds can contradict the data.
  long lower, upper;
  std::vector<unsigned char> bytes;
  // What the functions below answer; they fill in their output even when the result is a failure.
  BmdResult accessResult = kBmdOk, typeResult = kBmdOk, boundResult = kBmdOk;
};

namespace fakebraw {

inline BmdResult VariantInit(BmdVariant* v) {
  v->vt = kBmdVariantEmpty;
  v->uint32Value = 0;
  return kBmdOk;
}
inline BmdResult GetVartype(BmdSafeArray* a, BmdVariantType* t) {
  *t = a->type;
  return a->typeResult;
}
// Shares boundResult with GetUBound, so both bounds fail together.
inline BmdResult GetLBound(BmdSafeArray* a, uint32_t, long* b) {
  *b = a->lower;
  return a->boundResult;
}
inline BmdResult GetUBound(BmdSafeArray* a, uint32_t, long* b) {
  *b = a->upper;
  return a->boundResult;
}
inline BmdResult AccessData(BmdSafeArray* a, void** data) {
  *data = a->bytes.data();
  return a->accessResult;
}

// The order must follow the members of BmdVariantFns, since the braces fill them by position.
inline BmdVariantFns VariantFns() {
  return {VariantInit, GetVartype, GetLBound, GetUBound, AccessData};
}

struct Entry {
  std::string key;
  BmdVariant value;
  BmdResult dataResult = kBmdOk;
};

class MetadataIterator : public IBlackmagicRawMetadataIterator {
 public:
  explicit MetadataIterator(std::vector<Entry> entries) : entries(std::move(entries)) {}
  BmdResult QueryInterface(const uint8_t*, void**) override { return kBmdNotImplemented; }
  // Counts nothing and never deletes: the test owns the iterator and may keep it on the stack.
  uint32_t AddRef() override { return 1; }
  uint32_t Release() override { return 1; }
  // Succeeds even past the last entry; the end shows only when GetKey or GetData fails. While
  // stuck, the same entry keeps answering.
  BmdResult Next() override {
    if (stuck) return kBmdFail;
    ++at;
    return kBmdOk;
  }
  BmdResult GetKey(BmdString* key) override {
    if (at >= entries.size()) return kBmdFail;
    *key = entries[at].key.c_str();
    return kBmdOk;
  }
  BmdResult GetData(BmdVariant* data) override {
    if (at >= entries.size()) return kBmdFail;
    *data = entries[at].value;
    // The value is delivered even when the entry's result is a failure.
    return entries[at].dataResult;
  }

  std::vector<Entry> entries;
  size_t at = 0;
  bool stuck = false;  // Next fails while keys still answer
};

}  // namespace fakebraw
