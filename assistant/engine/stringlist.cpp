/*
 * Keeps strdup copies of texts in step with their ints, and counts their bytes, terminators
 * included.
 */
#include "assistant/engine/stringlist.h"

#include <cstdlib>
#include <cstring>

StringList::~StringList() { Clear(); }

int StringList::Add(const char* text, int value) {
  // The test comes before the copy: with a bound of 4, "abc" (4 bytes) and one more text are kept,
  // and the next Add drops its text.
  if (bound && bytes > bound) {
    cut = true;
    return 1;
  }
  char* copy = strdup(text ? text : "");
  QM_ASSERT(copy != nullptr);
  bytes += std::strlen(copy) + 1;
  texts.Add(copy);
  values.Add(value);
  return 1;
}

void StringList::Prepend(const char* text, int value) {
  char* copy = strdup(text ? text : "");
  QM_ASSERT(copy != nullptr);
  bytes += std::strlen(copy) + 1;
  texts.InsertAt(0, copy);
  values.InsertAt(0, value);
}

void StringList::Clear() {
  for (char* t : texts) std::free(t);
  texts.Clear();
  values.Clear();
  bytes = 0;
  cut = false;
}

bool StringList::Contains(const char* text) const {
  for (const char* t : texts)
    if (std::strcmp(t, text) == 0) return true;
  return false;
}
