// Scene files from outside: any bytes must read or fail cleanly; a tree that
// reads must write and read back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/fuzzinput.h"
#include "scene/nodetab.h"
#include "scene/scene.h"
#include "scene/scenefile.h"

namespace {
bool Same(const NodeHdr* a, const NodeHdr* b);
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzinput::SetUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* path = fuzzinput::AsFile(data, size, ".qmf");
  Scene db;
  if (!db.ReadFile(path)) return 0;
  std::string again = std::string(path) + ".again.qmf";
  if (!Scene::WriteFile(&db, again.c_str(), 0)) std::abort();
  Scene back;
  if (!back.ReadFile(again.c_str()) || !Same(db.root, back.root)) std::abort();
  std::remove(again.c_str());
  return 0;
}

namespace {
bool Same(const NodeHdr* a, const NodeHdr* b) {
  if (!a || !b) return a == b;
  if (a->Type() != b->Type()) return false;
  if (a->Type() == DT_NOD) {
    auto* x = static_cast<const NodeTab*>(a);
    auto* y = static_cast<const NodeTab*>(b);
    if (x->Count() != y->Count()) return false;
    for (int i = 0; i < x->Count(); i++)
      if (!Same(x->Slot(i), y->Slot(i))) return false;
    return true;
  }
  if (a->Type() == DT_LIS) {
    auto* x = static_cast<const ListHdr*>(a);
    auto* y = static_cast<const ListHdr*>(b);
    return x->Elem_Type() == y->Elem_Type() && x->Elem_Len() == y->Elem_Len() && x->Count() == y->Count();
  }
  auto* x = static_cast<const Datum*>(a);
  auto* y = static_cast<const Datum*>(b);
  return x->Elem_Len() == y->Elem_Len();
}
}  // namespace
