// Stand-in for the scripting language's lexer until the script core lands:
// enough of it to find the dialog calls of a script (identifiers, strings,
// numbers and single punctuation marks; comments skipped).
#pragma once

#include <string>

struct TamselToken {
  enum Kind { kEnd, kIdentifier, kString, kNumber, kPunct } kind = kEnd;
  std::string text;  // a string's text without its quotes, escapes resolved
};

class TamselLexer {
 public:
  // Reads the whole script (at most 16 MiB); false when it cannot be read.
  bool OpenScript(const char* path);
  void OpenText(const std::string& text);
  // The next token; kEnd at the end of the text.
  TamselToken Next();

 private:
  std::string text;
  size_t at = 0;
};
