#include "assistant/shell/options.h"

#include <cstdlib>
#include <cstring>

ParluneOptions TheParluneOptions;

namespace {
void (*gPortDrawer)(int) = nullptr;
}

void SetPortDrawer(void (*draw)(int seed)) { gPortDrawer = draw; }

void DrawPortAndPin(int seed) {
  if (gPortDrawer) gPortDrawer(seed);
}

int ParsePortWord(const char* word) {
  if (!word || !*word) return 0;
  long value = 0;
  for (const char* p = word; *p; ++p) {
    if (*p < '0' || *p > '9') return 0;
    value = value * 10 + (*p - '0');
    if (value > 65535) return 0;
  }
  return static_cast<int>(value);
}

int ParseNumberWord(const char* word) { return word ? std::atoi(word) : 0; }

void ParseParluneOptions(int argc, char** argv, ParluneOptions* out) {
  for (int i = 1; i < argc; ++i) {
    const char* w = argv[i];
    const bool hasOne = i + 1 < argc;
    if (std::strcmp(w, "-pin") == 0 && hasOne) {
      out->pin = argv[++i];
    } else if ((std::strcmp(w, "-port") == 0 || std::strcmp(w, "-l") == 0) && hasOne) {
      out->port = ParsePortWord(argv[++i]);
    } else if (std::strcmp(w, "-c") == 0 && hasOne) {
      out->console = ParseNumberWord(argv[++i]);
    } else if (std::strcmp(w, "-at") == 0 && i + 2 < argc) {
      out->x = ParseNumberWord(argv[i + 1]);
      out->y = ParseNumberWord(argv[i + 2]);
      i += 2;
    } else if (std::strcmp(w, "-run") == 0 && hasOne) {
      out->runFile = argv[++i];
    } else if (std::strcmp(w, "-min") == 0) {
      out->minimized = 1;
    }
  }
}
