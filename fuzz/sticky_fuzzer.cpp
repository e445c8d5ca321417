// An older version's dialog settings and scripts: any text must parse or be
// skipped without a fault, and no item outgrows its limits.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/stickytext.h"
#include "fuzz/fuzzinput.h"
#include "script/tamsellex_standin.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzinput::SetUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text = fuzzinput::AsText(data, size);
  for (const StickyItem& item : ParseStickyText(text))
    if (item.name.empty() || item.name.size() > 8100 || item.text.size() > 8191) std::abort();
  TamselLexer lexer;
  lexer.OpenText(text);
  size_t tokens = 0;
  while (lexer.Next().kind != TamselToken::kEnd)
    if (++tokens > size + 1) std::abort();  // every token takes at least one byte
  return 0;
}
