// Rules made in conversation, context conditions, the rule lookups and the
// creator identity.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "assistant/engine/creator.h"
#include "assistant/engine/tests/facts.h"
#include "core/base/folders.h"
#include "scene/types/uid.h"

namespace {

// Condition procedures are plain functions with fixed parameters, so what they answer from is kept
// in globals that the tests set.
int gFlag = 0;
// A condition that holds while the flag is set.
RCLXTree* FlagSet(RCLRule*, RCLXTree*, RCLStuff*, RCLWorld*) {
  return Leaf(Stock(gFlag ? kStockYes : kStockNo));
}

RCLAtom* gWatched = nullptr;
// A condition that holds while the watched rule is live.
RCLXTree* WatchedLive(RCLRule*, RCLXTree*, RCLStuff*, RCLWorld* w) {
  return Leaf(Stock(w->IsLive(gWatched) ? kStockYes : kStockNo));
}

class NewRuleTest : public testing::Test {
 protected:
  RCLWorld w;
  // Declared after the world and so destroyed before it: the kept atoms are let go while their
  // world still exists.
  Keeper keep;
  RAtomList Words(std::initializer_list<const char*> words) {
    RAtomList list;
    for (const char* t : words) list.Add(w.NewWord(t));
    return list;
  }
  RCLRule* Make(std::initializer_list<const char*> words) {
    // The rules have no procedure; the tests that use them look only at number, name, creator and
    // whether the rule is live.
    return w.NewRule(keep(w.NewNonTerm("thing")), Words(words), nullptr);
  }
};

TEST_F(NewRuleTest, NewRulesTakeTheNextNumbers) {
  // The next number follows the highest one filed, not the count of rules: after rule41 alone
  // comes rule42.
  w.rules->AddRule(MakeRule(w, 41, {"old"}));
  RCLRule* a = Make({"a"});
  RCLRule* b = Make({"b"});
  EXPECT_STREQ(a->name->Text(), "rule42");
  EXPECT_STREQ(b->name->Text(), "rule43");
  EXPECT_EQ(b->number, 43);
  EXPECT_EQ(static_cast<uint64_t>(a->creator), w.CreatorID());
  EXPECT_EQ(w.IsLive(keep(w.NewAtom("rule43", Stock(kStockRule)))), 1);
  EXPECT_EQ(w.IsLive(keep(w.NewAtom("rule44", Stock(kStockRule)))), 0);
  w.rules->MakeDead(a);
  EXPECT_EQ(w.IsLive(a->name), 0) << "dead rules are not live";
}

TEST_F(NewRuleTest, AFalseContextFilesRulesDeadUntilItHolds) {
  RCLAtom* flag = Proc(w, keep, "FlagSet", FlagSet);
  gFlag = 0;
  // While this is set, each new rule gets a copy of it as its own condition. It has to be cleared
  // before the plain rule is made, or that rule would be filed dead too.
  w.newRulesContext = Node(kXProcCall, flag);
  RCLRule* r = Make({"later"});
  EXPECT_TRUE(w.rules->IsDead(r));
  ASSERT_NE(r->context, nullptr);
  EXPECT_NE(r->context, w.newRulesContext) << "a copy";
  RCLXTree::Release(w.newRulesContext);
  w.newRulesContext = nullptr;
  RCLRule* plain = Make({"now"});
  EXPECT_TRUE(w.rules->IsLive(plain));
  gFlag = 1;
  // A change of the flag moves nothing by itself; the conditions are asked again only in this
  // call.
  w.CheckContextAll();
  EXPECT_TRUE(w.rules->IsLive(r));
  gFlag = 0;
  w.CheckContextAll();
  EXPECT_TRUE(w.rules->IsDead(r));
  EXPECT_TRUE(w.rules->IsLive(plain)) << "a rule without a condition stays";
}

// Which rules move is settled before any moves: a condition that asks
// about another rule sees it as it was.
TEST_F(NewRuleTest, MovesAreDecidedFirst) {
  RCLAtom* flag = Proc(w, keep, "FlagSet", FlagSet);
  RCLAtom* watch = Proc(w, keep, "WatchedLive", WatchedLive);
  gFlag = 1;
  RCLRule* x = Make({"x"});
  x->SetContext(Node(kXProcCall, flag));
  RCLRule* y = Make({"y"});
  y->SetContext(Node(kXProcCall, watch));
  gWatched = keep(x->name);
  // The rule y starts dead, so that coming alive is a move that can be seen.
  w.rules->MakeDead(y);
  gFlag = 0;
  // Now x has to die, while y asks whether x is live. If x were moved before y was asked, y would
  // get a no and stay dead; with all answers collected first, x dies and y comes alive.
  w.CheckContextAll();
  EXPECT_TRUE(w.rules->IsDead(x));
  EXPECT_TRUE(w.rules->IsLive(y)) << "x was live when y's condition was asked";
  // The atom is kept only as long as this test's fixture, so the global must not go on pointing at
  // it.
  gWatched = nullptr;
}

TEST_F(NewRuleTest, ClosestNamedColour) {
  RCLAtom* color = keep(w.NewNonTerm("color"));
  auto named = [&](const char* word, int r, int g, int b) {
    return Fact(w, color, {w.NewWord(word)}, "LLgetnmv", w.NewColor(r, g, b));
  };
  // With no named colours filed there is nothing to choose from, and the answer is null.
  EXPECT_EQ(w.ClosestColor(0x0000FF), nullptr);
  RCLRule* red = named("red", 255, 0, 0);
  named("darkred", 139, 0, 0);
  Fact(w, color, {w.NewWord("fake")}, "LLgetval", w.NewColor(255, 0, 0));  // not a named value
  // Red is the low byte of the argument: 0x0000FF matches (255, 0, 0) exactly, while darkred is
  // 116 off in red. Read as blue, the same number would lie nearer to darkred.
  EXPECT_EQ(w.ClosestColor(0x0000FF), red);
  // Equal distance: the older rule, whatever the index order.
  RCLRule* first = named("one", 0, 0, 10);
  // Both are 10 away from black in a single channel, so only the rule's age can decide between
  // them.
  named("two", 0, 10, 0);
  EXPECT_EQ(w.ClosestColor(0), first);
}

TEST_F(NewRuleTest, CategoryItems) {
  RCLAtom* mine = w.FindProc("CTXmine", 0);
  ASSERT_NE(mine, nullptr);
  RCLAtom* alpha = keep(w.NewWord("alpha"));
  // Counted after "alpha" has been made, so that any further atom or rule comes from the calls
  // below.
  const int rules = w.rules->LiveCount(), atoms = w.dict->Count();
  // Without a "my project" rule there is no place to keep the value, so setting it reports 0 and
  // makes neither rule nor atom.
  EXPECT_EQ(w.SetCurrentContext("project", alpha), 0);
  EXPECT_EQ(w.GetCurrentContext("project"), nullptr);
  EXPECT_EQ(w.rules->LiveCount(), rules);
  EXPECT_EQ(w.dict->Count(), atoms) << "nothing made";
  RCLAtom* item = keep(w.NewNonTerm("categoryitem"));
  RCLRule* r = Fact(w, item, {w.NewWord("my"), w.NewWord("project")}, "CTXmine");
  EXPECT_EQ(w.GetCurrentContext("project"), nullptr) << "no item yet";
  EXPECT_EQ(w.SetCurrentContext("project", keep(w.NewWord("alpha"))), 1);
  EXPECT_EQ(w.GetCurrentContext("project"), w.NewWord("alpha"));
  EXPECT_EQ(w.SetCurrentContext("project", nullptr), 1);
  // The current value is kept as the auxiliary of the "my project" rule, so clearing it leaves the
  // rule filed but without one.
  EXPECT_EQ(r->auxiliary, nullptr);
  RCLRule* def = Fact(w, item, {w.NewWord("alpha")}, "CTXdefval", w.NewWord("alpha"));
  Fact(w, item, {w.NewWord("beta")}, "LLgetval", w.NewWord("beta"));
  // Only a rule read by CTXdefval counts as a definition; the "beta" rule has the same shape but
  // is read by LLgetval and is not found.
  EXPECT_EQ(w.GetContextDefinition("", w.NewWord("alpha")), def);
  EXPECT_EQ(w.GetContextDefinition("", w.NewWord("beta")), nullptr);
}

TEST_F(NewRuleTest, ContextConditionsCompareByStructure) {
  RCLAtom* p = keep(w.FindProc("CTXand", 0));
  RCLAtom* q = keep(w.FindProc("CTXor", 0));
  auto call = [&](RCLAtom* proc, std::initializer_list<const char*> args) {
    RCLXTree* n = Node(kXProcCall, proc);
    for (const char* a : args) n->Append(Leaf(w.NewWord(a)));
    return n;
  };
  auto list = [&](const char* a) { return Node(kXList, nullptr, {Leaf(w.NewWord(a))}); };
  const struct {
    RCLXTree *a, *b;
    int equal;
  } kCases[] = {
      {list("x"), list("x"), 0},
      {call(p, {"x", "y"}), call(p, {"x", "y"}), 1},
      {call(p, {"x"}), call(p, {"x", "y"}), 1},  // b's extra children are not compared
      {call(p, {"x", "y"}), call(p, {"x"}), 0},
      {call(p, {"x"}), call(q, {"x"}), 0},
      {Leaf(w.NewWord("x")), Leaf(w.NewWord("x")), 1},
      {nullptr, nullptr, 0},
  };
  for (const auto& c : kCases) {
    // The comparison is not symmetric: it goes by the children of the first tree, so CTXand(x)
    // matches CTXand(x, y) but not the other way round. Lists never match here, even with equal
    // contents, and neither do two nulls.
    EXPECT_EQ(w.MatchExactContext(c.a, c.b), c.equal);
    RCLXTree::Release(c.a);
    RCLXTree::Release(c.b);
  }
  RCLXTree* outer = Node(kXProcCall, q, {call(p, {"x"}), call(p, {"y"})});
  RCLXTree* wanted = call(p, {"y"});
  // The answer points at the matching node inside the outer tree, not at a copy, so it is not
  // released on its own and must not be used once the outer tree is gone.
  EXPECT_EQ(w.MatchPartialContext(outer, wanted), outer->Child(1));
  RCLXTree* absent = call(p, {"z"});
  EXPECT_EQ(w.MatchPartialContext(outer, absent), nullptr);
  for (RCLXTree* t : {outer, wanted, absent}) RCLXTree::Release(t);
}

TEST_F(NewRuleTest, PassThroughsAndUnevaluatedArguments) {
  RCLAtom* arg1 = Stock(kStockLLarg1);
  RCLAtom* other = keep(w.FindProc("STRcat", 0));
  RCLRule* passing = Fact(w, keep(w.NewNonTerm("p")), {w.NewWord("p")}, "LLarg2");
  RCLRule* working = Fact(w, keep(w.NewNonTerm("q")), {w.NewWord("q")}, "STRcat");
  // Takes over the node and releases it, so each case can build its tree in place. The kept number
  // is the index of the child that is left out of the check; -1 leaves none out.
  auto check = [&](RCLXTree* node, int kept) {
    const bool pure = w.NoSideEffectsOtherThan(node, kept);
    RCLXTree::Release(node);
    return pure;
  };
  // Child 1 is the STRcat call, and it is the one left out. In the next case child 0 is left out
  // instead, so child 1 is looked into and its null argument fails the check.
  EXPECT_TRUE(check(Node(kXProcCall, arg1, {Leaf(w.NewWord("a")), Node(kXProcCall, other)}), 1));
  EXPECT_FALSE(
      check(Node(kXProcCall, arg1, {Leaf(w.NewWord("a")), Node(kXProcCall, other, {nullptr})}), 0))
      << "a call child is looked into";
  // A nested STRcat with a sound argument passes, whereas STRcat as the top node's own procedure
  // fails in the next case.
  EXPECT_TRUE(check(Node(kXProcCall, arg1, {Node(kXProcCall, other, {Leaf(w.NewWord("b"))})}), -1));
  EXPECT_FALSE(check(Node(kXProcCall, other, {Node(kXProcCall, other)}), -1))
      << "the node's own procedure";
  // Rule calls are judged in the same way by the procedure of the rule they name: LLarg2 on top
  // passes and STRcat on top does not, whichever is nested in the other.
  EXPECT_TRUE(check(
      Node(kXRuleCall, passing->name, {Node(kXRuleCall, working->name, {Leaf(w.NewWord("c"))})}),
      -1));
  EXPECT_FALSE(check(Node(kXRuleCall, working->name, {Node(kXRuleCall, passing->name)}), -1));
  EXPECT_FALSE(check(Node(kXProcCall, arg1, {nullptr}), -1));
  EXPECT_FALSE(check(Node(kXProcCall, arg1, {new RCLXTree("oops")}), -1));

  RCLRule* r = MakeRule(w, 7, {"x"});
  r->AddMark(Stock(kStockNoEval1));
  r->AddMark(keep(w.NewString("NoEval17")));
  r->AddMark(keep(w.NewWord("NoEval2")));
  w.rules->AddRule(r);
  // Marks count from one and arguments from zero, so NoEval1 is for argument 0 and NoEval17 for
  // argument 16. The number is read whole: 17 is not taken as a 1 followed by something else.
  EXPECT_EQ(w.ShouldNotEval(r, 0), 1);
  EXPECT_EQ(w.ShouldNotEval(r, 1), 0) << "a word is not the mark";
  EXPECT_EQ(w.ShouldNotEval(r, 16), 1);
  EXPECT_EQ(w.ShouldNotEval(r, 17), 0);
}

class CreatorTest : public testing::Test {
 protected:
  CreatorTest() {
    // A writable array, since mkdtemp puts the name it has chosen in place of the X's.
    char dir[] = "/tmp/parlune_creator.XXXXXX";
    folder = mkdtemp(dir);
    saved = UserFolder;
    // UserFolder now points into the string's own buffer, so the folder string must stay unchanged
    // until the destructor has put the old pointer back.
    UserFolder = folder.data();
    file = folder + "/parlune_identity.bin";
  }
  ~CreatorTest() override {
    UserFolder = saved;
    std::filesystem::remove_all(folder);
  }
  std::vector<unsigned char> Bytes() {
    std::ifstream in(file, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
  }
  void Write(const std::vector<unsigned char>& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
  }
  // Each call makes a new world, because a world reads the identity only once; this is how the
  // tests get the file read again.
  uint64_t Fresh() {
    RCLWorld w;
    return w.CreatorID();
  }
  std::string folder, file;
  char* saved;
};

TEST_F(CreatorTest, KeptAcrossWorldsAndReadOncePerWorld) {
  const int64_t before = CurrentTimeStamp();
  const uint64_t id = Fresh();
  EXPECT_GT(id, static_cast<uint64_t>(before)) << "newer than every earlier stamp";
  const std::vector<unsigned char> bytes = Bytes();
  ASSERT_EQ(bytes.size(), 16u);
  uint64_t stored = 0;
  // Byte 7 goes in first and is shifted up the most, so byte 0 ends as the lowest. The remaining
  // eight bytes are the check words.
  for (int i = 7; i >= 0; --i) stored = stored << 8 | bytes[i];
  EXPECT_EQ(stored, id) << "little endian";
  EXPECT_EQ(Fresh(), id);
  RCLWorld w;
  EXPECT_EQ(w.CreatorID(), id);
  std::filesystem::remove(file);
  EXPECT_EQ(w.CreatorID(), id) << "read once";
  EXPECT_FALSE(std::filesystem::exists(file));
  // The identity file has been removed above, so any entry still here is something that writing it
  // left behind.
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    ADD_FAILURE() << "left behind: " << entry.path();
}

TEST_F(CreatorTest, ADamagedFileGivesANewIdentity) {
  const uint64_t id = Fresh();
  const std::vector<unsigned char> good = Bytes();
  struct Damage {
    const char* what;
    int flipByte;  // -1: cut to 12 bytes
  };
  // Bytes 0 to 7 hold the identity and 8 to 15 the two check words, so byte 2 damages the identity
  // and byte 13 the second word. A short file must be refused as well.
  for (const Damage& d :
       {Damage{"a check bit", 13}, Damage{"an identity bit", 2}, Damage{"12 bytes", -1}}) {
    std::vector<unsigned char> bad = good;
    if (d.flipByte < 0)
      bad.resize(12);
    else
      bad[d.flipByte] ^= 0x10;
    Write(bad);
    const uint64_t other = Fresh();
    EXPECT_NE(other, id) << d.what;
    EXPECT_NE(other, 0u);
    EXPECT_EQ(Bytes().size(), 16u) << d.what;
    EXPECT_EQ(Fresh(), other) << d.what << ": the new file reads back";
    // Putting the good bytes back returns the first identity, so every kind of damage starts from
    // the same state.
    Write(good);
    EXPECT_EQ(Fresh(), id);
  }
}

// Any identity's own words prove it, and every half of it counts.
TEST_F(CreatorTest, CheckWordsCoverBothHalves) {
  // Several of these differ in one half only. If the upper half were ignored, 1 and 2 shifted up
  // by 32 would get the same words.
  const uint64_t kIds[] = {1,          0xFFFFFFFFull, 0x80000000ull, 1ull << 32,
                           2ull << 32, 1ull << 56,    ~0ull};
  std::vector<std::pair<uint32_t, uint32_t>> seen;
  for (uint64_t id : kIds) {
    uint32_t words[2];
    CreatorCheckWords(id, words);
    // Compared before its own words are added, as the identity would otherwise match itself.
    for (const auto& [a, b] : seen) EXPECT_FALSE(a == words[0] && b == words[1]) << std::hex << id;
    seen.emplace_back(words[0], words[1]);
    std::vector<unsigned char> bytes(16);
    // Lays the file out by hand, lowest byte first: 1 shifted up by 32 sets byte 4 alone. A new
    // world must then accept it as a file of its own making.
    for (int i = 0; i < 8; ++i) bytes[i] = static_cast<unsigned char>(id >> (8 * i));
    for (int i = 0; i < 4; ++i) bytes[8 + i] = static_cast<unsigned char>(words[0] >> (8 * i));
    for (int i = 0; i < 4; ++i) bytes[12 + i] = static_cast<unsigned char>(words[1] >> (8 * i));
    Write(bytes);
    EXPECT_EQ(Fresh(), id) << std::hex << id;
  }
}

TEST_F(CreatorTest, AFifoInItsPlaceNeverWaits) {
  // Opening a FIFO to read normally blocks until someone opens it to write. Nobody does here, so a
  // plain open would hang the test.
  ASSERT_EQ(mkfifo(file.c_str(), 0600), 0);
  const uint64_t id = Fresh();
  EXPECT_NE(id, 0u);
  EXPECT_TRUE(std::filesystem::is_regular_file(file)) << "replaced by the identity";
  EXPECT_EQ(Fresh(), id);
}

TEST_F(CreatorTest, AnUnwritableFolderKeepsTheIdentityForTheProcess) {
  // Taking the folder away makes writing fail even for root, whom permission bits would not stop.
  std::filesystem::remove_all(folder);
  RCLWorld w;
  const uint64_t id = w.CreatorID();
  EXPECT_NE(id, 0u);
  // The same world must repeat its answer although no file could be written, or rules made in one
  // run would carry different creators.
  EXPECT_EQ(w.CreatorID(), id);
  std::filesystem::create_directory(folder);
}

}  // namespace
