/*
 * Adds text at the end of a file, creating it if absent; a failed open writes nothing.
 */
#include <cstdio>

void SaveRules(const char* path, const char* text) {
  if (FILE* f = fopen(path, "a+")) {
    std::fputs(text, f);
    std::fclose(f);
  }
}
