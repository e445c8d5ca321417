// The attribute and call procedures against a listener that records the
// request lines.
#include "assistant/link/attrprocs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "assistant/engine/rulefacts.h"
#include "assistant/engine/tests/builders.h"
#include "assistant/link/qilface.h"
#include "assistant/link/tests/fakelistener.h"

namespace {

using Lines = std::vector<std::string>;

// Gives each test a world connected to a recording listener, with one tracker of id 42 and the
// attribute "weight", which requests call "wt". The helpers build the call trees and run the
// procedures on them; the tests then compare the request lines or the returned tree.
class AttrProcs : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(main.Connect(w.face));
    TypeTag("tracker", "TRK");
    TypeTag("scene", "SCENE");
    tracker = keep(w.NewAtom("tracker                    42", w.NewNameSpace("tracker")));
    const int64_t id = 42;
    GiveAtomValues(tracker, nullptr, &id);
    RCLXTree* made = Define("tracker", {"weight"}, "number", "wt");
    ASSERT_EQ(made->Count(), 4) << "meta attribute, getter, setter, tamsel string";
    // Children 1 and 2 are the getter and setter only because "weight" is new here. For a word
    // already defined the meta attribute is left out and each moves up by one.
    getter = w.rules->FindRule(made->Child(1)->Atom());
    setter = w.rules->FindRule(made->Child(2)->Atom());
    RCLXTree::Release(made);
    ASSERT_NE(getter, nullptr);
    ASSERT_NE(setter, nullptr);
  }

  // Adds the rule "the tamsel string for" the type, with the tag as its auxiliary. Requests name
  // an element's class by the tag: the tracker goes out as "42" "TRK" FINDTMSBYUID2.
  void TypeTag(const char* type, const char* tag) {
    RAtomList body;
    for (const char* word : {"the", "tamsel", "string", "for"}) body.Add(w.NewWord(word));
    body.Add(w.NewNonTerm(type));
    RCLRule* r = w.NewRule(w.NewNonTerm("string"), body, Stock(kStockLLgetval));
    r->SetAuxiliary(Leaf(w.NewString(tag)));
  }

  // "define T has <words> of type V [more words] S": `more` stands between
  // V and the tamsel string, so "readonly" as its second word is child 8.
  RCLXTree* Define(const char* type, std::initializer_list<const char*> words, const char* valueType,
                   const char* tamsel, const std::vector<const char*>& more = {}) {
    auto* list = new RCLXTree(kXList);
    for (const char* word : words) list->Append(Leaf(w.NewWord(word)));
    RCLXTree* call = Node(kXList, nullptr,
                          {Leaf(w.NewWord("define")), Leaf(w.NewNonTerm(type)), Leaf(w.NewWord("has")), list,
                           Leaf(w.NewWord("of")), Leaf(w.NewWord("type")), Leaf(w.NewNonTerm(valueType))});
    for (const char* word : more) call->Append(Leaf(w.NewWord(word)));
    call->Append(Leaf(w.NewString(tamsel)));
    RCLXTree* out = QLatrdef(nullptr, call, nullptr, &w);
    // The call belongs to the helper and goes here; the returned tree passes to the test, which
    // releases it.
    RCLXTree::Release(call);
    return out;
  }

  // Runs the setter on "set tracker's weight to value". Null means the value was taken; a refusal
  // comes back as an error tree.
  RCLXTree* Set(RCLAtom* value) {
    RCLXTree* call = Node(kXList, nullptr,
                          {Leaf(w.NewWord("set")), Leaf(tracker), Leaf(Stock(kStockApostrophe)), Leaf(Stock(kStockS)),
                           Leaf(w.NewWord("weight")), Leaf(w.NewWord("to")), Leaf(value)});
    RCLXTree* out = QLsetatr(setter, call, nullptr, &w);
    RCLXTree::Release(call);
    return out;
  }

  RCLXTree* Get() {
    // The second word is "value", yet the request asks for "wt": the attribute comes from the
    // getter rule, the element from the last part.
    RCLXTree* call = Node(kXList, nullptr,
                          {Leaf(Stock(kStockThe)), Leaf(w.NewWord("value")), Leaf(Stock(kStockOf)), Leaf(tracker)});
    RCLXTree* out = QLgetatr(getter, call, nullptr, &w);
    RCLXTree::Release(call);
    return out;
  }

  // Members are destroyed in reverse order, so the kept atoms go before the world and the world
  // before the listener it is connected to.
  FakeListener main;
  RCLWorld w;
  Keeper keep;
  RCLAtom* tracker = nullptr;
  RCLRule* getter = nullptr;
  RCLRule* setter = nullptr;
};

// Each rule a definition made, named by its procedure: the words' meta
// attribute only the first time they are defined, the setter unless the
// definition is longer than ten parts with "readonly" at part 8.
TEST_F(AttrProcs, ADefinitionMakesItsMetaAttributeOnceAndASetterUnlessReadOnly) {
  RCLAtom* meta = Stock(kStockLLmyrul);
  RCLAtom* get = w.FindProc("QLgetatr", 0);
  RCLAtom* set = w.FindProc("QLsetatr", 0);
  RCLAtom* tamsel = Stock(kStockLLgetval);
  // A definition has seven fixed parts, the extra words and the closing string. "span" has 11 with
  // "readonly" at part 8, so it gets no setter; "depth" has the same word there but only 10 parts;
  // "height" has 11 but another word.
  const struct {
    const char* words;
    std::vector<const char*> more;
    std::vector<RCLAtom*> made;
  } kCases[] = {
      {"weight", {}, {get, set, tamsel}},  // the fixture defined it for trackers
      {"span", {"which", "readonly", "with"}, {meta, get, tamsel}},
      {"depth", {"which", "readonly"}, {meta, get, set, tamsel}},
      {"height", {"which", "fixed", "with"}, {meta, get, set, tamsel}},
  };
  for (const auto& c : kCases) {
    RCLXTree* made = Define("camera", {c.words}, "number", "cam.x", c.more);
    ASSERT_NE(made, nullptr);
    std::vector<RCLAtom*> procs;
    for (int k = 0; k < made->Count(); ++k) {
      const RCLRule* r = w.rules->FindRule(made->Child(k)->Atom());
      procs.push_back(r ? r->outcome : nullptr);
    }
    RCLXTree::Release(made);
    EXPECT_EQ(procs, c.made) << c.words;
  }
}

TEST_F(AttrProcs, AReadLocksAndAsksForTheAttributeOfTheElement) {
  // An answer puts the tag before the value, the reverse of a pushed value. Lines without the read
  // get an empty reply.
  main.SetScript([](const std::string& line) {
    return line.find("GETTMSATTRvar") != std::string::npos ? std::string("\"DBL\" 2.500000000000000e+00 ") : "";
  });
  RCLXTree* v = Get();
  ASSERT_NE(v, nullptr);
  ASSERT_NE(v->Atom(), nullptr);
  EXPECT_EQ(v->Atom()->number, 2.5);
  RCLXTree::Release(v);
  w.TidySession();
  EXPECT_EQ(main.Lines(), (Lines{"LOCK \"wt\" \"42\" \"TRK\" FINDTMSBYUID2 GETTMSATTRvar", "UNLOCK"}));
}

TEST_F(AttrProcs, SetsFormOneChangeNamedByWhatTheyDid) {
  EXPECT_EQ(Set(w.NewNumber(1.5)), nullptr);
  // Closes the first change, so the two sets after it form one of their own.
  w.TidySession();
  EXPECT_EQ(Set(w.NewNumber(2)), nullptr);
  EXPECT_EQ(Set(w.NewNumber(3)), nullptr);
  w.TidySession();
  const std::string set1 = "1.500000000000000e+00 \"DBL\" \"wt\" \"42\" \"TRK\" FINDTMSBYUID2 SETTMSATTRvar ";
  const std::string set2 = "2.000000000000000e+00 \"DBL\" \"wt\" \"42\" \"TRK\" FINDTMSBYUID2 SETTMSATTRvar ";
  const std::string set3 = "3.000000000000000e+00 \"DBL\" \"wt\" \"42\" \"TRK\" FINDTMSBYUID2 SETTMSATTRvar ";
  // A change with one set is named after the element and attribute, one with more by their count.
  // The sets need no answer in between, so set2 and set3 share a single BEGIN and a single request
  // line.
  EXPECT_EQ(main.Lines(),
            (Lines{"LOCK BEGIN " + set1 + "\"Parlune: Set tracker                    42.wt\" ACCEPT1 REDRAW", "UNLOCK",
                   "LOCK BEGIN " + set2 + set3 + "\"Parlune: 2 operations\" ACCEPT1 REDRAW", "UNLOCK"}));
}

TEST_F(AttrProcs, RefusedValuesLeaveNothingOnTheListenersStack) {
  const struct {
    RCLAtom* value;
    const char* error;
  } kCases[] = {
      {w.NewNumber(std::numeric_limits<double>::quiet_NaN()), "value isn't a finite number"},
      {w.NewNumber(std::numeric_limits<double>::infinity()), "value isn't a finite number"},
      {w.NewString("heavy"), "value isn't the required type"},
      {Stock(kStockNothing), "can only set object-valued attributes to null"},
  };
  for (const auto& c : kCases) {
    RCLXTree* out = Set(c.value);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->Type(), kXError);
    EXPECT_STREQ(out->Text(), c.error);
    RCLXTree::Release(out);
  }
  // Tokens that a refused set had queued would still sit in the link's buffer, unseen by the
  // listener. A plain request flushes it: a line of just PING shows that no LOCK, BEGIN or operand
  // was left.
  w.face->SendIdent("PING");
  w.face->Sync();
  EXPECT_EQ(main.Lines(), (Lines{"PING"}));
}

TEST_F(AttrProcs, ACallPushesItsArgumentsTheirCountThePathAndTheObject) {
  // The pattern is one nested list in which type names mark the arguments; the closing string is
  // the path called in the main program.
  RCLXTree* def = Node(kXList, nullptr,
                       {Leaf(w.NewWord("define")),
                        Node(kXList, nullptr,
                             {Leaf(w.NewWord("nudge")), Leaf(w.NewNonTerm("tracker")), Leaf(w.NewWord("by")),
                              Leaf(w.NewNonTerm("number")), Leaf(w.NewWord("and")), Leaf(w.NewNonTerm("number"))}),
                        Leaf(w.NewWord("as")), Leaf(w.NewString("nudge"))});
  RCLXTree* name = QLcalldef(nullptr, def, nullptr, &w);
  RCLXTree::Release(def);
  RCLRule* rule = w.rules->FindRule(name->Atom());
  RCLXTree::Release(name);
  ASSERT_NE(rule, nullptr);
  RCLXTree* call = Node(kXList, nullptr,
                        {Leaf(w.NewWord("nudge")), Leaf(tracker), Leaf(w.NewWord("by")), Leaf(w.NewNumber(1)),
                         Leaf(w.NewWord("and")), Leaf(w.NewNumber(2))});
  EXPECT_EQ(QLnullcall(rule, call, nullptr, &w), nullptr);
  // The tracker stands first among the pattern's arguments but is the object of the call, so it
  // goes last and is not counted: the 2 covers the two numbers. The line is there without a
  // TidySession, since the call sends it itself, and no UNLOCK has followed yet.
  EXPECT_EQ(main.Lines(), (Lines{"LOCK BEGIN 1.000000000000000e+00 \"DBL\" 2.000000000000000e+00 \"DBL\" 2 \"nudge\" "
                                 "\"42\" \"TRK\" FINDTMSBYUID2 CALLTMSvararg1"}));
  // The same rule and call run again on a closed link, which must give an error tree, so the call
  // is released only after this.
  w.face->CloseLink();
  RCLXTree* out = QLnullcall(rule, call, nullptr, &w);
  ASSERT_NE(out, nullptr);
  EXPECT_STREQ(out->Text(), "No Quillmere instance available");
  RCLXTree::Release(out);
  RCLXTree::Release(call);
}

TEST_F(AttrProcs, ObjectAnswersBecomeAtomsNothingOrAnError) {
  // An object answer of NULL or the number 0 means no object. Another number, or a tag that no
  // type was given, is an error.
  const struct {
    const char* reply;
    const char* atomText;  // null: an error
  } kCases[] = {
      {"\"NULL\" -1 ", "nothing"},
      {"\"DBL\" 0.000000000000000e+00 ", "nothing"},
      {"\"DBL\" 1.000000000000000e+00 ", nullptr},
      {"\"SHOT\" 3 ", nullptr},
  };
  for (const auto& c : kCases) {
    main.SetScript([&](const std::string&) { return std::string(c.reply); });
    // The script gives the same reply to each line, so the word sent does not matter; it only
    // makes a request for QilRetrieve to finish and read.
    w.face->SendIdent("ASK");
    RCLXTree* v = w.face->QilRetrieve(w.NewNonTerm("tracker"));
    ASSERT_NE(v, nullptr);
    if (c.atomText) {
      ASSERT_NE(v->Atom(), nullptr) << c.reply;
      EXPECT_STREQ(v->Atom()->Text(), c.atomText);
    } else {
      EXPECT_EQ(v->Type(), kXError) << c.reply;
      EXPECT_STREQ(v->Text(), "Unexpected type from Quillmere");
    }
    RCLXTree::Release(v);
  }
}

// A value pushed as the main program's typed value: its fields, then its
// tag; an element by its unique id.
TEST_F(AttrProcs, ValuesArePushedAsTheirFieldsAndTag) {
  RCLAtom* longint = keep(w.NewAtom("9007199254740995", Stock(kStockLongInt)));
  // This is 2 to the 53rd plus 3, which a double cannot hold. The expected line therefore carries
  // it as quoted digits.
  const int64_t big = 9007199254740995;
  GiveAtomValues(longint, nullptr, &big);
  RCLAtom* frame = keep(w.NewAtom("12", w.NewNameSpace("frame")));
  const double twelve = 12;
  GiveAtomValues(frame, &twelve, nullptr);
  // A colour goes out as one plain number: 0x102030 is 16 * 65536 + 32 * 256 + 48 = 1056816.
  const struct {
    RCLAtom* value;
    const char* line;
  } kCases[] = {
      {keep(w.NewNumber(2)), "2.000000000000000e+00 \"DBL\""},
      {keep(w.NewString("a b")), "\"a b\" \"STR\""},
      {keep(w.NewFile("/shots/a.qmf")), "\"/shots/a.qmf\" \"STR\""},
      {longint, "\"9007199254740995\" \"STR\""},
      {keep(w.NewColor(0x102030)), "1.056816000000000e+06 \"DBL\""},
      {keep(w.NewAtom("[1.5,-2]", w.NewNameSpace("point"))), "1.500000000000000e+00 -2.000000000000000e+00 \"PNT\""},
      // A vector written with two numbers: the third is 0.
      {keep(w.NewAtom("[1,2]", w.NewNameSpace("vector"))),
       "1.000000000000000e+00 2.000000000000000e+00 0.000000000000000e+00 \"VEC\""},
      {frame, "1.200000000000000e+01 \"DBL\""},
      {Stock(kStockNothing), "\"NULL\""},
      {tracker, "\"42\" \"TRK\" FINDTMSBYUID2"},
  };
  for (const auto& c : kCases) {
    main.ClearLines();
    EXPECT_TRUE(PushTmsValue(w.face, c.value, nullptr)) << c.line;
    w.face->Sync();
    EXPECT_EQ(main.Lines(), Lines{c.line});
  }
}

// A typed answer read as a value of each declared type: its text, kind and
// number are those the rule language gives such a value; a "NULL" answer
// reads as 0 for a number and as the zero vector for a vector.
TEST_F(AttrProcs, ValueAnswersBecomeAtomsOfTheDeclaredType) {
  const std::string two = "2.5000000000000000e+00", zero = "0.0000000000000000e+00";
  const std::string one = "1.0000000000000000e+00", minusTwo = "-2.0000000000000000e+00";
  const struct {
    const char* type;
    const char* reply;
    std::string text;
    const char* kind;
    double number;
  } kCases[] = {
      {"number", "\"DBL\" 2.500000000000000e+00 ", two, "@number", 2.5},
      {"number", "\"NULL\" -1 ", zero, "@number", 0},
      {"string", "\"STR\" \"a b\" ", "a b", "@string", 0},
      {"longint", "\"STR\" \"9007199254740995\" ", "9007199254740995", "@longint", 0},
      {"point", "\"PNT\" 1.0 -2.0 ", "[" + one + "," + minusTwo + "]", "@point", 0},
      {"vector", "\"VEC\" 1.0 -2.0 2.5 ", "[" + one + "," + minusTwo + "," + two + "]", "@vector", 0},
      {"vector", "\"NULL\" -1 ", "[" + zero + "," + zero + "," + zero + "]", "@vector", 0},
      {"frame", "\"DBL\" 2.5 ", two, "@frame", 2.5},
      {"panel", "\"DBL\" 2.5 ", two, "@panel", 2.5},
      {"room", "\"STR\" \"Solver\" ", "Solver", "@room", 0},
  };
  for (const auto& c : kCases) {
    main.SetScript([&](const std::string&) { return std::string(c.reply); });
    w.face->SendIdent("ASK");
    // Held, as a rule's head holds the type it declares.
    RCLXTree* v = w.face->QilRetrieve(keep(w.NewNonTerm(c.type)));
    ASSERT_NE(v, nullptr) << c.reply;
    ASSERT_NE(v->Atom(), nullptr) << c.type << " " << c.reply;
    EXPECT_EQ(v->Atom()->Text(), c.text) << c.type << " " << c.reply;
    EXPECT_STREQ(v->Atom()->Kind()->Text(), c.kind) << c.type;
    // A 0 in the table leaves the number unchecked; for those cases the text and kind decide.
    if (c.number != 0) {
      EXPECT_EQ(v->Atom()->number, c.number) << c.type;
    }
    RCLXTree::Release(v);
  }
}

TEST_F(AttrProcs, MovingObjectsAndMeshesTakeTheTypeTheyAnswer) {
  // Two types share each tag, so the tag cannot tell a camera from an object or a lidar from a
  // mesh; a second question to the listener has to.
  TypeTag("camera", "OBJ");
  TypeTag("object", "OBJ");
  TypeTag("mesh", "MESH");
  TypeTag("lidar", "MESH");
  const struct {
    const char* type;
    const char* answer;  // to "isCamera" or "kind"
    const char* typeName;  // of the atom: the name, one blank, the id in 21 places
  } kCases[] = {
      {"object", "\"DBL\" 1.000000000000000e+00 ", "camera"},
      {"object", "\"DBL\" 0.000000000000000e+00 ", "object"},
      {"mesh", "\"STR\" \"LIDAR\" ", "lidar"},
      {"mesh", "\"STR\" \"Sphere\" ", "mesh"},
      {"mesh", "\"NULL\" -1 ", "mesh"},
  };
  for (const auto& c : kCases) {
    main.SetScript([&](const std::string& line) {
      return line.find("uniqueID") != std::string::npos ? std::string("\"STR\" \"7\" ") : std::string(c.answer);
    });
    RCLAtom* a = w.face->IndexToAtom(0, c.type);
    // One blank and 21 places for the id: a single digit leaves 20 of them empty, hence 21 blanks
    // before the 7.
    EXPECT_EQ(a->Text(), std::string(c.typeName) + std::string(21, ' ') + "7") << c.answer;
    EXPECT_EQ(a->integer, 7);
    EXPECT_EQ(a->Kind(), w.NewNameSpace(c.typeName));
  }
}

TEST_F(AttrProcs, AnIdBeyondDoublePrecisionRoundTrips) {
  // The first answer gives only a tag and the index 5; the id is asked for next and comes as text,
  // so no double rounds it.
  main.SetScript([](const std::string& line) {
    if (line.find("uniqueID") != std::string::npos) return std::string("\"STR\" \"9007199254740995\" ");
    return std::string("\"TRK\" 5 ");
  });
  w.face->SendIdent("ASK");
  RCLXTree* v = w.face->QilRetrieve(w.NewNonTerm("tracker"));
  ASSERT_NE(v, nullptr);
  ASSERT_NE(v->Atom(), nullptr);
  // The 16 digits leave 5 of the 21 places empty, which with the separating blank makes 6.
  EXPECT_STREQ(v->Atom()->Text(), "tracker      9007199254740995");
  EXPECT_EQ(v->Atom()->integer, 9007199254740995);
  main.ClearLines();
  w.face->PushTmsObject(v->Atom());
  w.face->Sync();
  EXPECT_EQ(main.Lines(), (Lines{"\"9007199254740995\" \"TRK\" FINDTMSBYUID2"}));
  RCLXTree::Release(v);
}

// Any argument shape, with each of the rules or none, while connected:
// nothing crashes or reads out of bounds (the sanitizer build checks).
TEST_F(AttrProcs, AnyArgumentsWhileConnected) {
  // The reply has a known tag but a string where the index belongs, then a word and a number that
  // do not fit an answer.
  main.SetScript([](const std::string&) { return std::string("\"TRK\" \"x\" BADARG 1.5 "); });
  const RCLProc procs[] = {QLatrdef, QLgetatr, QLsetatr, QLcalldef, QLnullcall};
  RCLAtom* shapes[] = {nullptr, w.NewWord("readonly"), Stock(kStockNothing), w.NewNumber(7),
                       w.NewNonTerm("tracker"), tracker};
  for (RCLAtom* a : shapes)
    if (a) keep(a);
  for (RCLProc proc : procs) {
    for (RCLRule* rule : {static_cast<RCLRule*>(nullptr), getter, setter}) {
      // Up to 12 parts goes past both bounds the definition looks at, part 8 and a length over 10.
      // With 5 procedures, 3 rules and 7 shapes this makes 1365 calls.
      for (int count = 0; count <= 12; ++count) {
        for (int shape = 0; shape < 7; ++shape) {
          auto* call = new RCLXTree(kXList);
          for (int i = 0; i < count; ++i) {
            // Shape 6 mixes the others by position. Index 0 stands for a nested list with a null
            // child, since its table entry holds no atom.
            const int k = shape < 6 ? shape : i % 6;
            call->Append(k == 0 ? Node(kXList, nullptr, {Leaf(w.NewWord("a")), nullptr}) : Leaf(shapes[k]));
          }
          RCLXTree::Release(proc(rule, call, nullptr, &w));
          RCLXTree::Release(call);
        }
      }
    }
  }
  w.TidySession();
  EXPECT_TRUE(w.face->IsOpen());
}

}  // namespace
