#include "solver/bundle.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/base/alloc.h"
#include "core/base/globals.h"
#include "core/parallel.h"
#include "phase/leafphase.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "solver/bunpoints.h"
#include "solver/crank.h"
#include "solver/tests/crankfixture.h"
#include "solver/tests/crankscene.h"
#include "solver/tests/testpools.h"

namespace {

// The shared fixture with the shapes the layout cares about: every frame of
// every object valid, trackers observed on a run of frames.
class HandCrank {
 public:
  // A camera with nframe frames, lens valid and its own object valid on all.
  CrankCamera* AddCamera(int nframe, int lensMode = 1, int width = 1920) {
    const int obj = fx.AddCamera(nframe, 60, width, 1080);
    CrankCamera* lt = crank.objTracks[obj]->lensTrack;
    lt->lensMode = lensMode;
    MarkValid(crank.objTracks[obj]);
    return lt;
  }

  // A left and a right camera of three frames, paired.
  void AddCameraPair(CrankCamera** left, CrankCamera** right) {
    CrankCamera* l = *left = AddCamera(3);
    CrankCamera* r = *right = AddCamera(3);
    l->stereo = CRSTEREO_LEFT;
    r->stereo = CRSTEREO_RIGHT;
    l->partner = r->camNum;
    r->partner = l->camNum;
    l->camTrk->stereo = CRSTEREO_LEFT;
    l->camTrk->stereoPartner = r->camTrk->row;
    l->camTrk->trackersSetUp = r->camTrk->trackersSetUp = 1;
  }

  CrankObject* AddObject(CrankCamera* lt, int kind) {
    CrankObject* ot = crank.objTracks[fx.AddObject(lt->camTrk->idx, kind)];
    MarkValid(ot);
    return ot;
  }

  // A tracker seen on frames first .. last; `solved`: it has a position.
  CrankTracker* AddTracker(CrankObject* ot, int first, int last, bool solved = true) {
    const double pos[3] = {0, 5, 0};
    const int t = fx.AddTracker(ot->idx, pos);
    for (int f = first; f <= last; ++f) fx.Observe(ot->idx, t, f, 0, 0);
    CrankTracker* pt = ot->trk[t];
    pt->solved = solved ? 1 : 0;
    trackers.push_back(pt);
    return pt;
  }

  CrankWork& W() { return *crank.work; }

  // The tile size and a cutset of its own in place of the one the set-up
  // read.
  void UseCutset(int tileSize, const char* text) {
    crank.PrepareWork();
    W().redBkSzPref = tileSize;
    CutsetTable& t = W().redTable;
    t.~CutsetTable();
    new (&t) CutsetTable();
    int timing = 0;
    ParseCutset(text, &t, &timing);
  }

  CrankFixture fx;
  Crank& crank = fx.crank;
  int& stop = fx.stop;
  std::vector<CrankTracker*> trackers;

 private:
  static void MarkValid(CrankObject* ot) {
    for (int f = 0; f < ot->nframe; ++f) ot->camValid[f] = 1;
    ot->nActFrm = ot->nframe;
  }
};

std::vector<std::string> Lines;
void Collect(const char* line) { Lines.push_back(line); }

class Layout : public testing::Test {
 protected:
  void SetUp() override {
    saved = ThePool;
    ThePool = nullptr;  // no pool threads: no per-thread records
    Lines.clear();
    SetCoreLogSink(Collect);
  }
  void TearDown() override {
    SetCoreLogSink(nullptr);
    ThePool = saved;
  }
  ParallelPool* saved = nullptr;
};

// A camera and a world-space object on one lens: their points are ordered by
// the centre of their span across both objects (ties keep placement order),
// each frame is one block of both objects' unknowns and the focal column
// closes the D side.
TEST_F(Layout, ColumnsByCentreOfSpanAndBlocksPerFrame) {
  HandCrank h;
  CrankCamera* cam = h.AddCamera(4);
  CrankObject* obj = h.AddObject(cam, OBJ_IN_WLD);
  CrankTracker* a = h.AddTracker(cam->camTrk, 2, 3);  // centre 5
  CrankTracker* b = h.AddTracker(cam->camTrk, 0, 1);  // centre 1
  CrankTracker* off = h.AddTracker(cam->camTrk, 0, 3, /*solved=*/false);
  CrankTracker* dropped = h.AddTracker(cam->camTrk, 0, 3);
  dropped->disabled = 1;                      // switched off by a sanity check
  CrankTracker* c = h.AddTracker(obj, 1, 2);  // centre 3, first 1
  CrankTracker* d = h.AddTracker(obj, 0, 3);  // centre 3, first 0
  CrankTracker* e = h.AddTracker(obj, 1, 2);  // ties with c: after it
  ASSERT_EQ(BuildLayout(&h.crank), 1);
  EXPECT_EQ(h.stop, 0);
  CrankWork& w = h.W();
  EXPECT_EQ(b->col, 0);
  EXPECT_EQ(d->col, 3);
  EXPECT_EQ(c->col, 6);
  EXPECT_EQ(e->col, 9);
  EXPECT_EQ(a->col, 12);
  EXPECT_EQ(off->col, -1);
  EXPECT_EQ(dropped->col, -1);
  EXPECT_EQ(cam->camTrk->actTrk, 2);
  EXPECT_EQ(w.colL, 15);
  EXPECT_EQ(w.tLcol, 1);
  EXPECT_EQ(w.tBcol, 16);
  EXPECT_EQ(cam->focalCol, 0);
  EXPECT_EQ(cam->lensBlkCol, 15);
  ASSERT_EQ(w.nblk, 4);
  // Frame 0 sees b and d, frame 1 b, c, d, e; frame 2 a, c, d, e; frame 3 a, d.
  const int first[] = {0, 0, 3, 3}, tail[] = {6, 12, 15, 15};
  for (int f = 0; f < 4; ++f) {
    EXPECT_EQ(w.blkBnvar[f], 12) << f;
    EXPECT_EQ(w.colBfirst[f], first[f]) << f;
    EXPECT_EQ(w.colBtail[f], tail[f]) << f;
    EXPECT_EQ(w.blkCol0[f], first[f]) << f;
    EXPECT_EQ(cam->camTrk->oBlk[f], f);
    EXPECT_EQ(cam->camTrk->oCol[f], 0);
    EXPECT_EQ(obj->oBlk[f], f);
    EXPECT_EQ(obj->oCol[f], 6);
    ASSERT_EQ(w.blkObs[f].count, 2);
    EXPECT_EQ(w.blkObs[f].items[0], uint64_t(cam->camTrk->idx) + (uint64_t(f) << 32));
    EXPECT_EQ(w.blkObs[f].items[1], uint64_t(obj->idx) + (uint64_t(f) << 32));
    EXPECT_EQ(w.blkB[f].m, 12);
    EXPECT_EQ(w.blkB[f].n, tail[f] - first[f]);
    EXPECT_EQ(w.blkL[f].n, 1);
    EXPECT_EQ(w.blkA[f].n, 12);
  }
  EXPECT_EQ(w.matD.m, 16);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(w.matD.data) % 4096, 0u);
  EXPECT_EQ(w.rhsD.m, 16);
}

// Zooming lenses put the frame's zoom unknown after the objects; an object
// kept relative to its camera gets a block of its own on every valid frame.
TEST_F(Layout, ZoomUnknownAndObjectsOnTheirCamera) {
  HandCrank zoom;
  CrankCamera* zc = zoom.AddCamera(3, /*lensMode=*/2);
  zoom.AddTracker(zc->camTrk, 0, 2);
  ASSERT_EQ(BuildLayout(&zoom.crank), 1);
  EXPECT_EQ(zc->zooming, 1);
  ASSERT_EQ(zoom.W().nblk, 3);
  for (int f = 0; f < 3; ++f) {
    EXPECT_EQ(zoom.W().blkBnvar[f], 7);
    EXPECT_EQ(zc->lBlk[f], f);
    EXPECT_EQ(zc->zCol[f], 6);
  }
  EXPECT_EQ(zoom.W().tLcol, 0);  // a zooming lens solves no base focal column

  HandCrank rel;
  CrankCamera* rc = rel.AddCamera(2);
  CrankObject* on = rel.AddObject(rc, OBJ_ON_CAM);
  on->rotOnly = 1;
  rel.AddTracker(rc->camTrk, 0, 1);
  CrankTracker* p = rel.AddTracker(on, 0, 1);
  ASSERT_EQ(BuildLayout(&rel.crank), 1);
  CrankWork& w = rel.W();
  ASSERT_EQ(w.nblk, 4);  // two camera frames, then the object's two
  const int nvar[] = {6, 6, 3, 3};
  for (int b = 0; b < 4; ++b) EXPECT_EQ(w.blkBnvar[b], nvar[b]) << b;
  EXPECT_EQ(on->oBlk[0], 2);
  EXPECT_EQ(on->oBlk[1], 3);
  EXPECT_EQ(on->oCol[1], 0);
  EXPECT_EQ(p->col, 3);
  EXPECT_EQ(w.colBfirst[3], 3);
}

// An object on its camera with valid frames but no active point leaves its
// blocks without points: the pass is refused before any iteration, with
// both lines verbatim in the solver output of the scene the phase sees.
TEST_F(Layout, FrameWithoutPointsStopsThePass) {
  CrankScene cs;
  std::vector<std::string> shown;
  cs.scene.outputListener = [&shown](const char* line) { shown.push_back(line); };
  LeafPhase view(&cs.scene);
  HandCrank h;
  h.crank.phase = &view;
  CrankCamera* cam = h.AddCamera(2);
  CrankObject* on = h.AddObject(cam, OBJ_ON_CAM);
  h.AddTracker(cam->camTrk, 0, 1);
  h.AddTracker(on, 0, 1, /*solved=*/false);
  EXPECT_EQ(BuildLayout(&h.crank), 0);
  EXPECT_EQ(h.stop, 1);
  EXPECT_EQ(shown, (std::vector<std::string>{
                       "*** CRUCIAL: Some active frames no longer have any trackers, abort. ****",
                       "Use 'Unsolve frames' on Advanced Solver Settings to fix this."}));
  EXPECT_TRUE(Lines.empty());      // nothing went past the scene
  EXPECT_NE(h.W().blkA, nullptr);  // the layout stays allocated
  h.crank.phase = nullptr;
}

// A second layout of the same shape takes the same arena pieces and makes no
// block; matD keeps its storage while its size stays.
TEST_F(Layout, SecondIdenticalLayoutAllocatesNoArenaBlock) {
  HandCrank h;
  CrankCamera* cam = h.AddCamera(40);
  for (int i = 0; i < 300; ++i) h.AddTracker(cam->camTrk, i % 40, std::min(39, i % 40 + 5));
  ASSERT_EQ(BuildLayout(&h.crank), 1);
  CrankWork& w = h.W();
  const int blocks = w.blkArena.used;
  const double* first = w.blkA[0].data;
  const double* last = w.blkX[w.nblk - 1].data;
  const double* dense = w.matD.data;
  ASSERT_EQ(BuildLayout(&h.crank), 1);
  EXPECT_EQ(w.blkArena.used, blocks);
  EXPECT_EQ(w.blkA[0].data, first);
  EXPECT_EQ(w.blkX[w.nblk - 1].data, last);
  EXPECT_EQ(w.matD.data, dense);
}

// A layout far beyond the machine's memory is refused with a message and the
// stop flag before anything is allocated; the allocator would otherwise end
// the program.
TEST_F(Layout, LayoutBeyondMemoryIsRefused) {
  PointEliminationScope wholeSystem(0);  // the frames' form would fit
  HandCrank h;
  CrankCamera* cam = h.AddCamera(2);
  for (int i = 0; i < 120000; ++i) h.AddTracker(cam->camTrk, 0, 1);  // 360,000 columns
  EXPECT_EQ(BuildLayout(&h.crank), 0);
  EXPECT_EQ(h.stop, 1);
  ASSERT_FALSE(Lines.empty());
  EXPECT_NE(Lines[0].find("360001 unknowns"), std::string::npos) << Lines[0];
  EXPECT_EQ(h.W().matD.data, nullptr);
  EXPECT_EQ(h.W().blkA, nullptr);
}

// The frames' form of a system whose whole matD would be more than one
// allocation may take is built (it never makes that block); only a
// fallback to the whole system is refused for it.
TEST_F(Layout, FramesFormBuildsWhereTheWholeSystemIsBeyondOneAllocation) {
  PointEliminationScope framesForm(1);
  HandCrank h;
  CrankCamera* cam = h.AddCamera(2);
  for (int i = 0; i < 13000; ++i) h.AddTracker(cam->camTrk, 0, 1);  // matD would be 12 GB
  ASSERT_EQ(BuildLayout(&h.crank), 1);
  CrankWork& w = h.W();
  ASSERT_GT(int64_t(w.tBcol) * w.tBcol * 8, static_cast<int64_t>(kMaxAllocation));
  EXPECT_EQ(w.dParts, 1);
  EXPECT_EQ(h.stop, 0);
  EXPECT_TRUE(Lines.empty());
  EXPECT_EQ(w.matD.data, nullptr);
  SetLayoutMemoryLimit(int64_t(1) << 50);  // only the one-allocation rule stands
  EXPECT_EQ(EnsureDenseSystem(&h.crank), 0);
  SetLayoutMemoryLimit(0);
  EXPECT_EQ(h.stop, 1);
  ASSERT_FALSE(Lines.empty());
  EXPECT_NE(Lines[0].find("more than one allocation may take"), std::string::npos) << Lines[0];
  EXPECT_EQ(w.matD.data, nullptr);
}

// While the frames' form keeps only matD's parts, an entry between two
// points' blocks has no place there: writing one marks the system as
// coupling points, so the step rebuilds it whole rather than dropping it.
// The point x L entries are one cell, reached from either side.
TEST_F(Layout, FramesFormPartsMarkAnEntryCouplingTwoPoints) {
  PointEliminationScope framesForm(1);
  HandCrank h;
  CrankCamera* cam = h.AddCamera(4);
  for (int i = 0; i < 30; ++i) h.AddTracker(cam->camTrk, 0, 3);
  ASSERT_EQ(BuildLayout(&h.crank), 1);
  CrankWork& w = h.W();
  ASSERT_EQ(w.dParts, 1);
  ASSERT_GE(w.colL, 6);
  ASSERT_GT(w.tLcol, 0);
  w.ptCoupled = 0;
  DAt(w, 1, 2) += 1;  // within the first point's block
  EXPECT_EQ(w.ptCoupled, 0);
  EXPECT_EQ(w.dPt.At(1, 2), 1);
  EXPECT_EQ(&DAt(w, w.colL, 4), &DAt(w, 4, w.colL));
  DAt(w, 3, 2) += 1;  // the second point's row, the first point's column
  EXPECT_EQ(w.ptCoupled, 1);
}

// A layout in the frames' form gives back the whole matD an earlier layout
// of the other form made: the memory check no longer counts it.
TEST_F(Layout, FramesFormLayoutGivesBackAnEarlierWholeSystem) {
  HandCrank h;
  CrankCamera* cam = h.AddCamera(4);
  for (int i = 0; i < 30; ++i) h.AddTracker(cam->camTrk, 0, 3);
  {
    PointEliminationScope wholeSystem(0);
    ASSERT_EQ(BuildLayout(&h.crank), 1);
  }
  ASSERT_NE(h.W().matD.data, nullptr);
  PointEliminationScope framesForm(1);
  ASSERT_EQ(BuildLayout(&h.crank), 1);
  EXPECT_EQ(h.W().dParts, 1);
  EXPECT_EQ(h.W().matD.data, nullptr);
  EXPECT_EQ(h.W().matD.m * h.W().matD.n, 0);
}

// A layout that fits but takes more than half of what a solve may use is
// warned about once before it starts, and still built; at half or below
// nothing is said; above the limit it is refused.
TEST_F(Layout, LargeLayoutIsWarnedAboutOnceBeforeItStarts) {
  auto build = [](HandCrank& h) {
    CrankCamera* cam = h.AddCamera(2);
    for (int i = 0; i < 300; ++i) h.AddTracker(cam->camTrk, 0, 1);
  };
  int64_t need = 0;
  {
    HandCrank h;
    build(h);
    ASSERT_EQ(BuildLayout(&h.crank), 1);
    need = LayoutBytes(h.W(), 0);
  }
  ASSERT_GT(need, 0);
  const struct {
    int64_t limit;
    int result;
    bool warned;
  } cases[] = {{2 * need, 1, false}, {2 * need - 2, 1, true}, {need, 1, true}, {need - 1, 0, false}};
  for (const auto& c : cases) {
    SetLayoutMemoryLimit(c.limit);
    Lines.clear();
    HandCrank h;
    build(h);
    EXPECT_EQ(BuildLayout(&h.crank), c.result) << c.limit;
    int warnings = 0;
    // A later pass of the same solve builds its layout again: no second warning.
    if (c.result == 1) {
      EXPECT_EQ(BuildLayout(&h.crank), 1) << c.limit;
    }
    for (const std::string& l : Lines)
      if (l.find("more than half of the") != std::string::npos) {
        ++warnings;
        EXPECT_NE(l.find("901 unknowns"), std::string::npos) << l;
      }
    EXPECT_EQ(warnings, c.warned ? 1 : 0) << c.limit;
    EXPECT_EQ(h.stop, 1 - c.result) << c.limit;
  }
  SetLayoutMemoryLimit(0);
}

// The untiled step keeps a private copy of matD per pool thread: a layout
// that fits without a pool is refused with 15 threads under the same limit,
// and fits again when the cutset tiles it (the tiled path keeps no copies).
TEST_F(Layout, PrivateCopiesPerThreadCountAgainstTheLimit) {
  struct Case {
    int threads;
    const char* cutset;  // null: untiled
    int result;
  };
  const Case cases[] = {{0, nullptr, 1}, {15, nullptr, 0}, {15, "(6) 1/1", 1}};
  PointEliminationScope wholeSystem(0);  // the frames' form keeps no copies
  SetLayoutMemoryLimit(200000000);  // 1801 columns: matD is 26 MB
  for (const Case& c : cases) {
    Lines.clear();
    ThePool = TestPoolOf(c.threads);
    HandCrank h;
    CrankCamera* cam = h.AddCamera(2);
    for (int i = 0; i < 600; ++i) h.AddTracker(cam->camTrk, 0, 1);
    h.UseCutset(c.cutset ? 48 : 0, c.cutset ? c.cutset : "");
    EXPECT_EQ(BuildLayout(&h.crank), c.result) << c.threads << " threads";
    EXPECT_EQ(h.stop, 1 - c.result) << c.threads << " threads";
    EXPECT_EQ(h.W().matD.data == nullptr, c.result == 0) << c.threads << " threads";
    if (c.result == 0) {
      ASSERT_FALSE(Lines.empty());
      EXPECT_NE(Lines[0].find("1801 unknowns"), std::string::npos) << Lines[0];
    }
    ThePool = nullptr;
  }
  SetLayoutMemoryLimit(0);
}

// Sets the tile size and the cutset text as one preference step.
void SetCutsetPrefs(int size, const char* text) {
  TheWFPStore->Begin(WFP_BEGIN_TAG);
  TheWFPrefs->SetInt(size, 372);
  TheWFPrefs->SetString(text, 373);
  TheWFPStore->Accept("Cutset");
}

// The set-up reads the tile size and the cutset from the preferences once:
// the table, the timing switch and the tile size in force for a layout.
TEST_F(Layout, CutsetAndTileSizeComeFromThePreferences) {
  if (!TheWFPrefs) WFPStore::Create();
  const int oldSize = TheWFPrefs->GetInt(372);
  Str oldText;
  TheWFPrefs->GetString(&oldText, 373);
  SetCutsetPrefs(16, "(6) 10/5 * (7) 3/4x");
  HandCrank h;
  CrankCamera* cam = h.AddCamera(2);
  for (int i = 0; i < 5; ++i) h.AddTracker(cam->camTrk, 0, 1);
  h.crank.PrepareWork();
  SetCutsetPrefs(0, "");  // read once: a later change is not seen
  ASSERT_EQ(BuildLayout(&h.crank), 1);
  CrankWork& w = h.W();
  EXPECT_EQ(w.redBkSzPref, 16);
  ASSERT_EQ(w.redTable.groups.Count(), 2);
  EXPECT_EQ(w.redTable.groups[0].key, 6);
  EXPECT_EQ(w.redTable.groups[1].key, 7);
  EXPECT_EQ(h.crank.timingOn, 1);
  EXPECT_EQ(w.redBkSz, 16);  // 2 blocks of 6 unknowns, 5 points: the pair 10/5
  SetCutsetPrefs(oldSize, oldText.Text());
}

// Tiles cut the point columns from 0 and give the L columns one of their own.
TEST_F(Layout, TilesFromTheCutset) {
  HandCrank h;
  CrankCamera* cam = h.AddCamera(2);
  for (int i = 0; i < 7; ++i) h.AddTracker(cam->camTrk, 0, 1);  // 21 point columns
  h.UseCutset(8, "(6) 1/7");
  ASSERT_EQ(BuildLayout(&h.crank), 1);
  CrankWork& w = h.W();
  EXPECT_EQ(w.redBkSz, 8);
  ASSERT_EQ(w.nTile, 4);
  const int starts[] = {0, 8, 16, 21, 22};
  for (int i = 0; i <= 4; ++i) EXPECT_EQ(w.tileStart[i], starts[i]) << i;
  // One point fewer than the pair asks for: untiled.
  h.trackers.back()->solved = 0;
  ASSERT_EQ(BuildLayout(&h.crank), 1);
  EXPECT_EQ(w.redBkSz, 0);
  EXPECT_EQ(w.tileStart, nullptr);
}

TEST_F(Layout, ObjectWeightsByImageWidthAndFrames) {
  HandCrank h;
  CrankCamera* wide = h.AddCamera(4, 1, 2000);
  CrankCamera* narrow = h.AddCamera(5, 1, 1000);
  h.AddTracker(wide->camTrk, 0, 3);
  h.AddTracker(narrow->camTrk, 0, 4);
  ASSERT_EQ(BuildLayout(&h.crank), 1);
  EXPECT_EQ(h.W().maxImgWidth, 2000);
  EXPECT_EQ(wide->camTrk->objWeight, 2000.0 / (2000 * 4));
  EXPECT_EQ(narrow->camTrk->objWeight, 1000.0 / (2000 * 5));
}

// A stereo pair solved jointly: the right camera gets no blocks of its own,
// each frame's block holds the left camera's unknowns then the right one's,
// and a right point linked to an active left point shares its columns.
TEST_F(Layout, StereoPairSharesBlocksAndLinkedColumns) {
  HandCrank h;
  CrankCamera *left, *right;
  h.AddCameraPair(&left, &right);
  CrankObject* lo = left->camTrk;
  CrankObject* ro = right->camTrk;
  CrankTracker* l1 = h.AddTracker(lo, 1, 2);
  CrankTracker* l2 = h.AddTracker(lo, 0, 0);
  CrankTracker* r1 = h.AddTracker(ro, 0, 2);
  CrankTracker* linked = h.AddTracker(ro, 1, 2);
  linked->link = l1;
  linked->linkObj = lo->idx;
  ASSERT_EQ(BuildLayout(&h.crank), 1);
  EXPECT_EQ(lo->stereoActive, 1);
  EXPECT_EQ(left->nStereoAct, 1);
  CrankWork& w = h.W();
  ASSERT_EQ(w.nblk, 3);
  for (int f = 0; f < 3; ++f) {
    EXPECT_EQ(w.blkBnvar[f], 12);
    EXPECT_EQ(lo->oCol[f], 0);
    EXPECT_EQ(ro->oCol[f], 6);
    EXPECT_EQ(ro->oBlk[f], f);
  }
  // Spans: l2 0+0, r1 0+2, l1 1+2; the linked point takes l1's columns.
  EXPECT_EQ(l2->col, 0);
  EXPECT_EQ(r1->col, 3);
  EXPECT_EQ(l1->col, 6);
  EXPECT_EQ(linked->col, 6);
  EXPECT_EQ(w.colL, 9);
}

// A camera pair solved jointly on one pass and not on the next, because
// the right camera has lost every point: the pair is no longer stereo-active
// and the left camera's stereo unknowns get no columns.
TEST_F(Layout, CameraPairWithOneSideLeftOutIsNotStereoActive) {
  HandCrank h;
  CrankCamera *left, *right;
  h.AddCameraPair(&left, &right);
  left->stState[0] = 2;  // the interocular distance is solved
  CrankObject* lo = left->camTrk;
  CrankObject* ro = right->camTrk;
  h.AddTracker(lo, 0, 2);
  CrankTracker* r1 = h.AddTracker(ro, 0, 2);
  ASSERT_EQ(BuildLayout(&h.crank), 1);
  ASSERT_EQ(lo->stereoActive, 1);
  ASSERT_GE(left->stAxisCol[0], 0);
  r1->disabled = 1;
  ASSERT_EQ(BuildLayout(&h.crank), 1);
  EXPECT_EQ(ro->active, 0);
  EXPECT_EQ(lo->stereoActive, 0);
  EXPECT_EQ(left->nStereoAct, 0);
  EXPECT_EQ(left->stAxisCol[0], -1) << "a stereo unknown without equations";
}

// The lens columns of the standard model in their fixed order, after the
// base focal factor and the rolling-shutter value.
TEST_F(Layout, LensColumnsOfTheStandardModel) {
  HandCrank h;
  CrankCamera* cam = h.AddCamera(2, /*lensMode=*/3);
  h.AddTracker(cam->camTrk, 0, 1);
  cam->rollOn = 1;
  const uint8_t solve[7] = {1, 0, 1, 1, 0, 1, 1};
  std::memcpy(cam->solveTerm, solve, sizeof solve);
  ASSERT_EQ(BuildLayout(&h.crank), 1);
  EXPECT_EQ(cam->focalCol, 0);
  EXPECT_EQ(cam->rsCol, 1);
  EXPECT_EQ(cam->quadCol, 2);
  EXPECT_EQ(cam->cubicCol, -1);
  EXPECT_EQ(cam->quartCol, 3);
  EXPECT_EQ(cam->centerCol, 4);  // x and y
  EXPECT_EQ(cam->eccCol, -1);
  EXPECT_EQ(cam->squashCol, 6);
  EXPECT_EQ(cam->squashFocalCol, 7);
  EXPECT_EQ(cam->nlCol, 8);
  EXPECT_EQ(cam->lensBlkCol, 3);
  EXPECT_EQ(h.W().tLcol, 8);
}

// With pool threads every thread's accumulators are sized for the layout
// and the untiled step's private copies of matD are counted before the
// memory check.
TEST_F(Layout, PerThreadRecordsWithAPool) {
  ParallelPool* pool = TestPoolOf(3);
  ThePool = pool;
  HandCrank h;
  CrankCamera* cam = h.AddCamera(3);
  for (int i = 0; i < 5; ++i) h.AddTracker(cam->camTrk, 0, 2);
  ASSERT_EQ(BuildLayout(&h.crank), 1);
  ThePool = nullptr;
  CrankWork& w = h.W();
  ASSERT_EQ(w.workThreads, pool->threads);
  ASSERT_NE(w.matDPriv, nullptr);
  for (int t = 0; t < w.workThreads; ++t) {
    EXPECT_EQ(w.partAcc[t].ll.m, 1);
    EXPECT_EQ(w.partAcc[t].rhs.m, 16);
    EXPECT_EQ(w.partAcc[t].ptDiag.n, 15);
    EXPECT_EQ(w.partAcc[t].ptL.m, 15);
    EXPECT_EQ(w.cholWork.threadMats[t].data, nullptr);
  }
  EXPECT_EQ(LayoutBytes(w, 3) - LayoutBytes(w, 0),
            int64_t(sizeof(double)) * 3 * (16 * 16 + 1 + 16 + 45 + 15));
  // No more private copies than the step's chunks of blocks.
  EXPECT_EQ(LayoutBytes(w, 15) - LayoutBytes(w, kMaxStepChunks),
            int64_t(sizeof(double)) * (15 - kMaxStepChunks) * (1 + 16 + 45 + 15));
}

}  // namespace
