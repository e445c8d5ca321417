// StringList: owned texts, each with an int (the engine only adds 0).
#pragma once

#include <cstddef>

#include "core/base/tab.h"

class StringList {
 public:
  StringList() = default;
  ~StringList();
  StringList(const StringList&) = delete;
  StringList& operator=(const StringList&) = delete;

  // Appends a copy of the text and the value; always 1. Past the bound the
  // list keeps no more texts and is marked cut instead.
  int Add(const char* text, int value);
  // Texts are kept while they hold at most this many bytes (0: no bound);
  // the first text past it is the last one kept.
  void Bound(size_t bytes) { bound = bytes; }
  // Whether a text was dropped since the last Clear.
  bool Cut() const { return cut; }
  // Puts a copy of the text and the value before the first one.
  void Prepend(const char* text, int value);
  // Frees every text; the arrays stay, the bound too.
  void Clear();
  bool Contains(const char* text) const;

  int Count() const { return texts.Count(); }
  const char* Text(int i) const { return texts[i]; }
  int Value(int i) const { return values[i]; }

 private:
  Tab<char*> texts;
  Tab<int> values;
  size_t bound = 0, bytes = 0;
  bool cut = false;
};
