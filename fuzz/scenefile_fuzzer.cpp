// Scene files from outside: any tree must read or fail cleanly; a tree that
// reads must write and read back the same. An input is the decompressed
// stream: it is gzipped before it is read, so that mutations reach the node
// encoding instead of dying in inflate.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzzinput.h"
#include "scene/memlimit.h"
#include "scene/nodetab.h"
#include "scene/scene.h"
#include "scene/scenefile.h"
#include "scene/tests/scenefixture.h"

namespace {
bool Same(const NodeHdr* a, const NodeHdr* b);

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzinput::SetUp();
  // Within the fuzzer's own memory limit, so that a tree too large is our
  // refusal rather than the fuzzer's.
  SetSceneReadLimit(int64_t{256} << 20);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> gz = scenefixture::Gzip(std::vector<uint8_t>(data, data + size));
  const char* path = fuzzinput::AsFile(gz.data(), gz.size(), ".qmf");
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
bool SameBytes(const uint8_t* a, const uint8_t* b, size_t n) {
  return n == 0 || std::memcmp(a, b, n) == 0;
}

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
    size_t bytes = static_cast<size_t>(x->Count()) * static_cast<size_t>(x->Elem_Len());
    return x->Elem_Type() == y->Elem_Type() && x->Elem_Len() == y->Elem_Len() &&
           x->Count() == y->Count() &&
           SameBytes(x->Default(), y->Default(), static_cast<size_t>(x->Elem_Len())) &&
           (x->Count() == 0 || SameBytes(x->Elem(0), y->Elem(0), bytes));
  }
  auto* x = static_cast<const Datum*>(a);
  auto* y = static_cast<const Datum*>(b);
  return x->Elem_Len() == y->Elem_Len() &&
         SameBytes(x->Data(), y->Data(), static_cast<size_t>(x->Elem_Len()));
}
}  // namespace
