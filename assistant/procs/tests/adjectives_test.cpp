// The adjective procedures over the fixture world: sets of all objects of
// a kind, noun phrases, attribute readers up the types, value tests and
// comparisons, picks by position, order and name, questions over sets,
// and the logic and count procedures.
#include "assistant/procs/adjectives.h"

#include <cmath>
#include <limits>

#include "assistant/procs/metaattrs.h"
#include "assistant/procs/tests/adjworld.h"

namespace {

// Used below as counts and as an error reading. Comparisons of a NaN with a number are false, and
// neither value can be cast to an int, so the picks have to deal with both before converting.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// One row of the sentence test: the procedure, the rule pattern it answers, the sentence given and
// the printed value expected.
struct SentenceCase {
  const char *proc, *pattern, *sentence, *value;
};

// The errors are 5, 9, 9 and 1 for t1 to t4, so the three largest are t2, t3 and t1, the tie
// staying in the set's order. A cardinal gives a list even for one object, "(tracker t4)", while
// the row without one gives the bare "tracker t4".
TEST_F(AdjWorld, SentencesPickTrackersThroughTheWholeLoop) {
  const SentenceCase cases[] = {
      {"$MetaAdj2", "_compoundadjective #word", "red trackers", "(tracker t1 tracker t3)"},
      {"$AJsort", "the _cardinal _metaobjectsname _sortspec",
       "the 3 trackers sorted by largest error", "(tracker t2 tracker t3 tracker t1)"},
      {"$AJsort", "the _metaobjectsname _sortspec", "the trackers sorted by smallest error",
       "tracker t4"},
      // The direction before the noun and the attribute after it.
      {"$AJsort", "the _cardinal _direction _metaobjectsname by _metaattribute",
       "the 3 largest trackers by error", "(tracker t2 tracker t3 tracker t1)"},
      {"$AJsort", "the _cardinal _direction _metaobjectsname by _metaattribute",
       "the 1 smallest trackers by error", "(tracker t4)"},
      {"AJstarting", "#word starting with #word", "trackers starting with left", "(tracker t1)"},
      // "Le" is shorter than the text: never kept, also when negated.
      {"AJstarting", "#word not starting with #word", "trackers not starting with left",
       "(tracker t3)"},
  };
  // The sentence is printed with a failure, since each row fails at the same source line.
  for (const SentenceCase& c : cases)
    EXPECT_EQ(table.Call(c.proc, c.pattern, c.sentence).value, c.value) << c.sentence;
}

// Each member's call with the noun "camera" or "cameras", whose plural is
// known but for which no rule is exactly "all cameras".
TEST_F(AdjWorld, WithoutTheRuleForAllOfAKindEveryMemberSaysSo) {
  Teach("_cameras -> all cameras please : testAll");  // further words: not the rule
  const char* kMissing = "error \"can't find the 'all whatevers' rule\"";
  // The x stands where an adjective belongs but is none. The missing rule has to be reported
  // rather than a complaint about the x.
  EXPECT_EQ(Run("$MetaAdj1", Node(kXList, nullptr, {Word("x"), Word("camera")})), kMissing);
  EXPECT_EQ(Run("$MetaAdj2", Node(kXList, nullptr, {Word("x"), Word("cameras")})), kMissing);
  EXPECT_EQ(Run("$MetaAdj3", Node(kXList, nullptr, {Word("camera"), Word("x")})), kMissing);
  EXPECT_EQ(Run("$MetaAdj4", Node(kXList, nullptr, {Word("cameras"), Word("x")})), kMissing);
  EXPECT_EQ(Run("$MetaAdj5", Node(kXList, nullptr, {Word("x"), Word("camera"), Word("x")})),
            kMissing);
  EXPECT_EQ(Run("$MetaAdj6", Node(kXList, nullptr, {Word("x"), Word("cameras"), Word("x")})),
            kMissing);
  EXPECT_EQ(Run("MetaCntN", Node(kXList, nullptr, {Word("count"), Word("of"), Word("cameras")})),
            kMissing);
  EXPECT_EQ(Run("MetaAll", Node(kXList, nullptr, {Word("cameras")})), kMissing);
  // This call and the next also pass a rule, whose body lines up item by item with the call, so
  // the noun's place can be read from it.
  EXPECT_EQ(Run("$AJcond3", Node(kXList, nullptr, {Word("are"), Word("cameras"), Word("x")}),
                nullptr, Rule("are #word _compoundadjective")),
            kMissing);
  EXPECT_EQ(Run("$AJsort", Node(kXList, nullptr, {Word("the"), Word("camera"), Word("x")}), nullptr,
                Rule("the _metaobjectname _sortspec")),
            kMissing);
}

// Readings hold the few values they read lately, and the resolver's entry
// for the reader's type changes hands from object to object: after a pick
// of eleven colours only the last reading is left, in one entry.
TEST_F(AdjWorld, APickLeavesOnlyItsLastReadingBehind) {
  // k % 11 gives t0 and t11 the same colour, c0. The last object read therefore has the colour
  // picked, and the reading left behind can be told by its value.
  trackers.clear();
  for (int k = 0; k < 12; ++k)
    trackers.push_back({"t" + std::to_string(k), "", 0, "c" + std::to_string(k % 11), ""});
  // Counted after the trackers are set up and before the pick, so the differences below are the
  // pick's own.
  const int atoms = w.dict->Count(), entries = w.resolver->Count();
  const int64_t nodes = RCLXTree::LiveNodes();
  EXPECT_EQ(Run("$MetaAdj2", Node(kXList, nullptr, {P("$AJmval", {Word("c0")}), Word("trackers")})),
            "(tracker t0 tracker t11)");
  // Stops the test on a wrong count, because the next line reads the entry at this index.
  ASSERT_EQ(w.resolver->Count(), entries + 1);
  EXPECT_EQ(CallTable::Canonical(w.resolver->Entry(entries).tree), "word c0");
  EXPECT_EQ(w.dict->Count(), atoms + 1);  // c0, the resolver's
  // The one node more is the tree of that entry; a higher count would mean that readings of
  // earlier objects were kept.
  EXPECT_EQ(RCLXTree::LiveNodes(), nodes + 1);
}

TEST_F(AdjWorld, TheNewestRuleForAllOfAKindRunsInAResolverOfItsOwn) {
  const int before = w.resolver->Count();
  EXPECT_EQ(Run("MetaAll", Node(kXList, nullptr, {Word("trackers")})),
            "(tracker t1 tracker t2 tracker t3 tracker t4)");
  // The rule was evaluated, yet the world's own resolver has no new entry.
  EXPECT_EQ(w.resolver->Count(), before);
  // A second rule with the same words takes over, and its value comes back as it is, although it
  // is a plain word and no list of objects.
  RCLRule* newer = Teach("_trackers -> all trackers : LLgetval = t9");
  EXPECT_EQ(Run("MetaAll", Node(kXList, nullptr, {Word("trackers")})), "word t9");
  // With the newer rule forgotten the older one answers again and the count is its 4 trackers. The
  // pointer newer is not used after this.
  w.rules->ForgetRule(newer);
  EXPECT_EQ(Run("MetaCntN", Node(kXList, nullptr, {Word("count"), Word("of"), Word("trackers")})),
            "number 4");
}

TEST_F(AdjWorld, TheOneObjectAPhraseLeaves) {
  // A singular noun needs exactly one object left: one tracker is blue, two are red and none is
  // purple, which covers the value and both errors.
  struct Case {
    const char* colour;
    const char* value;
  } cases[] = {
      {"blue", "tracker t4"},
      {"red", "error \"there are more than one of those\""},
      {"purple", "error \"there aren't any of those\""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(
        Run("$MetaAdj1", Node(kXList, nullptr, {P("$AJmval", {Word(c.colour)}), Word("tracker")})),
        c.value)
        << c.colour;
  // Adjectives stand on both sides of the noun. t1 is the first tracker and the first red one, so
  // the result is the same whichever is applied first.
  EXPECT_EQ(
      Run("$MetaAdj5",
          Node(kXList, nullptr, {P("AJfirst", {}), Word("tracker"), P("$AJmval", {Word("red")})})),
      "tracker t1");
  // For a plural noun, nothing left is an empty list and not an error.
  EXPECT_EQ(
      Run("$MetaAdj2", Node(kXList, nullptr, {P("$AJmval", {Word("purple")}), Word("trackers")})),
      "()");
  // The two messages differ by the word "the" between $MetaAdj1 and $MetaAdj3, and the test fixes
  // both texts as they are.
  EXPECT_EQ(Run("$MetaAdj1", Node(kXList, nullptr, {Word("x"), Word("widget")})),
            "error \"can't find the plural form\"");
  EXPECT_EQ(Run("$MetaAdj3", Node(kXList, nullptr, {Word("widget"), Word("x")})),
            "error \"can't find plural form\"");
}

TEST_F(AdjWorld, ReadersAreFoundAtTheNearestTypeThatHasOne) {
  auto read = [&](const char* id, const char* attribute) {
    return Run("MetaGet2", Node(kXList, nullptr,
                                {Value(Object(id)), Word("s"), Word("x"), Attribute(attribute)}));
  };
  EXPECT_EQ(read("t1", "name"), "string \"leftEye\"");  // the feature's reader
  EXPECT_EQ(
      Run("MetaGet1",
          Node(kXList, nullptr, {Word("the"), Attribute("name"), Word("of"), Value(Object("t1"))})),
      "string \"leftEye\"");
  // A reader taught for _tracker itself is nearer than the one of the feature type, so it now wins
  // over it.
  Teach("_string -> the value of _tracker ' s name : LLgetval = own");
  EXPECT_EQ(read("t1", "name"), "word own");
  // Two readers at the same type are an error. This differs from the rule for all of a kind, where
  // the newest is taken.
  Teach("_string -> the value of _tracker ' s name : LLgetval = other");
  EXPECT_EQ(read("t1", "name"), "error \"more than one rule for getting the object's attribute\"");
  // A missing attribute item gives a null result, not an error value.
  EXPECT_EQ(
      Run("MetaGet2", Node(kXList, nullptr, {Value(Object("t1")), Word("s"), Word("x"), nullptr})),
      "null");
}

TEST_F(AdjWorld, ParentsTaughtInACircleEndEveryWalk) {
  // A tracker is a feature and a feature is a thing, so making _tracker the parent of _thing
  // closes the circle.
  Teach("_nonterminal -> parent type of _thing : LLgetval = _tracker");
  // weight is declared as an attribute but has no reader at any type. The search finds nothing to
  // stop at and would go round for ever if it did not notice types already visited.
  Teach("_metaattribute -> weight : LLmyrul");
  EXPECT_EQ(Run("MetaGet2", Node(kXList, nullptr,
                                 {Value(Object("t1")), Word("s"), Word("x"), Attribute("weight")})),
            "error \"can't find a rule defining the object's attribute\"");
  // The membership walk has to end as well: camera is not in the circle, so no step of it can
  // answer yes.
  EXPECT_EQ(Run("LLmemberof",
                Node(kXList, nullptr,
                     {Value(Object("t1")), Word("is"), Word("a"), Value(w.NewNonTerm("camera"))}),
                nullptr, Rule("_metaobject is a _nonterminal")),
            "word no");
}

TEST_F(AdjWorld, AttributesDeclaredAndHidden) {
  // error is an attribute already, so nothing is made and the list of new rules is empty.
  EXPECT_EQ(Run("MetaAtrDef", Node(kXList, nullptr,
                                   {Word("a"), Word("b"), Word("c"), Word("d"),
                                    Node(kXList, nullptr, {Word("error")})})),
            "()");
  const std::string made = Run("MetaAtrDef", Node(kXList, nullptr,
                                                  {Word("a"), Word("b"), Word("c"), Word("d"),
                                                   Node(kXList, nullptr, {Word("height")})}));
  // Just the start is compared, because the name of the new rule is not fixed by the test. rfind
  // with position 0 can match nowhere but at the beginning.
  EXPECT_EQ(made.rfind("(rule rule", 0), 0u) << made;
  auto hide = [&](const char* verb) {
    return Run("MAthide", Node(kXList, nullptr,
                               {Word(verb), Value(w.NewNonTerm("tracker")), Word("s"), Word("x"),
                                Attribute("colour")}));
  };
  const std::string first = hide("hide");
  EXPECT_EQ(hide("show"), first);  // the same rule, its value changed
  // first reads "rule " and then the rule's name. Cutting those five characters leaves the name
  // that FindRule needs.
  RCLRule* r = w.rules->FindRule(w.NewAtom(first.substr(5).c_str(), Stock(kStockRule)));
  // Stops here if the rule or its value is missing, since the next line follows both pointers.
  ASSERT_TRUE(r && r->auxiliary);
  // The value says whether the attribute is hidden: the last call was "show", so it is no.
  EXPECT_EQ(r->auxiliary->Atom(), Stock(kStockNo));
  // A word that is no attribute name is reported, and no rule is made for it.
  EXPECT_EQ(Run("MAthide", Node(kXList, nullptr,
                                {Word("hide"), Value(w.NewNonTerm("tracker")), Word("s"), Word("x"),
                                 Word("nothing")})),
            "error \"can't find a rule for the attribute name\"");
}

// The errors 5, 9, 9 and 1 are compared with 5. t1 is equal, so it shows where each wording puts
// equality: "not less than" and "not greater than" both keep it, while "under" drops it. "greater
// or less" names two directions and is refused.
TEST_F(AdjWorld, ComparisonsReadTheirRulesWords) {
  struct Case {
    const char* body;
    const char* kept;
  } cases[] = {
      {"_metaattribute not less than _metavalue", "(tracker t1 tracker t2 tracker t3)"},
      {"_metaattribute greater than or equal to _metavalue", "(tracker t1 tracker t2 tracker t3)"},
      {"_metaattribute not greater than _metavalue", "(tracker t1 tracker t4)"},
      {"_metaattribute under _metavalue", "(tracker t4)"},
      {"_metaattribute is _metavalue", "(tracker t1)"},
      {"_metaattribute isn t _metavalue", "(tracker t2 tracker t3 tracker t4)"},
      {"_metaattribute greater or less than _metavalue", "error \"bad rule\""},
  };
  for (const Case& c : cases) {
    RCLRule* rule = Rule(c.body);
    // The call gets one item for each item of the rule: the attribute first, 5 where the rule has
    // _metavalue, and the filler "w" elsewhere. The comparison can therefore come from nothing but
    // the rule's words.
    RCLXTree* call = Node(kXList, nullptr);
    for (int k = 0; k < rule->body.Count(); ++k)
      call->Append(k == 0                                      ? Attribute("error")
                   : rule->body[k] == Stock(kStockNtMetaValue) ? Number(5)
                                                               : Word("w"));
    EXPECT_EQ(Run("$AJcmp", call, Objects({"t1", "t2", "t3", "t4"}), rule), c.kept) << c.body;
  }
}

TEST_F(AdjWorld, TwoValuesCompared) {
  // Both operands go in as the first and last items, and the word "less" in this rule sets the
  // direction.
  RCLRule* less = Rule("_thing is less than _number");
  auto two = [&](RCLXTree* a, RCLXTree* b) {
    return Run("BLcmp2", Node(kXList, nullptr, {a, Word("is"), Word("less"), Word("than"), b}),
               nullptr, less);
  };
  // The byte of B is 66 and that of a is 97, so B comes first; ignoring case would turn the answer
  // round.
  EXPECT_EQ(two(Text("B"), Text("a")), "word yes");  // byte order: capitals first
  EXPECT_EQ(two(Text("abc"), Text("abd")), "word yes");
  // A number and a string have no order between them, even when the string looks like the same
  // number.
  EXPECT_EQ(two(Number(3), Text("3")), "error \"relative value comparisons type mismatch\"");
  // The rule holds no comparing word, and the one in the call does not make up for it.
  EXPECT_EQ(Run("BLcmp2", Node(kXList, nullptr, {Number(3), Word("is"), Number(3)}), nullptr,
                Rule("_thing is _number")),
            "error \"bad rule\"");
  EXPECT_EQ(Run("BLcmp1", Node(kXList, nullptr, {Number(3), Word("is"), Number(3)})), "word yes");
  // No rule is passed here, so the negation has to be found in the call itself.
  EXPECT_EQ(Run("BLcmp1", Node(kXList, nullptr, {Number(3), Word("is"), Word("not"), Number(3)})),
            "word no");
}

TEST_F(AdjWorld, AdjectivesCombined) {
  // Red keeps t1 and t3 and first keeps t1. The object both keep appears once, and the result
  // follows the order of the candidates.
  EXPECT_EQ(Run("$AJorCC",
                Node(kXList, nullptr, {P("$AJmval", {Word("red")}), Word("or"), P("AJfirst", {})}),
                Objects({"t1", "t2", "t3"})),
            "(tracker t1 tracker t3)");
  // The candidates hold t1 twice. The result must keep both places, neither merging equal objects
  // nor adding a third for the one that AJlast keeps too.
  EXPECT_EQ(Run("$AJorCC",
                Node(kXList, nullptr,
                     {P("AJfirst", {Word("first"), Number(2)}), Word("or"), P("AJlast", {})}),
                Objects({"t1", "t1"})),
            "(tracker t1 tracker t1)");
  // t3 is both red and last, so the result is the same in either order of applying the two.
  EXPECT_EQ(Run("$AJandCC",
                Node(kXList, nullptr, {P("$AJmval", {Word("red")}), Word("and"), P("AJlast", {})}),
                Objects({"t1", "t2", "t3"})),
            "(tracker t3)");
  // A plain word gives no list of objects, so it can't be combined with the other adjective.
  EXPECT_EQ(Run("$AJandCC", Node(kXList, nullptr, {Word("x"), Word("and"), P("AJlast", {})}),
                Objects({"t1"})),
            "error \"bad adjective test list\"");
  // The kind of the value decides which attribute is tested. Trackers have none with file values,
  // so the error names the object and the kind.
  EXPECT_EQ(Run("$AJmval", Node(kXList, nullptr, {Leaf(w.NewFile("x"))}), Objects({"t1"})),
            "error \"t1 doesn't have an attribute with @file values\"");
  EXPECT_EQ(
      Run("$AJpass2", Node(kXList, nullptr, {Word("x"), P("AJlast", {})}), Objects({"t1", "t2"})),
      "(tracker t2)");
}

TEST_F(AdjWorld, PicksByPosition) {
  // The count is a double so that rows can hold fractions, NaN, infinities and numbers beyond an
  // int. 2.9 is cut to 2 and not rounded to 3.
  struct Case {
    const char* proc;
    double count;
    const char* kept;
  } cases[] = {
      {"AJfirst", 2.9, "(tracker t1 tracker t2)"},
      {"AJfirst", 7, "(tracker t1 tracker t2 tracker t3)"},
      {"AJfirst", -1, "()"},
      {"AJfirst", kNaN, "()"},
      {"AJfirst", kInf, "(tracker t1 tracker t2 tracker t3)"},
      {"AJfirst", 1e12, "(tracker t1 tracker t2 tracker t3)"},
      {"AJlast", 2, "(tracker t2 tracker t3)"},
      {"AJlast", 4294967296.0, "(tracker t1 tracker t2 tracker t3)"},
      {"AJlast", -kInf, "()"},
      {"AJordin", 0, "(tracker t1)"},
      {"AJordin", 3, "error \"there isn't an nth object like that\""},
      {"AJordin", -1, "error \"there isn't an nth object like that\""},
      {"AJordin", kNaN, "error \"there isn't an nth object like that\""},
      {"AJordin", 4294967296.0, "error \"there isn't an nth object like that\""},
  };
  for (const Case& c : cases) {
    // The third letter of the name tells AJordin from the other two: its count is item 0, while
    // AJfirst and AJlast read theirs from item 1. 4294967296 is 2 to the power 32, which wraps to
    // 0 in 32 bits: AJlast would then keep nothing and AJordin would wrongly find t1, since it
    // counts from 0.
    RCLXTree* call = c.proc[2] == 'o' ? Node(kXList, nullptr, {Number(c.count)})
                                      : Node(kXList, nullptr, {Word("first"), Number(c.count)});
    EXPECT_EQ(Run(c.proc, call, Objects({"t1", "t2", "t3"})), c.kept) << c.proc << " " << c.count;
  }
  // Without a count, AJfirst keeps one object.
  EXPECT_EQ(Run("AJfirst", Node(kXList, nullptr, {Word("first")}), Objects({"t1", "t2"})),
            "(tracker t1)");
  // No candidates are passed at all, which is an error even for a count of 0; an empty set would
  // be a different case.
  for (const char* proc : {"AJfirst", "AJlast", "AJordin"})
    EXPECT_EQ(Run(proc, Node(kXList, nullptr, {Number(0)})), "error \"bad adjective test list\"")
        << proc;
}

// A NaN read while the best are still being gathered stays among them
// until better values push it out; it must not stop the next value that
// beats a kept one from coming in.
TEST_F(AdjWorld, ANaNKeptLastDoesNotShutOutABetterValue) {
  // The first three readings 5, 3 and NaN fill the three places. Then 4 must come in although
  // comparing it with the NaN is false, and it pushes the NaN out, leaving 5, 4 and 3. The final 2
  // beats none of them.
  trackers = {{"t1", "", 5, "red", ""}, {"t2", "", 3, "red", ""}, {"t3", "", kNaN, "red", ""},
              {"t4", "", 4, "red", ""}, {"t5", "", 2, "red", ""}};
  RCLXTree* spec = Node(kXList, nullptr, {Word("sorted"), Word("by"), Number(1), Attribute("error")});
  EXPECT_EQ(Run("$AJsort", Node(kXList, nullptr, {Word("the"), Number(3), Word("trackers"), spec}),
                nullptr, Rule("the _cardinal _metaobjectsname _sortspec")),
            "(tracker t1 tracker t4 tracker t2)");
}

TEST_F(AdjWorld, SortedPicksKeepTheBestInTheSetsOrder) {
  // largest is 1 for the largest errors first and 0 for the smallest; it becomes the direction
  // item of the sort phrase.
  auto sort = [&](double cardinal, double largest) {
    RCLXTree* spec =
        Node(kXList, nullptr, {Word("sorted"), Word("by"), Number(largest), Attribute("error")});
    // Minus infinity marks "no cardinal" in this helper. The phrase is then one item shorter and
    // goes with another rule, so a real negative count has to be tested with a finite number,
    // -1e12.
    if (std::isinf(cardinal) && cardinal < 0)  // no cardinal item
      return Run("$AJsort", Node(kXList, nullptr, {Word("the"), Word("trackers"), spec}), nullptr,
                 Rule("the _metaobjectsname _sortspec"));
    return Run("$AJsort",
               Node(kXList, nullptr, {Word("the"), Number(cardinal), Word("trackers"), spec}),
               nullptr, Rule("the _cardinal _metaobjectsname _sortspec"));
  };
  const double kNone = -kInf;
  // Errors 5, 9, 9, 1.
  EXPECT_EQ(sort(kNone, 1), "tracker t2");
  EXPECT_EQ(sort(kNone, 0), "tracker t4");
  // The cardinal is rounded, with halves going to the even number: 3.5 becomes 4 and 2.5 becomes
  // 2. This is unlike AJfirst, which cuts 2.9 to 2.
  EXPECT_EQ(sort(3.5, 1), "(tracker t2 tracker t3 tracker t1 tracker t4)");
  EXPECT_EQ(sort(2.5, 1), "(tracker t2 tracker t3)");
  // The three smallest are 1, 5 and one of the two nines; the tie goes to t2, which comes earlier
  // in the set.
  EXPECT_EQ(sort(3, 0), "(tracker t4 tracker t1 tracker t2)");
  EXPECT_EQ(sort(0, 1), "()");
  // A NaN cardinal is an error, whereas 0 just above gives an empty list.
  EXPECT_EQ(sort(kNaN, 1), "error \"no such objects\"");
  EXPECT_EQ(sort(1e12, 1), "(tracker t2 tracker t3 tracker t1 tracker t4)");
  EXPECT_EQ(sort(-1e12, 1), "()");
  EXPECT_EQ(Run("$AJsort", Node(kXList, nullptr, {Word("the"), Word("trackers")}), nullptr,
                Rule("the _metaobjectsname")),
            "error \"no sort spec?\"");
  // The third tracker now reads a string while the others read numbers. The mix is an error in
  // both directions, not an order that puts strings at one end.
  trackers[2].textError = "x";
  EXPECT_EQ(sort(2, 1), "error \"relative value comparisons type mismatch\"");
  EXPECT_EQ(sort(2, 0), "error \"relative value comparisons type mismatch\"");
  trackers.clear();
  // Without a cardinal one object is required, so an empty set is an error; with one, an empty
  // list is a good answer.
  EXPECT_EQ(sort(kNone, 1), "error \"no such objects\"");
  EXPECT_EQ(sort(2, 1), "()");
}

TEST_F(AdjWorld, PicksByName) {
  auto named = [&](const char* name) {
    return Run("AJnamed", Node(kXList, nullptr, {Word("tracker"), Word("named"), Word(name)}));
  };
  // The second item is either the verb or "not", and that item alone turns the pick into its
  // opposite.
  auto matching = [&](const char* proc, const char* negation, const char* text) {
    return Run(proc,
               Node(kXList, nullptr, {Word("trackers"), Word(negation), Word("with"), Word(text)}));
  };
  EXPECT_EQ(named("foo"), "tracker t4");
  EXPECT_EQ(named("bar"), "error \"could not find a _tracker named bar\"");
  EXPECT_EQ(matching("AJstarting", "starting", "Left"), "(tracker t1)");
  // The names left over are not all kept: "foo" of t4 has three letters, fewer than "Left", so it
  // is dropped like the short name of t2.
  EXPECT_EQ(matching("AJstarting", "not", "Left"), "(tracker t3)");
  EXPECT_EQ(matching("AJcontaining", "containing", "FTe"), "(tracker t1)");
  EXPECT_EQ(matching("AJcontaining", "not", "ft"), "(tracker t2 tracker t3 tracker t4)");
  // New names for the endings: "cam2" and "cam12" both end in 2. The last name is é, written as
  // its two UTF-8 bytes, to show that case is ignored for ASCII letters but not for others.
  trackers = {{"t1", "cam2", 0, "", ""},
              {"t2", "cam12", 0, "", ""},
              {"t3", "cam3", 0, "", ""},
              {"t4", "\xC3\xA9", 0, "", ""}};
  EXPECT_EQ(matching("AJending", "ending", "2"), "(tracker t1 tracker t2)");
  EXPECT_EQ(named("\xC3\x89"), "error \"could not find a _tracker named \xC3\x89\"");  // é is not É
  EXPECT_EQ(named("\xC3\xA9"), "tracker t4");
  // An object with an empty name is left out of the pick and leaves a warning; the others are
  // still tested.
  trackers[1].name = "";
  EXPECT_EQ(matching("AJending", "ending", "2"), "(tracker t1)");
  EXPECT_EQ(Warnings(), std::vector<std::string>{"objects don't have a name?"});
  // The rule that declares the attribute "name" is found by its head and its one-word body, which
  // the lambda builds, and is then forgotten.
  w.rules->ForgetRule(NewestFact(w, Stock(kStockNtMetaAttribute), [&] {
    RAtomList b;
    b.Add(w.NewWord("name"));
    return b;
  }()));
  trackers.clear();
  // The missing attribute is reported although there are no trackers left to read it from.
  EXPECT_EQ(matching("AJstarting", "starting", "x"), "error \"no name metaattribute?\"");
}

TEST_F(AdjWorld, QuestionsCountWhatPasses) {
  RCLRule* every = Rule("are _metaobjects _compoundadjective");
  RCLRule* some = Rule("some _metaobjects are _compoundadjective");
  // The rule chooses the layout of the call: the set is item 1 in both, but the adjective is item
  // 2 after "are" and item 3 after "some".
  auto ask = [&](RCLRule* rule, RCLXTree* set, RCLXTree* adjective) {
    return Run("$AJcond2",
               rule == every ? Node(kXList, nullptr, {Word("are"), set, adjective})
                             : Node(kXList, nullptr, {Word("some"), set, Word("are"), adjective}),
               nullptr, rule);
  };
  auto notBlue = [&] { return P("$AJnmval", {Word("blue")}); };
  EXPECT_EQ(ask(every, Objects({"t1", "t2", "t3"}), notBlue()), "word yes");
  EXPECT_EQ(ask(every, Objects({"t1", "t2", "t4"}), notBlue()), "word no");
  // Asking whether an empty set passes is an error, while asking whether some of it passes is
  // simply no.
  EXPECT_EQ(ask(every, Objects({}), notBlue()), "error \"there aren't any to test\"");
  EXPECT_EQ(ask(some, Objects({}), notBlue()), "word no");
  EXPECT_EQ(ask(some, Objects({"t4"}), notBlue()), "word no");
  // An adjective that fails counts as none passing.
  EXPECT_EQ(ask(some, Objects({"t1"}), P("$AJmval", {Leaf(w.NewFile("x"))})), "word no");
  // The adjective fails on a file value, which counts as not passing, and the "not" of the rule
  // then turns that into yes.
  EXPECT_EQ(Run("$AJcond1",
                Node(kXList, nullptr,
                     {Value(Object("t1")), Word("is"), Word("not"),
                      P("$AJmval", {Leaf(w.NewFile("x"))})}),
                nullptr, Rule("_metaobject is not _compoundadjective")),
            "word yes");
  // The rule has no item for the objects to be tested, so the call can't be read by it.
  EXPECT_EQ(Run("$AJcond2", Node(kXList, nullptr, {Word("are"), Word("x"), notBlue()}), nullptr,
                Rule("are the _compoundadjective")),
            "error \"nonmatching rule\"");
  // t1 and t3 are red, so it isn't true that all trackers are not red.
  EXPECT_EQ(Run("$AJcond3",
                Node(kXList, nullptr,
                     {Word("are"), Word("trackers"), Word("all"), Word("not"),
                      P("$AJmval", {Word("red")})}),
                nullptr, Rule("are #word all not _compoundadjective")),
            "word no");
}

TEST_F(AdjWorld, LogicAndCounts) {
  // Just the word yes counts as true. The number 1 is false, so "yes and 1" is no and "not 1" is
  // yes.
  EXPECT_EQ(Run("BLand", Node(kXList, nullptr, {Word("yes"), Word("and"), Number(1)})), "word no");
  EXPECT_EQ(Run("BLor", Node(kXList, nullptr, {Word("no"), Word("or"), Word("yes")})), "word yes");
  EXPECT_EQ(Run("BLnot", Node(kXList, nullptr, {Word("not"), Number(1)})), "word yes");
  // This count is shown and not returned: the value is null and the text "0" is in the show list.
  EXPECT_EQ(
      Run("MetaCntS", Node(kXList, nullptr, {Word("how"), Word("many"), Node(kXList, nullptr)})),
      "null");
  ASSERT_EQ(w.showList.Count(), 1);
  EXPECT_STREQ(w.showList.Text(0), "0");
  // The same count as a value, here of the list in item 3.
  EXPECT_EQ(Run("MetaCntE",
                Node(kXList, nullptr, {Word("a"), Word("b"), Word("c"), Objects({"t1", "t2"})})),
            "number 2");
  EXPECT_EQ(Run("LLtypeof",
                Node(kXList, nullptr, {Word("a"), Word("b"), Word("c"), Value(Object("t1"))})),
            "nonterminal _tracker");
  // Each row changes the rule's body or the first item. A type belongs to itself, as the row for
  // thing shows, and a body without a type or object item in front is a bad rule.
  struct Case {
    const char* body;
    RCLAtom* item;
    const char* value;
  } cases[] = {
      {"_metaobject is a _nonterminal", keep(Object("t1")), "word yes"},
      {"_metaobject is not _nonterminal", keep(Object("t1")), "word no"},
      {"_nonterminal is a _nonterminal", w.NewNonTerm("feature"), "word yes"},
      {"_nonterminal is a _nonterminal", w.NewNonTerm("thing"), "word yes"},
      {"_nonterminal is a _nonterminal", w.NewNonTerm("camera"), "word no"},
      {"thing is a _nonterminal", keep(Object("t1")), "error \"bad rule\""},
  };
  // The items say "is a" in each row, so the "no" for the second one has to come from the "not" in
  // its rule.
  for (const Case& c : cases)
    EXPECT_EQ(Run("LLmemberof",
                  Node(kXList, nullptr,
                       {Value(c.item), Word("is"), Word("a"), Value(w.NewNonTerm("thing"))}),
                  nullptr, Rule(c.body)),
              c.value)
        << c.body << " " << c.item->Text();
}

}  // namespace

namespace {

// The call node of a rule as the parser builds it, one child per item.
RCLXTree* Parsed(const RCLRule* rule, std::initializer_list<RCLXTree*> children) {
  // The node carries the rule's name and its head, which is what a precondition can look at before
  // anything is evaluated.
  RCLXTree* node = Node(kXRuleCall, rule->name, children);
  node->SetNonTerm(rule->head);
  return node;
}

TEST_F(AdjWorld, PreconditionsOfPhrases) {
  RCLRule* noun = Teach("_metaobjectsname -> #word : LLarg1");
  // The two colour words differ in what they give: crimson a word, which fits the colour of a
  // tracker, and cameraish a nonterminal, which no tracker attribute holds. Both parse under the
  // same adjective rule.
  RCLRule* named = Teach("_colourname -> crimson : LLgetnmv = crimson");
  RCLRule* wrong = Teach("_colourname -> cameraish : LLgetnmv = _camera");
  RCLRule* test = Teach("_compoundadjective -> _colourname : $AJmval");
  RCLRule* phrase = Rule("_compoundadjective _metaobjectsname");
  auto accepts = [&](const RCLRule* value) {
    RCLXTree* node =
        Node(kXRuleCall, nullptr,
             {Parsed(test, {Parsed(value, {Word("x")})}), Parsed(noun, {Word("trackers")})});
    const int ok = MetaAdjPC(phrase, node, &w);
    // The precondition leaves the tree to its caller, so the test releases it.
    RCLXTree::Release(node);
    return ok;
  };
  EXPECT_EQ(accepts(named), 1);
  EXPECT_EQ(accepts(wrong), 0);
  // One line in total: the refused phrase added its reason and the accepted one before it added
  // nothing.
  ASSERT_EQ(w.possibles.Count(), 1);
  EXPECT_STREQ(w.possibles.Text(0),
               "Possible error: _tracker has no @nonterminal attribute, or more than one");
  // For a noun given as #word the phrase is accepted even with a null node, so the node must not
  // be read in that case.
  EXPECT_EQ(MetaAdjPC(Rule("_compoundadjective #word"), nullptr, &w), 1);

  RCLRule* reading = Rule("_metaobject ' s _metaattribute");
  // Builds the node for reading an attribute of an object, with or without a known type, runs the
  // precondition and also returns the type it has set on the node, or an empty text.
  auto typed = [&](RCLAtom* type, const char* attribute, std::string* rttype) {
    RCLXTree* object = Word("x");
    if (type) object->SetNonTerm(type);
    RAtomList body;
    body.Add(w.NewWord(attribute));
    RCLXTree* node = Node(kXRuleCall, nullptr,
                          {object, Word("'"), Word("s"),
                           Parsed(NewestFact(w, Stock(kStockNtMetaAttribute), body), {})});
    const int ok = MetaGetPC(reading, node, &w);
    *rttype = node->NonTerm() ? node->NonTerm()->Text() : "";
    RCLXTree::Release(node);
    return ok;
  };
  // Declares weight without a reader, for the two refusals below.
  Teach("_metaattribute -> weight : LLmyrul");
  std::string rttype;
  // With a known type, the reader's result type is written on the node: the error of a tracker is
  // a _number.
  EXPECT_EQ(typed(w.NewNonTerm("tracker"), "error", &rttype), 1);
  EXPECT_EQ(rttype, "_number");
  EXPECT_EQ(typed(w.NewNonTerm("tracker"), "weight", &rttype), 0);
  // With no type for the object, a reader at some type is enough to accept the phrase and give its
  // result type. weight has none, so it is refused here too.
  EXPECT_EQ(typed(nullptr, "colour", &rttype), 1);
  EXPECT_EQ(rttype, "_word");
  EXPECT_EQ(typed(nullptr, "weight", &rttype), 0);
}

TEST_F(AdjWorld, TestsWithoutAValueOrCandidates) {
  // No candidates are passed, so the test has no list to filter.
  EXPECT_EQ(Run("$AJmval", Node(kXList, nullptr, {Word("red")})),
            "error \"bad adjective test list\"");
  // An empty list is no value to compare with; this is reported apart from the missing candidates
  // above.
  EXPECT_EQ(Run("$AJmval", Node(kXList, nullptr, {Node(kXList, nullptr)}), Objects({"t1"})),
            "error \"bad adjective test value\"");
  // An empty candidate list is valid input and gives an empty result.
  EXPECT_EQ(Run("$AJnmval", Node(kXList, nullptr, {Word("not"), Word("red")}), Objects({})), "()");
  RCLRule* is = Rule("_metaattribute is _metavalue");
  // The first item should name an attribute; an empty list there is an error even though a
  // candidate is present.
  EXPECT_EQ(Run("$AJcmp", Node(kXList, nullptr, {Node(kXList, nullptr), Word("is"), Number(5)}),
                Objects({"t1"}), is),
            "error \"bad adjective metaattribute name\"");
  EXPECT_EQ(Run("$AJcmp", Node(kXList, nullptr, {Attribute("error"), Word("is"), Number(5)}),
                Objects({}), is),
            "()");
}

}  // namespace
