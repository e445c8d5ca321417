// Typed requests and command files come from the user and from files: the
// tokenizer must take any bytes. Every token is a word, number or string
// atom whose text holds no raw invalid byte, the list holds one reference
// on each, and dropping the list gives back every atom it made.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "assistant/engine/stock.h"
#include "assistant/engine/world.h"
#include "script/text/utf8.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static RCLWorld* world = new RCLWorld();
  const int before = world->dict->Count();
  // A text ends at its first zero byte, as every text the tokenizer gets.
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  RString text(bytes.c_str());
  {
    RAtomList out;
    const int n = world->Tokenize(text, out);
    Check(n == out.Count());
    for (int i = 0; i < n; ++i) {
      RCLAtom* a = out[i];
      Check(a->Kind() == Stock(kStockWord) || a->Kind() == Stock(kStockNumber) || a->Kind() == Stock(kStockString));
      Check(a->Refs() >= 1);
      for (const char* p = a->Text(); *p;) {
        int len = 0;
        Check(DecodeUtf8Char(p, &len) >= 0);
        p += len;
      }
    }
  }
  Check(world->dict->Count() == before);
  return 0;
}
