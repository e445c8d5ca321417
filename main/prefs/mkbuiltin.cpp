// Writes the presets the program ships as its built-in source, with the
// program's own writer, so the file always matches the factory defaults of
// this build. The build runs it once per change; the argument is the output
// file ("builtin_presets.json" in the staged support folder).
#include <cstdio>
#include <cstdlib>

#include "core/base/str.h"
#include "prefs/wfpstore.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s output-file\n", argv[0]);
    return 2;
  }
  // The factory values only: the builder's own preset files stay out of it
  // (without folders the standard sources have no files).
  unsetenv(kFacilityPresetsEnv);
  unsetenv(kUserPresetsEnv);
  WFPStore::Create();
  Str error;
  // Without times, so that an unchanged build writes the same text.
  const int ok = TheWFPStore->WriteSourceFile(0, WFSRC_BUILTIN, argv[1], nullptr, &error, 1);
  if (!ok) std::fprintf(stderr, "%s: %s\n", argv[1], error.Text());
  return ok ? 0 : 1;
}
