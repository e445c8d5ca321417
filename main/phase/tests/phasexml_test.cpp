// Phase documents: what the writer puts in, what the reader takes back into
// another or the same scene, the clipboard round trip, and documents built
// to hurt (loops, huge numbers, wrong types, deep nesting) that must leave
// the scene as it was.
#include "phase/phasexml.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>

#include "core/base/folders.h"
#include "phase/basephase.h"
#include "phase/phasegraph.h"
#include "platform/commdlg.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "scene/types/uid.h"
#include "script/text/xmlnode.h"
#include "solver/tests/crankscene.h"
#include "core/cliptext.h"

namespace {

constexpr int kKind = 7;
constexpr int kInputs = 3;
// Parameters the kind makes: 0 int, 1 double, 2 text, 3 animated, 4 id.
constexpr int kInt = 0, kDbl = 1, kText = 2, kAnim = 3, kId = 4, kParams = 5;

class ParamKind : public BasePhase {
 public:
  using BasePhase::BasePhase;
  // These values are what a phase has when a document changes nothing; the test of skipped parts
  // checks for 7, 0.5 and a single key. The id parameter is written straight into the scene as a
  // 64-bit value, and three inputs are made unconnected.
  void InitParams() override {
    SetParamInt(kInt, 7);
    SetParamDouble(kDbl, 0.5);
    SetParamString(kText, "abc");
    InitParam(kAnim, 1.0);
    const int64_t none = 0;
    scene->Set(DT_LONG, &none, sizeof none, A_PHASE, row, PhzF::ParamBase + kId);
    for (int j = 0; j < kInputs; ++j) scene->Set(DT_LONG, &none, sizeof none, A_PHASE, row, PhzF::Inputs, j);
  }
  void GetTitle(Str* out) override { out->Set("Params"); }
  int GetKind() override { return kKind; }
  void GetDescription(Str* out) override { out->Set("test kind"); }
};
Phase* MakeParamKind(QilScene* s, int r) { return new ParamKind(s, r); }

// The buffer comes from the C heap and is released with free. A null result is turned into an
// empty string, so a file that can't be read shows up as a failed comparison and not as a crash.
std::string ReadText(const std::string& path) {
  char* t = ReadWholeFile(path.c_str());
  std::string s = t ? t : "";
  std::free(t);
  return s;
}

void WriteText(const std::string& path, const std::string& text) {
  FILE* f = std::fopen(path.c_str(), "wb");
  // A failed ASSERT_TRUE leaves this helper alone; the calling test goes on, though it is marked
  // as failed.
  ASSERT_TRUE(f);
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
}

class PhaseXmlTest : public ::testing::Test {
 protected:
  // mkdtemp replaces the X's, so each test has a directory of its own. UserFolder points into the
  // string dir, which must therefore keep its value until TearDown has put the saved pointer back.
  void SetUp() override {
    SetPhaseMakerForTest(kKind, MakeParamKind);
    char tmpl[] = "/tmp/phasexmlXXXXXX";
    dir = mkdtemp(tmpl);
    savedUser = UserFolder;
    UserFolder = const_cast<char*>(dir.c_str());
    file = dir + "/doc.xml";
  }
  void TearDown() override {
    UserFolder = savedUser;
    SetPhaseMakerForTest(kKind, nullptr);
    std::system(("rm -rf " + dir).c_str());
  }
  QilI& q() { return a.scene; }
  int Add(QilI& s, const char* name, double x = 0, double y = 0) {
    const int r = NewPhase(&s, kKind);
    SetPhaseName(&s, r, name);
    const Point p{x, y};
    s.Set(DT_POINT, &p, sizeof p, A_PHASE, r, PhzF::Position);
    return r;
  }
  int64_t Id(QilI& s, int row) { return GetPhaseUniqueID(&s, row); }
  std::string Name(QilI& s, int row) {
    Str n;
    s.GetString(&n, A_PHASE, row, PhzF::Name);
    return n.Text();
  }
  // The whole graph as the writer sees it, and the selection.
  std::string Snapshot(QilI& s) {
    // Has a file name of its own, so that taking a snapshot does not overwrite the document under
    // test.
    const std::string path = dir + "/snap.xml";
    ExportPhaseGraph(&s, path.c_str(), true);
    std::string out = ReadText(path);
    for (int i = 0; GetSelectedPhase(&s, i) >= 0; ++i) out += " sel" + std::to_string(GetSelectedPhase(&s, i));
    return out + " root" + std::to_string(GetRootPhase(&s));
  }
  // Imports inside a hold, accepted on success and cancelled on failure, as
  // the view does.
  bool Import(QilI& s, const std::string& path, Point offset = {0, 0}) {
    // Lowers the depth so that Begin opens a hold that Accept or Cancel can end. The reader may
    // have made phases before it finds a reason to refuse, and Cancel is what takes them out.
    s.mondoDepth--;
    s.Begin(QM_BEGIN_TAG);
    const bool ok = ImportPhaseGraph(&s, path.c_str(), &offset);
    if (ok)
      s.Accept("Paste Phases");
    else
      s.Cancel();
    s.mondoDepth++;
    return ok;
  }
  // The caller owns the node and gives it up with Release, not delete.
  XmlNode* Parse(const std::string& path) {
    auto* n = new XmlNode;
    EXPECT_EQ(n->ReadFile(path.c_str()), 1);
    return n;
  }

  // Mostly a is the scene that writes and b the one that receives.
  CrankScene a, b;
  std::string dir, file;
  char* savedUser = nullptr;
};

TEST_F(PhaseXmlTest, AnEmptySelectionWritesOnlyAnEmptyConnections) {
  Add(q(), "A");
  // False means the selected phases alone. A exists but is not selected, so no Phase element may
  // appear.
  ExportPhaseGraph(&q(), file.c_str(), false);
  EXPECT_EQ(ReadText(file), "<PhaseClipboard>\n  <Connections/>\n</PhaseClipboard>\n");
}

TEST_F(PhaseXmlTest, APhaseAloneWritesTheFormatsAttributesAndLandsAtTheOffset) {
  const int r = Add(q(), "Solo", 10.02, 4.0);
  SetPhaseSelected(&q(), r, true);
  ExportPhaseGraph(&q(), file.c_str(), false);
  XmlNode* doc = Parse(file);
  ASSERT_EQ(doc->ChildCount(), 2);
  const XmlNode* ph = doc->Child(0);
  EXPECT_EQ(std::string(ph->tag.Text()), "Phase");
  std::string names, px, py;
  for (int i = 0; i < ph->AttributeCount(); ++i) names += std::string(ph->attrNames[i]->Text()) + " ";
  EXPECT_EQ(names, "phno kind kname name note isRoot px py sx sy color ");
  Str v;
  ph->GetAttribute(Str("px"), v);
  // The whole parts of 10.02 and 4.0 are taken off, leaving 0.02 and 0. The import adds its offset
  // to that, so (1, 1) gives 1.02 and 1, wherever the phase stood in its own scene.
  EXPECT_STREQ(v.Text(), "0.02");
  ph->GetAttribute(Str("py"), v);
  EXPECT_STREQ(v.Text(), "0");
  ph->GetAttribute(Str("kname"), v);
  EXPECT_STREQ(v.Text(), "Params");
  ASSERT_EQ(ph->ChildCount(), kParams);  // no tracker list
  std::string paraNames;
  for (int i = 0; i < ph->Child(kAnim)->AttributeCount(); ++i)
    paraNames += std::string(ph->Child(kAnim)->attrNames[i]->Text()) + " ";
  EXPECT_EQ(paraNames, "pno type name ");
  ASSERT_EQ(ph->Child(kAnim)->ChildCount(), 1);
  EXPECT_EQ(std::string(doc->Child(1)->tag.Text()), "Connections");
  // One Connect element is written for each of the three inputs, although none of them is
  // connected.
  EXPECT_EQ(doc->Child(1)->ChildCount(), kInputs);
  doc->Release();

  ASSERT_TRUE(Import(b.scene, file, Point{1, 1}));
  const Point p = GetPhasePosition(&b.scene, 0);
  EXPECT_NEAR(p.x, 1.02, 1e-12);
  EXPECT_NEAR(p.y, 1.0, 1e-12);
}

TEST_F(PhaseXmlTest, ValuesKeysTrackersAndConnectionsComeBackInAnotherScene) {
  const int feeder = Add(q(), "Feeder"), x = Add(q(), "X"), y = Add(q(), "Y");
  ConnectPhaseInput(&q(), x, 0, Id(q(), feeder));  // the feeder stays behind
  ConnectPhaseInput(&q(), y, 1, Id(q(), x));
  std::unique_ptr<Phase> px(GetPhaseObject(&q(), x));
  px->SetParamInt(kInt, -3);
  px->SetParamDouble(kDbl, 0.123456789);
  px->SetParamString(kText, "a \"quoted\" <text>");
  px->SetParamKey(kAnim, 5, 2.5);
  px->SetParamKey(kAnim, 9, -1.25);
  const int64_t ref = 123456789012345LL;
  q().Set(DT_LONG, &ref, sizeof ref, A_PHASE, x, PhzF::ParamBase + kId);
  const int trk = a.AddTracker(a.cam, 0, 9);
  const int64_t tid = CurrentTimeStamp();
  // The tracker in b gets this same id further down. The phase's tracker list has to be matched by
  // id, as a row number from one scene means nothing in the other.
  q().Set(DT_LONG, &tid, sizeof tid, A_TRACKER, trk, TrkF::UniqueId);
  px->SetInTrackerList(&trk, true);
  q().SetString("a note", A_PHASE, x, PhzF::Note);
  SetRootPhase(&q(), y);
  SetPhaseSelected(&q(), x, true);
  SetPhaseSelected(&q(), y, true);
  ExportPhaseGraph(&q(), file.c_str(), false);

  // The receiving scene has a phase named like one of them in other case,
  // and a tracker with the same id.
  Add(b.scene, "x");
  const int btrk = b.AddTracker(b.cam, 0, 9);
  b.scene.Set(DT_LONG, &tid, sizeof tid, A_TRACKER, btrk, TrkF::UniqueId);
  ASSERT_TRUE(Import(b.scene, file));
  ASSERT_EQ(b.scene.GetCount(A_PHASE), 3);
  // Row 0 is the phase that was there before, so X and Y arrive in rows 1 and 2.
  const int nx = 1, ny = 2;
  EXPECT_NE(Name(b.scene, nx), "X") << "a name taken in other letter case keeps the generated one";
  EXPECT_EQ(Name(b.scene, ny), "Y");
  std::unique_ptr<Phase> bx(GetPhaseObject(&b.scene, nx));
  EXPECT_EQ(bx->GetParamInt(kInt), -3);
  // The text form of the value is rounded: 0.123456789 comes back as 0.123457.
  EXPECT_EQ(bx->GetParamDouble(kDbl), 0.123457);
  Str text;
  bx->GetParamString(kText, &text);
  EXPECT_STREQ(text.Text(), "a \"quoted\" <text>");
  // Three keys: the one InitParam makes and those set on frames 5 and 9.
  ASSERT_EQ(b.scene.GetCount(A_PHASE, nx, PhzF::ParamBase + kAnim), 3);
  EXPECT_EQ(bx->GetParamAt(kAnim, 5), 2.5);
  EXPECT_EQ(bx->GetParamAt(kAnim, 9), -1.25);
  int64_t got = 0;
  b.scene.Get(DT_LONG, &got, sizeof got, A_PHASE, nx, PhzF::ParamBase + kId);
  EXPECT_EQ(got, ref) << "ids in parameters are carried unchanged";
  ASSERT_EQ(bx->TrackerListCount(), 1);
  EXPECT_EQ(bx->GetTrackerListItem(0), btrk);
  b.scene.GetString(&text, A_PHASE, nx, PhzF::Note);
  EXPECT_STREQ(text.Text(), "a note");
  // The slot stays even though its feeder was not selected; it just reads as unconnected.
  EXPECT_EQ(b.scene.GetSafeCount(A_PHASE, nx, PhzF::Inputs), kInputs);
  EXPECT_EQ(GetInputRow(&b.scene, nx, 0), -1) << "its feeder was not written";
  EXPECT_EQ(GetInputRow(&b.scene, ny, 1), nx);
  EXPECT_EQ(GetRootPhase(&b.scene), ny) << "no root there before";
  EXPECT_FALSE(IsPhaseSelected(&b.scene, 0));
  EXPECT_TRUE(IsPhaseSelected(&b.scene, nx));
  EXPECT_TRUE(IsPhaseSelected(&b.scene, ny));
}

TEST_F(PhaseXmlTest, ImportingTwiceGivesTwoIndependentSetsWithTheSecondSelected) {
  const int x = Add(q(), "X"), y = Add(q(), "Y");
  ConnectPhaseInput(&q(), y, 0, Id(q(), x));
  SetRootPhase(&q(), y);
  ExportPhaseGraph(&q(), file.c_str(), true);
  ASSERT_TRUE(Import(b.scene, file));
  ASSERT_TRUE(Import(b.scene, file));
  ASSERT_EQ(b.scene.GetCount(A_PHASE), 4);
  // Links in the document are numbers within the document, so they must be turned into the rows of
  // the same import: row 3 is fed by row 2, and not by row 0 from the first set.
  EXPECT_EQ(GetInputRow(&b.scene, 1, 0), 0);
  EXPECT_EQ(GetInputRow(&b.scene, 3, 0), 2);
  EXPECT_EQ(GetRootPhase(&b.scene), 1) << "the second set finds a valid root";
  for (int r = 0; r < 4; ++r) EXPECT_EQ(IsPhaseSelected(&b.scene, r), r >= 2) << r;
}

TEST_F(PhaseXmlTest, ExportSkipsSelectionEntriesThatNameNoPhase) {
  const int x = Add(q(), "X");
  SetPhaseSelected(&q(), x, true);
  const int64_t gone = 42;  // below every real id, so the list stays ascending
  // Puts an id with no phase behind it at the front of the selection list. The writer has to pass
  // over it and go on, so the document holds X and the Connections element.
  q().Insert(1, A_SCENE, ScnF::RootPhases, 0);
  q().Set(DT_LONG, &gone, sizeof gone, A_SCENE, ScnF::RootPhases, 0);
  ExportPhaseGraph(&q(), file.c_str(), false);
  XmlNode* doc = Parse(file);
  ASSERT_EQ(doc->ChildCount(), 2);
  Str v;
  doc->Child(0)->GetAttribute(Str("name"), v);
  EXPECT_STREQ(v.Text(), "X");
  doc->Release();
}

TEST_F(PhaseXmlTest, TheClipboardCarriesTheSelectedPhases) {
  // Empties the clipboard first, so that the paste below can't pick up text left there by
  // something else.
  OpenClipboard(nullptr);
  EmptyClipboard();
  CloseClipboard();
  EXPECT_FALSE(PastePhasesFromClipboard(&q(), nullptr)) << "no text";
  const int x = Add(q(), "X", 3, 4);
  SetPhaseSelected(&q(), x, true);
  CopyPhasesToClipboard(&q());
  char* text = GetClipboardText();
  ASSERT_TRUE(text);
  EXPECT_NE(std::string(text).find("name=\"X\""), std::string::npos);
  std::free(text);
  const Point at{0.5, 0.5};
  b.scene.mondoDepth--;
  b.scene.Begin(QM_BEGIN_TAG);
  EXPECT_TRUE(PastePhasesFromClipboard(&b.scene, &at));
  b.scene.Accept("Paste Phases");
  b.scene.mondoDepth++;
  ASSERT_EQ(b.scene.GetCount(A_PHASE), 1);
  // The phase was copied at x = 3; its whole part is dropped on the way out, so it lands exactly
  // on the paste point.
  EXPECT_EQ(GetPhasePosition(&b.scene, 0).x, 0.5);
}

std::string Doc(const std::string& phases, const std::string& connections = "") {
  return "<PhaseClipboard>" + phases + "<Connections>" + connections + "</Connections></PhaseClipboard>";
}

// The snapshot before and after covers the graph, the selection and the root. In the two loop
// cases the phases themselves are valid, so refusing means undoing what was already made.
TEST_F(PhaseXmlTest, HostileDocumentsChangeNothing) {
  const int keep = Add(q(), "Keep");
  SetPhaseSelected(&q(), keep, true);
  const std::string one = "<Phase kind=\"7\" name=\"N\"/>";
  const std::string two = one + "<Phase kind=\"7\" name=\"M\"/>";
  std::string nested;
  // That is 300,000 characters, far below 16 MiB, so the size limit is not what refuses this case.
  // The large note has 17 MiB and is otherwise well formed.
  for (int i = 0; i < 100000; ++i) nested += "<a>";
  struct Case {
    const char* what;
    std::string text;
  } cases[] = {
      {"not XML", "<PhaseClipboard><Phase"},
      {"another root", "<Other/>"},
      {"a loop", Doc(two, "<Connect iphase=\"0\" input=\"0\" source=\"1\"/>"
                          "<Connect iphase=\"1\" input=\"0\" source=\"0\"/>")},
      {"a phase feeding itself", Doc(one, "<Connect iphase=\"0\" input=\"1\" source=\"0\"/>")},
      {"100,000 nested elements", "<PhaseClipboard>" + nested},
      {"larger than 16 MiB", Doc("<Phase kind=\"7\" note=\"" + std::string(17 << 20, 'x') + "\"/>")},
  };
  for (const Case& c : cases) {
    const std::string before = Snapshot(q());
    WriteText(file, c.text);
    EXPECT_FALSE(Import(q(), file)) << c.what;
    EXPECT_EQ(Snapshot(q()), before) << c.what;
  }
}

// Documents whose phase is taken while the bad part is skipped: the new
// phase has exactly what its kind made.
TEST_F(PhaseXmlTest, OutOfRangeAndMismatchedPartsAreSkipped) {
  const std::string big = "2147483647";
  // The number in type says what a Para holds: 2 keys, 3 an int, 4 a double, 5 a text. A value is
  // taken only if that matches what the kind made at the same pno. Valid numbers run from 0 to 4,
  // so pno 5 is the first one past the end.
  struct Case {
    const char* what;
    std::string body;
    std::string connections;
  } cases[] = {
      {"input near 2^31", "", "<Connect iphase=\"0\" input=\"" + big + "\" source=\"-1\"/>"},
      {"input 16 of a kind with 3", "", "<Connect iphase=\"0\" input=\"16\" source=\"-1\"/>"},
      {"input beyond int", "", "<Connect iphase=\"0\" input=\"99999999999\" source=\"-1\"/>"},
      {"iphase out of range", "", "<Connect iphase=\"5\" input=\"0\" source=\"-1\"/>"},
      {"pno near 2^31", "<Para pno=\"" + big + "\" type=\"3\" ival=\"1\"/>", ""},
      {"pno past the count", "<Para pno=\"5\" type=\"3\" ival=\"1\"/>", ""},
      {"kno near 2^31", "<Para pno=\"3\" type=\"2\"><Key kno=\"" + big + "\" frame=\"0\" value=\"9\"/></Para>", ""},
      {"keys out of order",
       "<Para pno=\"3\" type=\"2\"><Key kno=\"0\" frame=\"5\" value=\"9\"/>"
       "<Key kno=\"1\" frame=\"2\" value=\"9\"/></Para>",
       ""},
      {"animated where the kind has an int", "<Para pno=\"0\" type=\"2\"><Key kno=\"0\" frame=\"0\" value=\"9\"/></Para>",
       ""},
      {"int where the kind has keys", "<Para pno=\"3\" type=\"3\" ival=\"9\"/>", ""},
      {"text where the kind has a double", "<Para pno=\"1\" type=\"5\" sval=\"9\"/>", ""},
      {"an int that is not one", "<Para pno=\"0\" type=\"3\" ival=\"9x\"/>", ""},
      {"a double that is not finite", "<Para pno=\"1\" type=\"4\" dval=\"inf\"/>", ""},
  };
  for (const Case& c : cases) {
    // A new scene for each case, so the imported phase is in row 0 and nothing is left from the
    // case before.
    CrankScene s;
    WriteText(file, Doc("<Phase kind=\"7\" name=\"N\">" + c.body + "</Phase>", c.connections));
    ASSERT_TRUE(Import(s.scene, file)) << c.what;
    ASSERT_EQ(s.scene.GetCount(A_PHASE), 1) << c.what;
    // The counts show that a huge pno or input number did not enlarge the phase; the values below
    // show that a mismatched part did not overwrite what the kind made.
    EXPECT_EQ(s.scene.GetSafeCount(A_PHASE, 0), PhzF::ParamBase + kParams) << c.what;
    EXPECT_EQ(s.scene.GetSafeCount(A_PHASE, 0, PhzF::Inputs), kInputs) << c.what;
    EXPECT_EQ(s.scene.GetSafeType(A_PHASE, 0, PhzF::ParamBase + kInt), DT_INT) << c.what;
    EXPECT_EQ(s.scene.GetInt(A_PHASE, 0, PhzF::ParamBase + kInt), 7) << c.what;
    EXPECT_EQ(s.scene.GetDouble(A_PHASE, 0, PhzF::ParamBase + kDbl), 0.5) << c.what;
    EXPECT_EQ(s.scene.GetCount(A_PHASE, 0, PhzF::ParamBase + kAnim), 1) << c.what;
  }
}

TEST_F(PhaseXmlTest, AnUnknownKindTakesAPositionThatConnectsToNothing) {
  // The document numbers its phases 0, 1 and 2, and only the last is made, in row 0. If the first
  // two did not use up their numbers, the links would be read as meaning the phase of kind 7. As
  // it is, neither link has an end that exists.
  WriteText(file, Doc("<Phase kind=\"999\"/><Phase name=\"nokind\"/><Phase kind=\"7\"/>",
                      "<Connect iphase=\"1\" input=\"0\" source=\"0\"/>"
                      "<Connect iphase=\"0\" input=\"0\" source=\"1\"/>"));
  ASSERT_TRUE(Import(b.scene, file));
  ASSERT_EQ(b.scene.GetCount(A_PHASE), 1);
  EXPECT_EQ(GetInputRow(&b.scene, 0, 0), -1);
}

TEST(XmlNesting, DepthIgnoresCommentsDeclarationsAndQuotedMarks) {
  // In the second case a, c and d are open at once, which gives 3; b closes itself and adds
  // nothing lasting. In the last case the slash with spaces around it still closes a, so b is its
  // neighbour and the depth stays 1.
  struct {
    const char* text;
    int depth;
  } cases[] = {
      {"<a/>", 1},
      {"<a><b/><c><d></d></c></a>", 3},
      {"<?xml version=\"1.0\"?><!-- <x><y><z> --><a x=\"<b>\" y='/>'></a>", 1},
      {"<!DOCTYPE a><a  /  ><b></b>", 1},
  };
  for (const auto& c : cases) EXPECT_EQ(XmlNestingDepth(c.text, 64), c.depth) << c.text;
}

}  // namespace
