// Lists of meta-objects: building, union, difference, joining values, and
// the types their preconditions give the new list nodes.
#include "assistant/engine/metalists.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assistant/engine/tests/facts.h"
#include "assistant/procs/tests/procfixture.h"

namespace {

class MetaLists : public ProcTest {
 protected:
  RCLAtom* T(const char* name) { return world.NewNonTerm(name); }
  // "the plural of S is P" and back, and S's parent.
  void Kind(const char* s, const char* p, const char* parent = nullptr) {
    Fact(world, Stock(kStockNtNonterminal),
         {Stock(kStockThe), world.NewWord("plural"), Stock(kStockOf), T(s)}, "LLgetval", T(p));
    Fact(world, Stock(kStockNtNonterminal),
         {Stock(kStockThe), world.NewWord("singular"), Stock(kStockOf), T(p)}, "LLgetval", T(s));
    if (parent) ParentFact(world, T(s), T(parent));
  }
  RCLXTree* Typed(RCLXTree* t, const char* type) {
    t->SetNonTerm(T(type));
    return t;
  }
  // The type a precondition gives a node of the children; it must keep it.
  std::string TypeOf(RCLPrecond pc, std::initializer_list<RCLXTree*> children,
                     const char* start = "metaobjects") {
    RCLXTree* node = L(children);
    node->SetNonTerm(T(start));
    EXPECT_EQ(pc(nullptr, node, &world), 1) << "a reading is never dropped";
    std::string t = node->NonTerm() ? node->NonTerm()->Text() : "(none)";
    RCLXTree::Release(node);
    return t;
  }
};

TEST_F(MetaLists, ListsOfObjects) {
  struct Case {
    const char* what;
    RCLProc proc;
    std::vector<RCLXTree*> args;
    std::string want;
  };
  auto list = [&](std::initializer_list<const char*> words) {
    auto* l = new RCLXTree(kXList);
    for (const char* w : words) l->Append(W(w));
    return l;
  };
  RCLXTree* nothing = V(Stock(kStockNothing));
  const Case cases[] = {
      {"one object", MetaObL1, {W("a"), W("alone")}, "(word a)"},
      {"nothing", MetaObL1, {nothing}, "()"},
      {"the last", MetaObL3, {W("just"), W("b")}, "(word b)"},
      {"list and one", MetaObL2, {list({"a"}), W("and"), W("b")}, "(word a word b)"},
      {"list and one, two elements", MetaObL2, {list({"a"}), W("b")}, "(word a word b)"},
      {"list and nothing",
       MetaObL2,
       {list({"a", "b"}), W("and"), V(Stock(kStockNothing))},
       "(word a word b)"},
      {"union",
       MetaCat,
       {list({"a", "b", "a"}), W("and"), list({"b", "c"})},
       "(word a word b word c)"},
      {"union of empties", MetaCat, {list({}), W("and"), list({})}, "()"},
      {"difference",
       MetaExc,
       {list({"a", "b", "a", "c"}), W("except"), list({"a"})},
       "(word b word c)"},
      {"difference keeps repeats",
       MetaExc,
       {list({"b", "a", "b"}), W("except"), list({})},
       "(word b word a word b)"},
      {"value and list",
       MetaValCat,
       {W("a"), W("and"), list({"b", "c"})},
       "(word a word b word c)"},
      {"list and value",
       MetaValCat,
       {list({"a", "b"}), W("and"), W("c")},
       "(word a word b word c)"},
  };
  for (const Case& c : cases) {
    auto* args = new RCLXTree(kXList);
    for (RCLXTree* a : c.args) args->Append(a);
    RCLXTree* v = c.proc(nullptr, args, nullptr, &world);
    EXPECT_EQ(CallTable::Canonical(v), c.want) << c.what;
    RCLXTree::Release(v);
    RCLXTree::Release(args);
  }
}

TEST_F(MetaLists, PreconditionsTypeTheList) {
  Kind("camera", "cameras", "object");
  Kind("tracker", "trackers", "object");
  Kind("object", "objects");
  Kind("light", "lights");
  // One object, or the last: the plural of its type.
  EXPECT_EQ(TypeOf(MetaObL1PC, {Typed(W("c1"), "camera")}), "_cameras");
  EXPECT_EQ(TypeOf(MetaObL3PC, {W("and"), Typed(W("t1"), "tracker")}), "_trackers");
  EXPECT_EQ(TypeOf(MetaObL1PC, {W("untyped")}), "_metaobjects");
  // A list and one more: the list's type, or the common type's plural.
  EXPECT_EQ(TypeOf(MetaObL2PC, {Typed(L({}), "cameras"), W("and"), Typed(W("c2"), "camera")}),
            "_cameras");
  EXPECT_EQ(TypeOf(MetaObL2PC, {Typed(L({}), "cameras"), W("and"), Typed(W("t"), "tracker")}),
            "_objects");
  // No common type with a plural: the parser's type stays.
  EXPECT_EQ(
      TypeOf(MetaObL2PC, {Typed(L({}), "cameras"), W("and"), Typed(W("l"), "light")}, "_keep"),
      "_keep");
  EXPECT_EQ(TypeOf(MetaCatPC, {Typed(L({}), "cameras"), W("and"), Typed(L({}), "cameras")}),
            "_cameras");
  EXPECT_EQ(TypeOf(MetaCatPC, {Typed(L({}), "cameras"), W("and"), Typed(L({}), "trackers")}),
            "_objects");
  EXPECT_EQ(TypeOf(MetaExcPC, {Typed(L({}), "trackers"), W("except"), Typed(L({}), "cameras")}),
            "_trackers");
  // Values of unrelated types meet at the generic meta-object, whose plural
  // is stated nowhere here.
  EXPECT_EQ(TypeOf(MetaValCatPC, {Typed(W("c"), "camera"), W("and"), Typed(L({}), "trackers")}),
            "_objects");
  EXPECT_EQ(TypeOf(MetaValCatPC, {Typed(W("c"), "camera"), W("and"), Typed(W("l"), "light")}),
            "_metaobject");
}

}  // namespace
