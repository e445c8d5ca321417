// ImgMetadata: the metadata pairs of an image. On its own so that programs
// without the image buffers (the camera-raw helpers) can carry it.
#pragma once

#include "core/base/tab.h"

// The key/value metadata of a buffer: unique keys kept in strcmp order,
// both strings copies owned by the list.
class ImgMetadata {
public:
  struct Entry {
    char* key;
    char* value;
  };

  ImgMetadata() = default;
  ImgMetadata(const ImgMetadata&) = delete;
  ImgMetadata& operator=(const ImgMetadata&) = delete;
  ~ImgMetadata();

  int Count() const { return entries.Count(); }
  // Asserts "(unsigned int)idx < (unsigned int)cnt" outside 0..Count()-1.
  const char* Key(int idx) const { return entries[idx]->key; }
  const char* Value(int idx) const { return entries[idx]->value; }
  // The value under key, or null when absent.
  const char* Find(const char* key) const;
  // Replaces the value of an existing key in place, else inserts in order.
  void Set(const char* key, const char* value);
  // Frees every entry with its key and value, and the entry array.
  void Clear();

private:
  // Index of the key, or -(insertion point) - 1 when absent.
  int Search(const char* key) const;

  Tab<Entry*> entries;
};
