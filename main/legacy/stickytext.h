// The items of an older version's remembered script-dialog settings
// ("sticky" files): a type token, a value name and a value, separated by
// white space. Outside input: any text parses or is skipped.
#pragma once

#include <string>
#include <vector>

struct StickyItem {
  std::string name;    // at most 8100 bytes
  bool isText = false;
  std::string text;    // type "s": the hex pairs' bytes (zero bytes dropped), at most 8191
  double number = 0;   // type "d"
};

// Items of other types are skipped to the end of their line; a "d" value
// that does not read is 0, and what stands there is read as the next item.
std::vector<StickyItem> ParseStickyText(const std::string& text);
