#include "assistant/procs/atomdict.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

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

// From byte `from` on, which both texts are known to share up to.
int CompareTextKindFrom(const char* text, int len, const RCLAtom* kind, const RCLAtom* atom, int from) {
  const char* other = atom->Text();
  const int n = len < atom->Len() ? len : atom->Len();
  int c = CompareBytes(text + from, other + from, n - from);
  if (c == 0) c = len < atom->Len() ? -1 : len > atom->Len() ? 1 : 0;
  if (c != 0) return c;
  const auto a = reinterpret_cast<uintptr_t>(kind), b = reinterpret_cast<uintptr_t>(atom->Kind());
  return a < b ? -1 : a > b ? 1 : 0;
}

int CompareTextKind(const char* text, int len, const RCLAtom* kind, const RCLAtom* atom) {
  const char* other = atom->Text();
  // Most comparisons on the way down differ at the first byte.
  if (len > 0 && atom->Len() > 0 && text[0] != other[0])
    return static_cast<unsigned char>(text[0]) < static_cast<unsigned char>(other[0]) ? -1 : 1;
  return CompareTextKindFrom(text, len, kind, atom, 0);
}

// The first eight bytes read big-endian, zeros past the end: two texts
// whose prefixes differ sort as the prefixes do (a text ending first has
// a zero where the other has a byte it lacks), so a node's copy of its
// atom's prefix decides most steps of a descent without the atom.
uint64_t Prefix(const char* text, int len) {
  unsigned char bytes[8] = {};
  std::memcpy(bytes, text, static_cast<size_t>(len < 8 ? len : 8));
  uint64_t key;
  std::memcpy(&key, bytes, 8);
  if constexpr (std::endian::native == std::endian::little) key = __builtin_bswap64(key);
  return key;
}

// The sought text against a node: its prefix first, the atom only when
// the prefixes tie (then the first min(8, lengths) bytes are shared).
struct Probe {
  const char* text;
  int len;
  const RCLAtom* kind;
  uint64_t prefix;

  Probe(const char* t, int n, const RCLAtom* k) : text(t), len(n), kind(k), prefix(Prefix(t, n)) {}
  int operator()(const RCLTreez* n) const {
    if (prefix != n->key) return prefix < n->key ? -1 : 1;
    const auto* atom = static_cast<const RCLAtom*>(n->item);
    int shared = len < atom->Len() ? len : atom->Len();
    if (shared > 8) shared = 8;
    return CompareTextKindFrom(text, len, kind, atom, shared);
  }
};

// An atom's text is a C string, copied up to its first zero: a length
// past one would file the atom under bytes its text lacks, out of order.
int TextLength(const char* text, int len) {
  const void* zero = len > 0 ? std::memchr(text, 0, static_cast<size_t>(len)) : nullptr;
  return zero ? static_cast<int>(static_cast<const char*>(zero) - text) : len;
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
  static_cast<RCLAtom*>(atom)->entry = nullptr;
}

RCLDict::RCLDict() : index(AtomTextKindCompare, true) {}

RCLDict::~RCLDict() {
  Settle();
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
  Settle();
  const Probe probe(text, TextLength(text, len), kind);
  for (RCLTreez* n = index.root; n;) {
    // The children are on their way while this node is compared.
    __builtin_prefetch(n->left);
    __builtin_prefetch(n->right);
    const int c = probe(n);
    if (c == 0) return static_cast<RCLAtom*>(n->item);
    n = c < 0 ? n->left : n->right;
  }
  return nullptr;
}

// One descent: a missing atom is filed where its search ended, its node
// keeping the prefix, the atom its node.
RCLAtom* RCLDict::Find(const char* text, int len, RCLAtom* kind) {
  return static_cast<RCLAtom*>(FindFrom(nullptr, text, len, kind)->item);
}

RCLTreez* RCLDict::FindFrom(RCLTreez* finger, const char* text, int len, RCLAtom* kind) {
  Settle();
  len = TextLength(text, len);
  const Probe probe(text, len, kind);
  RCLAtom* made = nullptr;
  auto make = [&]() -> void* {
    made = new RCLAtom(text, len, kind);
    made->AddHolder(this);
    return made;
  };
  RCLTreez* node = finger ? index.FindOrAddAfter(finger, probe, make) : index.FindOrAdd(probe, make);
  if (node->item == made) {
    node->key = probe.prefix;
    made->entry = node;
  }
  return node;
}

namespace {

// The bytes every text of the batch begins with (a listing's folder): a
// text that shares them all is passed over by one block comparison.
int SharedLead(const char* const* texts, const int* lens, int count) {
  int shared = count > 0 ? lens[0] : 0;
  for (int i = 1; i < count && shared > 0; ++i) {
    const int n = lens[i] < shared ? lens[i] : shared;
    if (n == shared && std::memcmp(texts[i], texts[0], static_cast<size_t>(n)) == 0) continue;
    int k = 0;
    while (k < n && texts[i][k] == texts[0][k]) ++k;
    shared = k;
  }
  return shared;
}

// One text of a batch, where it came in.
struct BatchText {
  uint64_t prefix;  // of the bytes past those all share
  const char* text;
  int len;
  int index;
};

// The batch in the index's order of texts (bytes, then the shorter
// first): past the bytes all share, by their next eight as one number,
// and only on a tie by the rest. Each keeps its text, which the filing
// then reads in this order without going back to the caller's arrays.
std::vector<BatchText> TextOrder(const char* const* texts, const int* lens, int count) {
  const int lead = SharedLead(texts, lens, count);
  std::vector<BatchText> entries(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i)
    entries[static_cast<size_t>(i)] = {Prefix(texts[i] + lead, lens[i] - lead), texts[i], lens[i], i};
  std::sort(entries.begin(), entries.end(), [lead](const BatchText& a, const BatchText& b) {
    if (a.prefix != b.prefix) return a.prefix < b.prefix;
    return std::string_view(a.text + lead, static_cast<size_t>(a.len - lead)) <
           std::string_view(b.text + lead, static_cast<size_t>(b.len - lead));
  });
  return entries;
}

}  // namespace

// In text order the texts are read out of their own order: each starts
// loading some filings ahead.
void RCLDict::FindMany(const char* const* texts, const int* lens, int count, RCLAtom* kind, RCLAtom** out) {
  constexpr int kAhead = 8;
  const std::vector<BatchText> order = TextOrder(texts, lens, count);
  RCLTreez* finger = nullptr;
  for (int k = 0; k < count; ++k) {
    if (k + kAhead < count) __builtin_prefetch(order[static_cast<size_t>(k + kAhead)].text);
    const BatchText& t = order[static_cast<size_t>(k)];
    finger = FindFrom(finger, t.text, t.len, kind);
    out[t.index] = static_cast<RCLAtom*>(finger->item);
  }
}

RCLAtom* RCLDict::Find(const char* text, RCLAtom* kind) {
  return Find(text, static_cast<int>(std::strlen(text)), kind);
}

void RCLDict::Settle() const {
  if (dead.empty()) return;
  index.RemoveNodes(dead.data(), static_cast<int>(dead.size()));
  dead.clear();
}

// The atom's own node is left for the next call to take out, unread: it
// is this dictionary's (the entry is set when the atom is filed and
// cleared when the dictionary goes), and a listing's dying atoms would
// each wait for it. Without one (never expected) the atom is searched for
// and taken out now.
void RCLDict::AtomDying(RCLAtom* atom) {
  RCLTreez* node = atom->entry;
  atom->entry = nullptr;
  if (node) {
    dead.push_back(node);
    return;
  }
  Settle();
  index.Remove(atom);
}
