// Scene settings accessors over a new scene: export units, the scene
// information text, helper names and locks, saved key selections and the
// GeoH direction.
#include "scene/sceneaxs.h"

#include <gtest/gtest.h>

#include <vector>

#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"

namespace {

// Drives the scene settings accessors on a fresh scene and reads the raw fields back by path to
// see what was stored. SetUp raises mondoDepth and TearDown lowers it, so a test may write freely,
// but one that changes the depth has to restore it. Key selections are tested in layers: first the
// run encoding and the header order on their own, then the sorted list in the scene that depends
// on both.
class SceneAccessTest : public ::testing::Test {
protected:
  SceneAccessTest() : scene(1) {}
  void SetUp() override {
    NewScene(&scene);
    scene.mondoDepth++;  // the tests write outside a hold
  }
  void TearDown() override { scene.mondoDepth--; }

  std::vector<int> StoredWords(int index) {
    // The length is in bytes, four to a word. The index must name a stored selection, since the
    // five header words are skipped without a check.
    int n = scene.GetLen(A_SCENE, ScnF::KeySelections, index) / 4;
    std::vector<int> words(n);
    if (n) scene.Get(DT_KEYSEL, words.data(), 4 * n, A_SCENE, ScnF::KeySelections, index);
    return std::vector<int>(words.begin() + 5, words.end());
  }
  QilI scene;
};

struct UnitCase {
  const char* name;
  int stored;  // -1: refused, the unit stays
};

const UnitCase kUnitCases[] = {
    {"Meters", 6}, {"METERS", 6}, {"m", 6}, {"in", 0}, {"Inches", 0}, {"km", 7}, {"metres", -1}, {"", -1},
};

TEST_F(SceneAccessTest, ExportUnitsMatchIgnoringCase) {
  for (const UnitCase& c : kUnitCases) {
    SCOPED_TRACE(c.name);
    // No accepted name in the table stores 2, so a 2 afterwards means the name was refused and the
    // unit left alone.
    scene.SetInt(2, A_SCENE, ScnF::ExportUnits);
    EXPECT_EQ(scene.SetExportUnits(c.name), c.stored >= 0 ? 1 : 0);
    EXPECT_EQ(scene.GetInt(A_SCENE, ScnF::ExportUnits), c.stored >= 0 ? c.stored : 2);
  }
  scene.SetInt(6, A_SCENE, ScnF::ExportUnits);
  // The unit reads back in its short form, whichever spelling set it.
  EXPECT_STREQ(scene.GetExportUnits(), "m");
}

TEST_F(SceneAccessTest, SceneInfoReadsBackAfterTheTag) {
  // The last text looks like a tag itself and must come back whole, so no more than the one stored
  // in front may be removed.
  for (const char* text : {"", "a note", "[[QUILLMERE_SCENE_INFO]]: again"}) {
    SCOPED_TRACE(text);
    scene.SetSceneInfo(text);
    Str out("x");
    scene.GetSceneInfo(&out);
    EXPECT_STREQ(out.Text(), text);
  }
  // Text put straight into the field carries no tag and reads as empty; the "x" shows that the
  // output is really overwritten.
  scene.SetString("short", A_SCENE, ScnF::Info);
  Str out("x");
  scene.GetSceneInfo(&out);
  EXPECT_STREQ(out.Text(), "");
}

TEST_F(SceneAccessTest, NewHelperTakesTheFirstFreeNumber) {
  int a = scene.NewHelper(), b = scene.NewHelper(), c = scene.NewHelper();
  EXPECT_EQ(b, a + 1);
  // The new helpers are Helper01 to Helper03. After both renames the names in use are Helper01,
  // Helper03 and Other, so 02 is the first gap.
  scene.SetString("Helper03", A_HELPER, b, HelpF::Name);
  scene.SetString("Other", A_HELPER, c, HelpF::Name);
  int d = scene.NewHelper();
  Str name;
  scene.GetString(&name, A_HELPER, d, HelpF::Name);
  EXPECT_STREQ(name.Text(), "Helper02");
  EXPECT_EQ(scene.GetInt(A_HELPER, d, HelpF::Show), 1);
  EXPECT_EQ(scene.GetInt(A_HELPER, d, HelpF::Lock), 0);
  EXPECT_EQ(scene.GetInt(A_HELPER, d, HelpF::IsExported), 1);
  EXPECT_EQ(scene.GetCount(A_HELPER, d), 8);
}

struct DuplicateCase {
  const char* source;
  const char* taken;  // a name in use besides the source, or null
  const char* expected;
};

// Digits after the last underscore are replaced by the lowest free number from 1, so Helper02_7
// gives Helper02_1, or Helper02_2 if that is taken. In Point_a7 the part after the underscore is
// not a number, so a new _1 is added.
const DuplicateCase kDuplicateCases[] = {
    {"Helper02_7", nullptr, "Helper02_1"},
    {"Helper02_7", "Helper02_1", "Helper02_2"},
    {"Helper02_", nullptr, "Helper02_1"},
    {"Helper02", nullptr, "Helper02_1"},
    {"Point_a7", nullptr, "Point_a7_1"},
};

TEST_F(SceneAccessTest, DuplicateHelperNames) {
  for (const DuplicateCase& c : kDuplicateCases) {
    SCOPED_TRACE(c.source);
    int h = scene.NewHelper();
    scene.SetString(c.source, A_HELPER, h, HelpF::Name);
    int other = -1;
    if (c.taken) {
      other = scene.NewHelper();
      scene.SetString(c.taken, A_HELPER, other, HelpF::Name);
    }
    int d = scene.DuplicateHelper(h);
    Str name;
    scene.GetString(&name, A_HELPER, d, HelpF::Name);
    EXPECT_STREQ(name.Text(), c.expected);
    int64_t a, b;
    scene.Get(DT_LONG, &a, 8, A_HELPER, h, HelpF::UniqueId);
    scene.Get(DT_LONG, &b, 8, A_HELPER, d, HelpF::UniqueId);
    // A duplicate gets an id of its own.
    EXPECT_NE(a, b);
    // Empties the helper table, so names from one case cannot count as taken in the next.
    scene.Delete(scene.GetCount(A_HELPER), A_HELPER, 0);
  }
}

TEST_F(SceneAccessTest, LockedHelperKeepsItsPosition) {
  int h = scene.NewHelper();
  scene.SetHelperPos(h, Vector{1, 2, 3});
  scene.SetInt(1, A_HELPER, h, HelpF::Lock);
  scene.SetHelperPos(h, Vector{4, 5, 6});
  Vector p;
  scene.Get(DT_VECTOR, &p, sizeof p, A_HELPER, h, HelpF::Pos);
  EXPECT_EQ(p.x, 1);
  EXPECT_EQ(p.y, 2);
  EXPECT_EQ(p.z, 3);
  EXPECT_TRUE(scene.HelperNameExists("Helper01"));
  // Helper names are compared with case, unlike export units.
  EXPECT_FALSE(scene.HelperNameExists("helper01"));
}

TEST(KeyEntries, RunEncodingRoundTrips) {
  const std::vector<std::vector<int>> lists = {{}, {3}, {3, 4, 5, 9}, {0, 1}, {1, 3, 5}, {7, 8, 9, 10, 20, 21}};
  // A run of two or more is its first entry and then minus its last entry plus one: 3, 4, 5
  // becomes 3, -6, and 0, 1 becomes 0, -2. Single entries stand as they are, so 1, 3, 5 is
  // unchanged.
  const std::vector<std::vector<int32_t>> coded = {{}, {3}, {3, -6, 9}, {0, -2}, {1, 3, 5}, {7, -11, 20, -22}};
  for (size_t i = 0; i < lists.size(); ++i) {
    SCOPED_TRACE(i);
    Tab<int> entries;
    for (int e : lists[i]) entries.Add(e);
    Tab<int32_t> words;
    EncodeKeyEntries(entries, &words);
    ASSERT_EQ(words.Count(), static_cast<int>(coded[i].size()));
    for (int w = 0; w < words.Count(); ++w) EXPECT_EQ(words[w], coded[i][w]) << w;
    Tab<int> back;
    // An empty table has no element 0 to take the address of, so null goes in with a count of 0.
    DecodeKeyEntries(words.Count() ? &words[0] : nullptr, words.Count(), &back);
    ASSERT_EQ(back.Count(), entries.Count());
    for (int e = 0; e < back.Count(); ++e) EXPECT_EQ(back[e], entries[e]);
  }
}

struct HeaderCase {
  KeySelectionHeader a, b;
  int expected;
};

// The first four integers form the path and the fifth breaks a tie. In the fifth case the paths
// are equal up to -1, 5 against 3 is ignored, and 7 against 8 gives -1.
const HeaderCase kHeaderCases[] = {
    {{{1, 2, 3, 4, 5}}, {{1, 2, 3, 4, 5}}, 0},
    {{{1, 2, 3, 4, 5}}, {{1, 2, 3, 4, 6}}, -1},
    {{{2, 0, 0, 0, 0}}, {{1, 9, 9, 9, 9}}, 1},
    // The path ends at a negative integer; what follows it is not compared.
    {{{1, 2, -1, 5, 7}}, {{1, 2, -1, 3, 7}}, 0},
    {{{1, 2, -1, 5, 7}}, {{1, 2, -1, 3, 8}}, -1},
    {{{1, 2, -1, 3, 9}}, {{1, 2, -1, 5, 8}}, 1},
    {{{-1, 2, 3, 4, 5}}, {{-1, 9, 9, 9, 5}}, 0},
};

TEST(KeySelectionHeaders, Order) {
  for (size_t i = 0; i < sizeof kHeaderCases / sizeof kHeaderCases[0]; ++i) {
    SCOPED_TRACE(i);
    const HeaderCase& c = kHeaderCases[i];
    EXPECT_EQ(CompareKeySelectionHeaders(c.a, c.b), c.expected);
    // Swapping the arguments must flip the sign, or a list sorted by this order would depend on
    // who is compared with whom.
    EXPECT_EQ(CompareKeySelectionHeaders(c.b, c.a), -c.expected);
  }
}

Tab<int> Entries(std::initializer_list<int> list) {
  Tab<int> t;
  for (int e : list) t.Add(e);
  return t;
}

TEST_F(SceneAccessTest, KeySelectionsAddAndRemove) {
  const KeySelectionHeader h{{1, 2, 3, -1, 0}};
  scene.ChangeKeySelection(h, Entries({3, 4, 5, 9}), true);
  ASSERT_EQ(scene.GetCount(A_SCENE, ScnF::KeySelections), 1);
  EXPECT_EQ(StoredWords(0), (std::vector<int>{3, -6, 9}));
  scene.ChangeKeySelection(h, Entries({6}), true);
  // Entry 6 joins the run 3 to 5, so its end word moves from -6 to -7 instead of a new word being
  // added.
  EXPECT_EQ(StoredWords(0), (std::vector<int>{3, -7, 9}));
  scene.ChangeKeySelection(h, Entries({6}), false);
  EXPECT_EQ(StoredWords(0), (std::vector<int>{3, -6, 9}));
  scene.ChangeKeySelection(h, Entries({3, 4, 5, 9}), false);
  // Removing the last entries removes the whole selection, not just its words.
  EXPECT_EQ(scene.GetCount(A_SCENE, ScnF::KeySelections), 0);
  // Removing from a selection that isn't stored must not create an empty one.
  scene.ChangeKeySelection(h, Entries({1}), false);
  EXPECT_EQ(scene.GetCount(A_SCENE, ScnF::KeySelections), 0);
}

TEST_F(SceneAccessTest, KeySelectionsStaySorted) {
  // The second and fourth share a path and differ in the fifth integer alone, so they must end up
  // side by side. Each one's single entry is its position here, which identifies it after sorting.
  const KeySelectionHeader hs[] = {{{5, -1, 0, 0, 0}}, {{1, -1, 0, 0, 0}}, {{3, -1, 0, 0, 0}}, {{1, -1, 0, 0, 2}}};
  for (int i = 0; i < 4; ++i) scene.ChangeKeySelection(hs[i], Entries({i}), true);
  ASSERT_EQ(scene.GetCount(A_SCENE, ScnF::KeySelections), 4);
  const int order[] = {1, 3, 2, 0};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    KeySelectionHeader h;
    Tab<int> entries;
    scene.GetKeySelection(i, &h, &entries);
    EXPECT_EQ(CompareKeySelectionHeaders(h, hs[order[i]]), 0);
    ASSERT_EQ(entries.Count(), 1);
    EXPECT_EQ(entries[0], order[i]);
    int index = -1;
    Tab<int> found;
    EXPECT_TRUE(scene.FindKeySelection(hs[order[i]], &found, &index));
    EXPECT_EQ(index, i);
  }
  int index = -1;
  Tab<int> found = Entries({7});
  // On a miss the index is where the header would belong: two stored headers start with 1, so 2
  // goes at index 2. The entries passed in are emptied as well.
  EXPECT_FALSE(scene.FindKeySelection(KeySelectionHeader{{2, -1, 0, 0, 0}}, &found, &index));
  EXPECT_EQ(index, 2);
  EXPECT_EQ(found.Count(), 0);
  scene.ClearKeySelections();
  EXPECT_EQ(scene.GetCount(A_SCENE, ScnF::KeySelections), 0);
}

TEST_F(SceneAccessTest, PerspectiveSizesFallBack) {
  // A stored 0 stands for no size of its own, and the getters then give 5 and 1.
  scene.SetDouble(0, A_SCENE, ScnF::PerspMeshVertexSize);
  scene.SetDouble(0, A_SCENE, ScnF::PerspSmallVertexSize);
  EXPECT_EQ(scene.GetPerspBigVertexSize(), 5.0);
  EXPECT_EQ(scene.GetPerspSmallVertexSize(), 1.0);
  scene.SetDouble(7, A_SCENE, ScnF::PerspMeshVertexSize);
  EXPECT_EQ(scene.GetPerspBigVertexSize(), 7.0);
  scene.SetDouble(2.5, A_SCENE, ScnF::PerspTrackerSize);
  // The stored size wins over the 100 passed in.
  EXPECT_EQ(scene.GetPerspTrackerSize(100), 2.5);
}

TEST_F(SceneAccessTest, SameGeoHDirectionChangesNothing) {
  int before = scene.GetGeoHDirection();
  // With mondoDepth raised, writes leave nothing pending and the check for 0 records would prove
  // nothing. It is therefore lowered for a real hold, then raised again to balance TearDown.
  scene.mondoDepth--;
  scene.Begin(QM_BEGIN_TAG);
  scene.SetGeoHDirection(before);
  EXPECT_EQ(scene.pending.Count(), 0);
  scene.Accept("same direction");
  scene.mondoDepth++;
  EXPECT_EQ(scene.GetGeoHDirection(), before);
}

}  // namespace
