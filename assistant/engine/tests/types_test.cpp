// Types, word forms and named values read from their rules, and the
// definitions that write those rules.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assistant/engine/metadefs.h"
#include "assistant/engine/rulefacts.h"
#include "assistant/engine/tests/facts.h"
#include "assistant/engine/tests/grammar.h"

namespace {

// Wraps the test grammar and builds calls to the defining procedures. The reference keep is bound
// to a member of g, so g has to stay declared first.
class TypesTest : public testing::Test {
 protected:
  // Results are compared with T(...) by pointer, so two calls with the same name must give the
  // same atom.
  RCLAtom* T(const char* name) { return keep(world().NewNonTerm(name)); }
  RCLWorld& world() { return g.world; }
  // "MetObDef" or "MetSubDef" over S and P in the 5th and 7th place.
  RCLXTree* Define(const char* proc, const char* s, const char* p) {
    RCLWorld& w = world();
    return CallProc(
        w, proc,
        {Leaf(w.NewWord("define")), nullptr, nullptr, nullptr, Leaf(T(s)), nullptr, Leaf(T(p))});
  }
  // "MetaNmVl": T 2nd, the value 6th, the name's words as the 8th's
  // children.
  RCLXTree* Name(const char* type, RCLAtom* value, std::initializer_list<const char*> words) {
    RCLWorld& w = world();
    RCLXTree* name = Node(kXList, nullptr);
    for (const char* word : words) name->Append(Leaf(w.NewWord(word)));
    return CallProc(
        w, "MetaNmVl",
        {nullptr, Leaf(T(type)), nullptr, nullptr, nullptr, Leaf(keep(value)), nullptr, name});
  }
  // Takes over the list and releases it, reading the count first. A null or an error tree gives
  // -1, so a failed definition cannot pass for an empty list.
  int Count(RCLXTree* list) {
    const int n = list && list->Type() == kXList ? list->Count() : -1;
    RCLXTree::Release(list);
    return n;
  }
  Grammar g;
  Keeper& keep = g.keep;
};

// The answer is 1 for a singular type, 2 for a plural one and 0 for neither. When rules for both
// exist the singular wins, whichever was filed first.
TEST_F(TypesTest, MetaObjectTypesSingularFirst) {
  RCLWorld& w = world();
  Fact(w, Stock(kStockNtMetaObjects), {T("shot")}, "LLarg1");
  EXPECT_EQ(w.IsMetaObjectNT(T("shot")), 2);
  RCLRule* singular = Fact(w, Stock(kStockNtMetaObject), {T("shot")}, "LLarg1");
  EXPECT_EQ(w.IsMetaObjectNT(T("shot")), 1);
  w.rules->ForgetRule(singular);
  EXPECT_EQ(w.IsMetaObjectNT(T("shot")), 2) << "the answer follows a rule that goes";
  Fact(w, Stock(kStockNtMetaObject), {T("shot")}, "LLarg1");
  EXPECT_EQ(w.IsMetaObjectNT(T("shot")), 1);
  Fact(w, Stock(kStockNtMetaObject), {T("mesh")}, "LLarg2");
  EXPECT_EQ(w.IsMetaObjectNT(T("mesh")), 0) << "only the pass-through of the type counts";
  EXPECT_EQ(w.IsMetaObjectNT(nullptr), 0);
}

TEST_F(TypesTest, AncestorsAndTheNearestCommonOne) {
  RCLWorld& w = world();
  ParentFact(w, T("camera"), T("object"));
  ParentFact(w, T("light"), T("object"));
  ParentFact(w, T("zoom"), T("camera"));
  RCLAtom* generic = Stock(kStockNtMetaObject);
  // The walk goes from a type up to its parents: zoom reaches object through camera, but object
  // does not reach zoom. A type passes for itself without any parent rule.
  EXPECT_TRUE(w.MetaFreePass(T("zoom"), T("object")));
  EXPECT_TRUE(w.MetaFreePass(T("tracker"), T("tracker")));
  EXPECT_FALSE(w.MetaFreePass(T("tracker"), T("object")));
  EXPECT_FALSE(w.MetaFreePass(T("object"), T("zoom")));
  // No type at all passes only as the generic meta-object, not as a particular one.
  EXPECT_TRUE(w.MetaFreePass(nullptr, generic));
  EXPECT_FALSE(w.MetaFreePass(nullptr, T("object")));
  const struct {
    RCLAtom *a, *b, *common;
  } kCases[] = {
      {T("zoom"), T("light"), T("object")}, {T("zoom"), T("camera"), T("camera")},
      {T("zoom"), T("zoom"), T("zoom")},    {T("zoom"), T("tracker"), generic},
      {nullptr, T("zoom"), generic},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(w.MetaInCommon(c.a, c.b), c.common);
    EXPECT_EQ(w.MetaInCommon(c.b, c.a), c.common);
  }
}

// A and B each other's parent: every walk up the types ends.
TEST_F(TypesTest, AParentCycleEndsEveryWalk) {
  RCLWorld& w = world();
  ParentFact(w, T("a"), T("b"));
  ParentFact(w, T("b"), T("a"));
  RAtomList chain;
  // The chain from b is b, then a; the next parent would be b again, so it ends with two types.
  w.TypeChain(T("b"), chain);
  ASSERT_EQ(chain.Count(), 2);
  EXPECT_EQ(chain[1], T("a"));
  EXPECT_TRUE(w.MetaFreePass(T("b"), T("a")));
  // Type c is nowhere in the cycle, so this walk can end only by noticing a type it has already
  // passed.
  EXPECT_FALSE(w.MetaFreePass(T("b"), T("c")));
  EXPECT_EQ(w.MetaInCommon(T("a"), T("c")), Stock(kStockNtMetaObject));
  EXPECT_EQ(w.MetaCAtrNTNT(T("a"), T("number")), nullptr);
  // Saying a value of such a type looks for "say" rules up the cycle too.
  RCLXTree* value = Leaf(w.NewAtom("v", w.NewNameSpace("b")));
  w.MetaSAY(value);
  RCLXTree::Release(value);
  // No "say" rule exists for either type, so the value is said by its own text.
  ASSERT_EQ(w.showList.Count(), 1);
  EXPECT_STREQ(w.showList.Text(0), "v");
}

TEST_F(TypesTest, TheNewerWordFormWins) {
  RCLWorld& w = world();
  // A definition of word forms writes four rules. The second one for the same singular writes four
  // more, and lookups then give the newer plural.
  EXPECT_EQ(Count(Define("MetSubDef", "tracker", "trackers")), 4);
  EXPECT_EQ(w.MetaPluralOf(T("tracker")), T("trackers"));
  EXPECT_EQ(w.MetaSingularOf(T("trackers")), T("tracker"));
  EXPECT_EQ(Count(Define("MetSubDef", "tracker", "trackerz")), 4);
  EXPECT_EQ(w.MetaPluralOf(T("tracker")), T("trackerz"));
  EXPECT_EQ(w.IsMetaObjectNT(T("tracker")), 0) << "word forms alone make no meta-object type";
  EXPECT_EQ(w.MetaParentNT(T("tracker")), nullptr);
}

TEST_F(TypesTest, MetaObjectDefinitionWritesTenRules) {
  RCLWorld& w = world();
  // The rules are checked by their distance from this number, since the world may already hold
  // some.
  const int32_t before = w.rules->highestNumber;
  RCLXTree* names = Define("MetObDef", "camera", "cameras");
  ASSERT_EQ(names->Type(), kXList);
  ASSERT_EQ(names->Count(), 10);
  for (int k = 0; k < 10; ++k) {
    const RCLRule* r = w.rules->FindRule(names->Child(k)->Atom());
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->number, before + 1 + k) << "in table order";
  }
  // The ten names are in the order of writing, so Child(2) is the third rule and Child(8) the
  // ninth.
  const RCLRule* r3 = w.rules->FindRule(names->Child(2)->Atom());
  EXPECT_EQ(r3->head, T("camera"));
  EXPECT_EQ(r3->precondition, w.FindPrecond("MetaChksingPC", 0));
  const RCLRule* r9 = w.rules->FindRule(names->Child(8)->Atom());
  ASSERT_NE(r9->selectOver, nullptr);
  EXPECT_EQ(r9->selectOver->value, 10);
  EXPECT_EQ(r9->selectOver->category, w.NewString("result"));
  EXPECT_EQ(r9->outcome, Stock(kStockRESchk));
  RCLXTree::Release(names);
  EXPECT_EQ(w.IsMetaObjectNT(T("camera")), 1);
  EXPECT_EQ(w.IsMetaObjectNT(T("cameras")), 2);
  EXPECT_EQ(Count(Define("MetObDef", "camera", "cams")), 10) << "no duplicate check";
  // Defining the same type again adds ten more rules to the first ten, and the newer plural is the
  // one found.
  EXPECT_EQ(w.rules->highestNumber, before + 20);
  EXPECT_EQ(w.MetaPluralOf(T("camera")), T("cams"));
  // With too few arguments the procedure returns an error tree instead of a list of names.
  RCLXTree* bad = CallProc(w, "MetObDef", {Leaf(w.NewWord("define"))});
  EXPECT_EQ(bad->Type(), kXError);
  RCLXTree::Release(bad);
}

// The readings of an object phrase as a meta-object and back: the loop the
// definition would build is cut, a phrase of a subtype passes.
TEST_F(TypesTest, ObjectReadingsAndTheirPreconditions) {
  RCLWorld& w = world();
  RCLXTree::Release(Define("MetObDef", "camera", "cameras"));
  RCLXTree::Release(Define("MetObDef", "zoom", "zooms"));
  ParentFact(w, T("zoom"), T("camera"));
  Fact(w, T("camera"), {w.NewWord("cam")}, "LLarg1");
  Fact(w, T("zoom"), {w.NewWord("zm")}, "LLarg1");
  Fact(w, T("light"), {w.NewWord("lamp")}, "LLarg1");
  // "the" X as a meta-object of X's own type.
  Fact(w, Stock(kStockNtMetaObject), {Stock(kStockThe), T("zoom")}, "LLarg2")
      ->AddMark(Stock(kStockTransparent));
  Fact(w, Stock(kStockNtMetaObject), {Stock(kStockThe), T("light")}, "LLarg2")
      ->AddMark(Stock(kStockTransparent));
  // The definition has rules from _camera to _metaobject and back, so "cam" could be read as a
  // camera in endless rounds. One reading shows that the way back is refused.
  EXPECT_EQ(g.Complete("_camera", "cam").size(), 1u) << "not again through _metaobject";
  EXPECT_EQ(g.Complete("_metaobject", "cam").size(), 1u);
  // The phrase is read as a _metaobject of type zoom, and zoom has camera as its parent, so it
  // passes. The lamp fails because light has no such parent.
  EXPECT_EQ(g.Complete("_camera", "the zm").size(), 1u) << "a zoom is a camera";
  EXPECT_EQ(g.Complete("_camera", "the lamp").size(), 0u);
  EXPECT_EQ(g.Complete("_zoom", "the zm").size(), 1u);
}

TEST_F(TypesTest, PluralReadingsNeedSingularFormsOnBothSides) {
  RCLWorld& w = world();
  RCLXTree::Release(Define("MetObDef", "camera", "cameras"));
  // Fetches the rule, written by the definition, that reads _metaobjects as _cameras.
  RCLRule* plural =
      w.rules->FindTrivialRule(T("cameras"), Stock(kStockNtMetaObjects), Stock(kStockLLarg1));
  ASSERT_NE(plural, nullptr);
  // Builds by hand the node the parser would make, a call of rule over a plural phrase of
  // childType, and calls the precondition directly. The verdict is read before the node is
  // released.
  auto check = [&](RCLRule* rule, RCLAtom* childType) {
    RCLRule* inner = Fact(w, Stock(kStockNtMetaObjects), {w.NewWord("all")}, "LLarg1");
    RCLXTree* child = Node(kXRuleCall, inner->name);
    child->SetNonTerm(childType);
    RCLXTree* node = Node(kXRuleCall, rule->name, {child});
    const int verdict = MetaChkplurPC(rule, node, &w);
    RCLXTree::Release(node);
    return verdict;
  };
  // What counts is whether both sides agree: cameras has the singular camera, while meshes and
  // things have none. Two with a singular pass and two without pass, but a mixed pair is refused.
  EXPECT_EQ(check(plural, T("cameras")), 1);
  EXPECT_EQ(check(plural, T("meshes")), 0) << "the phrase's type has no singular";
  RCLRule* bare = Fact(w, T("things"), {Stock(kStockNtMetaObjects)}, "LLarg1");
  EXPECT_EQ(check(bare, T("meshes")), 1) << "neither side has one";
  EXPECT_EQ(check(bare, T("cameras")), 0);
}

// A value phrase where a meta-object stands: kept only for a value of a
// meta-object type, and then typed as that type.
TEST_F(TypesTest, ValuePhrasesTakeTheirObjectType) {
  RCLWorld& w = world();
  RCLXTree::Release(Define("MetObDef", "camera", "cameras"));
  ParentFact(w, T("zoom"), T("camera"));
  // Both rules read a word as a value; only the second carries the mark, which makes the check
  // refuse it even for a meta-object type.
  RCLRule* value = Fact(w, Stock(kStockNtMetaValue), {w.NewWord("it")}, "LLarg1");
  RCLRule* asValue = Fact(w, Stock(kStockNtMetaValue), {w.NewWord("that")}, "LLarg1");
  asValue->AddMark(Stock(kStockToValue));
  RCLRule* single = Fact(w, Stock(kStockNtMetaObject), {Stock(kStockNtMetaValue)}, "LLarg1");
  RCLRule* plural = Fact(w, Stock(kStockNtMetaObjects), {Stock(kStockNtMetaValue)}, "LLarg1");
  RCLRule* camera = Fact(w, T("camera"), {Stock(kStockNtMetaValue)}, "LLarg1");
  // A plural type is refused under the singular rule but fits the plural one, which takes the
  // singular type as well. Under _camera a zoom passes through its parent, yet the node stays
  // _camera and is not narrowed to _zoom.
  const struct {
    RCLRule* rule;
    RCLRule* child;
    const char* childType;
    int verdict;
    const char* typed;  // the node's nonterminal afterwards
  } kCases[] = {
      {single, value, "camera", 1, "_camera"},        {plural, value, "camera", 1, "_camera"},
      {single, value, "cameras", 0, "_metaobject"},   {plural, value, "cameras", 1, "_cameras"},
      {single, value, "metavalue", 1, "_metaobject"},  // by the rule itself, and left as it is
      {single, asValue, "camera", 0, "_metaobject"},  {camera, value, "zoom", 1, "_camera"},
      {camera, value, "light", 0, "_camera"},
  };
  for (const auto& c : kCases) {
    RCLXTree* child = Node(kXRuleCall, c.child->name);
    child->SetNonTerm(T(c.childType));
    RCLXTree* node = Node(kXRuleCall, c.rule->name, {child});
    // The node starts with the rule's own head, so the last column shows whether the check changed
    // the type or left it.
    node->SetNonTerm(c.rule->head);
    EXPECT_EQ(VerifyValuePC(c.rule, node, &w), c.verdict)
        << c.rule->head->Text() << " over " << c.childType;
    EXPECT_STREQ(node->NonTerm()->Text(), c.typed)
        << c.rule->head->Text() << " over " << c.childType;
    RCLXTree::Release(node);
  }
}

// Through a rule marked "SkipMetaThe" the check looks at the phrase inside.
TEST_F(TypesTest, TheDescentLooksThroughSkippedWords) {
  RCLWorld& w = world();
  RCLXTree::Release(Define("MetObDef", "camera", "cameras"));
  // These two rules of the definition form the loop: a meta-object read as a camera, and a camera
  // read as a meta-object.
  RCLRule* toCamera =
      w.rules->FindTrivialRule(T("camera"), Stock(kStockNtMetaObject), Stock(kStockLLarg1));
  RCLRule* fromCamera =
      w.rules->FindTrivialRule(Stock(kStockNtMetaObject), T("camera"), Stock(kStockLLarg1));
  RCLRule* the =
      Fact(w, Stock(kStockNtMetaObject), {Stock(kStockThe), Stock(kStockNtMetaObject)}, "LLarg2");
  the->AddMark(Stock(kStockSkipMetaThe));
  RCLRule* other = Fact(w, Stock(kStockNtMetaObject), {w.NewWord("this")}, "LLarg1");
  // Puts the inner rule under a "the" phrase and that under toCamera. Looking only at the phrase,
  // both cases would seem the same; the difference lies one level deeper.
  auto verdict = [&](RCLRule* inner) {
    RCLXTree* innerNode = Node(kXRuleCall, inner->name);
    innerNode->SetNonTerm(T("camera"));
    RCLXTree* phrase = Node(kXRuleCall, the->name, {Leaf(Stock(kStockThe)), innerNode});
    phrase->SetNonTerm(T("camera"));
    RCLXTree* node = Node(kXRuleCall, toCamera->name, {phrase});
    const int v = MetaChksingPC(toCamera, node, &w);
    RCLXTree::Release(node);
    return v;
  };
  EXPECT_EQ(verdict(fromCamera), 0) << "back through the loop";
  EXPECT_EQ(verdict(other), 1);
}

TEST_F(TypesTest, NamedValuesAndTheirRules) {
  RCLWorld& w = world();
  EXPECT_EQ(w.IsNamedMetaValue(T("team")), 0);
  // The first name of a type writes three rules: the naming rule and two for the type itself. The
  // next name of that type needs only the naming rule, so it writes one.
  EXPECT_EQ(Count(Name("team", w.NewString("north"), {"blue", "team"})), 3);
  // The answer is 2 for a type whose values are strings, 1 for numbers and 0 when no value has
  // been named.
  EXPECT_EQ(w.IsNamedMetaValue(T("team")), 2);
  EXPECT_EQ(Count(Name("team", w.NewString("south"), {"red", "team"})), 1);
  EXPECT_EQ(Count(Name("size", w.NewNumber(4), {"big"})), 3);
  EXPECT_EQ(w.IsNamedMetaValue(T("size")), 1);
  // The same words for another type: the ambiguity rule and that type's
  // own two rules come with the naming rule.
  EXPECT_EQ(Count(Name("size", w.NewNumber(9), {"red", "team"})), 2);
  EXPECT_EQ(Count(Name("mood", w.NewNumber(1), {"blue", "team"})), 4);
  RCLAtom* teamKind = w.NewNameSpace("team");
  // The lookup goes from a value back to its naming rule: the body holds the words and the
  // auxiliary tree holds the value with its type. Strings are found by text and numbers by their
  // value.
  const RCLRule* naming = w.FindNamedMetaValue(teamKind, "south");
  ASSERT_NE(naming, nullptr);
  EXPECT_EQ(naming->body[0], w.NewWord("red"));
  EXPECT_EQ(AuxAtom(naming)->Kind(), teamKind) << "values are kept under their type's kind";
  EXPECT_EQ(naming->auxiliary->NonTerm(), T("team"));
  EXPECT_EQ(w.FindNamedMetaValue(w.NewNameSpace("size"), 4.0)->body[0], w.NewWord("big"));
  EXPECT_EQ(w.FindNamedMetaValue(w.NewNameSpace("size"), 5.0), nullptr);
}

TEST_F(TypesTest, SayingNamedValues) {
  RCLWorld& w = world();
  RCLXTree::Release(Name("team", w.NewString("north"), {"blue", "team"}));
  RCLXTree::Release(Name("team", w.NewString("north"), {"the", "north"}));
  RCLXTree::Release(Name("size", w.NewNumber(4), {"big"}));
  const struct {
    RCLAtom* value;
    const char* said;  // null: "unknown named value"
  } kCases[] = {
      {w.NewAtom("north", w.NewNameSpace("team")), "the north"},  // the newest name
      {w.NewAtom("4", w.NewNameSpace("size")), nullptr},
      {w.NewAtom("x", w.NewNameSpace("size")), nullptr},
      {w.NewString("north"), nullptr},
  };
  // The opposite case: the text is no help, but the number 4 is set and finds "big".
  RCLAtom* four = w.NewAtom("four", w.NewNameSpace("size"));
  four->number = 4;
  for (const auto& c : kCases) {
    // The words said are added to this list, so it has to be emptied before each value.
    w.showList.Clear();
    // On success the words go to the show list and the result is null; a failure comes back as a
    // tree with the message.
    RCLXTree* v = CallProc(w, "SAYnmvl", {nullptr, Leaf(keep(c.value))});
    if (c.said) {
      EXPECT_EQ(v, nullptr);
      RString shown;
      RCLWorld::ReconstructWords(w.showList, shown);
      EXPECT_STREQ(shown.Text(), c.said);
    } else {
      ASSERT_NE(v, nullptr);
      EXPECT_STREQ(v->Text(), "unknown named value") << c.value->Text();
    }
    RCLXTree::Release(v);
  }
  w.showList.Clear();
  RCLXTree::Release(CallProc(w, "SAYnmvl", {nullptr, Leaf(keep(four))}));
  ASSERT_EQ(w.showList.Count(), 1) << "numbers by their value";
  EXPECT_STREQ(w.showList.Text(0), "big");
}

TEST_F(TypesTest, SayingAnAmbiguousName) {
  RCLWorld& w = world();
  RCLXTree::Release(Name("team", w.NewString("north"), {"blue"}));
  RCLXTree* names = Name("mood", w.NewNumber(1), {"blue"});
  // The ambiguity rule comes first in the returned list. Its name is kept before the list is
  // released, because it is used again further down.
  RCLAtom* ambiguityName = keep(names->Child(0)->Atom());
  RCLXTree::Release(names);
  // An ambiguous value is an atom with the name of its ambiguity rule as text. Saying it looks up
  // that rule and gives the words the two values share.
  RCLAtom* ambiguous = keep(w.NewAtom(ambiguityName->Text(), Stock(kStockAmbiguous)));
  w.showList.Clear();
  EXPECT_EQ(CallProc(w, "SAYambig", {nullptr, Leaf(ambiguous)}), nullptr);
  ASSERT_EQ(w.showList.Count(), 1);
  EXPECT_STREQ(w.showList.Text(0), "blue");
  w.rules->ForgetRule(ambiguityName);
  w.showList.Clear();
  // With the rule gone a fixed text is said instead, and the result is still null, so this does
  // not count as an error.
  EXPECT_EQ(CallProc(w, "SAYambig", {nullptr, Leaf(ambiguous)}), nullptr);
  ASSERT_EQ(w.showList.Count(), 1);
  EXPECT_STREQ(w.showList.Text(0), "unknown ambiguous named value");
  RCLXTree* nothing = CallProc(w, "MetaNull", {});
  EXPECT_EQ(nothing->Atom(), Stock(kStockNothing));
  RCLXTree::Release(nothing);
}

}  // namespace
