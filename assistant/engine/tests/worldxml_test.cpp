// The rule world's XML file: what is written, what reads back, and files
// that break the rules.
#include "assistant/engine/worldxml.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "assistant/engine/calendar.h"
#include "assistant/engine/parser.h"
#include "assistant/engine/rcllog.h"
#include "assistant/engine/tests/facts.h"
#include "assistant/engine/xtree.h"
#include "assistant/shell/tests/chatcapture.h"
#include "script/text/xmlnode.h"

namespace {

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

class WorldXml : public testing::Test {
 protected:
  std::string Path(const char* name) { return testing::TempDir() + "worldxml_" + name; }
  void Put(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
  }
  // A file of the rules given as "Rule" elements, under the header.
  std::string File(const std::string& rules, const char* build = "1072") {
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<RCLWorld parlune_build=\"") +
           build + "\" rules_version=\"3.5\" groundTime=\"7\">\n<Rules>" + rules +
           "</Rules></RCLWorld>\n";
  }
  static std::string Sentence(const char* name, const char* word) {
    return std::string("<Rule name=\"") + name +
           "\" nonterm=\"_sentence\" proc=\"LLarg1\" ruid=\"5\">" +
           "<Token namespace=\"@word\" value=\"" + word + "\"/></Rule>";
  }
  // A world with a bit of everything the format holds.
  void Populate(RCLWorld& w) {
    RCLRule* a =
        Fact(w, w.NewNonTerm("sentence"), {w.NewWord("hello"), Stock(kStockAnyNumber)}, "LLarg1");
    a->SetPrecedence(w.NewString("arithmetic"), 12.5);
    a->SetSelectOver(w.NewString("result"), 1.0 / 3);
    a->AddMark(Stock(kStockTransparent));
    a->SetPrecondition(w.FindPrecond("MetaObL1PC", 0));
    RCLAtom* weighted = w.NewWord("heavy");
    weighted->number = 2.75;
    weighted->integer = -9;
    RCLRule* b = Fact(w, w.NewNonTerm("number"), {weighted}, "LLgetval");
    RCLXTree* aux = Node(kXRuleCall, a->name,
                         {Leaf(w.NewNumber(4)), Node(kXList, nullptr, {Leaf(weighted)}),
                          Node(kXProcCall, w.FindProc("EXadd", 0))});
    aux->SetNonTerm(w.NewNonTerm("sentence"));
    b->SetAuxiliary(aux);
    RCLRule* dead = Fact(w, w.NewNonTerm("sentence"), {w.NewWord("never")}, "LLarg1");
    dead->SetContext(Leaf(Stock(kStockNo)));
    w.SettleLiveness(dead);
    w.rulesVersion = 2.125;
    w.groundTime = 123456789012345;
    w.houseUTime = -4;
  }
  RCLWorld world;
};

TEST_F(WorldXml, SaveLoadSaveIsByteIdentical) {
  Populate(world);
  const std::string first = Path("first.xml"), second = Path("second.xml");
  ASSERT_EQ(world.SaveXML(first.c_str()), 1);
  EXPECT_EQ(world.worldPath, first.c_str());
  RCLWorld other;
  other.creatorId = world.CreatorID();
  ASSERT_EQ(other.LoadXML(first.c_str()), 1);
  other.groundTime = world.groundTime;
  other.houseUTime = world.houseUTime;
  ASSERT_EQ(other.SaveXML(second.c_str()), 1);
  EXPECT_EQ(Slurp(first), Slurp(second));
  // The dead rule stays dead and is written after the live ones.
  EXPECT_EQ(other.rules->DeadCount(), 1);
  const std::string text = Slurp(first);
  EXPECT_GT(text.find("value=\"never\""), text.find("value=\"heavy\""));
  // Line 2 holds the header.
  int64_t g, s, u;
  EXPECT_EQ(ReadRulesFileHeader(first.c_str(), &g, &s, &u), 2.125);
  EXPECT_EQ(g, 123456789012345);
  EXPECT_EQ(s, 0);
  EXPECT_EQ(u, -4);
  // A word carrying numbers writes them; a number atom does not repeat its own.
  EXPECT_NE(text.find("wdbl=\"2.7500000000000000e+00\""), std::string::npos);
  EXPECT_NE(text.find("wi64=\"-9\""), std::string::npos);
}

TEST_F(WorldXml, AnEmptyWorldWritesEmptyRules) {
  const std::string path = Path("empty.xml");
  ASSERT_EQ(world.SaveXML(path.c_str()), 1);
  RCLWorld other;
  EXPECT_EQ(other.LoadXML(path.c_str()), 1);
  EXPECT_EQ(other.rules->LiveCount() + other.rules->DeadCount(), 0);
  EXPECT_NE(Slurp(path).find("<Rules/>"), std::string::npos);
}

TEST_F(WorldXml, BuildsAfterThisOneLoadNothing) {
  struct Case {
    const char* build;
    int loads;
  };
  for (Case c : {Case{"1073", 0}, Case{"1072", 1}, Case{"1", 1}, Case{"99999999999999999999", 0}}) {
    RCLWorld w;
    const std::string path = Path("build.xml");
    Put(path, File(Sentence("rule3", "hi"), c.build));
    EXPECT_EQ(w.LoadXML(path.c_str()), c.loads) << c.build;
    EXPECT_EQ(w.rules->LiveCount(), c.loads) << c.build;
    EXPECT_EQ(w.worldPath, path.c_str()) << "the path is taken before the build is checked";
  }
}

TEST_F(WorldXml, MalformedRulesAreSkippedAndNamesFilledIn) {
  const std::string path = Path("rules.xml");
  Put(path,
      File(Sentence("rule4", "four") +
           "<Rule nonterm=\"_sentence\" proc=\"LLarg1\" ruid=\"-5\"><Token namespace=\"word\" "
           "value=\"x\"/></Rule>"
           "<Rule name=\"rule9\" proc=\"LLarg1\"><Token namespace=\"@word\" "
           "value=\"nohead\"/></Rule>"
           "<Rule name=\"rule10\" nonterm=\"_s\" proc=\"LLarg1\"><Token value=\"nokind\"/></Rule>"
           "<Rule name=\"rule2147483000\" nonterm=\"_s\" proc=\"LLarg1\" ruid=\"12ab\">"
           "<Token namespace=\"@word\" value=\"huge\"/></Rule><Other/>"));
  ASSERT_EQ(world.LoadXML(path.c_str()), 1);
  EXPECT_EQ(world.rules->LiveCount(), 3);
  const RCLRule* unnamed = world.rules->FindRule(world.NewAtom("rule5", Stock(kStockRule)));
  ASSERT_TRUE(unnamed) << "a rule without a name takes the next free one";
  EXPECT_EQ(unnamed->stamp, -5);
  EXPECT_EQ(unnamed->body[0], world.NewWord("x")) << "\"@\" is added to a bare kind";
  // A number near the 32-bit limit would make the next new rule's number
  // overflow: it reads as a missing name.
  const RCLRule* huge = world.rules->FindRule(world.NewAtom("rule6", Stock(kStockRule)));
  ASSERT_TRUE(huge);
  EXPECT_EQ(huge->stamp, 12);
  EXPECT_LT(world.rules->highestNumber, kMaxFiledRuleNumber);
}

TEST_F(WorldXml, TreesReadBack) {
  const std::string path = Path("trees.xml");
  Put(path,
      File("<Rule name=\"rule1\" nonterm=\"_s\" proc=\"LLgetval\"><Token namespace=\"@word\" "
           "value=\"t\"/>"
           "<Aux><XTree species=\"1\" nonterm=\"x\"><XTree species=\"0\" namespace=\"@number\" "
           "terminal=\"4\"/><XTree species=\"4\" error=\"gone\"/><XTree species=\"0\" "
           "terminal=\"bare\"/>"
           "<XTree species=\"7\"/></XTree></Aux>"
           "<Context><XTree species=\"0\" namespace=\"@word\" terminal=\"no\"/></Context></Rule>"));
  ASSERT_EQ(world.LoadXML(path.c_str()), 1);
  EXPECT_EQ(world.rules->DeadCount(), 1) << "a failing context files the rule dead";
  const RCLRule* r = world.rules->FindRule(world.NewAtom("rule1", Stock(kStockRule)));
  ASSERT_TRUE(r && r->auxiliary);
  const RCLXTree* t = r->auxiliary;
  EXPECT_EQ(t->Type(), kXList);
  EXPECT_EQ(t->NonTerm(), world.NewNonTerm("x"));
  // The error node and species 7 yield none; a terminal without a kind has
  // no atom.
  ASSERT_EQ(t->Count(), 2);
  EXPECT_EQ(t->Child(0)->Atom()->number, 4);
  EXPECT_EQ(t->Child(1)->Atom(), nullptr);
}

// A moment's ticks in a file are checked against the calendar: out of its
// years they come from the moment's text, or are 0 when that names none.
TEST_F(WorldXml, MomentsOutsideTheCalendarReadAsTheirText) {
  struct Case {
    const char *text, *ticks;
    int64_t want;
  };
  CalendarTime noon{2024, 3, 0, 5, 12, 0, 0, 0};
  const Case cases[] = {
      {"2024-03-05 12:00", "-9223372036854775808", CalendarTicks(noon)},
      {"2024-03-05 12:00", "9223372036854775807", CalendarTicks(noon)},
      {"not a moment", "-9223372036854775808", 0},
      {"2024-02-30 12:00", "9223372036854775807", 0},
  };
  for (const Case& c : cases) {
    RCLWorld w;
    const std::string ticks = *c.ticks ? std::string(" wi64=\"") + c.ticks + "\"" : "";
    const std::string path = Path("moments.xml");
    Put(path, File(std::string("<Rule name=\"rule1\" nonterm=\"_datetime\" proc=\"LLgetval\">"
                               "<Token namespace=\"@word\" value=\"t\"/><Aux><XTree species=\"0\" "
                               "namespace=\"@datetime\" terminal=\"") +
                   c.text + "\"" + ticks + "/></Aux></Rule>"));
    ASSERT_EQ(w.LoadXML(path.c_str()), 1) << c.text << " " << c.ticks;
    const RCLRule* r = w.rules->FindRule(w.NewAtom("rule1", Stock(kStockRule)));
    ASSERT_TRUE(r && r->auxiliary && r->auxiliary->Atom()) << c.text;
    EXPECT_EQ(r->auxiliary->Atom()->integer, c.want) << c.text << " " << c.ticks;
  }
}

// The writer keeps to what the reader takes: a world the reader would
// refuse at the next start is not written, and the old file stays.
TEST_F(WorldXml, AWorldTheReaderWouldRefuseIsNotWritten) {
  const std::string path = Path("deep.xml");
  Put(path, "old");
  RCLRule* r = Fact(world, world.NewNonTerm("sentence"), {world.NewWord("deep")}, "LLarg1");
  RCLXTree* aux = Leaf(world.NewNumber(1));
  for (int k = 0; k < kMaxWorldDepth; ++k) aux = Node(kXList, nullptr, {aux});
  r->SetAuxiliary(aux);
  ClearChatLines();
  EXPECT_EQ(world.SaveXML(path.c_str()), 0);
  EXPECT_EQ(Slurp(path), "old");
  EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
  bool said = false;
  for (const std::string& l : ConsoleLines()) said = said || l.find("The rules were not saved") == 0;
  EXPECT_TRUE(said);
  // Nested as deep as a parse may be, it is written and read back.
  RCLXTree* shallower = Leaf(world.NewNumber(1));
  for (int k = 0; k < RCLParser::kDepthLimit; ++k) shallower = Node(kXList, nullptr, {shallower});
  r->SetAuxiliary(shallower);
  EXPECT_EQ(world.SaveXML(path.c_str()), 1);
  RCLWorld again;
  EXPECT_EQ(again.LoadXML(path.c_str()), 1);
}

// Whatever loads saves again: a tree nested about as deep as the reader
// takes, with a few leaves at each level (half a megabyte), indented by
// depth would pass the reader's bytes.
TEST_F(WorldXml, ADeepWorldThatLoadsSavesAndReadsBack) {
  constexpr int kLevels = kMaxWorldDepth - 50, kLeaves = 6;
  std::string tree = "<XTree terminal=\"x\" namespace=\"@word\"/>";
  for (int k = 0; k < kLevels; ++k) {
    std::string level = "<XTree species=\"1\">";
    for (int j = 0; j < kLeaves; ++j) level += "<XTree terminal=\"a\"/>";
    tree = level + tree + "</XTree>";
  }
  const std::string path = Path("deepleaves.xml"), saved = Path("deepleaves.saved.xml");
  Put(path, File(std::string("<Rule name=\"rule1\" nonterm=\"_sentence\" proc=\"LLarg1\">") +
                 "<Token namespace=\"@word\" value=\"deep\"/><Aux>" + tree + "</Aux></Rule>"));
  ASSERT_EQ(world.LoadXML(path.c_str()), 1);
  ASSERT_EQ(world.SaveXML(saved.c_str()), 1);
  RCLWorld again;
  ASSERT_EQ(again.LoadXML(saved.c_str()), 1);
  const RCLRule* r = again.rules->FindRule(again.NewAtom("rule1", Stock(kStockRule)));
  ASSERT_TRUE(r && r->auxiliary);
  int depth = 0;
  for (const RCLXTree* t = r->auxiliary; t && t->Count() > 0; t = t->Child(t->Count() - 1)) ++depth;
  EXPECT_EQ(depth, kLevels);
}

TEST_F(WorldXml, LoadingTwiceKeepsOneRulesVersion) {
  const std::string path = Path("twice.xml");
  Put(path, File(Sentence("rule1", "one")));
  ASSERT_EQ(world.LoadXML(path.c_str()), 1);
  ASSERT_EQ(world.LoadXML(path.c_str()), 1);
  int found = 0;
  for (int k = 0; k < world.log->root->AttributeCount(); ++k)
    found += *world.log->root->attrNames[k] == "rules_version";
  EXPECT_EQ(found, 1);
  EXPECT_EQ(world.rulesVersion, 3.5);
  EXPECT_EQ(world.rules->LiveCount(), 1) << "a rule of the same name replaces the older one";
}

// Hostile files: small on disk, huge in memory, or past the reader's
// bounds. Each is refused with nothing filed.
TEST_F(WorldXml, HostileFilesAreRefused) {
  struct Case {
    const char* what;
    std::string text;
  };
  std::string empties, deep;
  for (int k = 0; k < kMaxWorldDepth + 10; ++k) deep = "<a>" + deep + "</a>";
  for (int k = 0; k < kMaxWorldElements + 1; ++k) empties += "<a/>";
  const Case cases[] = {
      {"elements by the million", File(empties)},
      {"past the world reader's bytes",
       File(Sentence("rule1", "x") + "<!--" + std::string(kMaxWorldBytes, ' ') + "-->")},
      {"too deep", File(deep)},
      {"not a world", "<?xml version=\"1.0\"?>\n<Other/>\n"},
      {"cut short", File(Sentence("rule1", "x")).substr(0, 120)},
  };
  for (const Case& c : cases) {
    RCLWorld w;
    const std::string path = Path("hostile.xml");
    Put(path, c.text);
    EXPECT_EQ(w.LoadXML(path.c_str()), 0) << c.what;
    EXPECT_EQ(w.rules->LiveCount(), 0) << c.what;
  }
  RCLWorld w;
  EXPECT_EQ(w.LoadXML(Path("missing.xml").c_str()), 0);
  EXPECT_TRUE(w.worldPath.IsEmpty()) << "an unreadable file changes nothing";
}

TEST_F(WorldXml, AFailedSaveKeepsTheOldFile) {
  const std::string path = Path("kept.xml");
  Put(path, "old");
  Populate(world);
  // A full disk (a size limit stands in, in a child that keeps it): the old
  // world stays whole and nothing is left beside it.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    signal(SIGXFSZ, SIG_IGN);
    const struct rlimit lim = {64, 64};
    setrlimit(RLIMIT_FSIZE, &lim);
    _exit(world.SaveXML(path.c_str()) == 0 && world.worldPath.IsEmpty() ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(Slurp(path), "old");
  const auto names = [&] {
    int n = 0;
    for (const auto& e :
         std::filesystem::directory_iterator(std::filesystem::path(path).parent_path()))
      n += e.path().filename().string().find("kept.xml") != std::string::npos;
    return n;
  };
  EXPECT_EQ(names(), 1);
  EXPECT_EQ(world.SaveXML(path.c_str()), 1);
  EXPECT_NE(Slurp(path).find("<RCLWorld "), std::string::npos);
  EXPECT_EQ(names(), 1);
}

}  // namespace
