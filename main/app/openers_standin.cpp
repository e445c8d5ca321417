/*
 * Appends each opened window's name to one function-static list, null as empty.
 */
#include "app/openers_standin.h"

std::vector<std::string>& RecordedToolWindows() {
  static std::vector<std::string> names;
  return names;
}

void OpenToolWindow(QilI*, const char* name) { RecordedToolWindows().push_back(name ? name : ""); }
