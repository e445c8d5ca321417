// The older build's shot presets: the file read and written whole, the
// list of the shot settings dialog, applying, saving and deleting a
// preset, with the questions answered by the dialog hooks.
#include "legacy/shotpresets.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/base/folders.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/dlghook.h"
#include "platform/tests/wintest.h"
#include "prep/config/configtab.h"
#include "scene/dialogs/namedlg.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "scene/types/fields.h"
#include "testing/testutil.h"
#include "ui/panels/boxer.h"

namespace {

// Holds the answers a test prepares and the message texts it gets back, shared with the dialog
// hooks through gDrive. The fixture points the user and support folders at a test folder, installs
// the hooks and makes a real drop-down list. A test loads the presets, fills the list and picks an
// item, which runs the selection handler. The results are then checked in the file, the list, the
// scene and the recorded messages. Presets have to be loaded before the list is filled, and the
// item numbers depend on how many there are.
struct Drive {
  std::string name;  // typed into the name prompt; "" cancels
  int answer = IDOK;
  std::vector<std::string> boxes;
};
Drive gDrive;

class ShotPresetTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    RegisterStandardControls();
    RegisterBoxer();
    folder = TestFolder();
    oldUser = UserFolder;
    oldSupport = SupportFolder;
    support = folder + "/support";
    std::system(("mkdir -p '" + support + "'").c_str());
    // Both globals point into the fixture's strings, which must not change until TearDown restores
    // the old pointers.
    UserFolder = const_cast<char*>(folder.c_str());
    SupportFolder = const_cast<char*>(support.c_str());
    // A variable set outside the test would name another file, and presets loaded by an earlier
    // test would still be in memory.
    unsetenv(kShotPresetsEnv);
    ForgetShotPresets();
    gDrive = Drive{};
    // Message boxes arrive with template -1: their text is recorded and the prepared answer
    // returned. For other dialogs kNoAnswer is returned, and the name prompt is left to the drive
    // hook below.
    oldAnswer = SetDialogAnswerHook([](int templateId, const char*, const char* text) {
      if (templateId != -1) return kNoAnswer;
      gDrive.boxes.push_back(text ? text : "");
      return gDrive.answer;
    });
    oldDrive = SetDialogDriveHook([](HWND dlg, int templateId) {
      if (templateId != kPresetNameDialog) return;
      if (gDrive.name.empty()) {
        SendMessage(dlg, WM_COMMAND, IDCANCEL, 0);
        return;
      }
      SetWindowText(GetDlgItem(dlg, 1354), gDrive.name.c_str());
      SendMessage(dlg, WM_COMMAND, IDOK, 0);
    });
    NewScene(&scene);
    scene.FlushUndo();
    owner = Top(0, 0, 300, 200, WS_OVERLAPPEDWINDOW, "owner");
    list = CreateWindowEx(0, "Boxer", "", WS_CHILD | CBS_DROPDOWNLIST, 0, 0, 200, 20, owner, nullptr, nullptr, nullptr);
  }
  void TearDown() override {
    ForgetShotPresets();
    SetDialogAnswerHook(oldAnswer);
    SetDialogDriveHook(oldDrive);
    UserFolder = oldUser;
    SupportFolder = oldSupport;
    unsetenv(kShotPresetsEnv);
    WindowTest::TearDown();
  }
  // Sets the values as one change. Rolling is turned off each time, which agrees with the "roll 0"
  // of the preset that the overwrite test matches.
  void SetShot(double aspect, double width, double squeeze, double rate, int interlace) {
    scene.Begin(QM_BEGIN_TAG);
    scene.SetDouble(aspect, A_SHOT, 0, ShotF::ImageAspect);
    scene.SetDouble(width, A_SHOT, 0, ShotF::RawBackPlateWidth);
    scene.SetDouble(squeeze, A_SHOT, 0, ShotF::Squeeze);
    scene.SetDouble(rate, A_SHOT, 0, ShotF::Rate);
    scene.SetInt(interlace, A_SHOT, 0, ShotF::Interlace);
    scene.SetInt(0, A_SHOT, 0, ShotF::EnableRolling);
    scene.Accept("shot");
  }
  // Reads the texts back through the control's messages. CB_GETLBTEXT is given no buffer size, so
  // an item must stay shorter than 256 bytes.
  std::vector<std::string> Items() {
    std::vector<std::string> out;
    const int n = static_cast<int>(SendMessage(list, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
      char text[256] = {};
      SendMessage(list, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
      out.push_back(text);
    }
    return out;
  }
  // Setting the selection by message notifies nobody, so the handler is called directly. Item 0 is
  // the heading and presets start at 1; with n presets "Save As..." is item n + 1 and "Delete
  // preset" n + 2.
  void Pick(int item) {
    SendMessage(list, CB_SETCURSEL, item, 0);
    OnShotPresetSelected(&scene, 0, list, owner);
  }
  std::string UserFile() { return folder + "/shotpreset.txt"; }

  std::string folder, support;
  char *oldUser = nullptr, *oldSupport = nullptr;
  DialogAnswerHook oldAnswer = nullptr;
  DialogDriveHook oldDrive = nullptr;
  QilI scene{1};
  HWND owner = nullptr, list = nullptr;
};

TEST_F(ShotPresetTest, CodesAndTheirTexts) {
  // The characters are packed with the first in the highest byte: S, H, O, T are 53, 48, 4F, 54 in
  // hex, and 0x53484F54 is 1397247828.
  EXPECT_EQ(1397247828u, PresetCode("SHOT"));
  // A code has room for four characters, and of "u1000" the last four count.
  EXPECT_EQ(PresetCode("1000"), PresetCode("u1000"));
  EXPECT_EQ("1000", PresetCodeText(PresetCode("u1000")));
  // Quotes are left out of the text, since the file puts codes between quotes.
  EXPECT_EQ("ab", PresetCodeText(PresetCode("a'\"b")));
}

TEST_F(ShotPresetTest, TheFileIsFoundInTurnAndEntriesOutsideAConfigGoToDef) {
  WriteTextFile(support + "/shotpreset.txt", "# factory\nname \"HD\"\naspc 1.777777777777\nname \"\"\nSHOT 1\n");
  LoadShotPresets(owner);
  EXPECT_TRUE(gDrive.boxes.empty());
  const std::string text = ShotPresetText(*ShotPresetStore());
  EXPECT_EQ(0u, text.find("config 'def'\n"));
  // Numbers are written with 12 significant digits, so 1.777777777777 is rounded to 1.77777777778.
  EXPECT_NE(std::string::npos, text.find("aspc 1.77777777778\n"));
  // The file has two entries, but the one with an empty name is not offered.
  EXPECT_EQ(1, FillShotPresetMenu(list));
  EXPECT_EQ((std::vector<std::string>{"Apply Image Format Preset", "HD", "Save As...", "Delete preset"}), Items());
  // The variable names the file before the user folder's.
  ForgetShotPresets();
  WriteTextFile(folder + "/elsewhere.txt", "config 'u000'\nname \"Other\"\nSHOT 1\n");
  setenv(kShotPresetsEnv, (folder + "/elsewhere.txt").c_str(), 1);
  LoadShotPresets(owner);
  FillShotPresetMenu(list);
  EXPECT_EQ("Other", Items()[1]);
  // None at all: said once, and the list offers only saving.
  ForgetShotPresets();
  setenv(kShotPresetsEnv, (folder + "/missing.txt").c_str(), 1);
  // With the variable naming a missing file, the support folder's copy would still be found, so it
  // has to go too.
  std::remove((support + "/shotpreset.txt").c_str());
  LoadShotPresets(owner);
  EXPECT_EQ(std::vector<std::string>{"Could not find shotpresets?!"}, gDrive.boxes);
  EXPECT_EQ(0, FillShotPresetMenu(list));
}

TEST_F(ShotPresetTest, SaveAsWritesTheShotsValuesAndApplyingSetsThemBack) {
  LoadShotPresets(owner);
  // No preset file has been written yet, so loading has put up its message; it is dropped here.
  gDrive.boxes.clear();
  SetShot(2.39, 36, 2, 24, 0);
  FillShotPresetMenu(list);
  // Quotes enclose a name in the file, so those inside it are saved as underscores.
  gDrive.name = "Scope \"wide\"";
  Pick(1);  // with no presets, "Save As..."
  const std::string file = ReadTextFile(UserFile());
  EXPECT_EQ(0u, file.find("config 'u000'\n"));
  EXPECT_NE(std::string::npos, file.find("name \"Scope _wide_\"\n"));
  EXPECT_NE(std::string::npos, file.find("bkpw 36\n"));
  EXPECT_NE(std::string::npos, file.find("SHOT 1\n"));
  // The list shows the new preset, selected as the shot's match.
  EXPECT_EQ(4u, Items().size());
  EXPECT_EQ(1, SendMessage(list, CB_GETCURSEL, 0, 0));
  // Another shot takes the preset back as one undoable change.
  SetShot(1.5, 10, 1, 30, 1);
  // Makes sure the shot has really moved away from the preset, or applying it below would prove
  // nothing.
  EXPECT_EQ(-1, FindMatchingShotPreset(&scene, 0, nullptr));
  Pick(1);
  // SetShot writes the aspect to ImageAspect; the applied preset is checked in ReferenceAspect.
  EXPECT_DOUBLE_EQ(2.39, scene.GetDouble(A_SHOT, 0, ShotF::ReferenceAspect));
  EXPECT_DOUBLE_EQ(36, scene.GetDouble(A_SHOT, 0, ShotF::RawBackPlateWidth));
  EXPECT_DOUBLE_EQ(24, scene.GetDouble(A_SHOT, 0, ShotF::Rate));
  EXPECT_EQ(0, scene.GetInt(A_SHOT, 0, ShotF::Interlace));
  Str undo;
  scene.DescribeUndo(&undo, 0);
  EXPECT_STREQ("Preset configuration", undo.Text());
}

TEST_F(ShotPresetTest, SavingUnderAnExistingNameAsksAndDeleteRemovesTheMatch) {
  // The preset has rate 24 and the shot is given 25, so the rate in the file shows whether an
  // overwrite took place.
  WriteTextFile(UserFile(), "config 'u000'\nname \"HD\"\ntype 1397247828\naspc 1.778\nbkpw 36\nsqez 1\nfrps 24\n"
                            "roll 0\nitlc 0\nSHOT 1\nnote \"kept\"\nconfig 'mtrk'\ndens 4\n");
  LoadShotPresets(owner);
  SetShot(1.778, 36, 1, 25, 0);
  FillShotPresetMenu(list);
  // Differs from "HD" in case alone and still counts as the same name.
  gDrive.name = "hd";
  gDrive.answer = IDCANCEL;
  // With one preset in the list, item 2 is "Save As...". The refused question must leave the old
  // rate in the file.
  Pick(2);
  EXPECT_EQ(std::vector<std::string>{"Configuration already exists, overwrite?"}, gDrive.boxes);
  EXPECT_NE(std::string::npos, ReadTextFile(UserFile()).find("frps 24\n"));
  gDrive.answer = IDOK;
  Pick(2);
  const std::string file = ReadTextFile(UserFile());
  EXPECT_NE(std::string::npos, file.find("frps 25\n"));
  EXPECT_NE(std::string::npos, file.find("note \"kept\"\n"));  // keys Save As does not set stay
  EXPECT_NE(std::string::npos, file.find("config 'mtrk'\ndens 4\n"));  // other kinds survive
  // Delete asks, then removes the preset the shot matches.
  gDrive.boxes.clear();
  // The delete question is answered with IDYES, where the overwrite question took IDOK.
  gDrive.answer = IDYES;
  // The overwrite gave the preset the shot's rate of 25, so it now matches the shot and is the one
  // deleted.
  Pick(3);
  EXPECT_EQ(std::vector<std::string>{"Delete current preset?"}, gDrive.boxes);
  // The u000 config goes along with its last preset.
  EXPECT_EQ(std::string::npos, ReadTextFile(UserFile()).find("u000"));
  EXPECT_EQ(0, FillShotPresetMenu(list));
}

TEST_F(ShotPresetTest, AFailedWriteIsReportedAndTheOldFileStays) {
  WriteTextFile(UserFile(), "config 'u000'\nname \"HD\"\naspc 1.778\nSHOT 1\n");
  LoadShotPresets(owner);
  // Changed after loading: the presets are in memory, and writing now goes to a path whose folder
  // does not exist.
  setenv(kShotPresetsEnv, (folder + "/no/such/folder/shotpreset.txt").c_str(), 1);
  EXPECT_FALSE(WriteShotPresets(owner));
  ASSERT_EQ(1u, gDrive.boxes.size());
  EXPECT_EQ(0u, gDrive.boxes[0].find("Could not save the shot presets"));
  EXPECT_EQ("config 'u000'\nname \"HD\"\naspc 1.778\nSHOT 1\n", ReadTextFile(UserFile()));
}

}  // namespace
