// The user's winlayout14.xml: any bytes that parse must be laid out, asked
// about (query mode, no windows) and checked whole within bounded work, and
// sizes from the file never overflow.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "fuzz/fuzzinput.h"
#include "scene/qili.h"
#include "script/text/xmlnode.h"
#include "ui/winlayout.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzinput::SetUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FILE* f = std::fopen(fuzzinput::AsFile(data, size, ".xml"), "rb");
  if (!f) return 0;
  XmlNode* doc = new XmlNode;
  const int ok = doc->ReadStream(f);
  std::fclose(f);
  if (!ok) {
    doc->Release();
    return 0;
  }
  QilI scene(1);
  scene.windowLayout = doc;
  const RECT r{0, 0, 1600, 1000};
  const XmlNode* root = doc->tag == "xml" && doc->ChildCount() == 1 ? doc->Child(0) : doc;
  for (int i = 0; i < root->ChildCount(); ++i) {
    const XmlNode* l = root->Child(i);
    LayoutConditionsMet(&scene, l, r);
    for (int c = 0; c < l->ChildCount(); ++c) {
      LayoutIsWhole(&scene, l->Child(c));
      RECT out{};
      LayoutElement(&scene, l->Child(c), r, &out);
    }
  }
  return 0;
}
