/*
 * Turns a script's text into tokens, one for each call of Next, from a single buffer and a read
 * position. Loading text replaces the buffer and puts the position back at the start, so one lexer
 * can read several scripts in turn. Next skips blanks and comments, then picks the token's kind
 * from the first character left.
 */
#include "script/tamsellex_standin.h"

#include <cctype>
#include <cstdio>

bool TamselLexer::OpenScript(const char* path) {
  FILE* f = std::fopen(path, "rb");
  if (!f) return false;
  std::string all;
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0 && all.size() < (16u << 20)) all.append(buf, n);
  std::fclose(f);
  OpenText(all);
  return true;
}

void TamselLexer::OpenText(const std::string& t) {
  text = t;
  at = 0;
}

TamselToken TamselLexer::Next() {
  TamselToken token;
  for (;;) {
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
    if (text.compare(at, 2, "//") == 0) {
      while (at < text.size() && text[at] != '\n') ++at;
    } else if (text.compare(at, 2, "/*") == 0) {
      const size_t end = text.find("*/", at + 2);
      at = end == std::string::npos ? text.size() : end + 2;
    } else {
      break;
    }
  }
  if (at >= text.size()) return token;
  const unsigned char c = static_cast<unsigned char>(text[at]);
  if (std::isalpha(c) || c == '_') {
    const size_t start = at;
    while (at < text.size() && (std::isalnum(static_cast<unsigned char>(text[at])) || text[at] == '_')) ++at;
    token.kind = TamselToken::kIdentifier;
    token.text = text.substr(start, at - start);
  } else if (std::isdigit(c)) {
    const size_t start = at;
    while (at < text.size() && (std::isalnum(static_cast<unsigned char>(text[at])) || text[at] == '.')) ++at;
    token.kind = TamselToken::kNumber;
    token.text = text.substr(start, at - start);
  } else if (c == '"') {
    token.kind = TamselToken::kString;
    for (++at; at < text.size() && text[at] != '"' && text[at] != '\n'; ++at) {
      // The backslash is dropped and the character after it kept as it is, so \" does not end the
      // string.
      if (text[at] == '\\' && at + 1 < text.size()) ++at;
      token.text.push_back(text[at]);
    }
    if (at < text.size() && text[at] == '"') ++at;
  } else {
    token.kind = TamselToken::kPunct;
    token.text = std::string(1, static_cast<char>(c));
    ++at;
  }
  return token;
}
