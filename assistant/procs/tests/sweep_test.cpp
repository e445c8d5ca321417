// Every procedure that has a function, called with 0 to 12 arguments of
// every awkward kind (none, a word, NaN, 1e300, a string, a list, a value
// without an atom), with and without a running rule: none may crash, and
// each call gives back every node and atom it made, once the rules it
// made or changed and the context it set for new rules are gone.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <functional>

#include "assistant/engine/rulestore.h"
#include "assistant/engine/tests/builders.h"
#include "assistant/procs/proctable.h"
#include "assistant/shell/hotstream.h"

namespace {

class SweepTest : public testing::Test {
 protected:
  SweepTest() {
    kept.Add(world.NewWord("word"));
    kept.Add(world.NewNumber(std::nan("")));
    kept.Add(world.NewNumber(1e300));
    kept.Add(world.NewString("a string"));
    // Waits end at once.
    world.eventQueue->delayScale = 0;
    // Procedures that write files write them here, by their relative names.
    char dir[] = "/tmp/parlune_sweep.XXXXXX";
    folder = mkdtemp(dir);
    saved = std::filesystem::current_path();
    std::filesystem::current_path(folder);
  }
  ~SweepTest() override {
    std::filesystem::current_path(saved);
    std::filesystem::remove_all(folder);
  }
  // A fresh running rule for each call; the second kind's body holds the
  // nonterminals that procedures look for in their rule.
  RCLRule* Fresh(int kind) {
    RCLRule* r = MakeRule(world, 1, {"word"}, world.FindProc("LLarg1", 0));
    if (kind == 2)
      for (const char* nt :
           {"string", "metaobjectsname", "color", "qphrase", "nonterminal", "categoryitem"})
        r->body.Add(world.NewNonTerm(nt));
    world.rules->AddRule(r);
    return r;
  }
  // Every rule goes, with the context for new rules.
  void Clean() {
    while (world.rules->LiveCount() > 0) world.rules->ForgetRule(world.rules->LiveAt(0));
    while (world.rules->DeadCount() > 0)
      world.rules->ForgetRule(static_cast<RCLRule*>(world.rules->dead.NodeAt(0)->item));
    RCLXTree::Release(world.newRulesContext);
    world.newRulesContext = nullptr;
    world.pendingLines.Clear();
    // The quit procedures stop everything after them: each call starts
    // with the engine running again.
    world.running.store(1);
    world.interrupt.store(0);
  }
  // Argument kinds 0 to 6.
  RCLXTree* Argument(int kind) {
    switch (kind) {
      case 0:
        return nullptr;
      case 1:
      case 2:
      case 3:
      case 4:
        return Leaf(kept[kind - 1]);
      case 5:
        return Node(kXList, nullptr, {Leaf(kept[0]), nullptr, Node(kXList, nullptr)});
      default:
        return new RCLXTree(kXTerminal);
    }
  }
  RCLWorld world;
  RAtomList kept;
  std::filesystem::path folder, saved;
};

TEST_F(SweepTest, EveryProcedureTakesAnyArguments) {
  int n = 0;
  const RCLProcEntry* procs = ProcTable(&n);
  int called = 0;
  for (int p = 0; p < n; ++p) {
    if (!procs[p].function) continue;
    for (int count = 0; count <= 12; ++count) {
      for (int pattern = 0; pattern < 8; ++pattern) {
        for (int kind : {0, 1, 2}) {
          const int64_t nodes = RCLXTree::LiveNodes();
          const int atoms = world.dict->Count();
          RCLRule* fresh = Fresh(kind);
          RCLRule* r = kind ? fresh : nullptr;
          RCLXTree* args = Node(kXList, world.FindProc(procs[p].name, 0));
          // Patterns 0 to 6 fill every argument with one kind; 7 mixes them.
          for (int i = 0; i < count; ++i) args->Append(Argument(pattern < 7 ? pattern : i % 7));
          RCLXTree* v = procs[p].function(r, args, nullptr, &world);
          RCLXTree::Release(v);
          RCLXTree::Release(args);
          // The alternatives list is the world's to keep until the next.
          RCLXTree::Release(world.ambiguity);
          world.ambiguity = nullptr;
          Clean();
          ASSERT_EQ(RCLXTree::LiveNodes(), nodes) << procs[p].name << " with " << count << " of " << pattern;
          ASSERT_EQ(world.dict->Count(), atoms) << procs[p].name << " with " << count << " of " << pattern;
          ++called;
        }
      }
    }
    world.showList.Clear();
    world.sayList.Clear();
  }
  EXPECT_GT(called, 0);
}

}  // namespace
