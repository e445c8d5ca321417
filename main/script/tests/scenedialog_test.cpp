// The scene object's file dialogs as the chooser shows them: the title,
// the extensions the filter allows, the save formats, and the chosen or
// cancelled path handed back to the script.
#include <gtest/gtest.h>

#include <string>

#include "platform/tests/dlgdrive.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "script/builtins_pvt.h"
#include "script/tests/scriptrun.h"

namespace {

// Runs a script that opens a file dialog while a driver function plays the user. The driver notes
// what the dialog offers, then accepts or cancels it, which lets the script go on.
class SceneDialogTest : public DialogDriveTest {
protected:
  SceneDialogTest() : scene(1) {}
  void SetUp() override {
    DialogDriveTest::SetUp();
    NewScene(&scene);
  }
  std::string Run(const std::string& script) {
    ScriptRun run(0, &scene);
    run.Output(script);
    // Evaluate gives null for a global without a value, which is reported as "none".
    TmsRef* v = run.interp.GetGlobal("r")->Evaluate();
    return v ? TmsArgText(v) : "none";
  }
  QilI scene;
};

TEST_F(SceneDialogTest, OpenOffersOneFilterOfAllTheExtensions) {
  std::string title, allowed;
  const std::string chosen = "/tmp/chosen.obj";
  // The state is copied out before the dialog is accepted, as it describes the open dialog only.
  Driver() = [&](int) {
    const FileDialogState* s = OpenFileDialogState();
    title = s->title;
    allowed = s->allowed;
    const char* c = chosen.c_str();
    AcceptFileDialog(&c, 1);
  };
  EXPECT_EQ(Run("r = Scene.OpenFile(\"Mesh\", \"/tmp/start.obj\", \"obj dxf fbx\")"), chosen);
  EXPECT_EQ(title, "Mesh");
  EXPECT_EQ(allowed, "obj;dxf;fbx");
}

TEST_F(SceneDialogTest, SaveOffersOneFormatPerExtension) {
  std::string formats;
  Driver() = [&](int) {
    // Tries one index more than there are extensions: index 3 must be refused, or a fourth format
    // would show up in the text.
    for (int i = 0; i < 4; ++i) {
      if (!SelectSaveFormat(i)) break;
      formats += std::string(OpenFileDialogState()->format) + " ";
    }
    CancelCommonDialog();
  };
  // The brackets make the cancelled result visible as empty text between them.
  EXPECT_EQ(Run("r = (\"[\" Scene.SaveFile(\"Mesh\", \"/tmp/start.obj\", \"obj dxf fbx\") \"]\")"), "[]");
  EXPECT_EQ(formats, "obj dxf fbx ");
}

TEST_F(SceneDialogTest, NoExtensionsAllowsEveryFile) {
  std::string allowed;
  Driver() = [&](int) {
    allowed = OpenFileDialogState()->allowed;
    CancelCommonDialog();
  };
  EXPECT_EQ(Run("r = (\"[\" Scene.OpenFile(\"Data\", \"\", \"\") \"]\")"), "[]");
  // An empty filter becomes the pattern for every file and not an empty list.
  EXPECT_EQ(allowed, "*");
}

}  // namespace
