// Scene files that parse but break the scene's rules: each is refused with
// the first problem named, before it replaces the open scene (its tree,
// undo history and name kept); a seeded run of mutated scenes opened and
// edited ends without an assertion.
#include "scene/scenecheck.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>
#include <random>
#include <stdexcept>

#include "core/base/assert.h"
#include "mesh/data/meshrow.h"
#include "scene/merge.h"
#include "scene/sceneedit.h"
#include "scene/scenefile.h"
#include "scene/sceneopen.h"
#include "scene/tests/scenefilesfixture.h"

namespace {

using scenefiles::gAnswers;
using scenefiles::gBoxes;

class SceneCheckTest : public scenefiles::SceneFilesTest {
protected:
  void SetUp() override {
    SceneFilesTest::SetUp();
    // A real scene: a camera on its shot, a moving object, three trackers.
    scene->mondoDepth++;
    scene->NewObject(1);
    for (int i = 0; i < 3; i++) scene->CreateTracker(i == 2 ? 1 : 0);
    scene->NewHelper();
    const int mesh = CreateMesh(&*scene);
    for (int i = 0; i < 3; i++) {
      const Vector v{double(i), double(i * i), 0};
      scene->Set(DT_VECTOR, &v, sizeof v, A_MESH, mesh, MeshF::Vertices, i);
    }
    const Face face{7, {0, 1, 2}};
    scene->Set(DT_FACE, &face, sizeof face, A_MESH, mesh, MeshF::Faces, 0);
    HexKey solved{};
    solved.state = 1;
    for (int f = 0; f < 3; f++) scene->Set(DT_HEXKEY, &solved, sizeof solved, A_OBJ, 0, ObjF::SolvedPath, f);
    scene->mondoDepth--;
    good = Path("good.qmf");
    ASSERT_EQ(WriteSceneTree(scene->root, good.c_str(), "wb0"), 1);
  }

  // The saved scene's tree, changed by `edit`, written to `name`.
  std::string Derived(const char* name, const std::function<void(NodeTab*)>& edit) {
    SceneReadError why;
    Str text;
    NodeTab* tree = ReadSceneTreeFile(good.c_str(), &why, &text);
    EXPECT_NE(tree, nullptr) << text.Text();
    edit(tree);
    const std::string p = Path(name);
    EXPECT_EQ(WriteSceneTree(tree, p.c_str(), "wb0"), 1);
    delete tree;
    return p;
  }

  static NodeTab* Tab(NodeTab* t, int i) { return static_cast<NodeTab*>(t->Slot(i)); }
  static void Replace(NodeTab* t, int i, NodeHdr* node) {
    delete t->Slot(i);
    t->Slot(i) = node;
  }
  static Datum* Int(int v) { return new Datum(DT_INT, &v, 4); }
  static NodeTab* Mesh0(NodeTab* t) { return Tab(Tab(t, A_MESH), 0); }
  static ListHdr* Ints(std::vector<int32_t> values) {
    const int32_t none = -1;
    auto* l = new ListHdr(DT_INT, &none, 4);
    l->PadToCount(static_cast<int>(values.size()));
    for (size_t i = 0; i < values.size(); i++) *reinterpret_cast<int32_t*>(l->Elem(static_cast<int>(i))) = values[i];
    return l;
  }

  std::string good;
};

// Each case's file is refused: the message names the problem, and the open
// scene keeps its tree, undo steps and name.
TEST_F(SceneCheckTest, BrokenRulesAreRefusedAndTheOpenSceneKept) {
  const struct {
    const char* name;
    std::function<void(NodeTab*)> edit;
    const char* problem;
  } kCases[] = {
      {"tracker0empty.qmf", [](NodeTab* t) { Replace(Tab(t, A_TRACKER), 0, nullptr); }, "tracker 0 is an empty slot"},
      {"object0empty.qmf", [](NodeTab* t) { Replace(Tab(t, A_OBJ), 0, nullptr); }, "object 0 is an empty slot"},
      {"trackersint.qmf", [](NodeTab* t) { Replace(t, A_TRACKER, Int(3)); }, "the tracker table is not a table"},
      {"lensmin.qmf", [](NodeTab* t) { Replace(Tab(Tab(t, A_SHOT), 0), ShotF::PreLensType, Int(INT_MIN)); },
       "shot 0, field 120 names lens type -2147483648, outside 1 to 12"},
      // Fetching a field of such a shot would assert.
      {"interlace.qmf", [](NodeTab* t) { Replace(Tab(Tab(t, A_SHOT), 0), ShotF::Interlace, Int(7)); },
       "shot 0, field 6 names interlace mode 7, outside 0 to 4"},
      // A phase's reset would fill the solved path up to that frame.
      {"stopmax.qmf", [](NodeTab* t) { Replace(Tab(Tab(t, A_SHOT), 0), ShotF::Stop, Int(INT_MAX)); },
       "shot 0, field 3 names last frame 2147483647, outside -1 to 10000000"},
      // Opens today, and Reset Solution then asserts setting the position.
      {"solvedposint.qmf", [](NodeTab* t) { Replace(Tab(Tab(t, A_TRACKER), 1), TrkF::SolvedPos, Int(0)); },
       "tracker 1, field 20 holds a whole number where a vector belongs"},
      // Mesh geometry the drawing cache would index out of its arrays.
      {"facepastend.qmf",
       [](NodeTab* t) { reinterpret_cast<Face*>(static_cast<ListHdr*>(Mesh0(t)->Slot(MeshF::Faces))->Elem(0))->v[1] = 7; },
       "mesh 0: face 0 names vertex 7 of 3"},
      {"normalsshort.qmf",
       [](NodeTab* t) {
         const Vector up{0, 0, 1};
         auto* l = new ListHdr(DT_VECTOR, &up, sizeof up);
         l->PadToCount(1);
         Replace(Mesh0(t), MeshF::Normals, l);
       },
       "mesh 0: 1 normals for 3 vertices"},
      {"selunsorted.qmf", [](NodeTab* t) { Replace(Mesh0(t), MeshF::SelVertices, Ints({2, 1})); },
       "mesh 0: selected vertex 1 follows 2"},
      {"selfacepastend.qmf", [](NodeTab* t) { Replace(Mesh0(t), MeshF::SelFaces, Ints({1})); },
       "mesh 0: selected face 1 of 1"},
      // Its world transform would read the pose of an object that is not there.
      {"meshparent.qmf", [](NodeTab* t) { Replace(Mesh0(t), MeshF::Parent, Int(9)); },
       "mesh 0, field 1 names object 9, outside -1 to 1"},
  };
  scene->mondoDepth++;
  scene->SetInt(5, A_SCENE, ScnF::NextTrackerNumber);
  scene->mondoDepth--;
  Change(9);
  scene->fileName = "/kept/name.qmf";
  for (const auto& c : kCases) {
    const std::string p = Derived(c.name, c.edit);
    NodeHdr* before = scene->root->Clone();
    const int steps = scene->undoable.Count();
    gBoxes.clear();
    gAnswers = {IDNO};
    scene->unsavedChanges = 1;
    EXPECT_EQ(OpenSceneFile(&*scene, p.c_str(), 0), 0) << c.name;
    std::string diff;
    EXPECT_TRUE(scenefixture::SameTree(before, scene->root, &diff)) << c.name << ": " << diff;
    EXPECT_EQ(scene->undoable.Count(), steps) << c.name;
    EXPECT_STREQ(scene->fileName.Text(), "/kept/name.qmf") << c.name;
    ASSERT_EQ(gBoxes.size(), 2u) << c.name;
    EXPECT_EQ(gBoxes[1], "Couldn't open the scene file " + p + ":\r" + c.problem +
                             "\rThe scene that was open is unchanged.");
    delete before;
  }
  // The scene is whole: its history still undoes.
  scene->Undo(1);
  EXPECT_EQ(scene->GetInt(A_SCENE, ScnF::NextTrackerNumber), 5);
}

TEST_F(SceneCheckTest, TheSavedSceneItselfPasses) {
  QilI other(0);
  ASSERT_EQ(OpenSceneFile(&other, good.c_str(), 0), 1) << (gBoxes.empty() ? "" : gBoxes.back());
  EXPECT_TRUE(gBoxes.empty());
  EXPECT_EQ(other.GetCount(A_TRACKER), 3);
}

// An old file whose upgrade would fill a shot's per-element flags for each
// of 2^31-1 empty strings (a list of no bytes per record costs the stream
// nothing) is refused as it is read, in no time.
TEST_F(SceneCheckTest, EmptyRecordsCountedByWhatTheFileCanHold) {
  SceneReadError why;
  Str text;
  NodeTab* tree = ReadSceneTreeFile(good.c_str(), &why, &text);
  ASSERT_NE(tree, nullptr);
  const double version = 2012.0;
  Replace(Tab(tree, A_SCENE), ScnF::WriterVersion, new Datum(DT_DBL, &version, 8));
  NodeTab* shot = Tab(Tab(tree, A_SHOT), 0);
  shot->RemoveSlots(150, shot->Count() - 150);
  constexpr int32_t kMarker = 0x5a5a5a5a;
  Replace(shot, 143, Int(kMarker));
  scenefixture::Encoder e(false);
  e.Node(tree);
  delete tree;
  // The marker's encoding (tag, size, value) becomes the list's.
  const int32_t marker[] = {DT_INT, 4, kMarker};
  const int32_t list[] = {DT_LIS, DT_STR, 0, INT32_MAX};
  auto at = std::search(e.out.begin(), e.out.end(), reinterpret_cast<const uint8_t*>(marker),
                        reinterpret_cast<const uint8_t*>(marker + 3));
  ASSERT_NE(at, e.out.end());
  at = e.out.erase(at, at + sizeof marker);
  e.out.insert(at, reinterpret_cast<const uint8_t*>(list), reinterpret_cast<const uint8_t*>(list + 4));
  const std::string p = Path("old2012.qmf");
  scenefixture::WriteRaw(p, scenefixture::Gzip(e.out));
  QilI other(0);
  EXPECT_EQ(OpenSceneFile(&other, p.c_str(), 0), 0);
  ASSERT_FALSE(gBoxes.empty());
  EXPECT_NE(gBoxes.back().find("a list claims 2147483647 records of 0 bytes, more than the file can hold"),
            std::string::npos)
      << gBoxes.back();
}

// ------------------------------------------------------------ mutations

struct AssertSeen : std::runtime_error {
  using std::runtime_error::runtime_error;
};
[[noreturn]] void ThrowAssert(const char* text) { throw AssertSeen(text); }

// A slot of the tree: a table and an index in it.
struct SlotRef {
  NodeTab* table;
  int index;
};

void CollectSlots(NodeTab* t, int depth, std::vector<SlotRef>* out) {
  for (int i = 0; i < t->Count(); i++) {
    out->push_back({t, i});
    NodeHdr* c = t->Slot(i);
    if (c && c->Type() == DT_NOD && depth < 5) CollectSlots(static_cast<NodeTab*>(c), depth + 1, out);
  }
}

// One to three changes of the kinds a damaged or doctored file holds: a
// value of another kind, an empty slot, an extreme number. The engine's raw
// output only, so the run is the same everywhere.
std::string Mutate(NodeTab* tree, std::mt19937& rng) {
  std::string what;
  const int changes = 1 + static_cast<int>(rng() % 3);
  for (int k = 0; k < changes; k++) {
    std::vector<SlotRef> slots;
    CollectSlots(tree, 0, &slots);
    std::vector<SlotRef> numbers;
    for (const SlotRef& r : slots) {
      NodeHdr* n = r.table->Slot(r.index);
      if (n && (n->Type() == DT_INT || n->Type() == DT_DBL || n->Type() == DT_LONG)) numbers.push_back(r);
    }
    const int kind = static_cast<int>(rng() % 3);
    const std::vector<SlotRef>& from = kind == 2 && !numbers.empty() ? numbers : slots;
    const SlotRef at = from[rng() % from.size()];
    NodeHdr*& slot = at.table->Slot(at.index);
    NodeHdr* fresh = nullptr;
    if (kind == 0) {
      const int32_t i = static_cast<int32_t>(rng());
      const double d = 0.5;
      switch (rng() % 5) {
        case 0: fresh = new Datum(DT_INT, &i, 4); break;
        case 1: fresh = new Datum(DT_DBL, &d, 8); break;
        case 2: fresh = new Datum(DT_STR, "x", 2); break;
        case 3: fresh = new NodeTab; break;
        default: fresh = new ListHdr(DT_INT, &i, 4); break;
      }
      what += " kind";
    } else if (kind == 2 && slot) {
      const int t = slot->Type();
      if (t == DT_INT) {
        const int32_t v[] = {INT_MIN, INT_MAX, -1, 0, 1 << 30};
        fresh = new Datum(DT_INT, &v[rng() % 5], 4);
      } else if (t == DT_DBL) {
        const double v[] = {NAN, INFINITY, -INFINITY, 1e308, -1e308};
        fresh = new Datum(DT_DBL, &v[rng() % 5], 8);
      } else {
        const int64_t v[] = {INT64_MIN, INT64_MAX, -1};
        fresh = new Datum(DT_LONG, &v[rng() % 3], 8);
      }
      what += " number";
    } else {
      what += " empty";
    }
    delete slot;
    slot = fresh;
  }
  return what;
}

// Opens the file and, when it opens, edits the scene the ways users do.
void OpenAndEdit(QilI* scene, const std::string& path, const std::string& good) {
  if (!OpenSceneFile(scene, path.c_str(), 0)) return;
  scene->Begin(QM_BEGIN_TAG);
  ResetSolution(scene, 0);
  scene->Accept("Reset Solution");
  scene->Begin(QM_BEGIN_TAG);
  ResetSolution(scene, 2);  // a solver phase's reset, frame by frame
  scene->Accept("Phase reset");
  if (scene->GetCount(A_TRACKER) > 0) {
    Tab<int> rows;
    rows.Add(0);
    scene->Begin(QM_BEGIN_TAG);
    DeleteTrackers(scene, &rows);
    scene->Accept("Delete Trackers");
  }
  if (scene->GetCount(A_OBJ) > 1) {
    ObjRef obj{1};
    scene->Begin(QM_BEGIN_TAG);
    DeleteSceneObject(scene, &obj);
    scene->Accept("Delete Object");
  }
  QilI other(1);
  if (OpenSceneFile(&other, good.c_str(), 1)) {
    scene->Begin(QM_BEGIN_TAG);
    MergeScene(scene, &other, 1);
    scene->Accept("Merge");
  }
  while (scene->undoable.Count() > 0) scene->Undo(1);
}

// 1000 mutated scenes opened, reset, cut, merged and undone: no assertion,
// and every refusal says why.
TEST_F(SceneCheckTest, MutatedScenesOpenAndEditWithoutAssertion) {
  SceneReadError why;
  Str text;
  NodeTab* saved = ReadSceneTreeFile(good.c_str(), &why, &text);
  ASSERT_NE(saved, nullptr);
  InstallAssertReport({ThrowAssert, nullptr, nullptr});
  const std::string p = Path("mutated.qmf");
  int opened = 0, refused = 0;
  std::vector<std::string> asserts;
  SetSceneSyncSkipped(true);
  for (uint32_t seed = 1; seed <= 1000; seed++) {
    std::mt19937 rng(seed);
    NodeTab* tree = static_cast<NodeTab*>(saved->Clone());
    const std::string what = Mutate(tree, rng);
    ASSERT_EQ(WriteSceneTree(tree, p.c_str(), "wb0"), 1);
    delete tree;
    gBoxes.clear();
    scene->unsavedChanges = 0;
    try {
      OpenAndEdit(&*scene, p, good);
    } catch (const AssertSeen& e) {
      asserts.push_back("seed " + std::to_string(seed) + what + ": " + e.what());
      scene.reset();
      scene.emplace(0);
      NewScene(&*scene);
      continue;
    }
    if (scene->fileName.Text() == p) {
      opened++;
    } else {
      refused++;
      ASSERT_FALSE(gBoxes.empty()) << "seed " << seed << what;
      EXPECT_EQ(gBoxes.back().rfind("Couldn't open the scene file", 0), 0u) << gBoxes.back();
    }
    scene->fileName.Empty();
  }
  InstallAssertReport({});
  SetSceneSyncSkipped(false);
  delete saved;
  for (const std::string& a : asserts) ADD_FAILURE() << a;
  EXPECT_GT(opened, 100);
  EXPECT_GT(refused, 100);
  std::printf("%d opened, %d refused, %zu asserted\n", opened, refused, asserts.size());
}

}  // namespace
