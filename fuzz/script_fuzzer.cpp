// Script text through the lexer and the parser: any bytes must lex and parse
// or be refused with a syntax error, without a fault or a leak, and the
// lexer must make progress on every token.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "fuzz/fuzzinput.h"
#include "script/tamsel.h"
#include "script/tmsref.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzinput::SetUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* path = fuzzinput::AsFile(data, size, ".tms");
  {
    Tamsel lexOnly(nullptr, 1);
    if (!lexOnly.OpenScript(path, 0)) return 0;
    size_t tokens = 0;
    while (lexOnly.NextToken() != 257) {
      // Every token of the input takes at least one of its bytes; a token
      // of a file it includes is that file's.
      if (lexOnly.includeFiles.Count() == 0 && ++tokens > size + 1) std::abort();
      lexOnly.lookahead->Release();
      lexOnly.lookahead = nullptr;
    }
  }
  Tamsel interp(nullptr, 0);
  if (!interp.OpenScript(path, 0)) return 0;
  if (interp.Parse() != (interp.program != nullptr)) std::abort();
  if (interp.program && interp.errorCount != 0) std::abort();
  return 0;
}
