// Attributes found through their rules, ambiguous named values resolved,
// and the comparison of values.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "assistant/engine/tests/facts.h"

namespace {

// "yes", "no", the error's text, or "null".
std::string Answer(RCLXTree* t) {
  // The error test comes before the atom test, so an error shows its own text. The string is
  // copied before the tree is released, and callers must not use the tree afterwards.
  std::string s = !t                     ? "null"
                  : t->Type() == kXError ? t->Text()
                  : t->Atom()            ? t->Atom()->Text()
                                         : "?";
  RCLXTree::Release(t);
  return s;
}

// The reading procedure of the test attributes: the object "err" fails,
// "lst" gives a list, any other reads as 50.
RCLXTree* ReadFocal(RCLRule*, RCLXTree* args, RCLStuff*, RCLWorld* w) {
  // Attribute files the reading rule as "the value of _type 's word", so counted from 0 the object
  // is child 3, after "the", "value" and "of".
  const RCLXTree* object = args->Count() > 3 ? args->Child(3) : nullptr;
  const std::string name = object && object->Atom() ? object->Atom()->Text() : "";
  if (name == "err") return new RCLXTree("no focal here");
  if (name == "lst") return Node(kXList, nullptr, {Leaf(w->NewNumber(1))});
  return Leaf(w->NewNumber(50));
}

// The types form the chain zoom, camera, object, which the inheritance tests climb. Types such as
// light, mesh and team are given no parent, so they serve as strangers to the chain.
class AttributesTest : public testing::Test {
 protected:
  AttributesTest() {
    Proc(w, keep, "ReadFocal", ReadFocal);
    ParentFact(w, T("camera"), T("object"));
    ParentFact(w, T("zoom"), T("camera"));
  }
  RCLAtom* T(const char* name) { return keep(w.NewNonTerm(name)); }
  RCLAtom* Word(const char* text) { return keep(w.NewWord(text)); }
  // An attribute W of objects of the type with values of valueType: its
  // reading rule and its name rule. The attribute is the name rule's name.
  RCLAtom* Attribute(const char* type, const char* word, const char* valueType) {
    // The value type is the head of the reading rule, so a search for an attribute by value type
    // depends on it. The same word in the name rule below ties the two rules together.
    Fact(w, T(valueType),
         {Stock(kStockThe), Word("value"), Stock(kStockOf), T(type), Stock(kStockApostrophe),
          Stock(kStockS), Word(word)},
         "ReadFocal");
    return keep(Fact(w, Stock(kStockNtMetaAttribute), {Word(word)}, "LLarg1")->name);
  }
  void Hide(const char* type, const char* word) {
    Fact(w, Stock(kStockNtCondition),
         {Word("is"), T(type), Stock(kStockApostrophe), Stock(kStockS), Word(word), Word("hidden")},
         "LLgetval", Stock(kStockYes));
  }
  // A named value: T := words with "LLgetnmv" and the typed value.
  RCLAtom* Named(const char* type, const char* word, const char* value) {
    // The value's kind comes from its type, so "red" as a tint and "red" as a team are two
    // different atoms although they share the word.
    RCLAtom* typed = keep(w.NewAtom(value, w.IntoNameSpace(T(type))));
    Fact(w, T(type), {Word(word)}, "LLgetnmv", typed);
    return typed;
  }
  // The ambiguity rule of a shared name and its ambiguous atom.
  RCLAtom* Ambiguous(const char* word) {
    RCLRule* r = Fact(w, w.NewNonTerm("namedmetavalue"), {Word(word)}, "LLambnmv");
    // The ambiguous atom carries the name of the rule just filed as its text, and that is its link
    // back to the shared word. It holds no reading itself.
    return keep(w.NewAtom(r->name->Text(), Stock(kStockAmbiguous)));
  }
  RCLAtom* Object(const char* type, const char* name) {
    return keep(w.NewAtom(name, w.IntoNameSpace(T(type))));
  }

  // Members are destroyed in reverse order, so keep gives up its references while the world still
  // stands. Swapping the two lines would turn that round.
  RCLWorld w;
  Keeper keep;
};

TEST_F(AttributesTest, ComparisonsByKind) {
  RCLAtom* red = keep(w.NewColor(255, 0, 0));
  RCLAtom* blue = keep(w.NewColor(0, 0, 255));
  // NaN is neither below nor above a number, so kinds 3 and 5 must both answer "no". Computing one
  // of them as the negation of the opposite comparison would answer "yes".
  RCLAtom* nan = keep(w.NewNumber(std::nan("")));
  auto n = [&](double x) { return keep(w.NewNumber(x)); };
  auto s = [&](const char* x) { return keep(w.NewString(x)); };
  // Kind 0 asks for equal and 1 for different; 2 holds for less, 3 also for equal strings, 4 and 5
  // for greater. Operand types are checked before the kind: colours with kind 7 get the message
  // about numbers or strings, numbers with kind 7 get "unknown compare type". As unsigned bytes,
  // 0xC3 sorts after "z" (0x7A); as signed ones it would sort before.
  const struct {
    RCLAtom *a, *b;
    int kind;
    const char* answer;
  } kCases[] = {
      {n(2), n(2.0), 0, "yes"},
      {n(2), n(3), 1, "yes"},
      {s("2"), n(2), 0, "compare type mismatch"},
      {s("abc"), s("abd"), 2, "yes"},
      {s("b"), s("a"), 5, "yes"},
      {s("ab"), s("abc"), 2, "yes"},
      {s("abc"), s("abc"), 3, "yes"},
      {s("\xc3\xa9"), s("z"), 4, "yes"},  // bytes compare unsigned
      {s("abc"), n(1), 2, "relative value comparisons type mismatch"},
      {red, blue, 4, "relative value comparisons must involve numbers or strings"},
      {red, red, 0, "yes"},
      {n(1), n(2), 7, "unknown compare type"},
      {red, blue, 7, "relative value comparisons must involve numbers or strings"},
      {nan, n(1), 3, "no"},
      {nan, n(1), 5, "no"},
      {n(-1), n(1), 4, "no"},
  };
  for (const auto& c : kCases)
    EXPECT_EQ(Answer(w.MetaCmp(c.a, c.b, c.kind)), c.answer)
        << c.a->Text() << " " << c.kind << " " << c.b->Text();
}

TEST_F(AttributesTest, AnAmbiguousValueTakesTheReadingOfTheOtherSide) {
  // "red" is both a tint and a team. The tint on the other side of the comparison selects the tint
  // reading, which is this very atom, whichever side the ambiguous value is on.
  RCLAtom* redColour = Named("tint", "red", "#0000FF");
  Named("team", "red", "red team");
  RCLAtom* red = Ambiguous("red");
  EXPECT_EQ(Answer(w.MetaCmp(red, redColour, 0)), "yes");
  EXPECT_EQ(Answer(w.MetaCmp(redColour, red, 0)), "yes");
  EXPECT_EQ(Answer(w.MetaCmp(red, redColour, 1)), "no");
  EXPECT_EQ(Answer(w.MetaCmp(red, Named("tint", "green", "#00FF00"), 0)), "no");
  // The string has the same letters but is of no type that "red" can be read as, so the answer is
  // a mismatch and not "yes".
  EXPECT_EQ(Answer(w.MetaCmp(red, keep(w.NewString("red")), 0)), "compare type mismatch");
  EXPECT_EQ(Answer(w.MetaCmp(keep(w.NewString("red")), red, 0)), "compare type mismatch");
  EXPECT_EQ(w.MetaAmbigOfType(redColour, red), redColour);
}

TEST_F(AttributesTest, ReadingRulesAreInherited) {
  RCLAtom* focal = Attribute("camera", "focal", "number");
  RCLAtom* defining = nullptr;
  // zoom has no focal of its own; the search climbs to camera, and defining reports where the rule
  // was found.
  const RCLRule* r = w.MetaGetRuleNTA(T("zoom"), focal, &defining);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->head, T("number"));
  EXPECT_EQ(defining, T("camera"));
  EXPECT_EQ(w.MetaGetRuleNTA(T("object"), focal, &defining), nullptr);
  // Even a failed search sets defining: it holds object, which has no parent to go on to.
  EXPECT_EQ(defining, T("object"));
  EXPECT_EQ(w.MetaGetRuleNTA(T("zoom"), nullptr, nullptr), nullptr);
  RString name;
  w.MetaAttributeName(focal, name);
  EXPECT_STREQ(name.Text(), "focal");
}

TEST_F(AttributesTest, AHiddenAttributeIsNeverChosen) {
  // camera's own colour attribute is hidden below, so the choice for camera falls through to this
  // one on its parent object.
  RCLAtom* shade = Attribute("object", "shade", "color");
  Attribute("camera", "tint", "color");
  Hide("camera", "tint");
  EXPECT_EQ(w.MetaCAtrNTNT(T("camera"), T("color")), shade) << "the parent's";
  EXPECT_EQ(w.MetaCAtrNTNT(T("light"), T("color")), nullptr);
  // Of two visible ones the newer.
  Attribute("camera", "focal", "number");
  RCLAtom* aperture = Attribute("camera", "aperture", "number");
  EXPECT_EQ(w.MetaCAtrNTNT(T("zoom"), T("number")), aperture);
}

TEST_F(AttributesTest, AmbiguousValuesResolveOnlyWhenOneReadingFits) {
  RCLAtom* tint = Attribute("camera", "tint", "tint");
  RCLAtom* redTint = Named("tint", "red", "#0000FF");
  Named("team", "red", "red team");
  RCLAtom* red = Ambiguous("red");
  RCLAtom *attribute = nullptr, *value = nullptr;
  // zoom inherits one attribute with tint values and none with team values, so the tint reading of
  // "red" is the one that fits.
  ASSERT_TRUE(w.MetaDisAmbig(T("zoom"), red, &attribute, &value));
  EXPECT_EQ(attribute, tint);
  EXPECT_EQ(value, redTint);
  EXPECT_EQ(w.MetaCAtrNTV(T("zoom"), red), tint);
  EXPECT_EQ(w.FindRightMetavalue(Object("zoom", "z1"), tint, red), redTint);
  // A camera attribute of teams too: both readings fit.
  Attribute("camera", "side", "team");
  // Both pointers still hold the first answer here; a failed resolution must set them to null and
  // not leave the old pair.
  EXPECT_FALSE(w.MetaDisAmbig(T("zoom"), red, &attribute, &value));
  EXPECT_EQ(attribute, nullptr);
  EXPECT_EQ(value, nullptr);
  EXPECT_EQ(w.MetaCAtrNTV(T("zoom"), red), nullptr);
  EXPECT_EQ(w.MetaCAtrNTV(T("zoom"), redTint), tint) << "a plain value by its type";
}

TEST_F(AttributesTest, ComparingAnObjectsAttribute) {
  RCLAtom* focal = Attribute("camera", "focal", "number");
  const struct {
    const char* object;
    double value;
    int kind;
    const char* answer;
  } kCases[] = {
      {"c1", 50, 0, "yes"},   {"c1", 35, 4, "yes"},
      {"c1", 35, 2, "no"},    {"err", 50, 0, "no focal here"},  // the reading's error goes on
      {"lst", 50, 0, "null"},                                   // a list is no single value
  };
  for (const auto& c : kCases)
    EXPECT_EQ(
        Answer(w.MetaAdjC(Object("zoom", c.object), focal, keep(w.NewNumber(c.value)), c.kind)),
        c.answer)
        << c.object;
  // No attribute is named here: it is chosen by the value's type. A number leads to focal, which
  // reads 50; a string finds no attribute and gives null, not an error.
  EXPECT_EQ(Answer(w.MetaAdjT(Object("zoom", "c1"), keep(w.NewNumber(50)))), "yes");
  EXPECT_EQ(Answer(w.MetaAdjT(Object("zoom", "c1"), keep(w.NewString("x")))), "null")
      << "no string attribute";
  EXPECT_EQ(Answer(w.MetaGET(Object("light", "l1"), focal)),
            "can't find a rule defining the object's attribute");
  Named("team", "red", "red team");
  // This gives "red" a number reading, 7, beside the team. focal has number values, so the
  // ambiguous "red" becomes 7, and 50 against 7 is "no". "blue" has an ambiguity rule but no
  // readings, hence the error.
  Named("number", "red", "7");
  EXPECT_EQ(Answer(w.MetaAdjC(Object("zoom", "c1"), focal, Ambiguous("red"), 0)), "no");
  EXPECT_EQ(Answer(w.MetaAdjC(Object("zoom", "c1"), focal, Ambiguous("blue"), 0)),
            "can't find right unambiguous value");
}

TEST_F(AttributesTest, NamedValuesInAPhraseMustFitAnAttribute) {
  Attribute("camera", "tint", "tint");
  Named("tint", "red", "#0000FF");
  Named("team", "north", "north team");
  RCLRule* adjective = Fact(w, T("adj"), {T("tint")}, "$AJmval");
  // An adjective node over the naming rule of the words.
  auto phrase = [&](const char* type, const char* word) {
    // The naming rule is looked up by type, word and procedure, so the word must already have been
    // filed with Named for that type.
    RCLRule* value = w.rules->FindTrivialRule(T(type), Word(word), Stock(kStockLLgetnmv));
    return Node(kXRuleCall, adjective->name, {Node(kXRuleCall, value->name)});
  };
  RCLXTree* good = phrase("tint", "red");
  EXPECT_TRUE(w.NamedMetaAdjValuesOK(good, T("zoom")));
  EXPECT_EQ(w.possibles.Count(), 0);
  RCLXTree* bad = phrase("team", "north");
  // rule999 is not filed. The node gets a clone of the bad phrase, because both trees are released
  // at the end and must not share children.
  RCLXTree* unknown =
      Node(kXRuleCall, keep(w.NewAtom("rule999", Stock(kStockRule))), {RCLXTree::intClone(bad)});
  EXPECT_TRUE(w.NamedMetaAdjValuesOK(unknown, T("zoom")))
      << "nothing below a node of no rule is looked at";
  EXPECT_FALSE(w.NamedMetaAdjValuesOK(bad, T("zoom")));
  // The second refusal must not add its explanation to possibles again.
  EXPECT_FALSE(w.NamedMetaAdjValuesOK(bad, T("zoom")));
  ASSERT_EQ(w.possibles.Count(), 1) << "each explanation once";
  EXPECT_STREQ(w.possibles.Text(0),
               "Possible error: _zoom has no @team attribute, or more than one");
  for (RCLXTree* t : {good, bad, unknown}) RCLXTree::Release(t);
}

TEST_F(AttributesTest, ValueTypesOfAnAttributeAcrossNamedTypes) {
  RCLAtom* size = Attribute("camera", "size", "number");
  Attribute("light", "size", "color");
  Attribute("mesh", "size", "number");
  for (const char* t : {"camera", "light", "mesh"})
    Fact(w, Stock(kStockNtMetaObjectName), {Word(t)}, "LLarg1");
  RAtomList types;
  // The old entry shows that the list is emptied before it is filled: number (from camera and
  // mesh) and color (from light) make two, with the repeated type counted once. With a null
  // attribute, further down, the list is left alone.
  types.Add(T("stale"));
  EXPECT_EQ(w.MetaPossibleAttributeTypes(size, types), 2);
  EXPECT_EQ(types.Count(), 2);
  RAtomList untouched;
  untouched.Add(T("x"));
  EXPECT_EQ(w.MetaPossibleAttributeTypes(nullptr, untouched), 0);
  EXPECT_EQ(untouched.Count(), 1);
}

}  // namespace
