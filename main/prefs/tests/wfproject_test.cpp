// The project dialog, run modally and driven through the dialog hooks.
#include "prefs/dialogs/wfproject.h"

#include <string>
#include <vector>

#include "platform/controls.h"
#include "platform/window.h"
#include "prefs/tests/mgrtest.h"
#include "prefs/wfpreset.h"
#include "ui/panels/presetdlg.h"

namespace {

// Runs the real dialog procedure modally. DialogBoxParam returns only once the dialog has closed,
// so a test acts through a callback passed to Run and copies the field texts out before that
// callback ends. Questions are answered through BoxAnswer and other dialogs through MgrDriver,
// both set before Run is called.
class Projects : public MgrTest {
 protected:
  void SetUp() override {
    MgrTest::SetUp();
    uc = TheWFPStore->GetCurrent(WFSRC_USER);
    sc = TheWFPStore->GetCurrent(WFSRC_SCENE);
    ASSERT_NE(uc, nullptr);
    ASSERT_NE(sc, nullptr);
  }
  // Text longer than 511 characters comes back cut to the buffer.
  std::string Field(HWND dlg, int id) {
    char text[512];
    GetDlgItemText(dlg, id, text, sizeof text);
    return text;
  }
  // Runs dialog 270; `drive` acts on it, then it is closed.
  void Run(const std::function<void(HWND)>& drive) {
    // The handler set before Run is copied before it is replaced. Save and choice dialogs opened
    // while `drive` works are passed on to it; without that nothing would answer them and the
    // modal loop would wait.
    auto outer = MgrDriver();
    MgrDriver() = [&, outer](HWND dlg, int id) {
      if (id == kProjectDialog) {
        drive(dlg);
        // Save can go on as Save As through a posted message. The queue is emptied before
        // WM_CLOSE, since closing at once would end the dialog before that message was handled.
        Pump(20);  // a posted Save As
        SendMessage(dlg, WM_CLOSE, 0, 0);
      } else if (outer) {
        outer(dlg, id);
      }
    };
    DialogBoxParam(AppInstance, kProjectDialog, MainWindow, ProjectDialogProc, 0);
  }
  // Selects the list entry that reads `text`.
  static void SelectEntry(HWND list, const char* text) {
    // If several entries read the same, the last one stays selected; if none does, the selection
    // is left as it was.
    const int n = static_cast<int>(SendMessage(list, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
      char entry[512];
      SendMessage(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(entry));
      if (std::string(entry) == text) SendMessage(list, LB_SETCURSEL, i, 0);
    }
  }
  // The save dialog answers with the holder at this full name and the name.
  void AnswerSave(const char* holderPath, const char* name) {
    // The handler runs long after this function has returned, so it captures the pointers by
    // value. The strings themselves must live until then, which the literals passed by the tests
    // do.
    MgrDriver() = [=](HWND dlg, int id) {
      if (id != kPresetSaveDialog) return;
      SetDlgItemText(dlg, kPresetSaveName, name);
      SelectEntry(GetDlgItem(dlg, kPresetSaveList), holderPath);
      SendMessage(dlg, WM_COMMAND, IDOK, 0);
    };
  }
  // The preset choice dialog answers with the preset at this full name.
  void AnswerChoice(const char* path) {
    MgrDriver() = [=](HWND dlg, int id) {
      if (id != kPresetChoiceDialog) return;
      SelectEntry(GetDlgItem(dlg, kPresetChoiceList), path);
      SendMessage(dlg, WM_COMMAND, IDOK, 0);
    };
  }
  // Runs Save with every question answered Yes, leaving the scene's path
  // field as it showed; true when Save went on as Save As (which is
  // cancelled).
  bool SaveTurnsIntoSaveAs(std::string* shownPath) {
    // Set when the save dialog opens, which is the sign that Save found no project to write to.
    // That dialog is cancelled, so no new preset comes of it.
    bool saveAsAsked = false;
    MgrDriver() = [&](HWND dlg, int id) {
      if (id != kPresetSaveDialog) return;
      saveAsAsked = true;
      SendMessage(dlg, WM_COMMAND, IDCANCEL, 0);
    };
    // Each question is recorded as well as answered, so that a caller can check that none was
    // asked.
    BoxAnswer() = [&](const char*, const char* text) {
      boxes.push_back(text);
      return IDYES;
    };
    Run([&](HWND dlg) {
      *shownPath = Field(dlg, kProjScenePath);
      SendMessage(dlg, WM_COMMAND, kProjSave, 0);
    });
    // The handler refers to the local saveAsAsked, so it is removed before that goes out of scope.
    MgrDriver() = nullptr;
    return saveAsAsked;
  }
  WFPreset *uc = nullptr, *sc = nullptr;
  std::vector<std::string> boxes;
};

// "Project Tag Manager" is wider than its 50-unit button: the template
// gives it several lines, which a plain push button cut to "oject Tag Manag".
TEST_F(Projects, TheTagManagerButtonCaptionWraps) {
  LONG style = 0;
  // The style is read while the dialog is open, because the button's window is gone once Run
  // returns.
  Run([&](HWND dlg) { style = GetWindowLong(GetDlgItem(dlg, kProjTagManager), GWL_STYLE); });
  EXPECT_TRUE(style & BS_MULTILINE);
}

TEST_F(Projects, SaveAsOverTheUserCurrentIsRefusedWithItsText) {
  AnswerSave("/User", "Current");
  BoxAnswer() = [&](const char*, const char* text) {
    boxes.push_back(text);
    return IDOK;
  };
  // Counted before the run: a refused Save As must add no undo step, and `holding` must be back at
  // 0.
  const int steps = TheWFPStore->undoable.Count();
  Run([&](HWND dlg) { SendMessage(dlg, WM_COMMAND, kProjSaveAs, 0); });
  // The save dialog asks before replacing the existing "Current", then the
  // project dialog refuses it.
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0], "About to overwrite an existing preset, proceed?");
  EXPECT_EQ(boxes[1],
            "To create a saved project, please save it to a new preset location, rather than "
            "trying to overwrite the user-level Current settings.");
  EXPECT_EQ(TheWFPStore->undoable.Count(), steps);
  EXPECT_EQ(TheWFPStore->holding, 0);
}

TEST_F(Projects, SaveAsNamesTheNewProjectInTheLabels) {
  static const struct {
    const char* sceneShort;  // null: none
    const char* shown;
    // With a short name in the scene, the label shows it and the project gets none of its own.
    // Without one, the project's name B stands in, and the project receives a short name.
    bool projectGetsShort;
  } kCases[] = {{"A", "A", false}, {nullptr, "B", true}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.shown);
    if (c.sceneShort) {
      TheWFPStore->Begin(WFP_BEGIN_TAG);
      sc->PutStr("Short Project Name", c.sceneShort, nullptr);
      TheWFPStore->Accept("short");
    }
    AnswerSave("/User", "B");
    BoxAnswer() = [](const char*, const char*) { return IDNO; };
    std::string name, shortName, path;
    Run([&](HWND dlg) {
      SendMessage(dlg, WM_COMMAND, kProjSaveAs, 0);
      name = Field(dlg, kProjSceneName);
      shortName = Field(dlg, kProjSceneShort);
      path = Field(dlg, kProjScenePath);
    });
    EXPECT_EQ(name, "B");
    EXPECT_EQ(shortName, c.shown);
    EXPECT_EQ(path, "/User/B");
    WFPreset* project = TheWFPStore->FindByPath("/User/B");
    ASSERT_NE(project, nullptr);
    Str projectShort;
    EXPECT_EQ(project->GetStr("Short Project Name", &projectShort) == 1, c.projectGetsShort);
    // Only the scene names the project; the user's Current does not.
    Str userPath;
    EXPECT_EQ(uc->GetStr("Project Path", &userPath), 0);
    // The next case starts over.
    TheWFPStore->Begin(WFP_BEGIN_TAG);
    User()->DeleteChild(User()->IndexOfChild(project));
    // FindValue gives -1 for a value that is not there, hence the test before each delete. The
    // short name has to go because the second case needs a scene without one.
    for (const char* v : {"Project Name", "Project Path", "Project UID", "Short Project Name"})
      if (sc->FindValue(v) >= 0) sc->DeleteValue(sc->FindValue(v));
    TheWFPStore->Accept("reset");
  }
}

TEST_F(Projects, AnEmptyProjectPathIsNoProjectAndSaveTurnsIntoSaveAs) {
  TheWFPStore->Begin(WFP_BEGIN_TAG);
  sc->PutStr("Project Name", "", nullptr);
  sc->PutStr("Project Path", "", nullptr);
  TheWFPStore->Accept("empty path");
  // An empty path given to FindByPath leads to the root preset. The counts taken here would show
  // if Save had taken the root for the project and written into it, or had added a source.
  const int sources = TheWFPStore->NSource();
  const int rootValues = TheWFPStore->root.ValueCount();
  std::string path;
  EXPECT_TRUE(SaveTurnsIntoSaveAs(&path));
  // The message with boxes[0] is built only when the check fails, which is when there is an entry
  // to show.
  EXPECT_TRUE(boxes.empty()) << boxes[0];
  EXPECT_EQ(path, "");
  EXPECT_EQ(TheWFPStore->NSource(), sources);
  EXPECT_EQ(TheWFPStore->root.ValueCount(), rootValues);
}

TEST_F(Projects, LoadOfTheUserCurrentRestoresOnlyTheScene) {
  BoxAnswer() = [&](const char*, const char* text) {
    boxes.push_back(text);
    return IDOK;
  };
  AnswerChoice("/User/Current");
  std::string name, path;
  Run([&](HWND dlg) {
    SendMessage(dlg, WM_COMMAND, kProjLoad, 0);
    name = Field(dlg, kProjSceneName);
    path = Field(dlg, kProjScenePath);
  });
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0],
            "OK to restore the Scene's settings to match the current User-level defaults?");
  EXPECT_EQ(name, "Current");
  EXPECT_EQ(path, "/User/Current");
  // The user's Current is what the scene is restored from, so it does not get a project path
  // itself.
  EXPECT_EQ(uc->FindValue("Project Path"), -1);
}

TEST_F(Projects, TypingAShortNameGivesOneStepPerField) {
  const int steps = TheWFPStore->undoable.Count();
  Run([&](HWND dlg) {
    // Three changes to one field merge into a single undo step, and the other field adds one more:
    // steps + 2, not steps + 4.
    for (const char* text : {"P", "Pr", "Pro"}) {
      SetDlgItemText(dlg, kProjSceneShort, text);
      // The change notice is sent by hand after each new text, with the control's handle as its
      // parameter.
      SendMessage(dlg, kREditChanged, kProjSceneShort,
                  reinterpret_cast<LPARAM>(GetDlgItem(dlg, kProjSceneShort)));
    }
    SetDlgItemText(dlg, kProjUserShort, "U");
    SendMessage(dlg, kREditChanged, kProjUserShort,
                reinterpret_cast<LPARAM>(GetDlgItem(dlg, kProjUserShort)));
  });
  EXPECT_EQ(TheWFPStore->undoable.Count(), steps + 2);
  Str text;
  ASSERT_TRUE(sc->GetStr("Short Project Name", &text));
  EXPECT_STREQ(text.Text(), "Pro");
  ASSERT_TRUE(uc->GetStr("Short Project Name", &text));
  EXPECT_STREQ(text.Text(), "U");
}

TEST_F(Projects, AProjectUidOfAnotherTypeIsRewrittenNotFatal) {
  WFPreset* project = AddPreset(User(), "P", "CompletePreset");
  Str full;
  project->GetFullName(&full);
  TheWFPStore->Begin(WFP_BEGIN_TAG);
  sc->PutStr("Project Name", "P", nullptr);
  sc->PutStr("Project Path", full, nullptr);
  sc->PutValue(WFValue::NewDbl("Project UID", 12.5));  // as a hand-edited file may hold
  TheWFPStore->Accept("odd uid");
  // The stored 12.5 can match no uid, which leaves the path /User/P to identify the project. The
  // value is then written again as a 64-bit integer holding the project's real uid.
  UpdateProjectSourceInfo(sc);
  int64_t uid = 0;
  ASSERT_EQ(sc->GetI64("Project UID", &uid), 1);
  EXPECT_EQ(uid, project->uid);
  Str label;
  TheWFPStore->DescribeUndo(&label, 0);
  EXPECT_STREQ(label.Text(), "Update project source info");
}

TEST_F(Projects, SaveUpdatesTheProjectAndOnYesTheUserCurrent) {
  AnswerSave("/User", "P");
  BoxAnswer() = [&](const char*, const char* text) {
    boxes.push_back(text);
    // The text is added before the size is looked at, so the first question, from Save As, gets No
    // and the second, from Save, gets Yes. The P in the user's name field therefore comes from
    // that second answer.
    return boxes.size() == 1 ? IDNO : IDYES;
  };
  std::string userName;
  Run([&](HWND dlg) {
    SendMessage(dlg, WM_COMMAND, kProjSaveAs, 0);
    SendMessage(dlg, WM_COMMAND, kProjSave, 0);
    userName = Field(dlg, kProjUserName);
  });
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[1],
            "About to update the original preset (P) from the current Scene settings. Update the "
            "User/Current area also?");
  EXPECT_EQ(userName, "P");
  WFPreset* project = TheWFPStore->FindByPath("/User/P");
  ASSERT_NE(project, nullptr);
  Str text;
  ASSERT_TRUE(project->GetStr("Short Project Name", &text));
  EXPECT_STREQ(text.Text(), "P");
  Str label;
  TheWFPStore->DescribeUndo(&label, 0);
  EXPECT_STREQ(label.Text(), "Update project");
}

TEST_F(Projects, LoadOfAnotherProjectChangesTheSceneOnlyOnYesAndNeverGivesItALibraryList) {
  WFPreset* project = AddPreset(User(), "P", "CompletePreset");
  AddPreset(project, "Grp", "Settings");
  // Present in the project so that the check on the scene means something: Settings may be copied
  // there, the library list may not.
  AddPreset(project, "Current Sources", "SourceLibraryList");
  static const struct {
    int answer;
    bool sceneFollows;
  } kCases[] = {{IDNO, false}, {IDYES, true}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.answer == IDYES ? "yes" : "no");
    const int steps = TheWFPStore->undoable.Count();
    AnswerChoice("/User/P");
    BoxAnswer() = [&](const char*, const char* text) {
      boxes.push_back(text);
      return c.answer;
    };
    std::string userName, sceneName;
    Run([&](HWND dlg) {
      SendMessage(dlg, WM_COMMAND, kProjLoad, 0);
      userName = Field(dlg, kProjUserName);
      sceneName = Field(dlg, kProjSceneName);
    });
    // `boxes` grows over both cases, so the latest question is at its end.
    EXPECT_EQ(boxes.back(),
              "Update the current .qmf file's Scene/Current settings to correspond to the "
              "newly-loaded defaults? (maybe)");
    EXPECT_EQ(userName, "P");
    EXPECT_NE(uc->FindChildIndexByType("Settings"), -1);
    EXPECT_EQ(sceneName, c.sceneFollows ? "P" : "");
    EXPECT_EQ(sc->FindChildIndexByType("Settings") != -1, c.sceneFollows);
    EXPECT_EQ(sc->FindChildIndexByType("SourceLibraryList"), -1);
    // The user's Current and, after Yes, the scene change in one undo step. The Undo below takes
    // it back, so the second case starts from a Current without Settings.
    EXPECT_EQ(TheWFPStore->undoable.Count(), steps + 1);
    Str label;
    TheWFPStore->DescribeUndo(&label, 0);
    EXPECT_STREQ(label.Text(), "Set project");
    TheWFPStore->Undo(0);
    EXPECT_EQ(uc->FindChildIndexByType("Settings"), -1);
  }
}

TEST_F(Projects, ARenamedProjectIsFollowedByItsUidInOneStep) {
  WFPreset* project = AddPreset(User(), "P", "CompletePreset");
  TheWFPStore->Begin(WFP_BEGIN_TAG);
  SetProjectInfo(sc, project, "S");
  TheWFPStore->Accept("name the project");
  // Renaming in a transaction of its own, after the project info was stored, leaves the scene with
  // the old path /User/P. The uid is then the only link to the preset now called Q.
  TheWFPStore->Begin(WFP_BEGIN_TAG);
  project->SetName("Q");
  TheWFPStore->Accept("rename");
  const int steps = TheWFPStore->undoable.Count();
  std::string name, shortName, path;
  Run([&](HWND dlg) {
    name = Field(dlg, kProjSceneName);
    shortName = Field(dlg, kProjSceneShort);
    path = Field(dlg, kProjScenePath);
  });
  EXPECT_EQ(name, "Q");
  EXPECT_EQ(shortName, "S") << "the short name is the user's";
  EXPECT_EQ(path, "/User/Q");
  // Opening the dialog is enough to bring the stored name and path up to date, and both changes
  // make one step.
  EXPECT_EQ(TheWFPStore->undoable.Count(), steps + 1);
  Str label;
  TheWFPStore->DescribeUndo(&label, 0);
  EXPECT_STREQ(label.Text(), "Update project source info");
}

TEST_F(Projects, FieldsOfAShortNameAloneAndOfADeletedProject) {
  WFPreset* project = AddPreset(User(), "P", "CompletePreset");
  TheWFPStore->Begin(WFP_BEGIN_TAG);
  uc->PutStr("Short Project Name", "S", nullptr);
  SetProjectInfo(sc, project, "T");
  // Deleted after SetProjectInfo, so the scene keeps the name, path and uid of a preset that no
  // longer exists.
  User()->DeleteChild(User()->IndexOfChild(project));
  TheWFPStore->Accept("set up");
  const int steps = TheWFPStore->undoable.Count();
  static const int kIds[] = {kProjUserName,  kProjUserShort,  kProjUserPath,
                             kProjSceneName, kProjSceneShort, kProjScenePath};
  // Matched to kIds by position. The lost project still shows its stored name and short name, and
  // only the path field says that it is missing.
  static const char* const kShown[] = {"", "S", "", "P", "T", "Missing: /User/P"};
  std::vector<std::string> shown;
  Run([&](HWND dlg) {
    for (int id : kIds) shown.push_back(Field(dlg, id));
  });
  for (int i = 0; i < 6; ++i) EXPECT_EQ(shown[i], kShown[i]) << "field " << kIds[i];
  // A project that cannot be found is only reported: opening the dialog writes nothing, unlike the
  // case of a renamed one.
  EXPECT_EQ(TheWFPStore->undoable.Count(), steps);
}

TEST_F(Projects, APathToTheRootOrASourceIsNoProject) {
  for (const char* path : {"/", "/User"}) {
    SCOPED_TRACE(path);
    TheWFPStore->Begin(WFP_BEGIN_TAG);
    sc->PutStr("Project Name", "", nullptr);
    sc->PutStr("Project Path", path, nullptr);
    // Path and uid both lead to something that exists, the root or the User source, so finding a
    // preset is not enough to accept it as the project. The counts below show that Save wrote to
    // neither.
    sc->PutValue(WFValue::NewI64("Project UID", User()->uid));
    TheWFPStore->Accept("odd path");
    const int userChildren = User()->ChildCount(), userValues = User()->ValueCount();
    const int rootValues = TheWFPStore->root.ValueCount();
    std::string shownPath;
    EXPECT_TRUE(SaveTurnsIntoSaveAs(&shownPath));
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(shownPath, std::string("Missing: ") + path);
    EXPECT_EQ(User()->ChildCount(), userChildren);
    EXPECT_EQ(User()->ValueCount(), userValues);
    EXPECT_EQ(TheWFPStore->root.ValueCount(), rootValues);
  }
}

}  // namespace
