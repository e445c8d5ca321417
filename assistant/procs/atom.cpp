#include "assistant/procs/atom.h"

#include <cstdlib>
#include <cstring>

#include "assistant/engine/nodepool.h"
#include "core/base/assert.h"

namespace {
NodePool<sizeof(RCLAtom), alignof(RCLAtom), 256> gAtoms;
}  // namespace

void* RCLAtom::operator new(size_t size) {
  QM_ASSERT(size == sizeof(RCLAtom));
  return gAtoms.Take();
}

void RCLAtom::operator delete(void* atom) { gAtoms.Give(atom); }

RCLAtom::RCLAtom(const char* t, int len, RCLAtom* k) : text(t, len), kind(k) {
  if (kind) kind->AddRef();
}

RCLAtom::~RCLAtom() {
  Release(kind);
  if (holders != firstHolder) std::free(holders);
}

void RCLAtom::AddHolder(WeakAtomHolder* holder) {
  if (holderCount == holderCapacity) {
    const int32_t grown = holderCapacity + (holderCapacity * 3 / 8 > 8 ? holderCapacity * 3 / 8 : 8);
    auto* more = static_cast<WeakAtomHolder**>(
        std::realloc(holders == firstHolder ? nullptr : holders, static_cast<size_t>(grown) * sizeof *holders));
    QM_ASSERT(more != nullptr);
    if (holders == firstHolder) more[0] = firstHolder[0];
    holders = more;
    holderCapacity = grown;
  }
  holders[holderCount++] = holder;
}

void RCLAtom::RemoveHolder(WeakAtomHolder* holder) {
  for (int32_t i = 0; i < holderCount; ++i) {
    if (holders[i] == holder) {
      holders[i] = holders[--holderCount];
      return;
    }
  }
}

namespace {

// A colour's name keeps its packed number's order (blue first), which the
// rule files and the interning rely on; the user reads it as a web colour,
// red first, as "define color ... as web" takes it.
void ShowColour(unsigned packed, Str& out) {
  out.Printf("#%02X%02X%02X", packed & 255u, (packed >> 8) & 255u, (packed >> 16) & 255u);
}

}  // namespace

void RCLAtom::DisplayString(Str& out) const {
  const char* k = kind ? kind->Text() : "";
  if (std::strcmp(k, "@number") == 0)
    out.Printf("%lg", number);
  else if (std::strcmp(k, "@string") == 0)
    out.Printf("\"%s\"", Text());
  else if (std::strcmp(k, "@color") == 0)
    ShowColour(static_cast<unsigned>(number), out);
  else
    out = Text();
}

void Release(RCLAtom* atom) {
  if (!atom) return;
  if (atom->refcount-- > 1) return;
  // The holders are told while the atom is whole, so a dictionary still
  // finds it by text and kind.
  for (int32_t i = 0; i < atom->holderCount; ++i) atom->holders[i]->AtomDying(atom);
  delete atom;
}
