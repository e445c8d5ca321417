// The Texture Control Panel over a real scene: what it shows for no, one
// and several selected meshes, the resolution lists and typed sizes, the
// two-state settings of a mixed selection, the "Run" checks and its one
// change for all meshes, and a spinner drag as one undo step.
#include "panels/texpanel.h"

#include <string>
#include <vector>

#include "panels/tests/meshpanelfixture.h"
#include "scene/binkey.h"

namespace {

// Runs the texture panel over a scene with a chosen number of meshes, the first few of them
// selected, and checks that a command reaches each selected mesh and no other. Controls are worked
// by messages, results are read from the mesh fields, and the undo count and label show that one
// action makes one step. Texture extraction is replaced through the hook table, which is shared by
// the whole program and therefore saved and restored around each test. Message boxes are collected
// as "title|text" strings.
class TexturePanelTest : public MeshPanelFixture {
protected:
  void SetUp() override {
    MeshPanelFixture::SetUp();
    savedHooks = TheTexturePanelHooks();
    // The list is static and would otherwise still hold the meshes of an earlier test.
    Runs().clear();
  }
  void TearDown() override {
    TheTexturePanelHooks() = savedHooks;
    MeshPanelFixture::TearDown();
  }
  void Open() { OpenWith(kTexturePanelTemplate, TexturePanelProc); }
  int Selected(int id) { return static_cast<int>(SendMessage(Item(id), CB_GETCURSEL, 0, 0)); }
  // Selecting by message does not notify the panel, so the selection change is sent separately.
  void Choose(int id, int position) {
    SendMessage(Item(id), CB_SETCURSEL, static_cast<WPARAM>(position), 0);
    Command(id, CBN_SELCHANGE);
  }
  // The whole text arrives as one edit notice, which is why a typed size can be expected to make a
  // single undo step.
  void TypeInto(int id, const char* text) {
    SetWindowText(Item(id), text);
    Command(id, CBN_EDITCHANGE);
  }
  // Meets both conditions of Run: the mesh is set to create a texture, and it has texture
  // coordinates. A single coordinate pair at index 0 is enough for the check.
  void MakeSuitable(int m) {
    SetMeshInt(m, MeshF::TextureMode, 1);
    Quiet([&] {
      Point uv{0.5, 0.5};
      qi.Set(DT_POINT, &uv, sizeof uv, A_MESH, m, MeshF::TexCoords, 0);
    });
  }
  // A static list, because the hooks are lambdas without captures and cannot reach the fixture's
  // members.
  static std::vector<int>& Runs() {
    static std::vector<int> meshes;
    return meshes;
  }
  TexturePanelHooks savedHooks{};
};

// The controls that need a selected mesh. Run All is left out because it stays enabled with
// nothing selected.
const int kMeshControls[] = {IDC_TEX_FILE,    IDC_TEX_FLIP,    IDC_TEX_CREATE, IDC_TEX_ENABLE,  IDC_TEX_XRES,
                             IDC_TEX_YRES,    IDC_TEX_MODE,    IDC_TEX_RUN,    IDC_TEX_BLOCKING, IDC_TEX_FILTER,
                             IDC_TEX_DEPTH,   IDC_TEX_CLEAR,   IDC_TEX_OPTIONS, IDC_TEX_LOW,    IDC_TEX_SHARPNESS,
                             IDC_TEX_HIGH,    IDC_TEX_TILT,    IDC_TEX_GARBAGE, IDC_TEX_SAVE,   IDC_TEX_LIT,
                             IDC_TEX_SHOW};

TEST_F(TexturePanelTest, WithNoMeshSelectedEveryMeshControlIsDisabledAndEmpty) {
  // The first number is how many meshes are made and the second how many of them, from the front,
  // are selected.
  const std::vector<int> m = Meshes(1, 1);
  SetMeshInt(m[0], MeshF::TexFilter, 2);
  Open();
  Refresh();
  EXPECT_EQ(Selected(IDC_TEX_FILTER), 2);
  for (int id : kMeshControls) {
    if (id == IDC_TEX_SAVE || id == IDC_TEX_SHOW) continue;  // these need a texture or a file
    EXPECT_TRUE(Enabled(id)) << id << " with one mesh";
  }
  Quiet([&] { SetMeshSelectedState(&qi, m[0], false); });
  Refresh();
  for (int id : kMeshControls) EXPECT_FALSE(Enabled(id)) << id;
  for (int id : {IDC_TEX_FLIP, IDC_TEX_MODE, IDC_TEX_XRES, IDC_TEX_DEPTH}) {
    // The lists themselves are emptied, not just their selection, so selecting a mesh again has to
    // fill them before a position can be shown.
    EXPECT_EQ(SendMessage(Item(id), CB_GETCOUNT, 0, 0), 0) << id;
    EXPECT_EQ(Caption(id), "") << id;
  }
  for (int id : {IDC_TEX_CREATE, IDC_TEX_LIT, IDC_TEX_GARBAGE}) EXPECT_EQ(Checked(id), BST_UNCHECKED) << id;
  EXPECT_TRUE(Enabled(IDC_TEX_RUNALL));
  // Selecting again fills the lists back.
  Quiet([&] { SetMeshSelectedState(&qi, m[0], true); });
  Refresh();
  EXPECT_EQ(Selected(IDC_TEX_FILTER), 2);
  // The filter field holds a list position counted from zero, so 2 is the third entry.
  EXPECT_EQ(Caption(IDC_TEX_FILTER), "3-Lanczos");
}

TEST_F(TexturePanelTest, DifferingResolutionsShowNoneAndAChoiceSetsEveryMesh) {
  const std::vector<int> m = Meshes(2, 2);
  SetMeshInt(m[0], MeshF::TexXRes, 512);
  SetMeshInt(m[1], MeshF::TexXRes, 256);
  SetMeshInt(m[0], MeshF::TexYRes, 720);
  SetMeshInt(m[1], MeshF::TexYRes, 720);
  Open();
  Refresh();
  // -1 is the combo box's answer for no selection. The Y sizes agree at 720 and are shown.
  EXPECT_EQ(Selected(IDC_TEX_XRES), -1);
  EXPECT_EQ(Caption(IDC_TEX_XRES), "");
  EXPECT_EQ(Caption(IDC_TEX_YRES), "720");
  const int steps = Undoable();
  Choose(IDC_TEX_XRES, 10);  // "1024"
  // The field stores the size itself, not the position 10 that was chosen.
  EXPECT_EQ(MeshInt(m[0], MeshF::TexXRes), 1024);
  EXPECT_EQ(MeshInt(m[1], MeshF::TexXRes), 1024);
  EXPECT_EQ(Undoable(), steps + 1);
  EXPECT_EQ(LastUndo(), "Texture XResolution");
  Refresh();
  EXPECT_EQ(Caption(IDC_TEX_XRES), "1024");
}

TEST_F(TexturePanelTest, ATypedSizeIsStoredAndShownAndOneBelowOneIsRefused) {
  const std::vector<int> m = Meshes(2, 2);
  SetMeshInt(m[0], MeshF::TexXRes, 512);
  // One mesh already has the size typed below, so the change must still reach the other one, which
  // has 512.
  SetMeshInt(m[1], MeshF::TexXRes, 3000);
  Open();
  int steps = Undoable();
  TypeInto(IDC_TEX_XRES, "3000");
  EXPECT_EQ(MeshInt(m[0], MeshF::TexXRes), 3000);
  EXPECT_EQ(MeshInt(m[1], MeshF::TexXRes), 3000);
  EXPECT_EQ(Undoable(), steps + 1);
  EXPECT_EQ(LastUndo(), "Texture XResolution");
  Refresh();
  EXPECT_EQ(Selected(IDC_TEX_XRES), -1) << "3000 is no entry";
  EXPECT_EQ(Caption(IDC_TEX_XRES), "3000");
  steps = Undoable();
  // Two numbers below one and two texts that are no number. None may change a mesh or leave an
  // undo step.
  for (const char* text : {"0", "-64", "abc", ""}) {
    TypeInto(IDC_TEX_YRES, text);
    TypeInto(IDC_TEX_XRES, text);
    EXPECT_EQ(MeshInt(m[0], MeshF::TexXRes), 3000) << '"' << text << '"';
    EXPECT_EQ(Undoable(), steps) << '"' << text << '"';
    // The refused text stays in the field until the refresh puts the stored size back.
    Refresh();
    EXPECT_EQ(Caption(IDC_TEX_XRES), "3000") << "the field goes back for \"" << text << '"';
  }
}

TEST_F(TexturePanelTest, TwoStateSettingsOfAMixedSelectionTakeTheOppositeOfTheFirst) {
  const std::vector<int> m = Meshes(3, 2);
  // The shot that switching on a texture is expected to record, chosen to differ from the -1 set
  // below.
  qi.activeShot = 0;
  struct Case {
    int id, field;
    const char* label;
  };
  const Case cases[] = {{IDC_TEX_CREATE, MeshF::TextureMode, "Create Texture"},
                        {IDC_TEX_LIT, MeshF::TexIsLit, "set Lit texture"},
                        {IDC_TEX_GARBAGE, MeshF::TexIgnoreGarbage, "Use garbage masks"}};
  Open();
  for (const Case& c : cases) {
    SetMeshInt(m[0], c.field, 0);
    SetMeshInt(m[1], c.field, 1);
    SetMeshInt(m[2], c.field, 0);
    // Starting from -1 proves that the 0 found later was written by the click.
    if (c.field == MeshF::TextureMode)
      for (int r : m) SetMeshInt(r, MeshF::TexShot, -1);
    Refresh();
    EXPECT_EQ(Checked(c.id), BST_INDETERMINATE) << c.label;
    // The selected meshes hold 0 and 1. The first decides, so both become 1, and the second click,
    // starting from 1, takes them to 0.
    Command(c.id);
    EXPECT_EQ(LastUndo(), c.label);
    EXPECT_EQ(MeshInt(m[0], c.field), 1) << c.label;
    EXPECT_EQ(MeshInt(m[1], c.field), 1) << c.label;
    EXPECT_EQ(MeshInt(m[2], c.field), 0) << c.label << ": not selected";
    Refresh();
    EXPECT_EQ(Checked(c.id), BST_CHECKED) << c.label;
    if (c.field == MeshF::TextureMode) {
      EXPECT_EQ(MeshInt(m[0], MeshF::TexShot), 0) << "switching on records the shot";
      EXPECT_EQ(MeshInt(m[1], MeshF::TexShot), 0);
    }
    Command(c.id);
    EXPECT_EQ(MeshInt(m[1], c.field), 0) << c.label;
  }
}

TEST_F(TexturePanelTest, RunRefusesUnsuitableMeshesByName) {
  const std::vector<int> m = Meshes(3, 3);
  MakeSuitable(m[1]);
  // Mesh 0 lacks both conditions and mesh 2 lacks coordinates, so the box names these two. Mesh 1
  // is suitable but must not run either, since one unsuitable mesh stops the whole command.
  SetMeshInt(m[2], MeshF::TextureMode, 1);  // no texture coordinates
  TheTexturePanelHooks().extract = [](QilI*, HWND, int mesh) {
    Runs().push_back(mesh);
    return 1;
  };
  Open();
  const int steps = Undoable();
  Command(IDC_TEX_RUN, kButtDoubleClick);
  Command(IDC_TEX_RUN, kButtRightClick);
  EXPECT_TRUE(Boxes().empty()) << "only a click runs";
  Command(IDC_TEX_RUN);
  EXPECT_EQ(Boxes(), std::vector<std::string>{"M0, M2|Mesh(es) must be set to create a texture, and have texture "
                                              "coordinates for this operation, no action taken"});
  // The hook would have listed any mesh it was called for, so an empty list means that the check
  // came before the first extraction.
  EXPECT_TRUE(Runs().empty());
  EXPECT_EQ(Undoable(), steps);
}

TEST_F(TexturePanelTest, OneFailedExtractionCancelsEveryRunOfTheClick) {
  const std::vector<int> m = Meshes(3, 3);
  for (int r : m) MakeSuitable(r);
  // Each run marks its mesh; the second fails.
  TheTexturePanelHooks().extract = [](QilI* s, HWND, int mesh) {
    Runs().push_back(mesh);
    s->SetInt(4096, A_MESH, mesh, MeshF::TexXRes);
    // The mesh is added before the size is read, so the second call sees 2 and returns 0, which
    // means failure. The third mesh is then never tried.
    return Runs().size() == 2 ? 0 : 1;
  };
  Open();
  const int steps = Undoable();
  Command(IDC_TEX_RUN);
  EXPECT_EQ(Runs(), (std::vector<int>{m[0], m[1]}));
  // Mesh 0 had already been changed by a successful run, so finding no 4096 there shows that the
  // finished work was taken back too.
  for (int r : m) EXPECT_NE(MeshInt(r, MeshF::TexXRes), 4096) << r;
  EXPECT_EQ(Undoable(), steps);
  // No hold may stay open after the failure, or later changes would be gathered into the abandoned
  // one.
  EXPECT_EQ(qi.holding, 0);
  EXPECT_EQ(Boxes(), std::vector<std::string>{"Quillmere|One or more mesh texture calculations failed, all aborted"});
  // All succeeding: one step.
  Runs().clear();
  TheTexturePanelHooks().extract = [](QilI* s, HWND, int mesh) {
    Runs().push_back(mesh);
    s->SetInt(4096, A_MESH, mesh, MeshF::TexXRes);
    return 1;
  };
  Command(IDC_TEX_RUN);
  EXPECT_EQ(Undoable(), steps + 1);
  EXPECT_EQ(LastUndo(), "Run selected textures");
  for (int r : m) EXPECT_EQ(MeshInt(r, MeshF::TexXRes), 4096) << r;
}

TEST_F(TexturePanelTest, ASpinnerDragLeavesOneStepWithTheLastValue) {
  const std::vector<int> m = Meshes(2, 2);
  Open();
  struct Case {
    int id;
    const char* label;
    double first, last;
  };
  for (const Case& c : {Case{IDC_TEX_LOW, "Low alpha", 0.2, 0.4}, Case{IDC_TEX_SHARPNESS, "gamma alpha", 2, 3},
                        Case{IDC_TEX_HIGH, "High alpha", 20, 30}, Case{IDC_TEX_TILT, "Tilt Limit", 0.5, 0.75}}) {
    const int steps = Undoable();
    // A drag is a begin notice, any number of changes and an end. The two changes must collapse
    // into one step holding the second value, and the end brings no number of its own, hence NAN.
    Notify(c.id, c.first, SPN_DRAGBEGIN);
    Notify(c.id, c.first, SPN_CHANGED);
    Notify(c.id, c.last, SPN_CHANGED);
    Notify(c.id, NAN, SPN_DRAGEND);
    EXPECT_EQ(Undoable(), steps + 1) << c.label;
    EXPECT_EQ(LastUndo(), c.label);
    for (int r : m) {
      double v = 0;
      if (c.id == IDC_TEX_TILT) {
        v = qi.GetDouble(A_MESH, r, MeshF::TiltLimit);
      } else {
        // The three alpha settings share one vector: low in x, sharpness in y and high in z. The
        // tilt limit is a field of its own.
        Vector a{};
        qi.Get(DT_VECTOR, &a, sizeof a, A_MESH, r, MeshF::TexAlphaAdjust);
        v = c.id == IDC_TEX_LOW ? a.x : c.id == IDC_TEX_SHARPNESS ? a.y : a.z;
      }
      // Exact comparison works here because the value is stored as sent, with no arithmetic on the
      // way.
      EXPECT_EQ(v, c.last) << c.label << " mesh " << r;
    }
  }
}

TEST_F(TexturePanelTest, EnableKeysTheCurrentFrameAndARightClickDeletesTheKey) {
  const std::vector<int> m = Meshes(1, 1);
  qi.currentFrame = 12;
  // The keys are attached anew on each call, so a check made after a click does not rest on keys
  // read before it.
  auto on = [&](int f) {
    BinKeys keys;
    keys.Attach(&qi, A_MESH, m[0], MeshF::TexEnable);
    return keys.StateAt(f, false);
  };
  ASSERT_TRUE(on(12)) << "a new mesh is enabled from frame 0";
  Open();
  Refresh();
  EXPECT_EQ(ButtOf(Item(IDC_TEX_ENABLE))->checked, 1);
  SendMessage(Item(IDC_TEX_ENABLE), BM_CLICK, 0, 0);
  EXPECT_EQ(LastUndo(), "Mesh texture enable");
  // The click puts an off key at frame 12. It holds for later frames such as 40, while frame 11
  // still follows the key at frame 0.
  EXPECT_FALSE(on(12));
  EXPECT_FALSE(on(40));
  EXPECT_TRUE(on(11));
  Command(IDC_TEX_ENABLE, kButtRightClick);
  EXPECT_EQ(LastUndo(), "Texture enable delete keys");
  // With the key at 12 gone, the frame falls back to the earlier state, which is on.
  EXPECT_TRUE(on(12));
}

TEST_F(TexturePanelTest, ClearEmptiesTheFileAndTextureOfEverySelectedMesh) {
  const std::vector<int> m = Meshes(2, 2);
  for (int r : m)
    Quiet([&] {
      qi.SetString("/t/tex.png", A_MESH, r, MeshF::TextureFile);
      // One texel of four floats is enough for the mesh to count as having a texture, which is
      // what enables Save.
      const float texel[4] = {1, 1, 1, 1};
      qi.Set(DT_TEXTURE, texel, sizeof texel, A_MESH, r, MeshF::TexImage);
      qi.SetInt(1, A_MESH, r, MeshF::TextureMode);
    });
  Open();
  Refresh();
  EXPECT_TRUE(Enabled(IDC_TEX_SAVE));
  Command(IDC_TEX_CLEAR);
  EXPECT_EQ(LastUndo(), "Clear texture");
  for (int r : m) {
    Str file;
    qi.GetString(&file, A_MESH, r, MeshF::TextureFile);
    EXPECT_STREQ(file.Text(), "");
    // Either form of empty will do: a field without data or one of zero length. The type is tested
    // first, so the length is asked only of a field that has data.
    EXPECT_TRUE(qi.GetSafeType(A_MESH, r, MeshF::TexImage) == DT_NUL || qi.GetLen(A_MESH, r, MeshF::TexImage) == 0);
  }
  Refresh();
  EXPECT_FALSE(Enabled(IDC_TEX_SAVE));
}

TEST_F(TexturePanelTest, AFileThatCannotBeReadIsStoredAndSaidSo) {
  const std::vector<int> m = Meshes(1, 1);
  Open();
  // Stands for the path the user picks; the file command takes it from here instead of from a real
  // file dialog.
  Chosen() = "/no/such/folder/tex.png";
  const int steps = Undoable();
  Command(IDC_TEX_FILE);
  Str file;
  qi.GetString(&file, A_MESH, m[0], MeshF::TextureFile);
  EXPECT_STREQ(file.Text(), "/no/such/folder/tex.png");
  // The name is kept as one undo step even though reading the file fails; the failure only adds
  // the message.
  EXPECT_EQ(Undoable(), steps + 1);
  EXPECT_EQ(LastUndo(), "Mesh Texture Filename");
  EXPECT_EQ(Boxes(), std::vector<std::string>{"Quillmere|Could not read texture file"});
  Refresh();
  // The button shows the name without its folder and extension.
  EXPECT_EQ(ButtOf(Item(IDC_TEX_FILE))->caption.Text(), std::string("tex"));
  EXPECT_TRUE(Enabled(IDC_TEX_SHOW));
  // A texture that is created is written later: nothing is read, nothing said.
  Boxes().clear();
  // In this mode the file is an output, so a path that does not exist is no error.
  SetMeshInt(m[0], MeshF::TextureMode, 1);
  Chosen() = "/no/such/folder/out.exr";
  Command(IDC_TEX_FILE);
  EXPECT_TRUE(Boxes().empty());
  EXPECT_EQ(LastUndo(), "Mesh Texture Filename");
}

TEST_F(TexturePanelTest, OptionsNeedAFileTypeWithWriterSettings) {
  const std::vector<int> m = Meshes(1, 1);
  Open();
  struct Case {
    const char* file;
    const char* box;
  };
  // An empty name and a name without an extension get the same message, as neither tells the type.
  // A name with an unknown extension gets one that quotes the extension.
  const Case cases[] = {
      {"", "Texture Panel|You must set the file name and type to be able to set the compression options for the "
           "correct type."},
      {"/t/tex", "Texture Panel|You must set the file name and type to be able to set the compression options for "
                 "the correct type."},
      {"/t/tex.xyz", "Texture Panel|No compression settings for this file type: .xyz"},
  };
  for (const Case& c : cases) {
    Quiet([&] { qi.SetString(c.file, A_MESH, m[0], MeshF::TextureFile); });
    Boxes().clear();
    const int steps = Undoable();
    Command(IDC_TEX_OPTIONS);
    EXPECT_EQ(Boxes(), std::vector<std::string>{c.box}) << c.file;
    // A refused command must leave the undo list as it was.
    EXPECT_EQ(Undoable(), steps) << c.file;
  }
}

TEST_F(TexturePanelTest, HideMeshSelectionIsKeptInTheViewStateAcrossReopening) {
  // The panel is opened and closed by its toggle here, because the test is about what survives
  // between two openings.
  ToggleTexturePanel(&qi);
  ASSERT_NE(qi.texturePanel, nullptr);
  // The fixture's helpers work on `panel`, so it has to follow each new window.
  panel = qi.texturePanel;
  const int steps = Undoable();
  Command(IDC_TEX_HIDESEL);
  EXPECT_TRUE(qi.viewFlags & kViewHideMeshSelection);
  EXPECT_EQ(Undoable(), steps) << "a display flag is no undo step";
  // The view state is saved while the panel still exists. The flag is then cleared by hand after
  // closing, so when it is set again on reopening it can only have come from the saved state.
  SendMessage(qi.texturePanel, WMU_SAVEVIEWSTATE, 0, 0);
  ToggleTexturePanel(&qi);
  ASSERT_EQ(qi.texturePanel, nullptr);
  qi.viewFlags &= ~kViewHideMeshSelection;
  ToggleTexturePanel(&qi);
  ASSERT_NE(qi.texturePanel, nullptr);
  panel = qi.texturePanel;
  EXPECT_TRUE(qi.viewFlags & kViewHideMeshSelection);
  EXPECT_EQ(Checked(IDC_TEX_HIDESEL), BST_CHECKED);
  Command(IDC_TEX_ALPHAONLY);
  EXPECT_TRUE(qi.viewFlags & kViewTextureAlphaOnly);
}

TEST_F(TexturePanelTest, EachChoiceSetsItsFieldOnEverySelectedMeshAsOneStep) {
  const std::vector<int> m = Meshes(3, 2);
  struct Case {
    // `position` is both the row chosen in the list and the number expected in the field. No case
    // uses 0, the value of the unselected mesh, so the check that this mesh differs has meaning.
    int id, field, position;
    const char* label;
    const char* shown;
  };
  const Case cases[] = {
      {IDC_TEX_FLIP, MeshF::TexFlip, 5, "Texture Rotation", "Flip X, 90"},
      {IDC_TEX_MODE, MeshF::TexWantAlpha, 2, "Texture Extraction Mode", "Best pixel"},
      {IDC_TEX_BLOCKING, MeshF::TexBlockingMode, 1, "Texture Blocking Mode", "Blocking"},
      {IDC_TEX_FILTER, MeshF::TexFilter, 3, "Texture Filtering Mode", "2-Mitchell"},
      {IDC_TEX_DEPTH, MeshF::TexFormat, 2, "Texture Output Format", "Half-float"},
  };
  Open();
  for (const Case& c : cases) {
    // The two selected meshes get different values so that the list starts without a selection and
    // the choice has to change at least one of them.
    SetMeshInt(m[0], c.field, 0);
    SetMeshInt(m[1], c.field, 1);
    SetMeshInt(m[2], c.field, 0);
    Refresh();
    EXPECT_EQ(Selected(c.id), -1) << c.label << ": the meshes differ";
    const int steps = Undoable();
    Choose(c.id, c.position);
    EXPECT_EQ(Undoable(), steps + 1) << c.label;
    EXPECT_EQ(LastUndo(), c.label);
    EXPECT_EQ(MeshInt(m[0], c.field), c.position) << c.label;
    EXPECT_EQ(MeshInt(m[1], c.field), c.position) << c.label;
    EXPECT_NE(MeshInt(m[2], c.field), c.position) << c.label << ": not selected";
    Refresh();
    EXPECT_EQ(Caption(c.id), c.shown);
  }
  // The scene's own setting beside them.
  const int on = qi.GetSafeType(A_SCENE, ScnF::RunTextures) != DT_NUL && qi.GetInt(A_SCENE, ScnF::RunTextures);
  Command(IDC_TEX_AUTORUN);
  EXPECT_EQ(qi.GetInt(A_SCENE, ScnF::RunTextures), on ? 0 : 1);
  EXPECT_EQ(LastUndo(), "Change auto-run texture at solve setting");
}

TEST_F(TexturePanelTest, TogglingTwiceOpensAndClosesThePanel) {
  ToggleTexturePanel(&qi);
  ASSERT_NE(qi.texturePanel, nullptr);
  ToggleTexturePanel(&qi);
  // The second toggle must also clear the scene's handle, since that is how the next toggle knows
  // to open the panel again.
  EXPECT_EQ(qi.texturePanel, nullptr);
}

}  // namespace
