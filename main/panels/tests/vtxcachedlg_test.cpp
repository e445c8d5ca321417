// The vertex-cache dialog over a real scene: the axis mode and frame offset
// a newly chosen file gets, the buttons over one or several selected
// meshes, the frame-offset drag as one undo step, and what the controls
// show for the selection.
#include "panels/vtxcachedlg.h"

#include <cstring>
#include <fstream>
#include <string>

#include "panels/tests/meshpanelfixture.h"
#include "testing/testutil.h"

namespace {

// Bytes go out low end first whatever the host's byte order: the shifts are 0, 8, 16 and 24, so
// 100 becomes 64 00 00 00 in hex.
void Put32(std::string* s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s->push_back(static_cast<char>(v >> (8 * i)));
}
// The float's bits are copied with memcpy, because reading them through a cast pointer would break
// the aliasing rules.
void PutF(std::string* s, float f) {
  uint32_t v;
  std::memcpy(&v, &f, 4);
  Put32(s, v);
}
// A one-vertex point cache of `frames` samples from frame `first`.
std::string Pc2(float first, int frames) {
  // The literal has 11 characters; a length of 12 takes in its closing zero, so the signature
  // fills the 12 bytes a PC2 header gives it.
  std::string s("POINTCACHE2", 12);
  // The five header fields follow in the format's fixed order: version, points per sample, first
  // frame, sample rate, sample count. With the signature they make 32 bytes.
  Put32(&s, 1);
  Put32(&s, 1);
  PutF(&s, first);
  PutF(&s, 1);
  Put32(&s, static_cast<uint32_t>(frames));
  // One vertex takes three floats a sample, so 100 frames write 300 floats, or 1200 bytes after
  // the header.
  for (int i = 0; i < 3 * frames; ++i) PutF(&s, 0.5f);
  return s;
}

// The tests build meshes and stored values first, then open the dialog and drive it by commands.
// Chosen() holds the path that the file button will receive, so it must be set before
// IDC_VTXC_FILE is sent.
class VertexCacheDialogTest : public MeshPanelFixture {
protected:
  void SetUp() override {
    MeshPanelFixture::SetUp();
    dir = MakeTempDir("vtxcachedlg");
  }
  void Open() { OpenWith(kVertexCacheTemplate, VertexCacheDialogProc); }
  std::string Write(const std::string& name, const std::string& bytes) {
    const std::string path = dir + "/" + name;
    // The stream is a temporary that dies at the end of the statement, so the file is flushed and
    // closed before anyone gets the path. Binary mode keeps bytes equal to a newline from being
    // translated.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  void Shot(int frames, int start, int stop, int interlace) {
    Quiet([&] {
      qi.SetInt(frames, A_SHOT, 0, ShotF::FrameCount);
      qi.SetInt(start, A_SHOT, 0, ShotF::Start);
      qi.SetInt(stop, A_SHOT, 0, ShotF::Stop);
      qi.SetInt(interlace, A_SHOT, 0, ShotF::Interlace);
    });
  }
  std::string CacheFile(int m) {
    Str s;
    qi.GetString(&s, A_MESH, m, MeshF::VertexCache);
    return s.Text();
  }
  std::string dir;
};

TEST_F(VertexCacheDialogTest, ANewFileGetsTheOffsetThatLinesItsFirstFrameUpWithTheShot) {
  const std::string first1 = Write("walk.pc2", Pc2(1, 100));
  const std::string first0 = Write("run.pc2", Pc2(0, 100));
  struct Case {
    const char* what;
    // A reference member set by brace initialisation keeps its temporary alive as long as the
    // array, so the joined path of the missing file is still valid in the loop.
    const std::string& file;
    int frames, start, stop, interlace, offset;
  };
  // The offset is added to a shot frame to give a cache frame. A cache starting at 1 in an equally
  // long shot gets 1, since 0 + 1 = 1. Range 20 to 219 has 200 frames, enough for 100 samples, so
  // frame 20 meets cache frame 1 at 1 - 20 = -19. Range 20 to 80 has 61, too few, so the match is
  // to shot frame 0 again.
  const Case cases[] = {
      {"same length as the shot", first1, 100, 0, 99, 0, 1},
      {"longer shot, play range holds the cache", first1, 250, 20, 219, 0, -19},
      {"longer shot, play range too short", first1, 250, 20, 80, 0, 1},
      {"interlaced shot of 50 frames is 100 fields", first0, 50, 5, 54, 1, 0},
      {"a file that does not load", dir + "/missing.pc2", 250, 20, 219, 0, 0},
  };
  const int m = Meshes(1, 1)[0];
  Open();
  for (const Case& c : cases) {
    Shot(c.frames, c.start, c.stop, c.interlace);
    // No case expects 12345, so a choice that fails to write the offset shows up even where the
    // right answer is 0.
    SetMeshInt(m, MeshF::VertexCacheOffset, 12345);
    Chosen() = c.file;
    // Counted after the set-up writes, so that the difference is the button's own doing.
    const int steps = Undoable();
    Command(IDC_VTXC_FILE);
    EXPECT_EQ(MeshInt(m, MeshF::VertexCacheOffset), c.offset) << c.what;
    EXPECT_EQ(CacheFile(m), c.file) << c.what;
    EXPECT_EQ(Undoable(), steps + 1) << c.what;
    EXPECT_EQ(LastUndo(), "Set vertex cache") << c.what;
  }
  // The last choice was the missing file, whose path is stored although it does not load; one undo
  // therefore brings back the interlaced case's file.
  qi.Undo(0);
  EXPECT_EQ(CacheFile(m), first0) << "undo takes back only the last choice";
}

TEST_F(VertexCacheDialogTest, TheAxisModeFollowsThePreferenceOrTheExtension) {
  struct Case {
    const char* path;
    int preference, axis;
  };
  // The extension is compared without regard to case: pc2 gives 0, anything else here, or no
  // extension, gives 1. A preference of 0 or 1 overrides it, and a dot in a folder name does not
  // count as an extension.
  const Case cases[] = {
      {"/c/walk.PC2", -1, 0}, {"/c/walk.pc2", -1, 0}, {"/c/walk.mdd", -1, 1}, {"/c/walk.abc", -1, 1},
      {"/c/walk", -1, 1},     {"/c/walk.pc2", 1, 1},  {"/c/walk.mdd", 0, 0},  {"/c.pc2/walk", -1, 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(VertexCacheAxisModeFor(c.path, c.preference), c.axis) << c.path << " " << c.preference;
  // Through the dialog with the preference at its default.
  ASSERT_EQ(TheWFPrefs->GetInt(382), -1);
  const int m = Meshes(1, 1)[0];
  Open();
  for (const Case& c : {Case{"/c/walk.PC2", -1, 0}, Case{"/c/walk.mdd", -1, 1}}) {
    // 7 is neither of the two modes, so an axis that was not written cannot pass.
    SetMeshInt(m, MeshF::VertexCacheAxis, 7);
    Chosen() = c.path;
    Command(IDC_VTXC_FILE);
    EXPECT_EQ(MeshInt(m, MeshF::VertexCacheAxis), c.axis) << c.path;
  }
}

TEST_F(VertexCacheDialogTest, ACancelledFileChoiceChangesNothing) {
  const int m = Meshes(1, 1)[0];
  Quiet([&] { qi.SetString("/keep.pc2", A_MESH, m, MeshF::VertexCache); });
  Open();
  const int steps = Undoable();
  // An empty path stands for a cancelled chooser. It must not be stored, since an empty path is
  // also what Clear leaves behind.
  Chosen() = "";
  Command(IDC_VTXC_FILE);
  EXPECT_EQ(CacheFile(m), "/keep.pc2");
  EXPECT_EQ(Undoable(), steps);
  EXPECT_EQ(qi.holding, 0) << "the hold is cancelled, not left open";
}

TEST_F(VertexCacheDialogTest, ClearAndTheAxisButtonsActOnEverySelectedMesh) {
  // Three meshes are made and the first two selected; the third shows whether a button reaches
  // past the selection.
  const std::vector<int> m = Meshes(3, 2);
  for (int r : m) {
    Quiet([&] { qi.SetString("/c/a.pc2", A_MESH, r, MeshF::VertexCache); });
    SetMeshInt(r, MeshF::VertexCacheOffset, 4);
    SetMeshInt(r, MeshF::VertexCacheAxis, 0);
  }
  Open();
  Command(IDC_VTXC_YUP);
  EXPECT_EQ(LastUndo(), "Set axis-up mode");
  EXPECT_EQ(MeshInt(m[0], MeshF::VertexCacheAxis), 1);
  EXPECT_EQ(MeshInt(m[1], MeshF::VertexCacheAxis), 1);
  EXPECT_EQ(MeshInt(m[2], MeshF::VertexCacheAxis), 0) << "not selected";
  // Clear has to be one step for both meshes, not one for each.
  const int steps = Undoable();
  Command(IDC_VTXC_CLEAR);
  EXPECT_EQ(Undoable(), steps + 1);
  EXPECT_EQ(LastUndo(), "Clear vertex cache");
  EXPECT_EQ(CacheFile(m[0]), "");
  EXPECT_EQ(CacheFile(m[1]), "");
  EXPECT_EQ(CacheFile(m[2]), "/c/a.pc2");
  EXPECT_EQ(MeshInt(m[0], MeshF::VertexCacheOffset), 4) << "the offset stays";
  EXPECT_EQ(MeshInt(m[0], MeshF::VertexCacheAxis), 1) << "the axis stays";
  // Set file and Show want exactly one mesh.
  Chosen() = "/c/b.pc2";
  // The commands are sent directly, whatever state the buttons are in, so the handlers themselves
  // must turn down a selection of two.
  Command(IDC_VTXC_FILE);
  Command(IDC_VTXC_SHOW);
  EXPECT_EQ(CacheFile(m[0]), "");
  EXPECT_TRUE(Opened().empty());
}

TEST_F(VertexCacheDialogTest, ShowOpensTheFolderOfTheCacheFile) {
  const int m = Meshes(1, 1)[0];
  Open();
  Command(IDC_VTXC_SHOW);
  EXPECT_TRUE(Opened().empty()) << "no file set";
  Quiet([&] { qi.SetString("/caches/run_v2.pc2", A_MESH, m, MeshF::VertexCache); });
  Command(IDC_VTXC_SHOW);
  // The whole list is compared, so the first press, made with no file set, must have added
  // nothing. The folder keeps its trailing slash.
  EXPECT_EQ(Opened(), std::vector<std::string>{"/caches/"});
}

TEST_F(VertexCacheDialogTest, TheControlsShowTheSingleSelectedMesh) {
  const std::vector<int> m = Meshes(2, 1);
  Quiet([&] { qi.SetString("/caches/run_v2.pc2", A_MESH, m[0], MeshF::VertexCache); });
  SetMeshInt(m[0], MeshF::VertexCacheAxis, 1);
  SetMeshInt(m[0], MeshF::VertexCacheOffset, -19);
  Open();
  Refresh();
  // The caption is the file name without folder and extension.
  EXPECT_EQ(ButtOf(Item(IDC_VTXC_FILE))->caption.Text(), std::string("run_v2"));
  EXPECT_EQ(Checked(IDC_VTXC_YUP), BST_CHECKED);
  EXPECT_EQ(Checked(IDC_VTXC_ZUP), BST_UNCHECKED);
  EXPECT_EQ(Spin(IDC_VTXC_OFFSET)->value, -19);
  for (int id : {IDC_VTXC_FILE, IDC_VTXC_CLEAR, IDC_VTXC_SHOW, IDC_VTXC_ZUP, IDC_VTXC_YUP, IDC_VTXC_OFFSET})
    EXPECT_TRUE(Enabled(id)) << id;
  // A second selected mesh leaves no single file to show, so the caption must fall back and not
  // keep the first mesh's name.
  Quiet([&] { SetMeshSelectedState(&qi, m[1], true); });
  Refresh();
  EXPECT_EQ(ButtOf(Item(IDC_VTXC_FILE))->caption.Text(), std::string("Set file"));
  for (int id : {IDC_VTXC_FILE, IDC_VTXC_CLEAR, IDC_VTXC_SHOW, IDC_VTXC_ZUP, IDC_VTXC_YUP, IDC_VTXC_OFFSET})
    EXPECT_FALSE(Enabled(id)) << id << " with two meshes";
}

TEST_F(VertexCacheDialogTest, AnOffsetDragIsOneStepNamedEvenWhenItsEndComesAlone) {
  const int m = Meshes(1, 1)[0];
  SetMeshInt(m, MeshF::VertexCacheOffset, 3);
  Open();
  const int steps = Undoable();
  Notify(IDC_VTXC_OFFSET, 3, SPN_DRAGBEGIN);
  Notify(IDC_VTXC_OFFSET, 5.4, SPN_CHANGED);
  Notify(IDC_VTXC_OFFSET, 8.6, SPN_CHANGED);
  // The end carries no number, so the result has to come from the last change: 8.6 rounds to 9.
  Notify(IDC_VTXC_OFFSET, NAN, SPN_DRAGEND);
  EXPECT_EQ(MeshInt(m, MeshF::VertexCacheOffset), 9) << "the spinner rounds";
  EXPECT_EQ(Undoable(), steps + 1);
  EXPECT_EQ(LastUndo(), "Set vtxc cache offset");
  // Undo lands on 3, the value before the drag, and not on the 5 that the first change would round
  // to.
  qi.Undo(0);
  EXPECT_EQ(MeshInt(m, MeshF::VertexCacheOffset), 3);
  // A cancelled drag leaves the offset as it was.
  Notify(IDC_VTXC_OFFSET, 3, SPN_DRAGBEGIN);
  Notify(IDC_VTXC_OFFSET, 40, SPN_CHANGED);
  Notify(IDC_VTXC_OFFSET, NAN, SPN_DRAGCANCEL);
  EXPECT_EQ(MeshInt(m, MeshF::VertexCacheOffset), 3);
  EXPECT_EQ(qi.holding, 0);
  // The spinner's range holds the value.
  Type(IDC_VTXC_OFFSET, 3e9);
  // 3e9 does not fit a 32-bit int, so the limit has to be applied to the double before it is
  // converted.
  EXPECT_EQ(MeshInt(m, MeshF::VertexCacheOffset), 10000000);
}

TEST_F(VertexCacheDialogTest, ASavedPlacementMovesTheReopenedDialogKeepingItsSize) {
  ExpectReopensWherePlaced(ToggleVertexCacheDialog, &qi.vertexCacheDialog);
  // The helper may leave the window open, and the handle in the scene tells whether there is still
  // one to destroy.
  if (qi.vertexCacheDialog) DestroyWindow(qi.vertexCacheDialog);
}

TEST_F(VertexCacheDialogTest, TogglingTwiceOpensAndClosesTheDialog) {
  ToggleVertexCacheDialog(&qi);
  // Without an open window here the second toggle would not be a close, and the last check would
  // mean nothing.
  ASSERT_NE(qi.vertexCacheDialog, nullptr);
  ToggleVertexCacheDialog(&qi);
  EXPECT_EQ(qi.vertexCacheDialog, nullptr);
}

}  // namespace
