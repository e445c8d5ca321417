// StringList: owned texts, each with an int (the engine only adds 0).
#pragma once

#include "core/base/tab.h"

class StringList {
 public:
  StringList() = default;
  ~StringList();
  StringList(const StringList&) = delete;
  StringList& operator=(const StringList&) = delete;

  // Appends a copy of the text and the value; always 1.
  int Add(const char* text, int value);
  // Puts a copy of the text and the value before the first one.
  void Prepend(const char* text, int value);
  // Frees every text; the arrays stay.
  void Clear();
  bool Contains(const char* text) const;

  int Count() const { return texts.Count(); }
  const char* Text(int i) const { return texts[i]; }
  int Value(int i) const { return values[i]; }

 private:
  Tab<char*> texts;
  Tab<int> values;
};
