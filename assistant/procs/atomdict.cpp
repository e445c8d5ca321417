#include "assistant/procs/atomdict.h"

#include <bit>
#include <cstdint>
#include <cstring>

#include "assistant/procs/atom.h"

namespace {

// memcmp's sign over n bytes, eight at a time in place: the texts are
// mostly short names sharing their first bytes, for which the library
// call costs more than the comparison.
int CompareBytes(const char* a, const char* b, int n) {
  for (; n >= 8; a += 8, b += 8, n -= 8) {
    uint64_t x, y;
    std::memcpy(&x, a, 8);
    std::memcpy(&y, b, 8);
    if (x == y) continue;
    // The first differing byte decides: the most significant read
    // big-endian.
    if constexpr (std::endian::native == std::endian::little) {
      x = __builtin_bswap64(x);
      y = __builtin_bswap64(y);
    }
    return x < y ? -1 : 1;
  }
  for (; n > 0; ++a, ++b, --n)
    if (*a != *b) return static_cast<unsigned char>(*a) < static_cast<unsigned char>(*b) ? -1 : 1;
  return 0;
}

int CompareTextKind(const char* text, int len, const RCLAtom* kind, const RCLAtom* atom) {
  const char* other = atom->Text();
  // Most comparisons on the way down differ at the first byte.
  if (len > 0 && atom->Len() > 0 && text[0] != other[0])
    return static_cast<unsigned char>(text[0]) < static_cast<unsigned char>(other[0]) ? -1 : 1;
  const int n = len < atom->Len() ? len : atom->Len();
  int c = CompareBytes(text, other, n);
  if (c == 0) c = len < atom->Len() ? -1 : len > atom->Len() ? 1 : 0;
  if (c != 0) return c;
  const auto a = reinterpret_cast<uintptr_t>(kind), b = reinterpret_cast<uintptr_t>(atom->Kind());
  return a < b ? -1 : a > b ? 1 : 0;
}

}  // namespace

// memcmp over the shorter length, then the shorter first: strcmp's order
// for texts without zero bytes, without a strlen.
int AtomTextKindCompare(const void* a, const void* b) {
  const auto* x = static_cast<const RCLAtom*>(a);
  return CompareTextKind(x->Text(), x->Len(), x->Kind(), static_cast<const RCLAtom*>(b));
}

void RCLAtomDeleter(void* atom, void* dict) {
  static_cast<RCLAtom*>(atom)->RemoveHolder(static_cast<RCLDict*>(dict));
}

RCLDict::RCLDict() : index(AtomTextKindCompare, true) {}

RCLDict::~RCLDict() {
  // The atoms nobody holds would be lost with the dictionary: a reference
  // taken on each first keeps an atom whose kind dies along the way from
  // going twice, and the last release frees the unheld ones.
  Tab<RCLAtom*> atoms;
  if (index.root)
    index.root->FreeStorage([](void* item, void* out) { static_cast<Tab<RCLAtom*>*>(out)->Add(static_cast<RCLAtom*>(item)); },
                            &atoms);
  index.Clear();
  for (RCLAtom* a : atoms) {
    a->AddRef();
    RCLAtomDeleter(a, this);
  }
  for (RCLAtom* a : atoms) Release(a);
}

// The lookup walks the nodes itself, comparing the text and kind given:
// no probe atom is made (a probe would copy the text, and would take and
// drop a reference on a kind that nothing else holds, killing it).
RCLAtom* RCLDict::FindNoAdd(const char* text, int len, RCLAtom* kind) const {
  for (RCLTreez* n = index.root; n;) {
    // The children are on their way while this atom's text is compared.
    __builtin_prefetch(n->left);
    __builtin_prefetch(n->right);
    auto* atom = static_cast<RCLAtom*>(n->item);
    const int c = CompareTextKind(text, len, kind, atom);
    if (c == 0) return atom;
    n = c < 0 ? n->left : n->right;
  }
  return nullptr;
}

// One descent: a missing atom is filed where its search ended.
RCLAtom* RCLDict::Find(const char* text, int len, RCLAtom* kind) {
  RCLTreez* node = index.FindOrAdd(
      [&](const void* item) { return CompareTextKind(text, len, kind, static_cast<const RCLAtom*>(item)); },
      [&]() -> void* {
        auto* atom = new RCLAtom(text, len, kind);
        atom->AddHolder(this);
        return atom;
      });
  return static_cast<RCLAtom*>(node->item);
}

RCLAtom* RCLDict::Find(const char* text, RCLAtom* kind) {
  return Find(text, static_cast<int>(std::strlen(text)), kind);
}

void RCLDict::AtomDying(RCLAtom* atom) { index.Remove(atom); }
