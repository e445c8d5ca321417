/*
 * Measures, cuts, joins, compares and shows texts read from fixed item positions of a call. The
 * cutting procedures turn a count into a start and a length and leave the clamping to one helper
 * that works in code points, while the tests work on bytes. Four of the tests are the plain
 * negation of the other four. Results are new values, except that showing a text returns null and
 * fills the world's lists instead.
 */
#include "assistant/procs/strings.h"

#include <cstring>

#include "assistant/engine/world.h"
#include "assistant/engine/xtree.h"
#include "assistant/procs/contract.h"
#include "assistant/procs/procargs.h"
#include "script/text/utf8.h"

namespace {

RCLXTree* StringValue(RCLWorld* w, const char* text) {
  return new RCLXTree(kXTerminal, w->NewString(text));
}

// The code points [from, from + count) of the text, clamped to it; an
// invalid byte is one character and comes back as the same byte.
RCLXTree* Characters(RCLWorld* w, const char* text, int64_t from, int64_t count) {
  Tab<int> cps;
  Utf8ToCodePoints(text, cps);
  const int64_t n = cps.Count();
  // from is clamped first because the limit for count depends on it. Comparing count with n -
  // from, not from + count with n, lets callers pass INT64_MAX for "to the end" without overflow.
  from = from < 0 ? 0 : from > n ? n : from;
  count = count < 0 ? 0 : count > n - from ? n - from : count;
  Tab<int> kept;
  for (int64_t i = from; i < from + count; ++i) kept.Add(cps[static_cast<int>(i)]);
  Str out;
  CodePointsToUtf8(kept, out);
  return StringValue(w, out);
}

// Bytes of multibyte characters lie outside a to z and stay as they are, so é and É differ.
char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

bool SameBytes(const char* a, const char* b, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (Upper(a[i]) != Upper(b[i])) return false;
  return true;
}

bool Contains(const char* text, const char* part) {
  const size_t l = std::strlen(text), m = std::strlen(part);
  if (l < m) return false;
  // An empty part is found at once: at p 0 there are no bytes to compare.
  for (size_t p = 0; p + m <= l; ++p)
    if (SameBytes(text + p, part, m)) return true;
  return false;
}

bool StartsWith(const char* text, const char* part) {
  const size_t l = std::strlen(text), m = std::strlen(part);
  return l >= m && SameBytes(text, part, m);
}

bool EndsWith(const char* text, const char* part) {
  const size_t l = std::strlen(text), m = std::strlen(part);
  // The length test must come first, or text + l - m would point before the text.
  return l >= m && SameBytes(text + l - m, part, m);
}

bool Equal(const char* a, const char* b) {
  const size_t l = std::strlen(a);
  return l == std::strlen(b) && SameBytes(a, b, l);
}

// The tests read the first and the last item.
const char* First(const RCLXTree* call) { return ArgTextAt(call, 0); }
// Taking the last item by count lets rules with different numbers of words in between share these
// tests.
const char* Last(const RCLXTree* call) { return ArgTextAt(call, call ? call->Count() - 1 : 0); }

}  // namespace

RCLXTree* STRsay(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* w) {
  const char* text = ArgTextAt(call, 1);
  Str shown;
  shown.Printf("`%s`", text);
  w->showList.Add(shown, 0);
  // The text goes in as one entry between the spoken words, and nothing is queued for speech while
  // it is off.
  if (w->speechOn)
    for (const char* word : {"the", "string", "quote", text, "unquote"}) w->sayList.Add(word, 0);
  return nullptr;
}

RCLXTree* STRlength(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* w) {
  return new RCLXTree(kXTerminal, w->NewNumber(UTF8CharCount(ArgTextAt(call, 2))));
}

RCLXTree* STRhead(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* w) {
  const int64_t n = ArgCount(ProcArg(call, 1));
  // A negative count gives the whole text.
  return Characters(w, ArgTextAt(call, 4), 0, n < 0 ? INT64_MAX : n);
}

RCLXTree* STRtail(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* w) {
  const int64_t n = ArgCount(ProcArg(call, 1));
  const char* text = ArgTextAt(call, 4);
  const int64_t chars = UTF8CharCount(text);
  // For "hello", 2 starts at 5 - 2 = 3 and gives "lo", while -2 skips two characters and gives
  // "llo". With 9 the start is -4, which Characters clamps to 0, giving the whole text.
  return n > 0 ? Characters(w, text, chars - n, n) : Characters(w, text, -n, INT64_MAX);
}

RCLXTree* STRxhead(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* w) {
  const int64_t n = ArgCount(ProcArg(call, 4));
  const char* text = ArgTextAt(call, 7);
  const int64_t chars = UTF8CharCount(text);
  // For "hello", 2 leaves "llo"; -2 starts at 3 for two characters and gives "lo".
  return n >= 0 ? Characters(w, text, n, INT64_MAX) : Characters(w, text, chars + n, -n);
}

RCLXTree* STRxtail(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* w) {
  const int64_t n = ArgCount(ProcArg(call, 4));
  const char* text = ArgTextAt(call, 7);
  // For "hello", 2 keeps 5 - 2 = 3 characters, "hel". A count beyond the length goes negative here
  // and is clamped to an empty text.
  return Characters(w, text, 0, n < 0 ? INT64_MAX : UTF8CharCount(text) - n);
}

RCLXTree* STRcat(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* w) {
  const RCLXTree* list = ProcArg(call, 1);
  Str joined;
  // A missing list joins to an empty text, not to an error.
  for (int i = 0; list && i < list->Count(); ++i) joined.Append(ArgText(list->Child(i)));
  return StringValue(w, joined);
}

RCLXTree* STRcat2(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* w) {
  Str joined(ArgTextAt(call, 0));
  joined.Append(ArgTextAt(call, 3));
  return StringValue(w, joined);
}

RCLXTree* STRcontain(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld*) {
  return YesNoValue(Contains(First(call), Last(call)));
}
RCLXTree* STRncontain(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld*) {
  return YesNoValue(!Contains(First(call), Last(call)));
}
RCLXTree* STRstarts(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld*) {
  return YesNoValue(StartsWith(First(call), Last(call)));
}
RCLXTree* STRnstarts(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld*) {
  return YesNoValue(!StartsWith(First(call), Last(call)));
}
RCLXTree* STRends(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld*) {
  return YesNoValue(EndsWith(First(call), Last(call)));
}
RCLXTree* STRnends(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld*) {
  return YesNoValue(!EndsWith(First(call), Last(call)));
}
RCLXTree* STRcmpeq(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld*) {
  return YesNoValue(Equal(First(call), Last(call)));
}
RCLXTree* STRcmpne(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld*) {
  return YesNoValue(!Equal(First(call), Last(call)));
}
