// Merging scenes: renaming, id lists and maps, the references that follow
// the appended rows, counters, and the refusal of a damaged source.
#include "scene/merge.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dlghook.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "scene/ruidmap.h"
#include "scene/types/uid.h"

namespace {

// Merges a second scene into a first one and checks the rows, names, ids and references that
// result. The fixture keeps the receiving scene in `scene` and the incoming one in `other`, and
// its helpers append rows with a fresh id to either. Most tests call MergeScene and read the
// receiving scene afterwards, while two run RuidMap directly to see its lists between the steps. A
// refusal is reported through a dialog, so a hook collects the texts in this list, which SetUp
// empties before each test.
std::vector<std::string> gMessages;
// Answers each dialog with 1 instead of showing it, and keeps a null text as an empty string so
// that the message is still counted.
int RecordMessage(int, const char*, const char* text) {
  gMessages.push_back(text ? text : "");
  return 1;
}

class MergeTest : public ::testing::Test {
protected:
  MergeTest() : scene(0), other(1) {}
  void SetUp() override {
    NewScene(&scene);
    NewScene(&other);
    scene.mondoDepth++;
    other.mondoDepth++;
    gMessages.clear();
    // The hook outlives the fixture, so the earlier one is kept and TearDown puts it back.
    previous = SetDialogAnswerHook(RecordMessage);
  }
  void TearDown() override {
    SetDialogAnswerHook(previous);
    scene.mondoDepth--;
    other.mondoDepth--;
  }
  // Appends at the end, so the returned index stays right as long as no earlier row is deleted.
  // The id is a fresh 64-bit time stamp, and a null name leaves the name field unset.
  static int AddRow(QilI& s, int table, int ruidField, const char* name, int nameField = 0) {
    int r = s.GetCount(table);
    s.NewNodeTab(table, r);
    int64_t id = CurrentTimeStamp();
    s.Set(DT_LONG, &id, 8, table, r, ruidField);
    if (name) s.SetString(name, table, r, nameField);
    return r;
  }
  static int AddTracker(QilI& s, const char* name, int owner) {
    int t = AddRow(s, A_TRACKER, TrkF::UniqueId, name);
    s.SetInt(owner, A_TRACKER, t, TrkF::Owner);
    // -1 stands for no opposite tracker, so the merge has no row to shift here.
    s.SetInt(-1, A_TRACKER, t, TrkF::Opposite);
    return t;
  }
  static std::string Name(QilI& s, int table, int row, int field = 0) {
    Str v;
    s.GetString(&v, table, row, field);
    return v.Text();
  }
  static int64_t Ruid(QilI& s, int table, int row, int field) {
    int64_t v;
    s.Get(DT_LONG, &v, 8, table, row, field);
    return v;
  }
  QilI scene, other;
  DialogAnswerHook previous = nullptr;
};

TEST(MergeNames, NumberAtTheEndIsRaised) {
  // Only digits at the very end count as the number, so A1B gets a 1 appended. The number may grow
  // in length, as from Tracker9 to Tracker10, and a name without one starts at 1.
  const char* cases[][2] = {{"Tracker", "Tracker1"}, {"Tracker9", "Tracker10"}, {"Obj199", "Obj200"},
                            {"A1B", "A1B1"},         {"99", "100"},            {"", "1"}};
  for (auto& c : cases) {
    Str s(c[0]);
    IncrementNameNumber(&s);
    EXPECT_STREQ(s.Text(), c[1]) << c[0];
  }
}

TEST_F(MergeTest, IncomingTrackerNamesAreMadeUniqueIgnoringCase) {
  for (const char* n : {"Tracker1", "Tracker2", "Tracker3", "Tracker4", "Tracker5"}) AddTracker(scene, n, 0);
  for (const char* n : {"Tracker1", "tracker2", "Tracker3"}) AddTracker(other, n, 0);
  ASSERT_EQ(MergeScene(&scene, &other, 1), 1);
  ASSERT_EQ(scene.GetCount(A_TRACKER), 8);
  std::vector<std::string> names;
  for (int t = 5; t < 8; ++t) names.push_back(Name(scene, A_TRACKER, t));
  // Tracker1 is raised past the five names present to Tracker6. Then tracker2 climbs to tracker6,
  // which clashes with that new name despite its case, and becomes tracker7. Tracker3 has to pass
  // both and ends as Tracker8. Names already given to incoming rows therefore count too, and each
  // name keeps its own spelling.
  EXPECT_EQ(names, (std::vector<std::string>{"Tracker6", "tracker7", "Tracker8"}));
}

TEST_F(MergeTest, WithoutUniqueTrackerNamesOnlyOtherTablesAreRenamed) {
  AddTracker(scene, "Tracker1", 0);
  AddTracker(other, "Tracker1", 0);
  // The order matters: B stands between A1 and A2, so the raised name meets a row it does not
  // clash with before it reaches its double.
  for (const char* n : {"A1", "B", "A2"}) AddRow(scene, A_HELPER, HelpF::UniqueId, n);
  AddRow(other, A_HELPER, HelpF::UniqueId, "A1");
  ASSERT_EQ(MergeScene(&scene, &other, 0), 1);
  EXPECT_EQ(Name(scene, A_TRACKER, 1), "Tracker1");
  // The clash with row 0 gives A2, which differs from row 1: stored though
  // row 2 has it already.
  EXPECT_EQ(Name(scene, A_HELPER, 3), "A2");
  // The incoming camera's name clashes with the receiving one's.
  EXPECT_NE(Name(scene, A_OBJ, 1), Name(scene, A_OBJ, 0));
}

TEST(RuidMapStart, EveryTableWithIdsHasAnEmptyList) {
  RuidMap map;
  const struct {
    int table, field;
  } withIds[] = {{1, 105}, {2, 16}, {3, 58}, {4, 53}, {5, 2}, {6, 8},
                 {8, 7},   {10, 3}, {11, 16}, {12, 16}, {14, 2}, {15, 0}};
  for (const auto& t : withIds) {
    SCOPED_TRACE(t.table);
    RuidList* l = map.List(t.table);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->table, t.table);
    EXPECT_EQ(l->ruidField, t.field);
    EXPECT_EQ(l->baseCount, 0);
    EXPECT_EQ(l->ids.Count() + l->sortedIds.Count() + l->sourceMap.Count() + l->rankMap.Count(), 0);
  }
  // Other table numbers, including a negative one, give null, so the result of List has to be
  // tested before use.
  for (int table : {0, 7, 9, 13, 16, -1}) EXPECT_EQ(map.List(table), nullptr) << table;
}

TEST_F(MergeTest, CollectingAndRenewingBuildsTheIdLists) {
  scene.NewCamera();
  scene.NewCamera();  // 3 shots
  other.NewCamera();  // 2 shots
  // Read now, because the renewing pass overwrites the ids in the incoming scene itself.
  int64_t old0 = Ruid(other, A_SHOT, 0, ShotF::UniqueId);
  RuidMap map;
  // The receiving scene has to be collected first: its 3 rows set the base count, and the incoming
  // rows are numbered on from there.
  map.Run(&scene, RuidMap::kCollect);
  map.Run(&other, RuidMap::kRenew);
  RuidList* shots = map.List(A_SHOT);
  ASSERT_NE(shots, nullptr);
  EXPECT_EQ(shots->baseCount, 3);
  EXPECT_EQ(shots->ids.Count(), 5);
  ASSERT_EQ(shots->sourceMap.Count(), 2);
  // Incoming shot i will land in row 3 + i, so rows 0 and 1 map to 3 and 4.
  EXPECT_EQ(shots->sourceMap[0], 3);
  EXPECT_EQ(shots->sourceMap[1], 4);
  int64_t new0 = Ruid(other, A_SHOT, 0, ShotF::UniqueId), new1 = Ruid(other, A_SHOT, 1, ShotF::UniqueId);
  EXPECT_NE(new0, old0);
  EXPECT_LT(new0, new1);
  // The new ids also lie above the last receiving one, which keeps the joined list ascending.
  EXPECT_GT(new0, shots->ids[2]);
  // References inside the incoming scene follow: its objects now name the
  // shots and hosts they will have once appended.
  EXPECT_EQ(other.GetInt(A_OBJ, 0, ObjF::Shot), 3);
  EXPECT_EQ(other.GetInt(A_OBJ, 1, ObjF::Host), 4);
  EXPECT_EQ(map.List(A_BLIP), nullptr);
}

TEST_F(MergeTest, Int64ReferencesToRenewedIdsFollow) {
  // The old id is copied into the note before the merge steps, so the note refers to the object by
  // value and not by row.
  int64_t objId = Ruid(other, A_OBJ, 0, ObjF::UniqueId);
  int64_t stranger = 12345;
  int note = AddRow(other, A_NOTE, NoteF::UniqueId, nullptr);
  other.Set(DT_LONG, &objId, 8, A_NOTE, note, 9);
  // 12345 matches none of the renewed ids, so it must come through unchanged even though it sits
  // in the same kind of field.
  other.Set(DT_LONG, &stranger, 8, A_NOTE, note, 10);
  RuidMap map;
  map.Run(&scene, RuidMap::kCollect);
  map.Run(&other, RuidMap::kRenew);
  int64_t renewed = Ruid(other, A_OBJ, 0, ObjF::UniqueId);
  EXPECT_NE(renewed, objId);
  EXPECT_EQ(Ruid(other, A_NOTE, note, 9), renewed);
  EXPECT_EQ(Ruid(other, A_NOTE, note, 10), 12345);
}

TEST_F(MergeTest, AppendedRowsFollowTheirReferencesAndCounters) {
  // The receiving scene now has 2 objects and, after the next line, 1 tracker. Those counts are
  // the shifts for incoming object and tracker rows.
  scene.NewCamera();  // two objects
  AddTracker(scene, "R", 0);
  int t = AddTracker(other, "I", 0);
  other.SetInt(-1, A_TRACKER, t, TrkF::Owner);
  AddTracker(other, "J", 0);
  scene.SetInt(12, A_SCENE, ScnF::NextTrackerNumber);
  other.SetInt(7, A_SCENE, ScnF::NextTrackerNumber);
  scene.SetInt(4, A_SCENE, ScnF::NextNoteNumber);
  AddRow(other, A_NOTE, NoteF::UniqueId, nullptr);
  AddRow(other, A_NOTE, NoteF::UniqueId, nullptr);
  int l = AddRow(other, A_LIGHT, UidF::Light, "L");
  int32_t def = -1;
  other.NewList(DT_INT, &def, 4, A_LIGHT, l, LightF::Trackers);
  // The count is read again for each value, so each one is appended at the end of the list.
  for (int v : {1, -1, 0}) other.SetInt(v, A_LIGHT, l, LightF::Trackers, other.GetCount(A_LIGHT, l, LightF::Trackers));
  scene.NewNodeTab(A_SCENE, ScnF::KeySelections, 0);

  ASSERT_EQ(MergeScene(&scene, &other, 1), 1);
  // The two tracker counters are added, 12 + 7.
  EXPECT_EQ(scene.GetInt(A_SCENE, ScnF::NextTrackerNumber), 19);
  // Incoming notes are numbered on from the receiving counter: 4 and 5 are handed out, and the
  // counter moves to 6.
  EXPECT_EQ(scene.GetInt(A_NOTE, 0, NoteF::Number), 4);
  EXPECT_EQ(scene.GetInt(A_NOTE, 1, NoteF::Number), 5);
  EXPECT_EQ(scene.GetInt(A_SCENE, ScnF::NextNoteNumber), 6);
  ASSERT_EQ(scene.GetCount(A_OBJ), 3);
  ASSERT_EQ(scene.GetCount(A_TRACKER), 3);
  EXPECT_EQ(scene.GetInt(A_TRACKER, 1, TrkF::Owner), -1);  // not deletable: stays
  EXPECT_EQ(scene.GetInt(A_TRACKER, 2, TrkF::Owner), 2);   // incoming row 0 + 2 objects
  EXPECT_EQ(scene.GetInt(A_OBJ, 2, ObjF::Shot), 2);
  EXPECT_EQ(scene.GetInt(A_OBJ, 2, ObjF::Host), 2);
  // Blips are kept one to a shot, so both tables must have grown alike.
  EXPECT_EQ(scene.GetCount(A_BLIP), scene.GetCount(A_SHOT));
  // The light's tracker list: 1 -> 2, -1 removed, 0 -> 1.
  ASSERT_EQ(scene.GetCount(A_LIGHT, 0, LightF::Trackers), 2);
  EXPECT_EQ(scene.GetInt(A_LIGHT, 0, LightF::Trackers, 0), 2);
  EXPECT_EQ(scene.GetInt(A_LIGHT, 0, LightF::Trackers, 1), 1);
  EXPECT_EQ(scene.GetCount(A_SCENE, ScnF::KeySelections), 0);
  // Receiving rows first, in order, then the incoming ones: ids ascend.
  for (int table : {int{A_SHOT}, int{A_OBJ}, int{A_TRACKER}}) {
    int f = table == A_SHOT ? int{UidF::Shot} : table == A_OBJ ? int{UidF::Obj} : int{UidF::Tracker};
    // Comparing neighbours strictly also rules out two equal ids.
    for (int r = 1; r < scene.GetCount(table); ++r)
      EXPECT_LT(Ruid(scene, table, r - 1, f), Ruid(scene, table, r, f)) << table << " " << r;
  }
}

TEST_F(MergeTest, AttributeDeclarationsMergeByExactName) {
  scene.NewNodeTab(A_SCENE, ScnF::ScriptAttributes, 2);
  scene.SetString("depth", A_SCENE, ScnF::ScriptAttributes, 2, 0);
  scene.SetInt(1, A_SCENE, ScnF::ScriptAttributes, 2, 1);
  other.NewNodeTab(A_SCENE, ScnF::ScriptAttributes, 2);
  for (const char* n : {"depth", "Depth"}) {
    // A declaration takes two slots, the name and then its value, so k is 0 for the first and 2
    // for the second.
    int k = other.GetCount(A_SCENE, ScnF::ScriptAttributes, 2);
    other.SetString(n, A_SCENE, ScnF::ScriptAttributes, 2, k);
    other.SetInt(9, A_SCENE, ScnF::ScriptAttributes, 2, k + 1);
  }
  ASSERT_EQ(MergeScene(&scene, &other, 1), 1);
  // Two pairs remain: depth was already declared and keeps its own value 1 instead of the incoming
  // 9, while Depth differs in case and is appended as a new pair.
  ASSERT_EQ(scene.GetCount(A_SCENE, ScnF::ScriptAttributes, 2), 4);
  Str s;
  scene.GetString(&s, A_SCENE, ScnF::ScriptAttributes, 2, 0);
  EXPECT_STREQ(s.Text(), "depth");
  scene.GetString(&s, A_SCENE, ScnF::ScriptAttributes, 2, 2);
  EXPECT_STREQ(s.Text(), "Depth");
  EXPECT_EQ(scene.GetInt(A_SCENE, ScnF::ScriptAttributes, 2, 1), 1);
}

// Each damaged source is refused with a message and changes nothing.
TEST_F(MergeTest, ADamagedSourceIsRefused) {
  struct Case {
    const char* what;
    void (*damage)(QilI& s);
  };
  const Case cases[] = {
      {"blip rows short of the shots", [](QilI& s) { s.Delete(1, A_BLIP, 0); }},
      {"a row that is not a table", [](QilI& s) { s.SetInt(5, A_TRACKER, 0); }},
      {"a name of 300 bytes",
       [](QilI& s) { s.SetString(std::string(300, 'n').c_str(), A_OBJ, 0, ObjF::Name); }},
      {"a missing scene table", [](QilI& s) { s.Delete(1, A_NOTE); }},
      {"nesting below five indexes",
       [](QilI& s) {
         s.NewNodeTab(A_OBJ, 0, ObjF::Attributes, 0);
         // Four indexes lead to this table and its slot takes the fifth. Putting another table in
         // that slot would need a sixth index to reach its entries.
         auto* t = static_cast<NodeTab*>(s.GetNode(A_OBJ, 0, ObjF::Attributes, 0));
         t->EnsureSlot(0);
         t->Slot(0) = new NodeTab;
       }},
  };
  for (const Case& c : cases) {
    // Each case damages a new source, while the receiving scene is shared, so a case that changed
    // it would disturb the ones after it.
    QilI src(1);
    NewScene(&src);
    src.mondoDepth++;
    c.damage(src);
    gMessages.clear();
    int objects = scene.GetCount(A_OBJ), shots = scene.GetCount(A_SHOT);
    EXPECT_EQ(MergeScene(&scene, &src, 1), 0) << c.what;
    // This has to stop the test on failure, because the next line reads the first message.
    ASSERT_EQ(gMessages.size(), 1u) << c.what;
    EXPECT_NE(gMessages[0].find("Nothing was merged."), std::string::npos) << gMessages[0];
    EXPECT_EQ(scene.GetCount(A_OBJ), objects) << c.what;
    EXPECT_EQ(scene.GetCount(A_SHOT), shots) << c.what;
    src.mondoDepth--;
  }
}

}  // namespace
