// The path interface and its undo records.
#include "scene/scene.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <functional>
#include <string>

#include "platform/dlghook.h"
#include "scene/nodetab.h"
#include "scene/sceneundo.h"

namespace {

// Checks a tree of tables, lists and single values addressed by index paths, together with the
// undo records its edits leave. A typical test opens a hold, edits, looks at db.pending, then
// either accepts, so that Undo and Redo can run, or cancels to put the tree back at once. Setup
// that should leave no records runs with mondoDepth raised instead. The misuse cases at the end
// must die with SIGILL after printing the text of the broken assertion, and the dialog hook
// answers for the user so that no test waits on a box.
int AnswerAssertDialog(int templateId, const char*, const char*) { return templateId == 145 ? 7 : 1; }

// An assertion text as a death-test pattern.
std::string Literal(const char* text) {
  std::string out;
  for (const char* c = text; *c; c++) {
    // The loop ends before the terminator, which strchr would also match. In "num >= 0" nothing
    // changes, while "nt->Count()" gets a backslash before each parenthesis.
    if (std::strchr("()[]{}.*+?^$|\\", *c)) out += '\\';
    out += *c;
  }
  return out;
}

class SceneTest : public testing::Test {
protected:
  // SceneDeathTest inherits this, so the hook is in place for the misuse cases too.
  static void SetUpTestSuite() { SetDialogAnswerHook(AnswerAssertDialog); }

  // Table 3 with one row of five slots, built without undo.
  SceneTest() {
    // A write needs either an open hold or a raised mondoDepth; with neither it asserts "holding".
    // The root ends up with four tables, a count that later tests rely on.
    db.mondoDepth++;
    for (int t = 0; t < 4; t++) db.NewNodeTab(t);
    db.NewNodeTab(3, 0);
    db.Insert(5, 3, 0, 0);
    db.mondoDepth--;
  }

  // Records of the edits that follow gather in db.pending until Accept or Cancel closes the hold.
  void Hold() { db.Begin(QM_BEGIN_TAG); }
  std::vector<std::string> PendingNames() {
    std::vector<std::string> names;
    for (int i = 0; i < db.pending.Count(); i++) {
      Str n;
      db.pending[i]->GetName(&n);
      names.push_back(n.Text());
    }
    return names;
  }
  // A list of ints 0..n-1 at (3, 0, 1) with default -1, without undo.
  void IntList(int n) {
    db.mondoDepth++;
    int32_t def = -1;
    db.NewList(DT_INT, &def, 4, 3, 0, 1);
    // Each write lands exactly at the current end, so the list grows by one and no default is
    // padded in.
    for (int i = 0; i < n; i++) db.SetInt(i, 3, 0, 1, i);
    db.mondoDepth--;
  }
  std::vector<int> Ints(int a0, int a1, int a2) {
    std::vector<int> v;
    for (int i = 0; i < db.GetCount(a0, a1, a2); i++) v.push_back(db.GetInt(a0, a1, a2, i));
    return v;
  }

  Scene db;
};

TEST_F(SceneTest, SetIntoRowGrowsItAndUndoRestoresTheCount) {
  Hold();
  // Index 12 makes the row 12 + 1 = 13 slots long. Slots 5 to 11 are only filler and read as
  // DT_NUL, and undo has to take them away again with the value.
  db.SetInt(9, 3, 0, 12);
  EXPECT_EQ(db.GetCount(3, 0), 13);
  for (int i = 5; i < 12; i++) EXPECT_EQ(db.GetType(3, 0, i), DT_NUL);
  db.Accept("set");
  db.Undo(0);
  EXPECT_EQ(db.GetCount(3, 0), 5);
  db.Redo();
  EXPECT_EQ(db.GetCount(3, 0), 13);
  EXPECT_EQ(db.GetInt(3, 0, 12), 9);
}

TEST_F(SceneTest, SetIntoSlotSevenOfThreeSlotRow) {
  db.mondoDepth++;
  db.NewNodeTab(3, 1);
  db.Insert(3, 3, 1, 0);
  db.mondoDepth--;
  Hold();
  db.SetInt(4, 3, 1, 7);
  // The cast is unchecked and relies on the first record of a write into a row being a table
  // change.
  auto* rec = static_cast<NTabChgUndo*>(db.pending[0]);
  EXPECT_EQ(rec->Size(), 40);  // replaced an empty slot
  db.Accept("set");
  db.Undo(0);
  EXPECT_EQ(db.GetCount(3, 1), 3);
  db.Redo();
  EXPECT_EQ(db.GetCount(3, 1), 8);
  for (int i = 3; i < 7; i++) EXPECT_EQ(db.GetType(3, 1, i), DT_NUL);
}

TEST_F(SceneTest, ListReadPastEndGivesDefaultAndWritePadsWithIt) {
  IntList(3);
  // Reading past the end gives the default without lengthening the list. The write at 10 below
  // does lengthen it, to 11, and fills 3 to 9 with that default.
  EXPECT_EQ(db.GetInt(3, 0, 1, 10), -1);
  EXPECT_EQ(db.GetCount(3, 0, 1), 3);
  Hold();
  db.SetInt(5, 3, 0, 1, 10);
  ASSERT_EQ(db.GetCount(3, 0, 1), 11);
  for (int i = 3; i < 10; i++) EXPECT_EQ(db.GetInt(3, 0, 1, i), -1);
  auto* rec = static_cast<ListChgUndo*>(db.pending[0]);
  // A fixed 48 bytes and two four-byte elements; the seven padded elements add nothing to the
  // size.
  EXPECT_EQ(rec->Size(), 48 + 2 * 4);
  db.Accept("set");
  db.Undo(0);
  EXPECT_EQ(Ints(3, 0, 1), (std::vector<int>{0, 1, 2}));
}

TEST_F(SceneTest, SetOfNulTypeReplacesAnyDatum) {
  Hold();
  db.SetDouble(2.5, 3, 0, 0);
  // An empty datum and an empty slot both read as DT_NUL, and only GetNode tells them apart.
  // Cancel takes back both writes, so the slot ends up without a node.
  db.Set(DT_NUL, nullptr, 0, 3, 0, 0);
  EXPECT_EQ(db.GetType(3, 0, 0), DT_NUL);
  EXPECT_NE(db.GetNode(3, 0, 0), nullptr);
  db.Cancel();
  EXPECT_EQ(db.GetNode(3, 0, 0), nullptr);
}

TEST_F(SceneTest, DeleteRowsKeepsTheNodesForUndo) {
  db.mondoDepth++;
  for (int r = 1; r < 6; r++) {
    db.NewNodeTab(3, r);
    db.SetInt(r, 3, r, 0);
  }
  db.mondoDepth--;
  NodeHdr* rows[6];
  // Undo has to bring back these very nodes, not copies, or the scratch value hung on row 3 would
  // be lost.
  for (int r = 0; r < 6; r++) rows[r] = db.GetNode(3, r);
  db.mondoDepth++;
  db.SetScratchInt(77, 5, 3, 3);
  db.mondoDepth--;
  Hold();
  // Removes three rows starting at row 2, so 6 becomes 3. Each removed row is first recorded as a
  // change of its slot, and a single delete record follows.
  db.Delete(3, 3, 2);
  EXPECT_EQ(PendingNames(),
            (std::vector<std::string>{"NTab Change", "NTab Change", "NTab Change", "Delete from Node Tab"}));
  EXPECT_EQ(db.GetCount(3), 3);
  db.Accept("delete rows");
  db.Undo(0);
  ASSERT_EQ(db.GetCount(3), 6);
  for (int r = 0; r < 6; r++) EXPECT_EQ(db.GetNode(3, r), rows[r]) << r;
  EXPECT_EQ(db.GetScratchInt(77, 3, 3), 5);
}

TEST_F(SceneTest, DeleteFromListClipsAndUndoesByteForByte) {
  IntList(4);
  Hold();
  // Five are asked for from index 2 of a four-element list, so only elements 2 and 3 go.
  db.Delete(5, 3, 0, 1, 2);
  EXPECT_EQ(Ints(3, 0, 1), (std::vector<int>{0, 1}));
  db.Accept("del");
  Hold();
  db.Delete(5, 3, 0, 1, 2);  // nothing left there: records nothing
  EXPECT_EQ(db.pending.Count(), 0);
  db.SetInt(8, 3, 0, 1, 0);
  db.SetInt(9, 3, 0, 1, 1);
  db.Accept("change");
  // The first undo takes back the two writes, the second the delete before them.
  db.Undo(0);
  db.Undo(0);
  EXPECT_EQ(Ints(3, 0, 1), (std::vector<int>{0, 1, 2, 3}));
}

TEST_F(SceneTest, DeletePastTableEndStillRecords) {
  Hold();
  // Unlike a list, a table records a delete that finds nothing, so undo and redo must cope with a
  // record that moves no rows.
  db.Delete(2, 3, 7);
  EXPECT_EQ(PendingNames(), (std::vector<std::string>{"Delete from Node Tab"}));
  EXPECT_EQ(db.GetCount(3), 1);
  db.Accept("x");
  db.Undo(0);
  db.Redo();
  EXPECT_EQ(db.GetCount(3), 1);
}

TEST_F(SceneTest, InsertOfNothingStillRecords) {
  Hold();
  db.Insert(0, 3, 0, 2);
  EXPECT_EQ(PendingNames(), (std::vector<std::string>{"Insert into Node Tab"}));
  EXPECT_EQ(db.GetCount(3, 0), 5);
  db.Cancel();
}

TEST_F(SceneTest, InsertIntoListAndUndo) {
  IntList(3);
  Hold();
  // Inserted elements take the list's default, here -1, and the old elements 1 and 2 move up by
  // two.
  db.Insert(2, 3, 0, 1, 1);
  EXPECT_EQ(Ints(3, 0, 1), (std::vector<int>{0, -1, -1, 1, 2}));
  db.Cancel();
  EXPECT_EQ(Ints(3, 0, 1), (std::vector<int>{0, 1, 2}));
}

TEST_F(SceneTest, SwapNextInTableAndList) {
  IntList(3);
  Hold();
  db.SwapNext(3, 0, 1, 0);
  EXPECT_EQ(Ints(3, 0, 1), (std::vector<int>{1, 0, 2}));
  // Slot 0 is empty and slot 1 holds the list, so a is null: a swap in a table must carry an empty
  // slot like any other.
  NodeHdr* a = db.GetNode(3, 0, 0);
  NodeHdr* b = db.GetNode(3, 0, 1);
  db.SwapNext(3, 0, 0);
  EXPECT_EQ(db.GetNode(3, 0, 0), b);
  EXPECT_EQ(db.GetNode(3, 0, 1), a);
  db.Cancel();
  EXPECT_EQ(Ints(3, 0, 1), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(db.GetNode(3, 0, 0), a);
}

TEST_F(SceneTest, DefaultElementUndo) {
  IntList(0);
  int32_t def = 0, now = 0;
  Hold();
  def = 42;
  db.SetDefault(DT_INT, &def, 4, 3, 0, 1);
  db.GetDefault(DT_INT, &now, 4, 3, 0, 1);
  EXPECT_EQ(now, 42);
  // A fixed 40 bytes and two four-byte values.
  EXPECT_EQ(db.pending[0]->Size(), 40 + 8);
  db.Cancel();
  db.GetDefault(DT_INT, &now, 4, 3, 0, 1);
  EXPECT_EQ(now, -1);
}

TEST_F(SceneTest, TypedReadsAndLengths) {
  db.mondoDepth++;
  db.SetString("name", 3, 0, 0);
  db.SetDouble(0.25, 3, 0, 2);
  // Reading a string gives up the last stored byte to the terminator, so the four bytes abcX come
  // back as "abc".
  db.Set(DT_STR, "abcX", 4, 3, 0, 3);  // no terminator
  db.mondoDepth--;
  Str s;
  db.GetString(&s, 3, 0, 0);
  EXPECT_STREQ(s.Text(), "name");
  db.GetString(&s, 3, 0, 3);
  EXPECT_STREQ(s.Text(), "abc");
  db.GetString(&s, 3, 0, 4);
  EXPECT_STREQ(s.Text(), "");
  EXPECT_EQ(db.GetDouble(3, 0, 2), 0.25);
  // The stored length counts the terminator: four letters and one zero byte. Tables have length 0.
  EXPECT_EQ(db.GetLen(3, 0, 0), 5);
  EXPECT_EQ(db.GetLen(3, 0), 0);
  EXPECT_EQ(db.GetLen(-1), 0);
  EXPECT_EQ(db.GetType(-1), DT_NOD);
  EXPECT_EQ(db.GetCount(-1), 4);
  // Row 1 is one past the end. GetType asserts on this path, while the safe getter answers DT_NUL.
  EXPECT_EQ(db.GetSafeType(3, 1), DT_NUL);
  EXPECT_EQ(db.GetSafeCount(3, 0, 4), 0);
  double d = 0;
  db.Get(DT_NUL, &d, 8, 3, 0, 2);  // DT_NUL matches any datum
  EXPECT_EQ(d, 0.25);
  EXPECT_EQ(*static_cast<double*>(db.GetDatumPtr(DT_DBL, 8, 3, 0, 2)), 0.25);
}

// The safe getters read paths built from file data (a row an index in the
// file names, a table a file put a value in): they never assert.
TEST_F(SceneTest, SafeGettersNeverAssertOnWhatTheTreeHolds) {
  db.mondoDepth++;
  const int32_t seven = 7;
  db.PutNode(new Datum(DT_INT, &seven, 4), 1);  // table 1 is an int
  db.Set(DT_NUL, nullptr, 0, 3, 1);             // row 1 of table 3 an empty datum
  db.PutNode(nullptr, 3, 2);                    // row 2 an empty slot
  db.SetInt(5, 3, 0, 0);
  db.mondoDepth--;
  IntList(0);
  // A path ends at its first -1, which pads the shorter ones. Other negative numbers, such as the
  // -5 below, are indices out of range.
  const struct {
    int a0, a1, a2, a3, a4;
    int type, count;
  } kCases[] = {
      {1, 0, -1, -1, -1, DT_NUL, 0},   // through an int
      {1, -1, -1, -1, -1, DT_INT, 0},  // the int itself counts nothing
      {3, 2, 0, -1, -1, DT_NUL, 0},    // through an empty slot
      {3, 1, 0, -1, -1, DT_NUL, 0},    // through an empty datum
      {3, 0, 0, 1, -1, DT_NUL, 0},     // through a datum
      {3, 9, 0, -1, -1, DT_NUL, 0},    // past the count
      {3, -5, 0, -1, -1, DT_NUL, 0},   // a negative index
      {3, 0, 1, 0, 0, DT_INT, 0},      // a list's element: its type
      {3, 0, 1, -1, -1, DT_LIS, 0},
  };
  for (const auto& c : kCases) {
    // The list is empty, yet its element 0 still has type DT_INT, because the type comes from the
    // list and not from a stored element.
    EXPECT_EQ(db.GetSafeType(c.a0, c.a1, c.a2, c.a3, c.a4), c.type) << c.a0 << "," << c.a1 << "," << c.a2;
    EXPECT_EQ(db.GetSafeCount(c.a0, c.a1, c.a2, c.a3), c.count) << c.a0 << "," << c.a1 << "," << c.a2;
  }
  EXPECT_EQ(db.GetSafeCount(3, 0), 5);
}

TEST_F(SceneTest, ElementPointers) {
  IntList(0);
  // There is no element to point at, so this gives null where GetInt would give the default.
  EXPECT_EQ(db.GetElemPtr(DT_INT, 4, 3, 0, 1, 0), nullptr);
  db.mondoDepth++;
  db.SetInt(3, 3, 0, 1, 0);
  db.SetInt(1, 3, 0, 0);
  db.mondoDepth--;
  EXPECT_EQ(*static_cast<int32_t*>(db.GetElemPtr(DT_INT, 4, 3, 0, 1, 0)), 3);
  EXPECT_EQ(db.GetElemPtr(DT_INT, 4, 3, 0, 0, 0), nullptr);  // through a datum
  EXPECT_EQ(db.GetDatumPtr(DT_INT, 4, 3, 0, 1, 0), nullptr);  // through a list
}

TEST_F(SceneTest, WriteWithSuppressionLeavesNothingPending) {
  db.mondoDepth++;
  db.SetInt(1, 3, 0, 0);
  db.Delete(1, 3, 0);
  db.mondoDepth--;
  EXPECT_EQ(db.pending.Count(), 0);
  EXPECT_EQ(db.GetCount(3), 0);
}

TEST_F(SceneTest, ScratchObjects) {
  EXPECT_EQ(db.GetScratchInt(5, 3, 0), 0);
  // A second value under the same id replaces the first instead of adding another object.
  db.SetScratchInt(5, 11, 3, 0);
  db.SetScratchInt(5, 12, 3, 0);
  EXPECT_EQ(db.GetScratchInt(5, 3, 0), 12);
  auto* extra = new NodeScratch(6, 1);
  EXPECT_EQ(db.AddScratch(extra, 3, 0), extra);
  // The object for id 5 was there first, so a new one goes to the front of the list.
  EXPECT_EQ(db.GetScratchList(3, 0), extra);
  db.RemoveScratch(extra, 3, 0);
  EXPECT_EQ(db.FindScratch(6, 3, 0), nullptr);
  EXPECT_NE(db.FindScratch(5, 3, 0), nullptr);
  EXPECT_EQ(db.GetScratchList(-1), nullptr);
}

TEST_F(SceneTest, CopyNodesAppendsRows) {
  Scene other;
  other.mondoDepth++;
  other.NewNodeTab(0);
  other.NewNodeTab(1);
  other.NewNodeTab(2);
  other.NewNodeTab(3);
  for (int r = 0; r < 2; r++) {
    other.NewNodeTab(3, r);
    other.SetInt(10 + r, 3, r, 0);
  }
  other.mondoDepth--;
  Hold();
  // Two path arguments follow the source scene, each ended by -1: the target (3, count) and the
  // source (3, 0). A target index equal to the count appends.
  db.CopyNodes(2, &other, 3, db.GetCount(3), -1, 3, 0, -1);
  EXPECT_EQ(db.pending.Count(), 2);
  db.Accept("merge");
  ASSERT_EQ(db.GetCount(3), 3);
  EXPECT_EQ(db.GetInt(3, 1, 0), 10);
  EXPECT_EQ(db.GetInt(3, 2, 0), 11);
  EXPECT_NE(db.GetNode(3, 1), other.GetNode(3, 0));
}

TEST_F(SceneTest, ConvertStringsToUtf8) {
  db.mondoDepth++;
  db.SetString("plain", 3, 0, 0);
  db.SetString("caf\xe9", 3, 0, 1);
  db.mondoDepth--;
  // 65001 is the UTF-8 code page, so there is nothing to convert. No hold is open here, and a
  // write would assert.
  EXPECT_EQ(db.ConvertStringsToUtf8(65001), 0);
  Hold();
  // In Windows-1252 the byte e9 is an accented e, which takes the two bytes c3 a9 in UTF-8. The
  // other string is plain ASCII and is the same in both.
  EXPECT_EQ(db.ConvertStringsToUtf8(1252), 1);
  Str s;
  db.GetString(&s, 3, 0, 1);
  EXPECT_STREQ(s.Text(), "caf\xc3\xa9");
  db.Cancel();
  db.GetString(&s, 3, 0, 1);
  EXPECT_STREQ(s.Text(), "caf\xe9");
}

// ------------------------------------------------------------ misuse

struct Misuse {
  // Becomes part of the test's name, so it must be unique and made of letters and digits.
  const char* name;
  const char* text;
  std::function<void(Scene&)> act;
};

class SceneDeathTest : public SceneTest, public testing::WithParamInterface<Misuse> {};

TEST_P(SceneDeathTest, Asserts) {
  const Misuse& m = GetParam();
  // The act runs in a child process. The parent's db stays as it was, which is why the acts below
  // raise mondoDepth and never lower it.
  EXPECT_EXIT(m.act(db), testing::KilledBySignal(SIGILL), Literal(m.text));
}

INSTANTIATE_TEST_SUITE_P(
    Paths, SceneDeathTest,
    testing::Values(
        Misuse{"WriteOutsideHold", "holding", [](Scene& s) { s.SetInt(1, 3, 0, 0); }},
        // Values whose length does not fit their type: the reader refuses
        // them, so a save must never write them.
        Misuse{"ShortInt", "the length fits the type",
               [](Scene& s) {
                 int v = 1;
                 s.mondoDepth++;
                 s.Set(DT_INT, &v, 2, 3, 0, 0);
               }},
        Misuse{"FourByteDouble", "the length fits the type",
               [](Scene& s) {
                 float v = 1;
                 s.mondoDepth++;
                 s.Set(DT_DBL, &v, 4, 3, 0, 0);
               }},
        Misuse{"ThreeByteIntList", "the length fits the type",
               [](Scene& s) {
                 s.mondoDepth++;
                 s.NewList(DT_INT, nullptr, 3, 3, 0, 0);
               }},
        Misuse{"PartWordIntArray", "the length fits the type",
               [](Scene& s) {
                 const char v[6] = {};
                 s.mondoDepth++;
                 // Six bytes are one and a half four-byte words.
                 s.Set(DT_INTARRAY, v, 6, 3, 0, 0);
               }},
        Misuse{"GetTypeAtCount", "(unsigned int)idx < (unsigned int)cnt", [](Scene& s) { s.GetType(3, 1); }},
        Misuse{"SetIntOverDouble", "ty == datumType || ty == DT_NUL || datumType == DT_NUL",
               [](Scene& s) {
                 s.mondoDepth++;
                 s.SetDouble(1, 3, 0, 0);
                 // A value of one type does not replace one of another, though writing DT_NUL may
                 // replace either.
                 s.SetInt(1, 3, 0, 0);
               }},
        Misuse{"SetOverTable", "!xp || (xp->Type() != DT_NOD && xp->Type() != DT_LIS)",
               [](Scene& s) {
                 s.mondoDepth++;
                 s.SetInt(1, 3, 0);
               }},
        Misuse{"SetNodeKindDatum", "ty != DT_NOD && ty != DT_LIS",
               [](Scene& s) {
                 s.mondoDepth++;
                 s.Set(DT_NOD, nullptr, 0, 3, 0, 0);
               }},
        Misuse{"DeleteListPastEnd", "num >= 0",
               [](Scene& s) {
                 s.mondoDepth++;
                 s.NewList(DT_INT, nullptr, 4, 3, 0, 1);
                 s.SetInt(0, 3, 0, 1, 3);
                 // Clipping leaves 4 - 5 = -1 elements to delete. Starting exactly at the end
                 // would give 0, which is allowed and does nothing.
                 s.Delete(5, 3, 0, 1, 5);
               }},
        Misuse{"InsertPastTableEnd", "(unsigned int)idx <= (unsigned int)cnt",
               [](Scene& s) {
                 s.mondoDepth++;
                 // The row has five slots, so index 5 would still append and 6 is the first one
                 // refused.
                 s.Insert(1, 3, 0, 6);
               }},
        Misuse{"InsertPastListEnd", "(unsigned int)idx <= (unsigned int)cnt",
               [](Scene& s) {
                 s.mondoDepth++;
                 s.NewList(DT_INT, nullptr, 4, 3, 0, 1);
                 s.Insert(1, 3, 0, 1, 1);
               }},
        Misuse{"GetCountPastEmptySlot", "a1 == -1", [](Scene& s) { s.GetCount(3, 0, 4, 2); }},
        Misuse{"DatumPtrOfNulType", "ty == dmt",
               [](Scene& s) {
                 s.mondoDepth++;
                 s.SetInt(1, 3, 0, 0);
                 // Get takes DT_NUL as a match for any datum; a direct pointer needs the exact
                 // type.
                 s.GetDatumPtr(DT_NUL, 4, 3, 0, 0);
               }},
        Misuse{"SwapLast", "idx+1 < nt->Count()", [](Scene& s) { s.SwapNext(3, 0); }},
        Misuse{"WrongListLength", "a1 >= 0 && a2 == -1 && lh->Elem_Type() == ty && lh->Elem_Len() == len",
               [](Scene& s) {
                 s.mondoDepth++;
                 s.NewList(DT_INT, nullptr, 4, 3, 0, 1);
                 double d;
                 s.Get(DT_DBL, &d, 8, 3, 0, 1, 0);
               }}),
    [](const testing::TestParamInfo<Misuse>& info) { return info.param.name; });

}  // namespace
