// The main program's objects in the rule language, over the adjective
// tests' fixture world: attributes written by setter rules, references to
// earlier objects, adjectives the user defines, verbs, averages, bit-field
// attributes and the descriptions of classes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "assistant/engine/resolver.h"
#include "assistant/procs/adjectives.h"
#include "assistant/procs/describe.h"
#include "assistant/procs/tests/adjworld.h"

namespace {

using Strings = std::vector<std::string>;

// What the test procedures record, in the order they ran. It is global because they are plain
// functions, and the fixture empties it for each test.
Strings gLog;

// "log": the procedure's name given by the rule, and its last argument.
RCLXTree* TestLog(RCLRule* rule, RCLXTree* call, RCLStuff*, RCLWorld*) {
  // A call without a rule logs "?" as its name, and one without arguments logs a null argument, so
  // neither case dereferences a null pointer.
  std::string line = rule ? rule->name->Text() : "?";
  line += " " + CallTable::Canonical(call->Count() ? call->Child(call->Count() - 1) : nullptr);
  gLog.push_back(line);
  return nullptr;
}
// A node built from a text is an error result; it shows up in the tests as error "the action
// failed".
RCLXTree* TestFail(RCLRule*, RCLXTree*, RCLStuff*, RCLWorld*) { return new RCLXTree("the action failed"); }
// A list of two numbers where one value is expected, for the refusals of multiple values.
RCLXTree* TestPair(RCLRule*, RCLXTree*, RCLStuff*, RCLWorld* world) {
  return Node(kXList, nullptr, {Leaf(world->NewNumber(1)), Leaf(world->NewNumber(2))});
}
RCLXTree* TestNothing(RCLRule*, RCLXTree*, RCLStuff*, RCLWorld*) { return nullptr; }
// A condition: yes for every candidate of the kind but t2.
RCLXTree* TestNotT2(RCLRule*, RCLXTree*, RCLStuff*, RCLWorld* world) {
  // The candidate is not passed as an argument: the condition finds it as the newest tracker in
  // the current resolver, just as a reference in a user's rule would.
  RCLXTree* me = world->resolver->LastNT(world->NewNonTerm("tracker"), nullptr, 0);
  const bool yes = me && me->Atom() && std::string(me->Atom()->Text()) != "t2";
  gLog.push_back(me && me->Atom() ? me->Atom()->Text() : "none");
  // The answer and the logged name are both taken from the node before it is released.
  RCLXTree::Release(me);
  return Leaf(Stock(yes ? kStockYes : kStockNo));
}
RCLXTree* TestHaltingGet(RCLRule*, RCLXTree*, RCLStuff*, RCLWorld* world) {
  gLog.push_back("read");
  // The halt is requested while the value is being read, so the read itself still succeeds and the
  // loop around it has to notice.
  world->interrupt.store(1);
  return Leaf(world->NewNumber(static_cast<double>(gLog.size())));
}

// "paint T": paints the tracker again.
RCLAtom* gRepaint = nullptr;
RCLXTree* TestRepaint(RCLRule*, RCLXTree* call, RCLStuff* stuff, RCLWorld* world) {
  // The object is cloned because args is released below, while the call's own node belongs to the
  // caller. The verb goes in as a list of one, the shape MetaVerb takes.
  RCLXTree* args = Node(kXList, nullptr,
                        {Node(kXList, nullptr, {Leaf(gRepaint)}), RCLXTree::intClone(call->Child(call->Count() - 1))});
  RCLXTree* v = world->FindProc("MetaVerb", 0)->proc(nullptr, args, stuff, world);
  RCLXTree::Release(args);
  return v;
}

// The fixture registers the test procedures under names that taught rules can use, and adds a
// flags attribute to the trackers. Flags gets a reader only; tests that write it teach a setter
// themselves.
class ObjectWorld : public AdjWorld {
 protected:
  ObjectWorld() {
    gLog.clear();
    Proc(w, keep, "testLog", TestLog);
    Proc(w, keep, "testFail", TestFail);
    Proc(w, keep, "testPair", TestPair);
    Proc(w, keep, "testNothing", TestNothing);
    Proc(w, keep, "testNotT2", TestNotT2);
    Proc(w, keep, "testHaltingGet", TestHaltingGet);
    Proc(w, keep, "testRepaint", TestRepaint);
    Teach("_metaattribute -> flags : LLmyrul");
    Teach("_number -> the value of _tracker ' s flags : testGet");
  }
  RCLAtom* AttributeAtom(const char* words) {
    // The words are split at blanks, so "solve error" becomes a body of two words. The attribute
    // must have been taught before, as its atom is the name of the newest rule with that body.
    std::istringstream in(words);
    RAtomList body;
    for (std::string s; in >> s;) body.Add(w.NewWord(s.c_str()));
    return keep(NewestFact(w, Stock(kStockNtMetaAttribute), body)->name);
  }
  RCLAtom* T(const char* id) { return keep(Object(id)); }
  // Takes over the node: the text is made first and the node released, so the caller must not use
  // it afterwards.
  std::string Text(RCLXTree* v) {
    const std::string t = CallTable::Canonical(v);
    RCLXTree::Release(v);
    return t;
  }
  // Goes through the world's own setter search, so the result is that of the whole path: attribute
  // type, type check, choice of the rule and its action.
  std::string Set(const char* id, const char* attribute, RCLAtom* value) {
    return Text(w.MetaSETD(T(id), AttributeAtom(attribute), value));
  }
  RCLXTree* Args(std::initializer_list<RCLXTree*> args) { return Node(kXList, nullptr, args); }
  // Fills a place in an argument list whose word does not matter to the test.
  RCLXTree* Blank() { return Word("x"); }
};

// Setter rules: the object's type outermost, so its catch-all setter wins
// over an ancestor's exact one.
TEST_F(ObjectWorld, TheObjectsOwnTypeDecidesTheSetterFirst) {
  // The two setters compete: the ancestor's takes exactly a number, the tracker's own takes any
  // value. A search that ranked the value's type first would pick the ancestor's and write to the
  // log instead of to writes.
  Teach("_sentence -> set _feature ' s error to _number : testLog");
  RCLRule* own = Teach("_sentence -> set _tracker ' s error to _metavalue : testSet");
  EXPECT_EQ(Set("t1", "error", w.NewNumber(3)), "null");
  EXPECT_EQ(writes, (Strings{"t1 error 3"}));
  EXPECT_TRUE(gLog.empty()) << "the ancestor's exact setter stays unused";
  // The tracker's setter would accept a string, but the type comes from the attribute's reader,
  // which gives a number, so the value is refused before a setter is chosen.
  EXPECT_EQ(Set("t1", "error", w.NewString("x")), "error \"value isn't the required type\"");
  // A search backwards from position 0 can only match at the start, so npos means the answer does
  // not begin with "error".
  EXPECT_EQ(Set("t1", "error", Stock(kStockNothing)).rfind("error", 0), std::string::npos)
      << "nothing passes the type check";
  // The catch-all setter goes first, so that the two identical rules taught next are the only ones
  // at the tracker's level. Neither is preferred, and the set is refused.
  w.rules->ForgetRule(own);
  Teach("_sentence -> set _tracker ' s error to _number : testSet");
  Teach("_sentence -> set _tracker ' s error to _number : testSet");
  EXPECT_EQ(Set("t1", "error", w.NewNumber(3)), "error \"more than one rule for setting the object's attribute\"");
  // Colour has a reader and so a type, but no setter at any level. Weight below is declared
  // without a reader, so it fails one step earlier, at the type.
  EXPECT_EQ(Set("t1", "colour", w.NewWord("red")), "error \"can't find a rule for setting the object's attribute\"");
  Teach("_metaattribute -> weight : LLmyrul");
  EXPECT_EQ(Set("t1", "weight", w.NewNumber(1)), "error \"Can't find attribute type\"") << "no reader anywhere";
}

// Types taught as each other's parents end the setter's search.
TEST_F(ObjectWorld, ASetterSearchEndsInAParentCircle) {
  // _tracker leads up to _thing, and this makes _thing lead back to _tracker. The search must
  // remember where it has been or bound its steps; it ends with the ordinary message for a missing
  // setter.
  Teach("_nonterminal -> parent type of _thing : LLgetval = _tracker");
  EXPECT_EQ(Set("t1", "error", w.NewNumber(3)), "error \"can't find a rule for setting the object's attribute\"");
}

TEST_F(ObjectWorld, SetsWriteEachObjectUntilOneFails) {
  Teach("_sentence -> set _tracker ' s error to _number : testSet");
  Teach("_sentence -> set _tracker ' s colour to _word : testSet");
  // MetaSet1 and MetaSet2 take the same things in different places: here the objects are second
  // and the attribute fifth, in MetaSet2 the attribute is third and the objects fifth.
  EXPECT_EQ(Run("MetaSet1", Args({Blank(), Objects({"t1", "t2"}), Blank(), Blank(), Leaf(AttributeAtom("error")),
                                   Number(4)})),
            "null");
  EXPECT_EQ(writes, (Strings{"t1 error 4", "t2 error 4"}));
  EXPECT_EQ(Run("MetaSet2", Args({Blank(), Blank(), Leaf(AttributeAtom("error")), Blank(), Objects({"t3"}),
                                   Objects({})})),
            "error \"trying to assign an attribute to nothing\"");
  EXPECT_EQ(Run("MetaSet1", Args({Blank(), Objects({}), Blank(), Blank(), Leaf(AttributeAtom("error")),
                                   Node(kXList, nullptr, {Number(1), Number(2)})})),
            "error \"trying to assign one attribute to multiple values\"")
      << "the value is examined before the objects";
  // Three objects and two values of the colour's type: six attempts and no
  // error, though the last object's fail.
  writes.clear();
  // Each object is paired with each value, objects in the outer loop: 3 objects times 2 colours
  // gives 6 writes. "nobody" is no tracker, so its writes are tried and logged but fail.
  EXPECT_EQ(Run("MetaSet3", Args({Blank(), Objects({"t1", "t2", "nobody"}),
                                   Node(kXList, nullptr, {Word("red"), Word("blue")})})),
            "null");
  EXPECT_EQ(writes, (Strings{"t1 colour red", "t1 colour blue", "t2 colour red", "t2 colour blue", "nobody colour red",
                             "nobody colour blue"}));
}

TEST_F(ObjectWorld, ASwapOfListsChangesNothing) {
  Teach("_sentence -> set _tracker ' s error to _number : testSet");
  EXPECT_EQ(Run("MetaSwap", Args({Blank(), Blank(), Leaf(AttributeAtom("error")), Blank(), Leaf(T("t1")), Blank(),
                                   Leaf(T("t2"))})),
            "null");
  // With one value on each side the swap goes through, which shows that the refusal below is due
  // to the list and not to the form of the call.
  EXPECT_EQ(trackers[0].error, 9);
  EXPECT_EQ(trackers[1].error, 5);
  Teach("_metaattribute -> pair : LLmyrul");
  // The reader gives two numbers for one object. A setter is taught as well, so the refusal cannot
  // come from a missing rule.
  Teach("_number -> the value of _tracker ' s pair : testPair");
  Teach("_sentence -> set _tracker ' s pair to _number : testSet");
  writes.clear();
  EXPECT_EQ(Run("MetaSwap", Args({Blank(), Blank(), Leaf(AttributeAtom("pair")), Blank(), Leaf(T("t1")), Blank(),
                                   Leaf(T("t2"))})),
            "error \"trying to assign one attribute to multiple values\"");
  // Both values are examined before the first write. Otherwise a failure on the second could leave
  // one object already changed.
  EXPECT_TRUE(writes.empty());
}

// Gives the tests a history of finished commands, each with its own resolver, beside the world's
// current one. References are looked for in the current resolver first and then in the history.
class References : public ObjectWorld {
 protected:
  RCLAtom* Tracker() { return keep(w.NewNonTerm("tracker")); }
  // Records the object under the singular type, as a command that named one tracker would. A
  // plural reference does not find it.
  void Mention(RCLResolver* r, const char* id) { r->AddInterp(Tracker(), Leaf(T(id)), 0, 1); }
  // A finished command with its resolver (null: it failed).
  RCLResolver* Command(int number, bool failed = false) {
    // The entry goes into the world's history, and this fixture deletes it at the end. A failed
    // command keeps a null resolver and returns null, so nothing can be mentioned in it.
    auto* h = new HistoryEntry;
    h->number = number;
    if (!failed) h->resolver = new RCLResolver(&w);
    w.history.Add(h);
    return h->resolver;
  }
  ~References() override {
    // The list holds plain pointers, so the entries are deleted here and the list emptied after.
    // This destructor runs before the base's, while the world still exists.
    for (HistoryEntry* h : w.history) delete h;
    w.history.Release();
  }
};

TEST_F(References, ItIsTheNewestTrackerMentionedAlsoByAnEarlierCommand) {
  EXPECT_EQ(Run("MetaAmb3", Args({Word("it")})), "error \"I don't know what 'it' you are talking about.\"");
  // A failed command has no resolver to search and must be stepped over, so the answer stays the
  // same as with no history at all.
  Command(1, true);
  EXPECT_EQ(Run("MetaAmb3", Args({Word("it")})), "error \"I don't know what 'it' you are talking about.\"");
  Mention(Command(2), "t1");
  Mention(Command(3), "t3");
  Command(4, true);
  // Command 4 failed, so the search goes back to command 3 and gives t3, not the t1 of command 2.
  EXPECT_EQ(Run("MetaAmb3", Args({Word("it")})), "tracker t3") << "from the newest command that made one";
  Mention(w.resolver, "t2");
  // What the running command has mentioned comes before the whole history.
  EXPECT_EQ(Run("MetaAmb3", Args({Word("it")})), "tracker t2");
  // "them" looks for a plural entry, and so far only single trackers were mentioned.
  EXPECT_EQ(Run("MetaAmb4", Args({Word("them")})), "error \"I don't know what 'them' you are talking about.\"");
  // Command 4 exists but failed and command 9 was never given; both count as not available.
  // Command 2 gives its own t1 although newer mentions exist.
  EXPECT_EQ(Run("MetaAmb11", Args({Blank(), Word("tracker"), Blank(), Number(4)})), "error \"command not available\"");
  EXPECT_EQ(Run("MetaAmb11", Args({Blank(), Word("tracker"), Blank(), Number(9)})), "error \"command not available\"");
  EXPECT_EQ(Run("MetaAmb11", Args({Blank(), Word("tracker"), Blank(), Number(2)})), "tracker t1");
  EXPECT_EQ(Run("MetaAmb11s", Args({Blank(), Word("tracker"), Blank(), Number(2)})),
            "error \"can't retrieve from a step: not running a block\"");
}

TEST_F(References, TheTrackerIsTheOnlyOneOrNone) {
  // One tracker is left, so "the tracker" is clear without a mention. With a second it is not, and
  // the procedure refuses rather than picks.
  trackers.resize(1);
  EXPECT_EQ(Run("MetaAmb1", Args({Word("the"), Word("tracker")})), "tracker t1");
  trackers.push_back({"t2", "", 1, "", ""});
  EXPECT_EQ(Run("MetaAmb1", Args({Word("the"), Word("tracker")})),
            "error \"I don't know which object you are talking about.\"");
  // MetaAmb5 counts from the front and MetaAmb9 from the end, so with two trackers the number 2
  // gives t2 here and t1 below.
  EXPECT_EQ(Run("MetaAmb5", Args({Word("the"), Number(2), Word("tracker")})), "tracker t2");
  // Counting starts at 1, so 0 is refused like 3, which is past the end of two. NaN has no whole
  // number and gets the same answer.
  for (double n : {3.0, 0.0, std::nan("")})
    EXPECT_EQ(Run("MetaAmb5", Args({Word("the"), Number(n), Word("tracker")})), "error \"there aren't that many.\"")
        << n;
  EXPECT_EQ(Run("MetaAmb9", Args({Word("the"), Number(2), Word("tracker")})), "tracker t1");
  EXPECT_EQ(Run("MetaAmb7", Args({Word("the"), Word("last"), Word("tracker")})), "tracker t2");
  trackers.clear();
  EXPECT_EQ(Run("MetaAmb7", Args({Word("the"), Word("last"), Word("tracker")})), "error \"there aren't any.\"");
  // A tracker mentioned now comes first.
  Mention(w.resolver, "t9");
  // The scene has no trackers now, so t9 can only come from the mention: the resolver is asked
  // before the scene.
  EXPECT_EQ(Run("MetaAmb1", Args({Word("the"), Word("tracker")})), "tracker t9");
}

// An ordinal in digits goes to the nearest whole number with halves to
// even, as every count of the language does: the 2.5th is the 2nd, and so
// is the 1.5th; counted from the end the same.
TEST_F(References, FractionalOrdinalsRoundHalvesToEven) {
  // Cut to one and filled up again, so that there are exactly three trackers, t1 to t3, whatever
  // the fixture began with.
  trackers.resize(1);
  trackers.push_back({"t2", "", 1, "", ""});
  trackers.push_back({"t3", "", 1, "", ""});
  const std::string none = "error \"there aren't that many.\"";
  const struct {
    double n;
    std::string nth, nthFromEnd;
  } kCases[] = {
      {1.5, "tracker t2", "tracker t2"}, {2.5, "tracker t2", "tracker t2"}, {2.4, "tracker t2", "tracker t2"},
      {2.6, "tracker t3", "tracker t1"}, {0.5, none, none},                 {3.5, none, none},
  };
  // 2.6 goes to 3, which is t3 from the front and t1 from the end. 0.5 goes to 0 and 3.5 to 4,
  // both outside 1 to 3. Rounding halves up would make 0.5 the first and 2.5 the third.
  for (const auto& c : kCases) {
    EXPECT_EQ(Run("MetaAmb5", Args({Word("the"), Number(c.n), Word("tracker")})), c.nth) << c.n;
    EXPECT_EQ(Run("MetaAmb9", Args({Word("the"), Number(c.n), Word("tracker")})), c.nthFromEnd) << c.n;
  }
}

TEST_F(References, TheTrackersAndEarlierCommandsResults) {
  RCLAtom* plural = keep(w.NewNonTerm("trackers"));
  EXPECT_EQ(Run("MetaAmb2", Args({Word("the"), Word("trackers")})),
            "(tracker t1 tracker t2 tracker t3 tracker t4)") << "all of them when none was mentioned";
  // MetaAmb13 and MetaAmb14 look only at earlier commands' results. Unlike MetaAmb2 above they do
  // not fall back on the scene, so an empty history is an error although trackers exist.
  EXPECT_EQ(Run("MetaAmb13", Args({Word("the"), Word("tracker")})),
            "error \"I don't know which object you are talking about.\"");
  EXPECT_EQ(Run("MetaAmb14", Args({Word("the"), Word("trackers")})),
            "error \"I don't know which objects you are talking about.\"");
  RCLResolver* second = Command(2);
  Mention(second, "t4");
  // A plural entry holds the whole list under the plural type, apart from the single t4 in the
  // same resolver.
  second->AddInterp(plural, Objects({"t1", "t2"}), 0, 1);
  Mention(Command(3), "t3");
  EXPECT_EQ(Run("MetaAmb13", Args({Word("the"), Word("tracker")})), "tracker t3") << "the newest command first";
  // Command 3 is newer but made no plural entry, so the search goes on to command 2.
  EXPECT_EQ(Run("MetaAmb14", Args({Word("the"), Word("trackers")})), "(tracker t1 tracker t2)");
  EXPECT_EQ(Run("MetaAmb12", Args({Blank(), Word("trackers"), Blank(), Number(2)})), "(tracker t1 tracker t2)");
  // With a command number given there is no going on: command 3 has only a single tracker, and
  // command 2's list is not used in its place.
  EXPECT_EQ(Run("MetaAmb12", Args({Blank(), Word("trackers"), Blank(), Number(3)})),
            "error \"I don't know which objects you are talking about.\"");
  EXPECT_EQ(Run("MetaAmb4", Args({Word("them")})), "(tracker t1 tracker t2)");
}

// The adjectives are made by running the defining procedures directly on hand-built calls, without
// parsing a sentence.
class Adjectives : public ObjectWorld {
 protected:
  // "call a <kind> <word> when <condition>"
  RCLRule* DefineCondition(const char* word, RCLXTree* condition) {
    RCLXTree* made = nullptr;
    // The children stand where the words of the definition would: the adjective as a list of words
    // third, the kind fourth, the condition last. The call owns the condition and is released
    // after the definition, so the rule must not depend on the call's nodes.
    RCLXTree* call = Node(kXProcCall, w.FindProc("$AJdefcond", 0),
                          {Word("call"), Word("a"), Node(kXList, nullptr, {Word(word)}), Word("tracker"),
                           Word("when"), condition});
    made = w.FindProc("$AJdefcond", 0)->proc(nullptr, call, nullptr, &w);
    RCLXTree::Release(call);
    // The definition answers with the new rule's name, through which the rule is found. If it
    // answers with an error there is no atom, and null is returned.
    RCLRule* r = made && made->Atom() ? w.rules->FindRule(made->Atom()) : nullptr;
    RCLXTree::Release(made);
    return r;
  }
  RCLXTree* ProcCall(const char* proc) { return Node(kXProcCall, w.FindProc(proc, 0)); }
};

TEST_F(Adjectives, AConditionKeepsThePassingCandidatesInOrder) {
  RCLRule* good = DefineCondition("good", ProcCall("testNotT2"));
  ASSERT_NE(good, nullptr);
  EXPECT_EQ(std::string(good->head->Text()), "_simpleadjective");
  // Testing a candidate binds it as the tracker in a resolver. The count taken here shows that
  // these bindings do not end up in the caller's, where "it" would find them later.
  const int entries = w.resolver->Count();
  EXPECT_EQ(Run("AJmncond", Args({}), Objects({"t1", "t2", "t3"}), good), "(tracker t1 tracker t3)");
  EXPECT_EQ(gLog, (Strings{"t1", "t2", "t3"})) << "each candidate in turn is the tracker";
  EXPECT_EQ(w.resolver->Count(), entries) << "the caller's resolver is as it was";
  EXPECT_EQ(w.savedResolvers.Count(), 0);
  // An empty list is a proper input and gives an empty list, while no list at all is an error.
  EXPECT_EQ(Run("AJmncond", Args({}), Objects({}), good), "()");
  EXPECT_EQ(Run("AJmncond", Args({}), nullptr, good), "error \"bad adjective test list\"");
  // A condition that gives neither yes nor no is an error. Taking it for no would drop candidates
  // without a word.
  RCLRule* silent = DefineCondition("silent", ProcCall("testNothing"));
  EXPECT_EQ(Run("AJmncond", Args({}), Objects({"t1", "t3"}), silent), "error \"condition didn't produce a result\"");
}

TEST_F(Adjectives, AShorthandNeedsOneKindAndMayNotMeanItself) {
  const int before = w.rules->highestNumber;
  RCLXTree* call = Node(kXProcCall, w.FindProc("$AJdefcadj", 0),
                        {Word("call"), Word("x"), Node(kXList, nullptr, {Word("golden")}), Word("trackers"),
                         Word("if"), Word("they"), Word("cameras"), Word("red")});
  EXPECT_EQ(Text(w.FindProc("$AJdefcadj", 0)->proc(nullptr, call, nullptr, &w)),
            "error \"must be the same metaobjectname in both spots\"");
  RCLXTree::Release(call);
  // The check comes before the rule is made, so a refused definition uses up no rule number.
  EXPECT_EQ(w.rules->highestNumber, before) << "no rule made";
  // An expression that is the adjective itself ends at the engine's depth
  // limit, not in a crash.
  call = Node(kXProcCall, w.FindProc("$AJdefcadj", 0),
              {Word("call"), Word("x"), Node(kXList, nullptr, {Word("golden")}), Word("trackers"), Word("if"),
               Word("they"), Word("trackers"), nullptr});
  RCLXTree* made = w.FindProc("$AJdefcadj", 0)->proc(nullptr, call, nullptr, &w);
  RCLXTree::Release(call);
  ASSERT_TRUE(made && made->Atom());
  // The rule has to exist before it can refer to itself, so an ordinary shorthand is defined first
  // and its expression replaced afterwards.
  RCLRule* golden = w.rules->FindRule(made->Atom());
  RCLXTree::Release(made);
  // Child 1 of the auxiliary is deleted, and a call of the rule itself is appended as the
  // expression. Evaluating golden then asks for golden again without end.
  golden->auxiliary->Delete(1);
  golden->auxiliary->Append(Node(kXRuleCall, golden->name, {Word("golden")}));
  EXPECT_EQ(Run("AJmncadj", Args({}), Objects({"t1"}), golden), "error \"evaluation nested too deeply (more than 3100 levels)\"");
  // The depth count must come back to 0 on the way out of the error, or later evaluations would
  // start with less room.
  EXPECT_EQ(w.evalDepth, 0);
}

class Verbs : public ObjectWorld {
 protected:
  // Defines a verb and gives its atom, kept by the fixture because the node that carried it is
  // released at once.
  RCLAtom* Verb(const char* word) {
    RCLXTree* v = w.FindProc("MetaVerbDef", 0)->proc(nullptr, Args({Blank(), Node(kXList, nullptr, {Word(word)})}),
                                                      nullptr, &w);
    RCLAtom* a = keep(v->Atom());
    RCLXTree::Release(v);
    return a;
  }
  // Builds the two arguments of MetaVerb: the list of verbs, which may hold several, and the
  // objects.
  std::string Do(std::initializer_list<RCLAtom*> verbs, RCLXTree* objects) {
    auto* list = new RCLXTree(kXList);
    for (RCLAtom* v : verbs) list->Append(Leaf(v));
    return Run("MetaVerb", Args({list, objects}));
  }
};

TEST_F(Verbs, APluralRuleRunsOnceElseTheSingularPerObject) {
  RCLAtom* hide = Verb("hide");
  // Only a singular rule exists so far, so hiding two trackers runs it twice, in the order of the
  // list.
  RCLRule* each = Teach("_sentence -> hide _tracker : testLog");
  EXPECT_EQ(Do({hide}, Objects({"t1", "t2"})), "null");
  const std::string name = each->name->Text();
  EXPECT_EQ(gLog, (Strings{name + " tracker t1", name + " tracker t2"}));
  gLog.clear();
  EXPECT_EQ(Do({hide}, Leaf(T("t3"))), "null") << "one object as a list of one";
  EXPECT_EQ(gLog, (Strings{name + " tracker t3"}));
  // A plural rule runs once for them all; a parent's serves trackers too.
  RCLRule* plural = Teach("_sentence -> hide _trackers : testLog");
  // The singular rule is still there, but now a plural one fits the list. The log holds one line
  // with both trackers, so the singular rule was not run as well.
  gLog.clear();
  EXPECT_EQ(Do({hide}, Objects({"t1", "t2"})), "null");
  EXPECT_EQ(gLog, (Strings{std::string(plural->name->Text()) + " (tracker t1 tracker t2)"}));
  // The trackers' own plural rule must go first, or it would hide whether the parent's is ever
  // found.
  w.rules->ForgetRule(plural);
  // The link from _feature to _features is what lets a search from _tracker reach a rule written
  // for _features. That rule then wins over the tracker's own singular one.
  Teach("_nonterminal -> the plural of _feature : LLgetval = _features");
  RCLRule* all = Teach("_sentence -> hide _features : testLog");
  gLog.clear();
  EXPECT_EQ(Do({hide}, Objects({"t1", "t2"})), "null");
  EXPECT_EQ(gLog, (Strings{std::string(all->name->Text()) + " (tracker t1 tracker t2)"}));
}

TEST_F(Verbs, AnErrorOnTheSecondVerbKeepsTheFirstVerbsWork) {
  RCLAtom* hide = Verb("hide");
  RCLAtom* lock = Verb("lock");
  Teach("_sentence -> hide _tracker : testLog");
  Teach("_sentence -> lock _tracker : testFail");
  // The verbs form the outer loop: hide is done for t1 and t2 before lock begins. When lock fails,
  // what was hidden is not taken back.
  EXPECT_EQ(Do({hide, lock}, Objects({"t1", "t2"})), "error \"the action failed\"");
  EXPECT_EQ(gLog.size(), 2u) << "both hidden";
  RCLAtom* paint = Verb("paint");
  // Paint is known as a verb but has no action rule. The message is compared to the letter,
  // including the two blanks before "on" and the type's name after the @.
  EXPECT_EQ(Do({paint}, Objects({"t1"})), "error \"can't find the right rule for metaverb " +
                                              std::string(paint->Text()) + "  on object type @tracker\"");
  // A verb whose action rule uses the verb ends at the depth limit.
  gRepaint = paint;
  // Painting t1 runs testRepaint, which calls MetaVerb with the same verb and object and so comes
  // back to this rule. The depth limit is all that ends it.
  Teach("_sentence -> paint _tracker : testRepaint");
  EXPECT_EQ(Do({paint}, Objects({"t1"})), "error \"evaluation nested too deeply (more than 3100 levels)\"");
  EXPECT_EQ(w.evalDepth, 0);
}

TEST_F(Verbs, AVerbListGrowsWordByWord) {
  RCLAtom* hide = Verb("hide");
  RCLAtom* lock = Verb("lock");
  RCLXTree* one = w.FindProc("MetaVerbL1", 0)->proc(nullptr, Args({Leaf(hide)}), nullptr, &w);
  // MetaVerbL2 adds its third argument to the list in its first, so the verbs keep the order in
  // which they were said.
  EXPECT_EQ(Run("MetaVerbL2", Args({one, Blank(), Leaf(lock)})), "(rule " + std::string(hide->Text()) + " rule " +
                                                                    std::string(lock->Text()) + ")");
  // A missing verb gives an empty list, not a list holding a null.
  EXPECT_EQ(Run("MetaVerbL1", Args({nullptr})), "()");
}

class Averages : public ObjectWorld {
 protected:
  // The averaging procedure takes the objects' type from the rule's body, so a rule has to come
  // with the call. Its plural type must have a known singular.
  std::string Of(const char* method, const char* attribute, RCLXTree* objects) {
    return Run("AVGofmobs", Args({Word(method), Leaf(AttributeAtom(attribute)), Blank(), objects}),
               nullptr, Rule("the x of _trackers"));
  }
  void Errors(std::initializer_list<double> values) {
    // The scene's trackers are replaced by t1, t2 and so on, one for each value, with the value as
    // the error.
    trackers.clear();
    int k = 0;
    for (double v : values) trackers.push_back({"t" + std::to_string(++k), "", v, "", ""});
  }
};

TEST_F(Averages, TheFourMethodsOverObjects) {
  Errors({1, 2, 4});
  // The expected value is the sum 7 times one third, not 7 divided by 3, because the two can
  // differ in the last binary digit and the numbers are compared as text.
  EXPECT_EQ(Of("average", "error", Objects({"t1", "t2", "t3"})), Text(Number((1.0 + 2.0 + 4.0) * (1.0 / 3))));
  Errors({4, 1, 3, 2});
  // Sorted, the values are 1, 2, 3, 4. With an even count the median is the upper of the two in
  // the middle, at index 4 / 2 = 2, and not their mean 2.5.
  EXPECT_EQ(Of("median", "error", Objects({"t1", "t2", "t3", "t4"})), "number 3");
  EXPECT_EQ(Of("median", "error", Objects({"t2"})), "number 1");
  Errors({2e10, 3e10});
  EXPECT_EQ(Of("minimum", "error", Objects({"t1", "t2"})), "number 1e+10") << "the bound starts at 1e10";
  EXPECT_EQ(Of("maximum", "error", Objects({"t1", "t2"})), "number 3e+10");
  EXPECT_EQ(Of("mode", "error", Objects({"t1"})), "error \"unknown averaging method\"");
  // With no samples the answer is 0 whatever the method, so an unknown word is reported only when
  // there is something to average.
  EXPECT_EQ(Of("mode", "error", Objects({})), "number 0") << "no samples: the word is not looked at";
  // NaN among them sorts last: the order stays a strict one.
  Errors({std::nan(""), 1, std::nan(""), 2, 3, std::nan(""), 0});
  // Sorted, the seven values are 0, 1, 2, 3 and three NaN, so index 3 holds 3. Comparing NaN with
  // a plain less-than would break the strict order that a sort requires.
  EXPECT_EQ(Of("median", "error", Objects({"t1", "t2", "t3", "t4", "t5", "t6", "t7"})), "number 3");
  // t1 is NaN and t2 is 1: a NaN never becomes the minimum.
  EXPECT_EQ(Of("minimum", "error", Objects({"t1", "t2"})), "number 1");
  // The objects are "them" afterwards.
  RCLXTree* them = w.resolver->LastNT(w.NewNonTerm("trackers"), nullptr, 0);
  // The entry is made under the plural type, which is where "them" looks.
  EXPECT_EQ(Text(them), "(tracker t1 tracker t2)");
  EXPECT_EQ(Of("average", "colour", Objects({"t1"})), "error \"attribute isn't a number, point, or vector\"");
  // A list inside the list is not opened up: its element is no object by itself and is refused.
  EXPECT_EQ(Of("average", "error", Node(kXList, nullptr, {Objects({"t1"})})),
            "error \"something isn't a plain object to take the attribute of\"");
  // No plural was taught for _things, so its singular is unknown. This is checked even when there
  // are no objects.
  EXPECT_EQ(Run("AVGofmobs", Args({Word("average"), Leaf(AttributeAtom("error")), Blank(), Objects({})}), nullptr,
                Rule("the x of _things")),
            "error \"no singular version of this type\"");
}

TEST_F(Averages, AHaltStopsTheFramesBeforeTheNext) {
  Teach("_metaattribute -> speed : LLmyrul");
  Teach("_number -> the value of _tracker ' s speed : testHaltingGet");
  // Three frames are asked for, and reading the first one sets the halt. One "read" in the log
  // proves that the second was never begun.
  auto* frames = new RCLXTree(kXList);
  for (int f : {1, 2, 3}) frames->Append(Leaf(w.NewFrame(f)));
  EXPECT_EQ(Run("AVGattribs", Args({Leaf(T("t1")), Blank(), Blank(), Word("average"), Leaf(AttributeAtom("speed")),
                                     frames})),
            "error \"for loop canceled by request\"");
  EXPECT_EQ(gLog, (Strings{"read"}));
  // The request is used up by the loop it stopped. Were it left set, the next loop would stop as
  // well.
  EXPECT_EQ(w.interrupt.load(), 0);
  // Each frame is entered by pushing it on the face's stack, so leaving the loop early must still
  // pop it, or later reads would be taken at the wrong frame.
  EXPECT_TRUE(w.face->frameStack.empty());
  w.face->CloseLink();
  // The link is checked first: these arguments are mere words, yet the answer is about the link.
  EXPECT_EQ(Run("AVGattribs", Args({Blank(), Blank(), Blank(), Blank(), Blank()})),
            "error \"No Quillmere instance available\"");
}

// A bit field is an attribute without storage of its own: its reader and setter work on one bit of
// another attribute, here flags.
class BitFields : public ObjectWorld {
 protected:
  // "define T ' s <word> as a bit <bit> of <flags>" with the positions of
  // a definition; twelve arguments for the read-only form.
  std::string Define(const char* word, double bit, bool readOnly = false) {
    auto* args = Args({Blank(), Leaf(keep(w.NewNonTerm("tracker"))), Blank(), Node(kXList, nullptr, {Word(word)}),
                       Blank(), Blank(), Leaf(keep(w.NewNonTerm("number"))), Blank()});
    // The extra word goes in before the bit number and moves the last three arguments up by one,
    // making twelve instead of eleven. The count alone tells the two forms apart.
    if (readOnly) args->Append(Blank());
    args->Append(Number(bit));
    args->Append(Blank());
    args->Append(Leaf(AttributeAtom("flags")));
    return Run("BFatrdef", args);
  }
  std::string Get(const char* word) { return Text(w.MetaGET(T("t1"), AttributeAtom(word))); }
};

TEST_F(BitFields, BitsAreReadAndWrittenThroughTheFlagsWord) {
  // Writing a bit reads the flags, changes one bit and writes the whole number back, so flags
  // needs a setter of its own.
  Teach("_sentence -> set _tracker ' s flags to _number : testSet");
  for (int bit : {0, 1, 2, 32}) Define(("b" + std::to_string(bit)).c_str(), bit);
  // 5 is 101 in binary: bits 0 and 2 are set and bit 1 is clear.
  trackers[0].flags = 5;
  EXPECT_EQ(Get("b0"), "number 1");
  EXPECT_EQ(Get("b1"), "number 0");
  EXPECT_EQ(Get("b2"), "number 1");
  // The bit number is taken modulo 32, so 32 reads the same bit as 0.
  EXPECT_EQ(Get("b32"), "number 1") << "bit 32 is bit 0 again";
  trackers[0].flags = 4.6;
  // The number is rounded before the bit is taken. Cut off, 4.6 would be 4, binary 100, and bit 0
  // would read as 0.
  EXPECT_EQ(Get("b0"), "number 1") << "4.6 reads as 5";
  trackers[0].flags = 5;
  EXPECT_EQ(Set("t1", "b1", w.NewNumber(1)), "null");
  // Setting bit 1 of 101 gives 111, which is 7. Below, clearing bit 0 of 101 gives 100, which is
  // 4. The other bits must stay as they were.
  EXPECT_EQ(trackers[0].flags, 7);
  trackers[0].flags = 5;
  EXPECT_EQ(Set("t1", "b0", w.NewNumber(0)), "null");
  EXPECT_EQ(trackers[0].flags, 4);
  // None of these fits a 32-bit word, so there is no bit to read and the getter answers with an
  // error, not with a 0.
  for (double bad : {std::nan(""), HUGE_VAL, 1e12}) {
    trackers[0].flags = bad;
    EXPECT_EQ(Get("b0"), "error \"bit field expects a number to get the bit from\"") << bad;
  }
  trackers[0].flags = 5;
  // The bit number is not checked at the definition: a NaN is taken there, and the error comes
  // only when the field is read.
  Define("bnan", std::nan(""));
  EXPECT_EQ(Get("bnan"), "error \"bit field expects a number to get the bit from\"");
}

TEST_F(BitFields, TwelveArgumentsMakeOnlyTheGetter) {
  // Counts the rules in an answer such as "(rule a rule b)", where n rules have 2n - 1 blanks: 3 /
  // 2 + 1 = 2 in whole numbers.
  auto names = [](const std::string& list) { return std::count(list.begin(), list.end(), ' ') / 2 + 1; };
  EXPECT_EQ(names(Define("locked", 3, true)), 2) << "the declaration and the getter";
  EXPECT_EQ(names(Define("locked", 3, true)), 1) << "declared before: the getter alone";
  // The full form adds a setter to the declaration and the getter, which makes three.
  EXPECT_EQ(names(Define("hidden", 4)), 3);
  Teach("_sentence -> set _tracker ' s flags to _number : testSet");
  trackers[0].flags = 8;
  // 8 has bit 3 set and both getters would answer 1, but the rules are counted, not their values
  // compared.
  EXPECT_EQ(Get("locked"), "error \"more than one rule for getting the object's attribute\"")
      << "a definition run twice makes two getters";
  // Flags itself can be written here, so the refusal shows that the twelve-argument form made no
  // setter for the bit.
  EXPECT_EQ(Set("t1", "locked", w.NewNumber(1)), "error \"can't find a rule for setting the object's attribute\"");
}

class Descriptions : public ObjectWorld {};

TEST_F(Descriptions, ArticlesGoWithTheirClasses) {
  w.speechOn = 1;
  struct Case {
    const char* type;
    // The article goes by the first letter, and only a small vowel takes "an", so "Orange" gets
    // "a". A plural type gets "some".
    const char* said;
  } cases[] = {{"object", "an object"}, {"tracker", "a tracker"}, {"Orange", "a Orange"}, {"trackers", "some trackers"}};
  for (const Case& c : cases) {
    Run("SAYntrm", Args({Blank(), Leaf(keep(w.NewNonTerm(c.type)))}));
    // One call adds one line to each list. Both are cleared at the end of the round, so index 0 is
    // the current case's.
    ASSERT_EQ(w.showList.Count(), 1);
    EXPECT_STREQ(w.showList.Text(0), c.said);
    EXPECT_STREQ(w.sayList.Text(0), c.said);
    w.showList.Clear();
    w.sayList.Clear();
  }
}

TEST_F(Descriptions, AClassIsDescribedByEveryLevelsReaders) {
  Teach("_metaattribute -> solve error : LLmyrul");
  Teach("_number -> the value of _tracker ' s solve error : testGet");
  // The setter is taught for an ancestor, and that is enough for the tracker's flags to be shown
  // without "readonly".
  Teach("_sentence -> set _feature ' s flags to _metavalue : testSet");
  Teach("_metaattribute -> Bias : LLmyrul");
  // Bias is read on _thing, two steps or more from what the tracker's own rules say, and must
  // still be listed. Its capital tests the sorting.
  Teach("_number -> the value of _thing ' s Bias : testGet");
  // A circle of parents still ends.
  Teach("_nonterminal -> parent type of _thing : LLgetval = _tracker");
  w.speechOn = 1;
  EXPECT_EQ(Run("MetaDescNT", Args({Blank(), Leaf(keep(w.NewNonTerm("tracker")))})), "null");
  Strings shown;
  for (int k = 0; k < w.showList.Count(); ++k) shown.push_back(w.showList.Text(k));
  // The lines are sorted without regard to case, and an attribute met at several levels is listed
  // once. The circle of parents must neither repeat lines nor keep the walk going.
  EXPECT_EQ(shown, (Strings{"Bias   (a number) readonly\n", "colour   (a word) readonly\n",
                            "error   (a number) readonly\n", "flags   (a number)\n",
                            "name   (a string) readonly\n", "solve error   (a number) readonly\n"}));
  ASSERT_EQ(w.sayList.Count(), 1);
  // The whole list is only shown; what is spoken is the count.
  EXPECT_STREQ(w.sayList.Text(0), "6 attributes");
  EXPECT_EQ(Run("MetaDescNT", Args({Blank(), Leaf(keep(w.NewNonTerm("camera")))})),
            "error \"No attributes, not a metaobject\"");
}

TEST(DescriptionLines, SortWithoutRegardToCase) {
  EXPECT_TRUE(DescriptionLineBefore("apple", "Banana"));
  EXPECT_TRUE(DescriptionLineBefore("Banana", "cherry"));
  // A text that is the beginning of another comes first.
  EXPECT_TRUE(DescriptionLineBefore("err", "error"));
  // Texts that differ only in case are equal, so neither comes before the other. A sort needs
  // this: if both orders were true, its behaviour would be undefined.
  EXPECT_FALSE(DescriptionLineBefore("Error", "error"));
  EXPECT_FALSE(DescriptionLineBefore("error", "Error"));
}

}  // namespace
