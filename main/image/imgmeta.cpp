/*
 * Keeps metadata as a sorted array of heap-allocated pairs, each owning its two strings. Find and
 * Set both rely on the binary search in Search, which works only while the array stays in strcmp
 * order; Set keeps that order by inserting where Search says.
 */
#include "image/imgmeta.h"

#include <cstring>

namespace {

char* CopyText(const char* text) {
  size_t n = std::strlen(text) + 1;
  char* copy = new char[n];
  std::memcpy(copy, text, n);
  return copy;
}

}  // namespace

ImgMetadata::~ImgMetadata() { Clear(); }

void ImgMetadata::Clear() {
  for (Entry* e : entries) {
    delete[] e->key;
    delete[] e->value;
    delete e;
  }
  entries.Release();
}

int ImgMetadata::Search(const char* key) const {
  int lo = 0, hi = entries.Count() - 1;
  while (lo <= hi) {
    int mid = (lo + hi) / 2;
    int c = std::strcmp(entries.Items()[mid]->key, key);
    if (c == 0) return mid;
    if (c < 0)
      lo = mid + 1;
    else
      hi = mid - 1;
  }
  // The extra -1 keeps "insert at 0" apart from "found at 0". With keys "a" and "c", looking for
  // "b" ends at lo = 1 and returns -2, which Set turns back into position 1.
  return -lo - 1;
}

const char* ImgMetadata::Find(const char* key) const {
  int i = Search(key);
  return i >= 0 ? entries.Items()[i]->value : nullptr;
}

void ImgMetadata::Set(const char* key, const char* value) {
  int i = Search(key);
  if (i >= 0) {
    // Copied before the old text is freed, so value may point into the very entry being replaced.
    char* copy = CopyText(value);
    delete[] entries.Items()[i]->value;
    entries.Items()[i]->value = copy;
    return;
  }
  Entry* e = new Entry{CopyText(key), CopyText(value)};
  entries.InsertAt(-i - 1, e);
}
