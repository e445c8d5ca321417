/*
 * The setter and the getter share one function-local string, built on first use.
 */
#include "ui/oglfont_standin.h"

namespace {
Str& Path() {
  static Str path;
  return path;
}
}  // namespace

void OGLFont::SetLanguageFile(const char* path) { Path().Set(path); }
const Str& OGLFont::LanguageFile() { return Path(); }
