#include "assistant/procs/atom.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "assistant/procs/atomdict.h"
#include "assistant/procs/atomlist.h"

namespace {

// A dictionary with two kinds it holds, as the world's stock table does.
class AtomTest : public testing::Test {
 protected:
  AtomTest() {
    ns = dict.Find("$namespace", nullptr);
    word = dict.Find("@word", ns);
    number = dict.Find("@number", ns);
    string = dict.Find("@string", ns);
    nonterm = dict.Find("@nonterminal", ns);
    kinds.Add(ns);
    kinds.Add(word);
    kinds.Add(number);
    kinds.Add(string);
    kinds.Add(nonterm);
  }
  RCLAtom* Word(const char* text) { return dict.Find(text, word); }
  RCLDict dict;
  RCLAtom *ns, *word, *number, *string, *nonterm;
  RAtomList kinds;
};

// Records what a dying atom still shows: holders are told while it is
// whole, its text and kind still there.
struct Watcher final : WeakAtomHolder {
  void AtomDying(RCLAtom* atom) override {
    seen.push_back(std::string(atom->Text()) + "/" + (atom->Kind() ? atom->Kind()->Text() : "-"));
  }
  std::vector<std::string> seen;
};

// FindMany over the texts, each its whole length.
std::vector<RCLAtom*> FindAll(RCLDict& dict, const std::vector<std::string>& texts, RCLAtom* kind) {
  std::vector<const char*> pointers;
  std::vector<int> lens;
  for (const std::string& t : texts) {
    pointers.push_back(t.data());
    lens.push_back(static_cast<int>(t.size()));
  }
  std::vector<RCLAtom*> out(texts.size());
  dict.FindMany(pointers.data(), lens.data(), static_cast<int>(texts.size()), kind, out.data());
  return out;
}

TEST_F(AtomTest, ReleaseKillsAtTheLastReference) {
  Release(nullptr);
  Watcher w;
  RCLAtom* fresh = Word("fresh");
  fresh->AddHolder(&w);
  Release(fresh);  // never referenced: dies at the first release
  EXPECT_EQ(w.seen, (std::vector<std::string>{"fresh/@word"}));
  EXPECT_EQ(dict.FindNoAdd("fresh", 5, word), nullptr) << "the dictionary, told first, dropped it";

  RCLAtom* held = Word("held");
  held->AddHolder(&w);
  for (int i = 0; i < 3; ++i) held->AddRef();
  Release(held);
  Release(held);
  EXPECT_EQ(held->Refs(), 1);
  EXPECT_EQ(w.seen.size(), 1u);
  Release(held);
  EXPECT_EQ(w.seen.size(), 2u);
}

TEST_F(AtomTest, DisplayTexts) {
  RCLAtom* half = dict.Find("half", number);
  half->number = 0.5;
  RCLAtom* big = dict.Find("big", number);
  big->number = 1e20;
  const struct {
    RCLAtom* atom;
    const char* shown;
  } kCases[] = {
      {half, "0.5"}, {big, "1e+20"}, {dict.Find("abc", string), "\"abc\""}, {dict.Find("_x", nonterm), "_x"},
      {Word("abc"), "abc"}, {word, "@word"},
  };
  for (const auto& c : kCases) {
    Str out;
    c.atom->DisplayString(out);
    EXPECT_STREQ(out.Text(), c.shown);
  }
}

TEST_F(AtomTest, OneAtomForEachTextAndKind) {
  RCLAtom* w = Word("frame");
  RCLAtom* n = dict.Find("frame", nonterm);
  EXPECT_NE(w, n);
  EXPECT_EQ(Word("frame"), w);
  EXPECT_EQ(dict.Find("frame", nonterm), n);
  const std::string inlineText(23, 'x'), heapText(24, 'x');
  RCLAtom* a = dict.Find(inlineText.c_str(), word);
  RCLAtom* b = dict.Find(heapText.c_str(), word);
  EXPECT_NE(a, b);
  EXPECT_EQ(dict.Find(inlineText.c_str(), word), a);
  EXPECT_EQ(dict.FindNoAdd(heapText.c_str(), 24, word), b);
  EXPECT_EQ(dict.FindNoAdd(heapText.c_str(), 23, word), a) << "the length given decides";
  EXPECT_EQ(a->Refs(), 0) << "an unreferenced atom stays in the dictionary";
}

TEST_F(AtomTest, ADeadPairComesBackAsANewAtom) {
  RCLAtom* a = Word("seven");
  a->number = 7;
  a->AddRef();
  Release(a);
  EXPECT_EQ(dict.FindNoAdd("seven", 5, word), nullptr);
  RCLAtom* again = Word("seven");
  EXPECT_EQ(again->number, 0);
}

// Thousands of atoms, texts of many lengths, the same texts in two kinds;
// a few, half or all die in a shuffled order, their entries leaving the
// index one by one or in one pass: the count is right at once, every
// survivor is still found as itself, every dead pair is gone.
TEST_F(AtomTest, SurvivorsStayFoundWhileOthersDie) {
  for (const size_t dying : {5, 3000, 6000}) {
    std::vector<RCLAtom*> atoms;
    for (int i = 0; i < 6000; ++i) {
      const std::string text = std::string(static_cast<size_t>(i % 19), 'x') + std::to_string(i / 2);
      RCLAtom* a = dict.Find(text.c_str(), static_cast<int>(text.size()), i % 2 ? word : string);
      a->AddRef();
      atoms.push_back(a);
    }
    const int before = dict.Count();
    std::mt19937 rng(7);
    std::vector<size_t> order(atoms.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::shuffle(order.begin(), order.end(), rng);
    std::vector<bool> dead(atoms.size());
    for (size_t k = 0; k < dying; ++k) dead[order[k]] = true;
    std::vector<std::string> texts;
    for (RCLAtom* a : atoms) texts.emplace_back(a->Text());
    for (size_t k = 0; k < dying; ++k) Release(atoms[order[k]]);
    EXPECT_EQ(dict.Count(), before - static_cast<int>(dying));
    for (size_t i = 0; i < atoms.size(); ++i) {
      RCLAtom* kind = i % 2 ? word : string;
      RCLAtom* found = dict.FindNoAdd(texts[i].data(), static_cast<int>(texts[i].size()), kind);
      ASSERT_EQ(found, dead[i] ? nullptr : atoms[i]) << texts[i] << ", " << dying << " dying";
    }
    for (size_t i = 0; i < atoms.size(); ++i)
      if (!dead[i]) Release(atoms[i]);
    EXPECT_EQ(dict.Count(), before - static_cast<int>(atoms.size()));
  }
}

// Texts at each edge of where they are kept (in the atom, the two slot
// sizes, the allocator), cut at a zero byte or at the length given, or
// read whole: each reads back as itself while others are made and freed
// around it.
TEST(AtomText, KeepsEveryLengthWhereverItLives) {
  std::vector<std::string> texts;
  for (const int n : {0, 1, 26, 27, 28, 62, 63, 64, 126, 127, 128, 129, 5000}) {
    std::string t;
    for (int i = 0; i < n; ++i) t.push_back(static_cast<char>('a' + (i * 7 + n) % 26));
    texts.push_back(t);
  }
  std::mt19937 rng(3);
  std::vector<std::unique_ptr<AtomText>> live;
  std::vector<std::string> expected;
  for (int round = 0; round < 2000; ++round) {
    const std::string& t = texts[rng() % texts.size()];
    const int form = static_cast<int>(rng() % 3);
    std::string with = t;
    int len = static_cast<int>(t.size());
    if (form == 1) {
      with += std::string(1, '\0') + "after the zero";
      len = static_cast<int>(with.size());
    } else if (form == 2) {
      len = -1;
    }
    live.push_back(std::make_unique<AtomText>(with.c_str(), len));
    expected.push_back(t);
    if (rng() % 3 == 0) {
      const size_t at = rng() % live.size();
      live.erase(live.begin() + static_cast<std::ptrdiff_t>(at));
      expected.erase(expected.begin() + static_cast<std::ptrdiff_t>(at));
    }
  }
  for (size_t i = 0; i < live.size(); ++i) {
    ASSERT_EQ(live[i]->Len(), static_cast<int>(expected[i].size())) << i;
    ASSERT_STREQ(live[i]->Text(), expected[i].c_str()) << i;
  }
  const AtomText cut("shot_0001.jpg", 4), none(nullptr, 3);
  EXPECT_STREQ(cut.Text(), "shot");
  EXPECT_STREQ(none.Text(), "");
  EXPECT_EQ(none.Len(), 0);
}

// Texts about each edge of where an atom keeps its text, some with a zero
// byte inside that the length given reaches past, so they file as the
// bytes before it.
std::vector<std::string> TextsAboutTheEdges(std::mt19937& rng) {
  std::vector<std::string> out;
  for (const int n : {0, 1, 8, 9, 26, 27, 28, 62, 63, 64, 126, 127, 128, 300}) {
    for (int variant = 0; variant < 4; ++variant) {
      std::string t(static_cast<size_t>(n), 'p');
      for (char& c : t) c = static_cast<char>("pq\x80"[rng() % 3]);
      if (variant == 3 && n > 0) t[rng() % t.size()] = '\0';
      out.push_back(t);
    }
  }
  return out;
}

// Finds, batches, lookups, holds and drops (one, a few, or many at once
// before the next call) in a seeded random order, against a map of what
// the dictionary should hold: each pair is one atom, found by every
// lookup while it lives, gone once its last reference goes, the count
// right after every step.
TEST_F(AtomTest, AnyOrderOfCallsAgreesWithAMap) {
  std::mt19937 rng(2027);
  const std::vector<std::string> texts = TextsAboutTheEdges(rng);
  struct Entry {
    RCLAtom* atom;
    int refs;
  };
  // Keyed by the kind's number, not its address: the same walk every run.
  RCLAtom* const kinds[] = {word, string};
  std::map<std::pair<std::string, int>, Entry> model;
  const int base = dict.Count();
  auto keyOf = [&](const std::string& t, RCLAtom* kind) {
    return std::make_pair(std::string(t.c_str()), kind == word ? 0 : 1);
  };
  auto expectFound = [&](const std::string& t, RCLAtom* kind, RCLAtom* got) {
    auto [at, fresh] = model.try_emplace(keyOf(t, kind), Entry{got, 0});
    ASSERT_EQ(got, at->second.atom) << "a second atom for one pair";
    if (fresh) {
      ASSERT_EQ(got->Len(), static_cast<int>(at->first.first.size()));
      ASSERT_EQ(std::memcmp(got->Text(), at->first.first.c_str(), at->first.first.size() + 1), 0);
      ASSERT_EQ(got->Kind(), kind);
    }
  };
  auto drop = [&](auto at) {
    Release(at->second.atom);
    if (--at->second.refs <= 0) model.erase(at);
  };
  for (int step = 0; step < 3000; ++step) {
    RCLAtom* kind = kinds[rng() % 2];
    const std::string& t = texts[rng() % texts.size()];
    const int op = static_cast<int>(rng() % 8);
    if (op <= 1) {
      ASSERT_NO_FATAL_FAILURE(
          expectFound(t, kind, dict.Find(t.data(), static_cast<int>(t.size()), kind)));
    } else if (op == 2) {
      // A listing's paths: all begin with its folder, at times one of them;
      // in a small listing the others often share more than the folder.
      std::vector<std::string> batch;
      for (int i = static_cast<int>(rng() % 2 ? rng() % 40 : rng() % 4); i > 0; --i)
        batch.push_back("shots/" + texts[rng() % texts.size()]);
      const std::vector<RCLAtom*> out = FindAll(dict, batch, kind);
      for (size_t i = 0; i < out.size(); ++i) ASSERT_NO_FATAL_FAILURE(expectFound(batch[i], kind, out[i]));
    } else if (op == 3) {
      const auto at = model.find(keyOf(t, kind));
      ASSERT_EQ(dict.FindNoAdd(t.data(), static_cast<int>(t.size()), kind),
                at == model.end() ? nullptr : at->second.atom);
    } else if (op <= 5 && !model.empty()) {
      auto at = std::next(model.begin(), static_cast<std::ptrdiff_t>(rng() % model.size()));
      at->second.atom->AddRef();
      ++at->second.refs;
    } else if (op == 6 && !model.empty()) {
      drop(std::next(model.begin(), static_cast<std::ptrdiff_t>(rng() % model.size())));
    } else if (op == 7) {
      // Up to half at once: past the share where the one pass takes over.
      for (size_t k = rng() % (model.size() / 2 + 1); k > 0 && !model.empty(); --k)
        drop(std::next(model.begin(), static_cast<std::ptrdiff_t>(rng() % model.size())));
    }
    ASSERT_EQ(dict.Count(), base + static_cast<int>(model.size())) << "step " << step;
  }
  for (const auto& [key, entry] : model) {
    ASSERT_EQ(
        dict.FindNoAdd(key.first.data(), static_cast<int>(key.first.size()), kinds[key.second]),
        entry.atom);
    ASSERT_STREQ(entry.atom->Text(), key.first.c_str());
  }
  while (!model.empty()) drop(model.begin());
  EXPECT_EQ(dict.Count(), base);
}

TEST(AtomDict, AtomsOutliveTheirDictionary) {
  RCLAtom* kept;
  RCLAtom* kind;
  {
    RCLDict dict;
    kind = dict.Find("@word", nullptr);
    kept = dict.Find("kept", kind);
    kept->AddRef();
    dict.Find("dropped", kind);
    EXPECT_EQ(kept->HolderCount(), 1);
  }
  EXPECT_EQ(kept->HolderCount(), 0);
  EXPECT_STREQ(kept->Kind()->Text(), "@word");
  Release(kept);  // calls into no dictionary
}

TEST(AtomDict, OrderIsTextThenKind) {
  RCLDict dict;
  RCLAtom* k = dict.Find("@k", nullptr);
  RCLAtom* none = dict.Find("ab", nullptr);
  RCLAtom* ab = dict.Find("ab", k);
  EXPECT_LT(AtomTextKindCompare(none, ab), 0) << "an atom without kind first";
  EXPECT_LT(AtomTextKindCompare(ab, dict.Find("abc", k)), 0);
  EXPECT_LT(AtomTextKindCompare(dict.Find("abc", k), dict.Find("b", k)), 0);
  EXPECT_GT(AtomTextKindCompare(dict.Find("b", k), ab), 0);
  EXPECT_EQ(AtomTextKindCompare(ab, ab), 0);
}

// Texts sharing a first byte are compared eight bytes at a time: the
// order stays strcmp's, bytes above 127 after the plain ones.
TEST(AtomDict, LongTextsKeepStrcmpOrder) {
  RCLDict dict;
  RCLAtom* k = dict.Find("@k", nullptr);
  const char* const kPairs[][2] = {
      {"trackerName1", "trackerName2"},  // past the first eight
      {"trackerNa", "trackerNb"},        // the byte after eight
      {"abcdefghz", "abcdefgh\xC3\xA9"}, // a byte above 127 after eight
      {"abcdefgz", "abcdefg\xC3"},       // and within eight
      {"abcdefgh", "abcdefghi"},         // a prefix first
      {"aBzzzzzz", "aCaaaaaa"},           // the first differing byte decides
      {"leftEye10000000000001", "leftEye10000000000010"},
  };
  for (const auto& p : kPairs) {
    RCLAtom *a = dict.Find(p[0], k), *b = dict.Find(p[1], k);
    ASSERT_LT(std::strcmp(p[0], p[1]), 0) << p[0];
    EXPECT_LT(AtomTextKindCompare(a, b), 0) << p[0];
    EXPECT_GT(AtomTextKindCompare(b, a), 0) << p[0];
    EXPECT_EQ(dict.Find(p[0], k), a);
  }
}

// Texts about the eight bytes that the index's nodes keep of each text:
// shorter, equal and longer, sharing them or not, bytes above 127. Each
// lookup finds its own atom, and none finds a text never made.
std::vector<std::string> TextsAboutEightBytes(std::mt19937& rng, int n) {
  static const char kBytes[] = {'a', 'b', '\x7f', '\x80', '\xff', '\x01'};
  std::vector<std::string> out;
  for (int i = 0; i < n; ++i) {
    std::string t = i % 3 ? "shot_000" : "";
    for (int k = static_cast<int>(rng() % 12); k > 0; --k) t += kBytes[rng() % sizeof kBytes];
    out.push_back(t);
  }
  return out;
}

TEST_F(AtomTest, LookupsAgreeWithTheOrderAboutTheKeptBytes) {
  std::mt19937 rng(99);
  const std::vector<std::string> made = TextsAboutEightBytes(rng, 4000), absent = TextsAboutEightBytes(rng, 4000);
  RAtomList held;
  for (const std::string& t : made) held.Add(dict.Find(t.data(), static_cast<int>(t.size()), word));
  for (size_t i = 0; i < made.size(); ++i) {
    RCLAtom* a = dict.FindNoAdd(made[i].data(), static_cast<int>(made[i].size()), word);
    ASSERT_NE(a, nullptr) << i;
    EXPECT_EQ(std::string(a->Text(), static_cast<size_t>(a->Len())), made[i]);
    EXPECT_EQ(dict.FindNoAdd(made[i].data(), static_cast<int>(made[i].size()), string), nullptr);
  }
  for (const std::string& t : absent) {
    if (std::find(made.begin(), made.end(), t) != made.end()) continue;
    EXPECT_EQ(dict.FindNoAdd(t.data(), static_cast<int>(t.size()), word), nullptr);
  }
}

// A batch gives the atoms Find gives one by one, in the batch's order:
// texts already filed, repeated in the batch, and of another kind.
TEST_F(AtomTest, FindManyGivesWhatFindGives) {
  std::mt19937 rng(5);
  const std::vector<std::string> texts = TextsAboutEightBytes(rng, 3000);
  RAtomList held;
  for (size_t i = 0; i < texts.size(); i += 7)
    held.Add(dict.Find(texts[i].data(), static_cast<int>(texts[i].size()), i % 2 ? word : string));
  const std::vector<RCLAtom*> batch = FindAll(dict, texts, word);
  for (RCLAtom* a : batch) held.Add(a);
  const int count = dict.Count();
  for (size_t i = 0; i < texts.size(); ++i) {
    EXPECT_EQ(batch[i], dict.Find(texts[i].data(), static_cast<int>(texts[i].size()), word)) << i;
    EXPECT_EQ(batch[i]->Kind(), word);
  }
  EXPECT_EQ(dict.Count(), count) << "the batch made every atom its texts need";
  EXPECT_TRUE(FindAll(dict, {}, word).empty());
  EXPECT_EQ(dict.Count(), count);
}

// A length past a zero byte finds the text up to the zero, which is all
// an atom's text keeps: the atom stays where its text sorts.
TEST_F(AtomTest, ALengthPastAZeroByteFindsTheTextBeforeIt) {
  RCLAtom* ab = Word("ab");
  EXPECT_EQ(dict.Find("ab\0cd", 5, word), ab);
  EXPECT_EQ(dict.FindNoAdd("ab\0zz", 5, word), ab);
  RCLAtom* cut = dict.Find("x\0", 2, word);
  EXPECT_STREQ(cut->Text(), "x");
  EXPECT_EQ(Word("x"), cut);
}

TEST_F(AtomTest, AtomListsGrowAndAssign) {
  std::vector<RCLAtom*> atoms;
  for (const char* t : {"a", "b", "c", "d", "e"}) atoms.push_back(Word(t));
  RAtomList five;
  std::vector<int> capacities{five.Capacity()};
  for (int i = 0; i < 10; ++i) {
    five.Add(atoms[static_cast<size_t>(i % 5)]);
    if (i == 0 || i == 4 || i == 9) capacities.push_back(five.Capacity());
  }
  EXPECT_EQ(capacities, (std::vector<int>{0, 4, 9, 16}));
  RAtomList src;
  for (RCLAtom* a : atoms) src.Add(a);
  RAtomList nine;
  for (int i = 0; i < 6; ++i) nine.Add(atoms[0]);
  ASSERT_EQ(nine.Capacity(), 9);
  nine = src;
  EXPECT_EQ(nine.Capacity(), 9);
  EXPECT_EQ(nine.Count(), 5);
  RAtomList four;
  four.Add(atoms[1]);
  four = src;
  EXPECT_EQ(four.Capacity(), 5) << "grown to exactly the source's count";
  EXPECT_EQ(atoms[0]->Refs(), 2 + 1 + 1 + 1) << "five (twice), src, nine and four hold it";
  four = RAtomList();
  EXPECT_EQ(four.Count(), 0);
  EXPECT_EQ(four.Capacity(), 5);
}

TEST_F(AtomTest, AtomListReferencesAndNulls) {
  Watcher w;
  RCLAtom* only = Word("only");
  only->AddHolder(&w);
  {
    RAtomList list;
    list.Add(only);
    list.Add(only);
    list.Add(nullptr);
    EXPECT_EQ(only->Refs(), 2);
    // Assigning a list to itself used to release the atoms before copying
    // them back: the only holder's atom died.
    list = *&list;
    EXPECT_TRUE(w.seen.empty());
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list[2], nullptr);
    RAtomList copy(list);
    EXPECT_EQ(only->Refs(), 4);
    copy.SetTo(nullptr);
    EXPECT_EQ(copy.Count(), 1);
    EXPECT_EQ(copy[0], nullptr);
    EXPECT_EQ(only->Refs(), 2);
  }
  EXPECT_EQ(w.seen.size(), 1u) << "the list's release was the last";

  RAtomList fresh;
  fresh.SetTo(Word("x"));
  EXPECT_EQ(fresh.Capacity(), 4);
  RAtomList nine;
  for (int i = 0; i < 5; ++i) nine.Add(Word("y"));
  nine.SetTo(Word("z"));
  EXPECT_EQ(nine.Capacity(), 9);
  EXPECT_EQ(nine.Count(), 1);
  RAtomList empty;
  empty.Clear();
  EXPECT_EQ(empty.Count(), 0);
}

}  // namespace
