// The solve report's records on small fixtures.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "solver/solvereport.h"
#include "solver/tests/crankfixture.h"
#include "testing/defaultphase.h"
#include "testing/localetest.h"

namespace {

// ReportSolve is run on hand-filled Cranks, without solving anything, and the records it emits are
// compared as text. While a Capture lives, the global SolveRecordSink points to Keep, which
// appends each record to gWritten as a Written; the Capture must therefore exist before
// ReportSolve is called. With no sink the same records are read back through SolveReportText.
struct Written {
  std::string name;
  SolveRecordFields fields;
  // Returns the first match only. SolveLens carries CameraName twice, so the second one has to be
  // read by index. A missing key yields a visible marker, which makes a comparison fail readably.
  std::string Get(const std::string& key) const {
    for (const auto& f : fields)
      if (f.first == key) return f.second;
    return "<none>";
  }
};
std::vector<Written> gWritten;
void Keep(const char* name, const SolveRecordFields& fields) { gWritten.push_back({name, fields}); }

struct Capture {
  // Starts from an empty list, so counts refer to this capture alone. The destructor removes the
  // sink but leaves the records readable.
  Capture() {
    gWritten.clear();
    SolveRecordSink = Keep;
  }
  ~Capture() { SolveRecordSink = nullptr; }
};

// A camera with a moving object: what the records say and in which order.
TEST(SolveReport, LensThenItsObjects) {
  CrankFixture fx;
  const int cam = fx.AddCamera(10);
  const int obj = fx.AddObject(cam);
  Crank& c = fx.crank;
  c.objTracks[cam]->name = "Cam";
  c.objTracks[obj]->name = "Box";
  c.objTracks[obj]->solveMode = c.objTracks[obj]->mode = kModeDisabled;
  // A decoy: the box is disabled, so its record must show 0.000 and not this error.
  c.objTracks[obj]->err = 3.5;
  c.objTracks[cam]->err = 0.25;
  c.objTracks[cam]->actFrm = 8;
  c.totalIter = 17;
  c.lensTracks[0]->stereo = CRSTEREO_LEFT;
  c.lensTracks[0]->dominance = 2;
  const double p[3] = {0, 5, 0};
  fx.AddTracker(cam, p);
  c.objTracks[cam]->trk[0]->isFar = 1;
  Capture cap;
  ReportSolve(&c, nullptr);
  // One lens record, then one for the camera and one for the box.
  ASSERT_EQ(gWritten.size(), 3u);
  const Written& lens = gWritten[0];
  EXPECT_EQ(lens.name, "SolveLens");
  std::vector<std::string> keys;
  for (const auto& f : lens.fields) keys.push_back(f.first);
  const std::vector<std::string> want = {
      "SolveID",    "CameraName",         "Mode",          "Model",      "Stereo",
      "Survey",     "VR360",              "FOVLocks",      "AnamorphicDistance",
      "AnimatedDistortion", "CameraName", "Dominance",     "IdentiWeight",
      "StereoConstraints",  "IODhold",    "Verghold",      "TotalIterations", "Runtime"};
  EXPECT_EQ(keys, want);
  EXPECT_EQ(lens.fields[10].second, "Cam");
  EXPECT_EQ(lens.Get("Mode"), "Fixed");
  EXPECT_EQ(lens.Get("Model"), "Classic");
  EXPECT_EQ(lens.Get("Stereo"), "Left");
  EXPECT_EQ(lens.Get("TotalIterations"), "17");
  const Written& camRec = gWritten[1];
  EXPECT_EQ(camRec.name, "SolveObj");
  EXPECT_EQ(camRec.Get("ObjectName"), "Cam");
  EXPECT_EQ(camRec.Get("Type"), "Camera");
  EXPECT_EQ(camRec.Get("HpixErr"), "0.250");
  EXPECT_EQ(camRec.Get("FarTrackers"), "1");
  EXPECT_EQ(camRec.Get("SeedTrackers"), "0");
  EXPECT_EQ(camRec.Get("SolvedFrms"), "8");
  // Ten frames less the 8 in actFrm leaves 2.
  EXPECT_EQ(camRec.Get("UnsolvedFrms"), "2");
  EXPECT_EQ(camRec.Get("UnsolvedTrks"), "1");
  EXPECT_EQ(camRec.Get("SolveID"), lens.Get("SolveID"));
  const Written& box = gWritten[2];
  EXPECT_EQ(box.Get("ObjectName"), "Box");
  EXPECT_EQ(box.Get("Type"), "ObjInCam");
  EXPECT_EQ(box.Get("HpixErr"), "0.000");
  EXPECT_EQ(box.Get("SolveMode"), "Disabled");
  EXPECT_EQ(box.Get("DirSeedMd"), "Undirected");

  // The next solve has the next id; a camera left out at set-up reports
  // nothing; without a sink the records are kept as text.
  c.objTracks[cam]->ignore = 1;
  ReportSolve(&c, nullptr);
  EXPECT_EQ(gWritten.size(), 3u);
  c.objTracks[cam]->ignore = 0;
  SolveRecordSink = nullptr;
  ClearSolveReportText();
  ReportSolve(&c, nullptr);
  const std::string& text = SolveReportText();
  const int first = std::stoi(lens.Get("SolveID"));
  // The report for the ignored camera wrote nothing but still used up an id, so this third one is
  // first + 2. Searching backwards from position 0 tests for a prefix.
  EXPECT_EQ(text.rfind("SolveLens: SolveID=" + std::to_string(first + 2) + ", CameraName=Cam, ", 0),
            0u)
      << text;
  EXPECT_NE(text.find("\nSolveObj: SolveID="), std::string::npos);
}

// The records' decimals are the C form whatever the process locale says.
TEST(SolveReport, NumbersAreTheCFormInEveryLocale) {
  CrankFixture fx;
  const int cam = fx.AddCamera(10);
  fx.crank.objTracks[cam]->err = 0.25;
  for (const char* locale : kTestLocales) {
    ProcessLocale in(locale);
    // Built anew for each locale, so the expected size stays 2. A decimal-comma locale that leaked
    // through would give 0,250.
    Capture cap;
    ReportSolve(&fx.crank, nullptr);
    ASSERT_EQ(gWritten.size(), 2u) << locale;
    EXPECT_EQ(gWritten[1].Get("HpixErr"), "0.250") << locale;
  }
}

// The object records take the error and direction the solve's phase ended
// with, asked by scene row, not the Crank's last measured error.
class EndedPhase : public DefaultPhase {
 public:
  // Any row but 7 gets -1, so asking for the wrong object would show in the record.
  double GetRMSError(const ObjRef* obj) override { return obj->row == 7 ? 0.625 : -1; }
  int GetSolveDirection(const ObjRef* obj) override { return obj->row == 7 ? 6 : -1; }
};

TEST(SolveReport, ObjectErrorAndDirectionFromThePhase) {
  CrankFixture fx;
  const int cam = fx.AddCamera(10);
  Crank& c = fx.crank;
  c.objTracks[cam]->row = 7;
  // Differs from the phase's 0.625, so the check tells which source was used.
  c.objTracks[cam]->err = 0.25;
  EndedPhase phase;
  Capture cap;
  ReportSolve(&c, &phase);
  ASSERT_EQ(gWritten.size(), 2u);
  EXPECT_EQ(gWritten[1].Get("HpixErr"), "0.625");
  EXPECT_EQ(gWritten[1].Get("DirSeedMd"), "Pull Back");
}

}  // namespace
