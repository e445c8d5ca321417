#include "assistant/engine/stringlist.h"

#include <cstdlib>
#include <cstring>

StringList::~StringList() { Clear(); }

int StringList::Add(const char* text, int value) {
  char* copy = strdup(text ? text : "");
  QM_ASSERT(copy != nullptr);
  texts.Add(copy);
  values.Add(value);
  return 1;
}

void StringList::Prepend(const char* text, int value) {
  char* copy = strdup(text ? text : "");
  QM_ASSERT(copy != nullptr);
  texts.InsertAt(0, copy);
  values.InsertAt(0, value);
}

void StringList::Clear() {
  for (char* t : texts) std::free(t);
  texts.Clear();
  values.Clear();
}

bool StringList::Contains(const char* text) const {
  for (const char* t : texts)
    if (std::strcmp(t, text) == 0) return true;
  return false;
}
