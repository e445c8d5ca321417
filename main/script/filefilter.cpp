/*
 * Turns a script's extension list into a dialog filter: the words become patterns, and each entry
 * is appended as two NUL-ended texts. The NULs are part of the string, so its length must be used,
 * not a C string's.
 */
#include "script/filefilter.h"

#include <cstring>
#include <sstream>
#include <vector>

void AppendFileFilter(const char* description, const char* patterns, std::string* filter) {
  if (description && *description) {
    filter->append(description);
    filter->append(" Files");
  }
  filter->push_back('\0');
  if (patterns) filter->append(patterns);
  filter->push_back('\0');
}

namespace {

std::string Pattern(const std::string& word) { return word[0] == '.' ? "*" + word : "*." + word; }

}  // namespace

std::string ScriptFileFilter(const char* title, const char* extensions, bool save) {
  std::string filter;
  const std::string text = extensions ? extensions : "";
  if (text.find(' ') == std::string::npos) {
    if (!text.empty()) AppendFileFilter(title, Pattern(text).c_str(), &filter);
  } else {
    std::istringstream words(text);
    std::vector<std::string> list;
    for (std::string w; words >> w;) list.push_back(w);
    // For "png jpg" titled "Image", saving gives "png Files" with "*.png" and "jpg Files" with
    // "*.jpg"; opening gives "Image Files" with "*.png;*.jpg".
    if (save) {
      for (const std::string& w : list) AppendFileFilter(w.c_str(), Pattern(w).c_str(), &filter);
    } else {
      std::string all;
      for (const std::string& w : list) all += (all.empty() ? "" : ";") + Pattern(w);
      AppendFileFilter(title, all.c_str(), &filter);
    }
  }
  AppendFileFilter("", "", &filter);
  return filter;
}
