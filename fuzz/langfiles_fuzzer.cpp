// Language files from outside: a tooltip translation file (".csv") and an
// XML document (community language files, window layouts) read from the
// same bytes. Either reader must take any input without fault; what the
// translation file stores must be well-formed UTF-8 that text layout
// accepts; an XML document that read must also be writable.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "fuzz/fuzzinput.h"
#include "script/text/utf8.h"
#include "script/text/xmlnode.h"
#include "ui/panels/ctplang.h"
#include "ui/panels/translate.h"

namespace {

// Entries that lines can name: hashes and keys the seeds use.
const ToolTipRow kRows[] = {{1, "one"}, {2, "two"}, {7, "seven"}, {0, nullptr}};
ToolTipTable gRows("fuzz_rows", kRows);
NamedToolTip gNamed("fuzz_named", "named");

bool WellFormed(const char* text) {
  for (const char* p = text; *p;) {
    int length = 1;
    const int cp = DecodeUtf8Char(p, &length);
    if (cp < 0 || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    p += length;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzinput::SetUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* csv = fuzzinput::AsFile(data, size, ".csv");
  TheTranslations.Clear();
  TheTranslations.Gather();
  TheTranslations.SortByName();
  TheTranslations.ReadFile(csv);
  TheTranslations.SortFull();
  for (int i = 0; i < TheTranslations.Count(); ++i) {
    const char* t = TheTranslations.Entry(i).translated;
    if (t && !WellFormed(t)) {
      std::fprintf(stderr, "a translation is not well-formed UTF-8: %s\n", t);
      __builtin_trap();
    }
  }

  const char* xml = fuzzinput::AsFile(data, size, ".xml");
  XmlNode node;
  if (node.ReadFile(xml)) {
    std::string out = std::string(xml) + ".out";
    if (node.WriteFile(out.c_str()) != 1) __builtin_trap();
    XmlNode copy;
    copy.CopyFrom(node);
  }
  CtpLanguage language;
  language.Load(xml);
  return 0;
}
