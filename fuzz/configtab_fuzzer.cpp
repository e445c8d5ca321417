// Motion configuration files from outside: any bytes read as "config.txt"
// and as "config.bin" must load cleanly, and the table written to
// "config.bin" must read back to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/fuzzinput.h"
#include "prep/config/configtab.h"

namespace {

std::string Slurp(const char* path) {
  std::string bytes;
  if (FILE* f = std::fopen(path, "rb")) {
    for (int c; (c = std::fgetc(f)) != EOF;) bytes.push_back(static_cast<char>(c));
    std::fclose(f);
  }
  return bytes;
}

void CheckRoundTrip(const std::string& scratch) {
  const std::string a = scratch + ".a", b = scratch + ".b";
  if (!ConfigTable::WriteBinary(a.c_str())) return;
  ConfigTable::Clear();
  if (FILE* f = std::fopen(a.c_str(), "rb")) {
    ConfigTable::ReadBinary(f);
    std::fclose(f);
  }
  ConfigTable::WriteBinary(b.c_str());
  if (Slurp(a.c_str()) != Slurp(b.c_str())) {
    std::fprintf(stderr, "config.bin does not read back to itself\n");
    __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzinput::SetUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = fuzzinput::AsFile(data, size, ".cfg");
  for (int binary = 0; binary <= 1; ++binary) {
    ConfigTable::Clear();
    FILE* f = std::fopen(path.c_str(), binary ? "rb" : "r");
    if (!f) return 0;
    if (binary)
      ConfigTable::ReadBinary(f);
    else
      ConfigTable::ReadText(f);
    std::fclose(f);
    CheckRoundTrip(path);
  }
  ConfigTable::Clear();
  return 0;
}
