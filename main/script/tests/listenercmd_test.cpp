// The listener's preference, scene-state, tracker, window and action words,
// run on this thread as a connection runs them under the lock.
#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <sys/stat.h>

#include <cctype>
#include <climits>
#include <functional>
#include <memory>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "core/base/folders.h"
#include "core/base/globals.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/dlghook.h"
#include "platform/menu.h"
#include "platform/tests/wintest.h"
#include "platform/window.h"
#include "panels/spinner.h"
#include "prefs/preftables.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "core/base/str.h"
#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/meshimport.h"
#include "scene/qili.h"
#include "scene/scenesave.h"
#include "scene/shots/shotimages.h"
#include "script/listener.h"
#include "script/listeneractions.h"
#include "script/listenercmd.h"
#include "script/listenerwords.h"
#include "script/tests/listenerwordtest.h"
#include "testing/testutil.h"
#include "ui/panels/boxer.h"
#include "ui/panels/chekr.h"
#include "ui/panels/redit.h"

namespace {

using ListenerCmdTest = ListenerWordTest;

TEST_F(ListenerCmdTest, ActionNamesFindTheirIdsExactly) {
  struct Case {
    const char* line;
    const char* reply;
  } cases[] = {
      {"\"Solve/Go!\" FINDACTIONID1 RETRIEVE1", "1160 "},
      {"\"Any/Go!\" FINDACTIONID1 RETRIEVE1", "1160 "},
      {"\"New\" FINDACTIONID1 RETRIEVE1", "40001 "},
      {"\"Exit\" FINDACTIONID1 RETRIEVE1", "40063 "},
      {"\"Zazide/Undo\" FINDACTIONID1 RETRIEVE1", "40008 "},
      {"\"Any/Rerun most recent script\" FINDACTIONID1 RETRIEVE1", "51090 "},
      {"\"Switch camera/object\" FINDACTIONID1 RETRIEVE1", "30049 "},
      {"\"Track/Play\" FINDACTIONID1 RETRIEVE1", "1057 "},
      {"\"solve/go!\" FINDACTIONID1 RETRIEVE1", "-1 "},  // case counts
      {"\"Go!\" FINDACTIONID1 RETRIEVE1", "-1 "},        // only with its prefix
      {"40063 FINDACTIONBYID1", "\"Exit\" "},
      {"99999 FINDACTIONBYID1", "\"(unknown)\" "},
      {"1108 NTHACTIONNAME1 DEPTH", "\"_DO_NOT_USE_/Switch to panel only\" 0 "},  // "_" after letters
      {"1109 NTHACTIONNAME1 -1 NTHACTIONNAME1 2147483647 NTHACTIONNAME1", "\"\" \"\" \"\" "},
      {"\"x\" NTHACTIONNAME1 DEPTH", "BADARG 0 "},
  };
  for (const Case& k : cases) EXPECT_EQ(Ask(k.line), k.reply) << k.line;
}

TEST_F(ListenerCmdTest, TheActionTableIsInByteOrderAndSharedIdsAnswerOneName) {
  const ActionNameEntry* all = ActionsByName();
  for (int k = 1; k < kActionNameCount; ++k) ASSERT_LE(std::strcmp(all[k - 1].name, all[k].name), 0) << k;
  // Two entries share "Cam/Reset Zoom": the search finds the first.
  const int at = FindActionByName("Cam/Reset Zoom");
  ASSERT_GE(at, 0);
  EXPECT_STREQ(all[at + 1].name, "Cam/Reset Zoom");
  EXPECT_EQ(std::set<int>({all[at].id, all[at + 1].id}), std::set<int>({30020, 40515}));
  // The play button's id has several names; the same one every time.
  const char* play = FindActionNameById(1057);
  ASSERT_NE(play, nullptr);
  EXPECT_EQ(ActionsByName()[FindActionByName(play)].id, 1057);
  EXPECT_STREQ(FindActionNameById(1057), play);
}

// Every indexed word refuses an index below, at and far past its range and
// pops its arguments; the program goes on and the stack stays as counted.
TEST_F(ListenerCmdTest, IndexesOutOfRangeAnswerBadargAndPopTheirArguments) {
  const std::string trackers = std::to_string(scene->GetCount(A_TRACKER));
  const std::string objects = std::to_string(scene->GetSafeCount(A_OBJ));
  const std::string shots = std::to_string(scene->GetSafeCount(A_SHOT));
  struct Case {
    const char* word;
    std::string count;  // the first index past the range
    int pushes;         // what the word leaves besides its popped index
  } cases[] = {
      {"NTHTRACKER1", "3", 0},  {"NTHSELTRK1", "0", 0},     {"NTHSELMESH1", "0", 0},  {"DELETETRACKER1", trackers, 0},
      {"NEWTRACKER1", objects, 0}, {"SETACTIVEOBJ1", objects, 0}, {"FLASHTRACKER1", trackers, 0},
      {"NUMTRACKER1", objects, 0}, {"UIPREFVAR1", "413", 0}, {"UIPREFNM1", "413", 0}, {"UIPREFID1", "413", 0},
      {"UIPREFDESC1", "413", 0}, {"PREFFOLDER1", "14", 0},   {"SETCURPANEL1", "16", 0}, {"SETFLOATPANEL1", "3", 0},
      {"SHOTWIDTH1", shots, 0},   {"SHOTHEIGHT1", shots, 0},  {"FLUSHSHOT1", shots, 0},  {"VALIDATE1", shots, 0},
      {"PREVALIDATE1", shots, 0}, {"POSTVALIDATE1", shots, 0}, {"0 FRAMEIMAGENAME2", shots, 0},
      {"0 ADJUSTTRACKERS2", shots, 0}, {"1.5 SETSHOTASPECT2", shots, 0}, {"1.5 ASPECTCHANGING2", shots, 0},
      {"\"empty_shot_64_48_1.333_5_24\" SETSHOTNAME2", shots, 0}, {"RENDERSHOT1", shots, 0},
  };
  ASSERT_EQ(Ask("BEGIN"), "BADARG ") << "the client does not hold the lock here";
  scene->Begin("Begin() at listenercmd_test");  // the words that write need an open change
  for (const Case& k : cases) {
    for (const std::string& index : {std::string("-2"), k.count, std::string("2147483647")}) {
      if (index == "-2" && (std::strcmp(k.word, "DELETETRACKER1") == 0 || std::strcmp(k.word, "FLASHTRACKER1") == 0))
        continue;  // a negative row means "none" there
      const std::string line = index + " " + k.word + " DEPTH";
      EXPECT_EQ(Ask(line), "BADARG " + std::to_string(k.pushes) + " ") << line;
    }
  }
  EXPECT_EQ(Ask("0 1 NTHTRACKER2 DEPTH 0 3 NTHTRACKER2 DEPTH"),
            std::to_string(scene->GetInt(A_OBJ, 0, ObjF::Trackers, 1)) + " 1 BADARG 2 ")
      << "the object stays for the next query";
  scene->Cancel();
  EXPECT_EQ(scene->GetCount(A_TRACKER), 3);
}

// Words on an empty stack and on values of the wrong kind never stop the
// program and never pop more than they take.
TEST_F(ListenerCmdTest, EveryWordOnAnEmptyStackOrWrongKindsLeavesTheStackSound) {
  // Words that wait (the lock, sleeps, snooping) or ask the user (saving
  // an untitled scene opens the file dialog) are left out.
  const std::set<std::string> skipped = {"LOCK",  "SOFTLOCK", "MSLEEP1",      "SNOOP",
                                         "STARTSNOOPING", "QUIT", "SAVEFILENOW", "SAVEIFCHANGED"};
  for (int code = 0; code < kListenerCommandCount; ++code) {
    const std::string word = kListenerNames[code].name;
    if (skipped.count(word)) continue;
    client.stack.clear();
    Ask(word);
    EXPECT_LE(client.stack.size(), 2u) << word;  // at most the words' own results
    client.stack.clear();
    Ask("\"a\" \"b\" \"c\" \"d\" \"e\" \"f\" " + word);
    EXPECT_LE(client.stack.size(), 8u) << word;
  }
  EXPECT_EQ(scene->holding, 0);
}

TEST_F(ListenerCmdTest, ListPreferencesAnswerOnlyInsideTheirSlots) {
  // The folder list has a slot per folder name and the colour list one per
  // colour; the first index past either is refused.
  const std::string colours = std::to_string(TheWFPrefs->ColorCount());
  const std::string folders = std::to_string(kFolderNameCount);
  const std::string lastFolder = std::to_string(kFolderNameCount - 1);
  struct Case {
    std::string line, reply;
  } cases[] = {
      {"15 " + lastFolder + " GETP2 DEPTH", "\"\" 0 "},
      {"15 " + folders + " GETP2 DEPTH", "BADARG 0 "},
      {"15 -1 GETP2 DEPTH", "BADARG 0 "},
      {"0 " + colours + " GETP2 DEPTH", "BADARG 0 "},
      {"0 " + std::to_string(TheWFPrefs->ColorCount() - 1) + " GETP2 DEPTH",
       std::to_string(TheWFPrefs->GetColor(PREF_COLOR, TheWFPrefs->ColorCount() - 1)) + " 0 "},
  };
  for (const Case& k : cases) EXPECT_EQ(Ask(k.line), k.reply) << k.line;
}

TEST_F(ListenerCmdTest, SceneStateWords) {
  struct Case {
    const char* line;
    const char* reply;
  } cases[] = {
      {"DISCARDCHANGES", "BADCMD "},
      {"-1 GETMRUFILE1 99 GETMRUFILE1", "\"\" \"\" "},
      {"\"/tmp/a b/shot.v2.blend\" SETQMFFILENAME1 QMFFILENAME", "\"/tmp/a b/shot.v2.qmf\" "},
      {"\"/tmp/x.y/plain\" SETQMFFILENAME1 QMFFILENAME", "\"/tmp/x.y/plain.qmf\" "},
      {"QLPLATFORM", "\"LINUX64\" "},
      {"UIPREFCNT", "413 "},
      {"\"no such row\" FINDUIPREFNM1", "-1 "},
      {"7 SETANIMEND1 9 SETANIMSTART1 ANIMSTART ANIMEND", "9 7 "},  // stored as given
      {"STOP ISPLAYING", "0 "},
      {"0 5 FRAMEIMAGENAME2 DEPTH", "\"\" 0 "},  // a shot without images
      {"0 PREVALIDATE1 DEPTH", "BADARG 0 "},      // outside a change
      {"\"/\" SETCURDIR1 GETCURDIR \"/no/such/folder\" SETCURDIR1", "1 \"/\" 0 "},
  };
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  for (const Case& k : cases) EXPECT_EQ(Ask(k.line), k.reply) << k.line;
  ASSERT_EQ(chdir(cwd), 0);
}

// A request whose values are refused ("BADARG ") changes nothing: not the
// neutral value in place of the one refused, nor a default.
TEST_F(ListenerCmdTest, ARefusedRequestChangesNothing) {
  MainWindowRecordingCommands();
  scene->fileName.Set("/tmp/kept.qmf");
  scene->ui.pbRate = 1.5;
  scene->playStart = 4;
  scene->playStop = 9;
  SetCurrentFrame(scene.get(), 3);
  scene->Begin("Begin() at listenercmd_test");
  // An integer field of table 0, which a refused first index would name.
  int field = 0;
  while (field < scene->GetSafeCount(0) && scene->GetSafeType(0, field) != DT_INT) ++field;
  ASSERT_LT(field, scene->GetSafeCount(0));
  const std::string intoTableZero = "\"x\" " + std::to_string(field) + " 7 SET3";
  auto state = [this, field] {
    return std::to_string(scene->GetInt(0, field)) + " " + std::to_string(scene->ui.pbRate) + " " + std::to_string(scene->currentFrame) + " " +
           std::to_string(scene->playStart) + " " + std::to_string(scene->playStop) + " " + scene->fileName.Text() +
           " " + std::to_string(scene->GetCount(A_TRACKER)) + " " + std::to_string(scene->flashTrackers.Count()) +
           " " + std::to_string(client.scriptFrame) + " " + std::to_string(commands.size()) + " " +
           std::to_string(scene->holding);
  };
  const std::string before = state();
  const struct {
    const char* line;
    const char* reply;
  } cases[] = {
      {"24 SETPBRATE1", "BADARG "},  // the rate is a double
      {"SETPBRATE1", "BADARG "},
      {"\"x\" SETFRAME1", "BADARG "},
      {"\"x\" SETANIMSTART1", "BADARG "},
      {"2.5 SETANIMEND1", "BADARG "},
      {"7 SETQMFFILENAME1", "BADARG "},
      {"\"x\" DELETETRACKER1", "BADARG "},
      {"\"x\" FLASHTRACKER1", "BADARG "},
      {"\"x\" NEWTRACKER1", "BADARG "},
      {"\"x\" SETTMSFRAME1", "BADARG "},
      {"\"x\" CLICKMENUID1", "BADARG "},
      {intoTableZero.c_str(), "BADARG "},  // the first index refused: not table 0
      {"SAVEFILENOW", "0 "},  // a save would give the open change up
      {"SAVEIFCHANGED", "0 "},
  };
  for (const auto& k : cases) {
    client.stack.clear();
    EXPECT_EQ(Ask(std::string(k.line) + " DEPTH"), std::string(k.reply) + "0 ") << k.line;
    EXPECT_EQ(state(), before) << k.line;
  }
  scene->Cancel();
}

// Paths are used whole, however long: a scene saved under a long name is
// written there and opens again from there.
TEST_F(ListenerCmdTest, LongPathsAreUsedWhole) {
  for (size_t length : {322u, 1100u, 4000u}) {
    // Folders of 200 bytes each, then the file's own name.
    std::string path = user;
    while (path.size() + 201 < length - 40) {
      path += "/" + std::string(200, 'd');
      ASSERT_TRUE(mkdir(path.c_str(), 0755) == 0 || errno == EEXIST) << path.size();
    }
    path += "/" + std::string(length - path.size() - 5, 'n') + ".qmf";
    ASSERT_EQ(path.size(), length);
    EXPECT_EQ(Ask("\"" + path + "\" SETQMFFILENAME1 SAVEFILENOW"), "1 ") << length;
    EXPECT_EQ(Ask("QMFFILENAME 0 GETMRUFILE1"), "\"" + path + "\" \"" + path + "\" ") << "answered whole, " << length;
    struct stat st;
    EXPECT_EQ(stat(path.c_str(), &st), 0) << "saved under the whole name, " << length;
    scene->fileName.Set("");
    EXPECT_EQ(Ask("\"" + path + "\" OPENQMF1"), "1 ") << length;
    EXPECT_EQ(std::string(scene->fileName.Text()), path) << length;
    EXPECT_EQ(Ask("\"" + path + "\" 1 MERGEQMF2"), "1 ") << length;
  }
}

// A client's save of a scene file that another program wrote since the
// scene read or last wrote it: the user is asked as at File > Save, and the
// client told the save's outcome (0: nothing written); the scene's own last
// write is saved as ever, without a question.
std::vector<std::string> gSaveBoxes;
std::vector<int> gSaveAnswers;
int AnswerSaveBoxes(int templateId, const char*, const char* text) {
  if (templateId != -1) return kNoAnswer;
  gSaveBoxes.push_back(text ? text : "");
  if (gSaveAnswers.empty()) return IDOK;
  const int a = gSaveAnswers.front();
  gSaveAnswers.erase(gSaveAnswers.begin());
  return a;
}

TEST_F(ListenerCmdTest, AClientsSaveAsksBeforeWritingOverAnotherWritersFile) {
  const std::string path = user + "/base.qmf";
  ASSERT_EQ(Ask("\"" + path + "\" SETQMFFILENAME1 SAVEFILENOW"), "1 ");
  auto theirs = [&] {
    usleep(20000);  // another writer's save, in a later tick of the file clock
    WriteTextFile(path + ".theirs", "another program's scene");
    ASSERT_EQ(rename((path + ".theirs").c_str(), path.c_str()), 0);
  };
  const DialogAnswerHook fixture = SetDialogAnswerHook(AnswerSaveBoxes);
  const std::string question = path + " was changed on the disk since this scene was opened or saved";
  const struct {
    const char* line;
    std::vector<int> answers;
    const char* reply;
    bool ours;  // the file holds this scene afterwards
  } kCases[] = {
      {"MARKCHANGED SAVEFILENOW", {IDCANCEL}, "0 ", false},
      // The save question first (auto-save off), then this one: a client
      // that opens a new scene next is told not to go on.
      {"MARKCHANGED SAVEIFCHANGED", {IDYES, IDCANCEL}, "0 ", false},
      {"MARKCHANGED SAVEFILENOW", {IDYES}, "1 ", true},
  };
  for (const auto& k : kCases) {
    theirs();
    gSaveBoxes.clear();
    gSaveAnswers = k.answers;
    EXPECT_EQ(Ask(k.line), k.reply) << k.line;
    ASSERT_FALSE(gSaveBoxes.empty()) << k.line;
    EXPECT_EQ(gSaveBoxes.back().rfind(question, 0), 0u) << gSaveBoxes.back();
    EXPECT_EQ(ReadTextFile(path) == "another program's scene", !k.ours) << k.line;
  }
  // Written over at the user's word: the scene's own last write now.
  gSaveBoxes.clear();
  EXPECT_EQ(Ask("MARKCHANGED SAVEFILENOW"), "1 ");
  EXPECT_TRUE(gSaveBoxes.empty()) << gSaveBoxes.front();
  SetDialogAnswerHook(fixture);
}

// Scene files and mesh files: what cannot be read answers 0 or -1 and
// leaves the scene as it was; the mesh words change the scene only inside
// a change.
TEST_F(ListenerCmdTest, FileWordsRefuseWhatTheyCannotDo) {
  const std::string missing = user + "/no such.qmf";
  const int trackers = scene->GetCount(A_TRACKER);
  struct Case {
    std::string line, reply;
  } cases[] = {
      {"\"" + missing + "\" OPENQMF1 DEPTH", "0 0 "},
      {"\"\" OPENQMF1", "0 "},
      {"SAVEIFCHANGED", "1 "},  // nothing changed, nothing asked
      {"\"" + user + "/m.obj\" -1 READMESH2 DEPTH", "BADARG 0 "},  // outside a change
  };
  for (const Case& k : cases) EXPECT_EQ(Ask(k.line), k.reply) << k.line;
  scene->Begin("Begin() at listenercmd_test");
  const Case inChange[] = {
      {"\"" + user + "/m.obj\" 0 READMESH2 DEPTH", "BADARG 0 "},  // no mesh row 0
      {"\"" + user + "/m.obj\" -2 READOBJ2", "BADARG "},
      {"\"" + user + "/m.obj\" -1 READDXF2", "-1 "},   // read as a DXF, and missing
      {"\"" + user + "/m.dxf\" -1 READDXF2", "-1 "},   // missing
      {"\"" + missing + "\" OPENQMF1", "0 "},             // not while a change is open
  };
  for (const Case& k : inChange) EXPECT_EQ(Ask(k.line), k.reply) << k.line;
  scene->Cancel();
  EXPECT_EQ(scene->GetCount(A_TRACKER), trackers);
  EXPECT_EQ(scene->GetSafeCount(A_MESH), 0);
}

// Each READ word reads the file as its own kind whatever the file is
// called; READMESH2 goes by the extension. The readers here stand in for
// the program's, which the scene-file start-up installs.
std::string gReaderCalled;
TEST_F(ListenerCmdTest, MeshReadWordsReadTheirOwnKindOfFile) {
  MeshImporters readers;
  readers.dxf = [](QilI*, const char*, int* mesh) { gReaderCalled = "dxf"; *mesh = 4; return 1; };
  readers.obj = [](QilI*, const char*, int* mesh, int) { gReaderCalled = "obj"; *mesh = 5; return 1; };
  readers.lidar = [](QilI*, const char*, int* mesh) { gReaderCalled = "lidar"; *mesh = 6; return 1; };
  InstallMeshImporters(readers);
  const struct {
    const char* line;
    std::string reply, reader;
  } cases[] = {
      {"\"scan.txt\" -1 READXYZ2", "6 ", "lidar"},
      {"\"model.mesh\" -1 READOBJ2", "5 ", "obj"},
      {"\"plan.TXT\" -1 READDXF2", "4 ", "dxf"},
      {"\"scan.pts\" -1 READMESH2", "6 ", "lidar"},
      {"\"scan.txt\" -1 READMESH2", "-1 ", ""},  // no reader for the extension
  };
  scene->Begin("Begin() at listenercmd_test");
  for (const auto& k : cases) {
    gReaderCalled.clear();
    EXPECT_EQ(Ask(k.line), k.reply) << k.line;
    EXPECT_EQ(gReaderCalled, k.reader) << k.line;
  }
  scene->Cancel();
  InstallMeshImporters(MeshImporters{});
}

// The system words answer from the system's own records.
TEST_F(ListenerCmdTest, SystemWordsNameTheHostAndTheUser) {
  struct utsname u {};
  ASSERT_EQ(uname(&u), 0);
  const std::string host = u.nodename;
  const passwd* pw = getpwuid(getuid());
  ASSERT_NE(pw, nullptr);
  EXPECT_EQ(Ask("COMPUTERNAME USERNAME"), "\"" + host.substr(0, host.find('.')) + "\" \"" + pw->pw_name + "\" ");
  EXPECT_EQ(Ask("USERDIR"), "\"" + user + "\" ");
}

// The preference table searches compare exactly; the row readers give the
// row the search found.
TEST_F(ListenerCmdTest, PreferenceRowsAreFoundByExactNames) {
  const PrefTableRow& row = kPrefTable[5];
  const std::string name = row.name, key = row.key;
  std::string upper = name;
  for (char& ch : upper) ch = static_cast<char>(toupper(static_cast<unsigned char>(ch)));
  ASSERT_NE(upper, name);
  EXPECT_EQ(Ask("\"" + name + "\" FINDUIPREFNM1 \"" + key + "\" FINDUIPREFVAR1 \"" + upper + "\" FINDUIPREFNM1 DEPTH"),
            "5 5 -1 0 ");
  EXPECT_EQ(Ask("5 UIPREFID1 5 UIPREFVAR1"), std::to_string(row.id) + " \"" + key + "\" ");
}

// Windows are found by text and id as a user names them; a handle that has
// gone, or a text that names no window, gives the null results.
TEST_F(ListenerCmdTest, WindowWordsFindControlsAndNeverFollowAStaleHandle) {
  HWND main = Top();
  scene->mainWindow = main;
  HWND panel = Child(main, 0, 0, 100, 100);
  Child(main, 0, 100, 100, 20, WS_CHILD | WS_VISIBLE, "QmTest", 5);
  HWND apply = Child(panel, 0, 0, 50, 20, WS_CHILD | WS_VISIBLE, "QmTest", 77);
  SetWindowText(apply, "&Apply\tCtrl+A");
  struct Case {
    const char* line;
    const char* reply;
  } cases[] = {
      {"MAINWINDOW \"apply\" FINDBYNAME2 WINDOWID1", "77 "},
      {"MAINWINDOW 77 FINDBYID2 WINDOWID1", "77 "},
      {"MAINWINDOW \"qmtest\" FINDBYCLASS2 ISVALIDWINDOW1", "1 "},
      {"MAINWINDOW \"Apply Ctrl+A\" FINDBYNAME2 ISNULLWINDOW1 DEPTH", "1 0 "},
      {"MAINWINDOW ISNULLWINDOW1 DEPTH CLEARSTACK", "0 1 "},
      {"MAINWINDOW TESTNULLWINDOW1 DEPTH", "0 0 "},
      {"MAINWINDOW 1 NTHCHILDWINDOW2 WINDOWID1", "5 "},
      {"\"00000000deadbeef\" CONVERT2WND1 ISNULLWINDOW1", "1 "},
      {"\"zz\" CONVERT2WND1 ISNULLWINDOW1 1 CONVERT2WND1 ISNULLWINDOW1",
       "1 BADARG BADARG "},  // the refused word leaves a refused item
      {"16 PANELWINDOW1 ISNULLWINDOW1 -1 PANELWINDOW1 ISNULLWINDOW1", "1 1 "},
      {"5 WINDOWNAME1 DEPTH", "BADARG 0 "},
  };
  for (const Case& k : cases) EXPECT_EQ(Ask(k.line), k.reply) << k.line;
  // A handle text comes back to the same window.
  const std::string text = Ask("MAINWINDOW RETRIEVEWND1");
  ASSERT_EQ(text.size(), 19u) << text;
  EXPECT_EQ(Ask(text + "CONVERT2WND1 WINDOWNAME1"), "\"top\" ");
  // The button goes while a client holds its handle.
  ASSERT_EQ(Ask("MAINWINDOW 77 FINDBYID2 DEPTH"), "1 ");
  DestroyWindow(apply);
  EXPECT_EQ(Ask("DUPL1 ISVALIDWINDOW1 DUPL1 WINDOWNAME1 DUPL1 WINDOWID1 DUPL1 CLICKBUTTON1 DUPL1 WINDOWPOS1 "
                "PARENTWINDOW1 ISNULLWINDOW1 DEPTH"),
            "0 \"\" 0 0 0 0 0 1 0 ");
}

// SETOPTION2 picks a drop-down item as the user would: the panel hears of
// it as of a pick. Controls of another class answer WRONGTYPE and lose their
// arguments either way.
TEST_F(ListenerCmdTest, ControlWordsActByTheControlsClass) {
  RegisterBoxer();
  RegisterChekr();
  HWND main = Top();
  scene->mainWindow = main;
  HWND box = Make(CreateWindowEx(0, "Boxer", "", WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST, 0, 0, 100, 20, main,
                                 reinterpret_cast<HMENU>(intptr_t{31}), nullptr, nullptr));
  HWND check = Make(CreateWindowEx(0, "Chekr", "Lock", WS_CHILD | WS_VISIBLE, 0, 30, 100, 20, main,
                                   reinterpret_cast<HMENU>(intptr_t{32}), nullptr, nullptr));
  ASSERT_TRUE(box && check);
  for (const char* item : {"Near", "Far", "Both"}) SendMessage(box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
  SendMessage(check, BM_SETCHECK, 1, 0);
  std::vector<WPARAM> picks;
  Override() = [&](HWND w, UINT msg, WPARAM wp, LPARAM lp, LRESULT*) {
    if (w == main && msg == WM_COMMAND && reinterpret_cast<HWND>(lp) == box) picks.push_back(wp);
    return false;
  };
  struct Case {
    const char* line;
    const char* reply;
  } cases[] = {
      {"MAINWINDOW 31 FINDBYID2 OPTIONCOUNT1", "3 "},
      {"MAINWINDOW 31 FINDBYID2 2 NTHOPTION2", "\"Both\" "},
      {"MAINWINDOW 31 FINDBYID2 1 SETOPTION2 MAINWINDOW 31 FINDBYID2 OPTION1", "1 "},
      {"MAINWINDOW 31 FINDBYID2 3 SETOPTION2 MAINWINDOW 31 FINDBYID2 -1 NTHOPTION2 DEPTH", "BADARG BADARG 0 "},
      {"MAINWINDOW 32 FINDBYID2 ISCHECKED1", "1 "},
      {"MAINWINDOW 32 FINDBYID2 1 SETOPTION2 DEPTH", "WRONGTYPE 0 "},
      {"MAINWINDOW 31 FINDBYID2 ISCHECKED1 DEPTH", "WRONGTYPE 0 "},
      {"MAINWINDOW 31 FINDBYID2 \"x\" SETREDIT2 DEPTH", "WRONGTYPE 0 "},
      {"MAINWINDOW OPTION1 DEPTH", "WRONGTYPE 0 "},
  };
  for (const Case& k : cases) EXPECT_EQ(Ask(k.line), k.reply) << k.line;
  EXPECT_EQ(picks, std::vector<WPARAM>({MAKEWPARAM(31, CBN_SELCHANGE)}));
}

// SETREDIT2 types into a panel's text field as the user would (the panel
// hears of the change) and sets a plain edit field's text.
TEST_F(ListenerCmdTest, TextFieldsTakeTextAsTyped) {
  RegisterREdit();
  HWND main = Top();
  HWND field = MainControl(main, "REdit", 33);
  HWND edit = MainControl(main, "EDIT", 34, 30);
  ASSERT_TRUE(REditOf(field) && edit);
  std::vector<WPARAM> changes;
  Override() = [&](HWND w, UINT msg, WPARAM wp, LPARAM lp, LRESULT*) {
    if (w == main && msg == kREditChanged && reinterpret_cast<HWND>(lp) == field) changes.push_back(wp);
    return false;
  };
  EXPECT_EQ(Ask("MAINWINDOW 33 FINDBYID2 \"shot_01\" SETREDIT2 MAINWINDOW 34 FINDBYID2 \"12.5\" SETREDIT2 DEPTH"),
            "0 ");
  EXPECT_STREQ(REditOf(field)->text.Text(), "shot_01");
  EXPECT_EQ(changes, std::vector<WPARAM>({33}));
  EXPECT_EQ(Ask("MAINWINDOW 34 FINDBYID2 WINDOWNAME1"), "\"12.5\" ");
  Override() = nullptr;
}

// Elements are found by whole names in any case, within the kind's rows;
// FINDTMSBYNAME2 leaves the row and its tag for the script-object words.
TEST_F(ListenerCmdTest, ElementsAreFoundByNameWithinTheirKind) {
  scene->Begin("Begin() at listenercmd_test");
  scene->SetName(1, "Corner");
  scene->Accept("names");
  Str camera;
  scene->GetString(&camera, A_OBJ, 0, ObjF::Name);
  const std::string cam = camera.Text();
  ASSERT_FALSE(cam.empty());
  struct Case {
    std::string line, reply;
  } cases[] = {
      {"\"corner\" \"TRK\" FINDIDXBYNAME2", "1 "},
      {"\"CORNER\" \"TRKCUR\" FINDTMSBYNAME2 DEPTH RETRIEVE1 RETRIEVE1", "2 \"TRK\" 1 "},
      {"0 \"Corner\" \"TRKOBJ\" FINDIDXBYNAME2 DEPTH", "1 0 "},
      // An object no word takes whole is no object 0.
      {"0x1 \"Corner\" \"TRKOBJ\" FINDIDXBYNAME2 DEPTH", "BADARG 0 "},
      {"1e9 \"Corner\" \"TRKOBJ\" FINDTMSBYNAME2 DEPTH", "BADARG 2 "},
      {"\"Corn\" \"TRK\" FINDIDXBYNAME2", "-1 "},
      {"\"" + cam + "\" \"CAM\" FINDTMSBYNAME2 RETRIEVE1 RETRIEVE1", "\"OBJ\" 0 "},
      {"\"" + cam + "\" \"MOBJ\" FINDIDXBYNAME2", "-1 "},
      {"\"" + cam + "\" \"TRK\" FINDIDXBYNAME2", "-1 "},
      {"\"Corner\" \"WHAT\" FINDTMSBYNAME2 RETRIEVE1 RETRIEVE1", "\"WHAT\" -1 "},
      {"\"123\" \"CAM\" FINDTMSBYUID2 RETRIEVE1 RETRIEVE1", "\"OBJ\" -1 "},
  };
  for (const Case& k : cases) EXPECT_EQ(Ask(k.line), k.reply) << k.line;
}

// A unique id is read only whole: a tail, a run of digits past 64 bits or
// an empty text names no element and is refused, leaving refused items for
// the results, where a prefix or a saturated id once found another.
TEST_F(ListenerCmdTest, UniqueIdsAreTakenWholeOrRefused) {
  int64_t uid = 0;
  ASSERT_EQ(scene->GetSafeType(A_TRACKER, 1, 16), DT_LONG);
  scene->Get(DT_LONG, &uid, sizeof uid, A_TRACKER, 1, 16);
  const std::string id = "\"" + std::to_string(uid);
  EXPECT_EQ(Ask(id + "\" FINDIDXBYUID1 RETRIEVE1 DEPTH"), "1 0 ");
  EXPECT_EQ(Ask(id + "\" \"TRK\" FINDTMSBYUID2 RETRIEVE1 RETRIEVE1 DEPTH"), "\"TRK\" 1 0 ");
  for (const std::string& text : {id + "x\"", id + "0000000000000000000000\"", std::string("\"\""),
                                  std::string("\" 5\""), std::string("\"0x10\"")}) {
    // The refused result is retrieved as refused.
    EXPECT_EQ(Ask("77 " + text + " FINDIDXBYUID1 RETRIEVE1 DEPTH"), "BADARG BADARG 1 ") << text;
    EXPECT_EQ(Ask("RETRIEVE1"), "77 ");
    EXPECT_EQ(Ask(text + " \"TRK\" FINDTMSBYUID2 DEPTH"), "BADARG 2 ") << text;
    ASSERT_EQ(client.stack.size(), 2u);
    EXPECT_EQ(client.stack[0].kind, kItemNone);
    EXPECT_EQ(client.stack[1].kind, kItemNone);
    Ask("CLEARSTACK");
  }
}

void AddItem(HMENU menu, const char* label, UINT id, HMENU sub = nullptr) {
  MENUITEMINFO info{};
  info.cbSize = sizeof info;
  info.fMask = MIIM_TYPE | MIIM_ID | (sub ? MIIM_SUBMENU : 0);
  info.fType = MFT_STRING;
  info.wID = id;
  info.hSubMenu = sub;
  info.dwTypeData = const_cast<char*>(label);
  InsertMenuItem(menu, static_cast<UINT>(GetMenuItemCount(menu)), TRUE, &info);
}

// A menu bar of one "&Edit" menu: "Undo" (40008), "&Apply\tCtrl+A"
// (41001); the window's menu from now on.
HMENU EditMenuBar(HWND main) {
  HMENU bar = CreatePopupMenu(), edit = CreatePopupMenu();
  AddItem(edit, "Undo", 40008);
  AddItem(edit, "&Apply\tCtrl+A", 41001);
  AddItem(bar, "&Edit", 0, edit);
  DestroyMenu(edit);  // the bar holds it
  return SetMenu(main, bar) ? bar : nullptr;
}

// Menu items are found by their labels without "&" and shortcut: exactly in
// one menu, in any case through the submenus; a menu that has gone or a
// text that names none gives the null results.
TEST_F(ListenerCmdTest, MenuWordsFindItemsByLabel) {
  HWND main = Top();
  scene->mainWindow = main;
  HMENU bar = EditMenuBar(main);
  ASSERT_TRUE(bar);
  struct Case {
    const char* line;
    const char* reply;
  } cases[] = {
      {"\"Edit\" FINDTOPMENU1 \"Apply\" MENUPOSBYNAME2 RETRIEVE1", "1 "},
      {"\"Edit\" FINDTOPMENU1 \"apply\" MENUPOSBYNAME2 RETRIEVE1", "-1 "},
      {"\"Edit\" FINDTOPMENU1 \"Apply\" MENUIDBYNAME2 RETRIEVE1", "41001 "},
      {"TOPMENU \"apply\" MENUIDBYNAMEREC2 RETRIEVE1", "41001 "},
      {"TOPMENU \"nothing\" MENUIDBYNAMEREC2 RETRIEVE1", "0 "},
      {"\"Edit\" FINDTOPMENU1 1 1 MENUNAME3", "\"Apply\" "},
      {"\"Edit\" FINDTOPMENU1 41001 0 1 SETMENUCHECKED4 \"Edit\" FINDTOPMENU1 41001 0 ISMENUCHECKED3", "1 "},
      {"\"Edit\" FINDTOPMENU1 0 1 1 SETMENUGRAYED4 \"Edit\" FINDTOPMENU1 0 1 ISMENUGRAYED3 DEPTH", "1 0 "},
      {"\"Edit\" FINDTOPMENU1 7 1 MENUNAME3 \"Edit\" FINDTOPMENU1 9 MENUIDBYPOS2 RETRIEVE1", "\"\" 0 "},
      {"\"File\" FINDTOPMENU1 ISNULLMENU1 \"00000000deadbeef\" CONVERT2MENU1 ISNULLMENU1", "1 1 "},
  };
  for (const Case& k : cases) EXPECT_EQ(Ask(k.line), k.reply) << k.line;
  const std::string text = Ask("\"Edit\" FINDTOPMENU1 RETRIEVEMENU1");
  EXPECT_EQ(Ask(text + "CONVERT2MENU1 MENUCOUNT1 RETRIEVE1"), "2 ");
  // The menu goes while a client holds its handle.
  HMENU gone = CreatePopupMenu();
  AddItem(gone, "Item", 7);
  const std::string goneText = Ask("TOPMENU RETRIEVEMENU1");  // any live text
  ASSERT_EQ(goneText.size(), 19u);
  client.stack.push_back(StackItem{kItemMenu, 0, 0.0, nullptr, gone, {}});
  DestroyMenu(gone);
  EXPECT_EQ(Ask("DUPL1 MENUCOUNT1 RETRIEVE1 DUPL1 0 1 MENUNAME3 ISNULLMENU1 DEPTH"), "0 \"\" 0 1 ");
  SetMenu(main, nullptr);
  DestroyMenu(bar);
}

// Items are added, renamed and removed as a client asks; a label too long
// for the menu leaves the stack as it was, and a menu that went takes
// nothing.
TEST_F(ListenerCmdTest, MenuItemsAreAddedRenamedAndRemoved) {
  HWND main = Top();
  scene->mainWindow = main;
  HMENU bar = EditMenuBar(main);
  ASSERT_TRUE(bar);
  const std::string longLabel(1024, 'x');
  struct Case {
    std::string line, reply;
  } cases[] = {
      {"\"Edit\" FINDTOPMENU1 1 \"Tools\" NEWSUBMENU3 0 \"&Run\" 41005 NEWMENUITEM4 TOPMENU \"run\" MENUIDBYNAMEREC2 "
       "RETRIEVE1 DEPTH",
       "41005 0 "},
      {"\"Edit\" FINDTOPMENU1 1 1 MENUNAME3 \"Edit\" FINDTOPMENU1 \"Tools\" MENUPOSBYNAME2 RETRIEVE1", "\"Tools\" 1 "},
      {"\"Edit\" FINDTOPMENU1 -1 \"Last\" 41006 NEWMENUITEM4 \"Edit\" FINDTOPMENU1 MENUCOUNT1 RETRIEVE1", "4 "},
      {"\"Edit\" FINDTOPMENU1 3 1 MENUNAME3", "\"Last\" "},
      {"\"Edit\" FINDTOPMENU1 41001 0 \"Paste\" SETMENUNAME4 \"Edit\" FINDTOPMENU1 41001 0 MENUNAME3", "\"Paste\" "},
      {"\"Edit\" FINDTOPMENU1 0 \"Bad id\" 70000 NEWMENUITEM4 DEPTH", "BADARG 0 "},
      {"\"Edit\" FINDTOPMENU1 40008 0 DELETEMENU3 \"Edit\" FINDTOPMENU1 \"Undo\" MENUPOSBYNAME2 RETRIEVE1", "-1 "},
      {"\"Edit\" FINDTOPMENU1 2147483647 1 DELETEMENU3 \"Edit\" FINDTOPMENU1 MENUCOUNT1 RETRIEVE1", "3 "},
      {"\"Edit\" FINDTOPMENU1 -2 1 DELETEMENU3 \"Edit\" FINDTOPMENU1 MENUCOUNT1 RETRIEVE1", "3 "},
      {"\"File\" FINDTOPMENU1 0 \"Sub\" NEWSUBMENU3 ISNULLMENU1 DEPTH", "1 0 "},
  };
  for (const Case& k : cases) EXPECT_EQ(Ask(k.line), k.reply) << k.line.substr(0, 80);
  // A label longer than a request line carries, as a caller inside the
  // program may push one.
  Ask("\"Edit\" FINDTOPMENU1 41001 0");
  ListenerPushString(&client, longLabel);
  EXPECT_EQ(Ask("SETMENUNAME4 DEPTH CLEARSTACK"), "BADCMD 4 ");
  EXPECT_EQ(Ask("\"Edit\" FINDTOPMENU1 1 1 MENUNAME3"), "\"Paste\" ") << "the long label changed nothing";
  // A new submenu lives as long as its menu holds it.
  EXPECT_EQ(Ask("\"Edit\" FINDTOPMENU1 0 SUBMENU2 MENUCOUNT1 RETRIEVE1"), "1 ");
  SetMenu(main, nullptr);
  DestroyMenu(bar);
}

// INITMENU1 gives the menu a window shows, when it shows one.
TEST_F(ListenerCmdTest, AWindowsOwnMenuIsAskedForByMessage) {
  HWND main = Top();
  scene->mainWindow = main;
  HWND other = Child(main, 0, 0, 50, 50, WS_CHILD | WS_VISIBLE, "QmTest", 9);
  HMENU menu = CreatePopupMenu();
  AddItem(menu, "One", 1);
  AddItem(menu, "Two", 2);
  Override() = [&](HWND w, UINT msg, WPARAM, LPARAM, LRESULT* result) {
    if (w != main || msg != 3872) return false;
    *result = reinterpret_cast<LRESULT>(menu);
    return true;
  };
  EXPECT_EQ(Ask("MAINWINDOW INITMENU1 MENUCOUNT1 RETRIEVE1"), "2 ");
  EXPECT_EQ(Ask("MAINWINDOW 9 FINDBYID2 INITMENU1 ISNULLMENU1 DEPTH"), "1 0 ");
  DestroyWindow(other);
  Override() = nullptr;
  DestroyMenu(menu);
}

// A command goes to another window only when the window has it as it
// stands: one of its controls, an item of the menu it shows, a running
// dialog's OK and Cancel; any other id is refused and never sent.
TEST_F(ListenerCmdTest, AMenuCommandReachesOnlyAWindowThatHasIt) {
  HWND main = Top();
  scene->mainWindow = main;
  HWND view = Child(main, 0, 0, 50, 50, WS_CHILD | WS_VISIBLE, "QmTest", 9);
  Child(view, 0, 0, 20, 20, WS_CHILD | WS_VISIBLE, "QmTest", 31);
  HMENU menu = CreatePopupMenu();
  AddItem(menu, "Shown", 41001);
  std::vector<WPARAM> got;
  Override() = [&](HWND w, UINT msg, WPARAM wp, LPARAM, LRESULT* result) {
    if (w == view && msg == 3872) {
      *result = reinterpret_cast<LRESULT>(menu);
      return true;
    }
    if (w == view && msg == WM_COMMAND) got.push_back(wp);
    return false;
  };
  const struct {
    const char* id;
    const char* word;
    bool sent;
  } cases[] = {
      {"31", "CLICKMENUID2", true},    {"41001", "PCLICKMENUID2", true}, {"41002", "CLICKMENUID2", false},
      {"32", "PCLICKMENUID2", false},  {"1", "CLICKMENUID2", false},     {"2", "PCLICKMENUID2", false},
      {"0", "CLICKMENUID2", false},    {"9", "CLICKMENUID2", false},     {"65567", "CLICKMENUID2", false},
  };
  for (const auto& k : cases) {
    got.clear();
    const std::string line = std::string("MAINWINDOW 9 FINDBYID2 ") + k.id + " " + k.word + " DEPTH";
    EXPECT_EQ(Ask(line), k.sent ? "0 " : "BADARG 0 ") << line;
    Pump(5);
    EXPECT_EQ(got.size(), k.sent ? 1u : 0u) << line;
  }
  Override() = nullptr;
  DestroyMenu(menu);
}

// The rate is a speed the player can play, either way, past the play
// menu's speeds too (frame by frame, a quarter to double). At 0 it would
// step no frame and spin: refused, the rate stays as it was (a subnormal
// or an infinity the tokenizer refuses already).
TEST_F(ListenerCmdTest, OnlyARateThePlayerCanPlayIsTaken) {
  const struct {
    const char* rate;
    double taken;  // 0: refused
  } cases[] = {
      {"0.001", 0.001}, {"-0.001", -0.001}, {"0.25", 0.25}, {"1.5", 1.5}, {"-2.0", -2.0},
      {"0.0", 0}, {"-0.0", 0}, {"1.7976931348623157e308", 1.7976931348623157e308},
      {"-1.7976931348623157e308", -1.7976931348623157e308}, {"2.000001", 2.000001}, {"-3.0", -3.0},
      {"23.976", 23.976}, {"0.0009", 0.0009}, {"1.0e-300", 1.0e-300}, {"1.0e-320", 0}, {"1.5e999", 0},
  };
  for (const auto& k : cases) {
    scene->ui.pbRate = 1.0;
    const std::string reply = Ask(std::string(k.rate) + " SETPBRATE1 DEPTH");
    EXPECT_EQ(reply, k.taken != 0 ? "0 " : "BADARG 0 ") << k.rate;
    EXPECT_EQ(scene->ui.pbRate, k.taken != 0 ? k.taken : 1.0) << k.rate;
  }
}

// The script menus' ids name the catalogue's entries by position; without
// an entry the command is refused rather than sent. Other ids are sent when
// the main window's menu bar holds them as it stands, and refused when
// neither an item nor an action of the main window has them.
TEST_F(ListenerCmdTest, ScriptMenuIdsWithoutAnEntryAreRefused) {
  HWND main = MainWindowRecordingCommands();
  HMENU bar = CreatePopupMenu(), sub = CreatePopupMenu();
  AddItem(sub, "Before", 51999);
  AddItem(sub, "After", 56000);
  AddItem(bar, "Scripts", 0, sub);
  SetMenu(main, bar);
  for (const char* id : {"52000", "53999", "54000", "55999"})
    for (const char* word : {" CLICKMENUID1 DEPTH", " PCLICKMENUID1 DEPTH"})
      EXPECT_EQ(Ask(id + std::string(word)), "BADARG 0 ") << id << word;
  EXPECT_EQ(Ask("MAINWINDOW 55999 CLICKMENUID2 DEPTH"), "BADARG 0 ");
  EXPECT_EQ(Ask("51998 CLICKMENUID1 56001 PCLICKMENUID1 DEPTH"), "BADARG BADARG 0 ");
  EXPECT_EQ(Ask("51999 CLICKMENUID1 56000 CLICKMENUID1"), "");
  Pump(20);
  EXPECT_EQ(commands, std::vector<WPARAM>({51999, 56000}));
  SetMenu(main, nullptr);
  DestroyMenu(bar);
  Override() = nullptr;
}

// SETSPINNER2 enters the value as typed, so the panel takes it as the
// user's; the value already shown changes nothing.
TEST_F(ListenerCmdTest, SpinnersTakeValuesAsTyped) {
  RegisterSpinner();
  HWND main = Top();
  scene->mainWindow = main;
  HWND spin = Make(CreateWindowEx(0, "Spinner", "", WS_CHILD | WS_VISIBLE, 0, 0, 80, 20, main,
                                  reinterpret_cast<HMENU>(intptr_t{40}), nullptr, nullptr));
  ASSERT_NE(SpinnerOf(spin), nullptr);
  SpinnerOf(spin)->maximum = 100;
  std::vector<WPARAM> notes;
  Override() = [&](HWND w, UINT msg, WPARAM wp, LPARAM, LRESULT*) {
    if (w == main && msg == WMU_SPINNERNOTIFY) notes.push_back(wp);
    return false;
  };
  EXPECT_EQ(Ask("MAINWINDOW 40 FINDBYID2 2.5 SETSPINNER2 DEPTH"), "0 ");
  EXPECT_DOUBLE_EQ(SpinnerOf(spin)->value, 2.5);
  EXPECT_EQ(Ask("MAINWINDOW 40 FINDBYID2 2.5 SETSPINNER2 MAINWINDOW 40 FINDBYID2 7 SETSPINNER2"), "");
  EXPECT_DOUBLE_EQ(SpinnerOf(spin)->value, 7);
  EXPECT_EQ(notes, std::vector<WPARAM>({40 | SPN_ONESHOT, 40 | SPN_ONESHOT}));
  EXPECT_EQ(Ask("MAINWINDOW 40 FINDBYID2 \"x\" SETSPINNER2 DEPTH"), "BADARG 0 ");
  EXPECT_EQ(Ask("MAINWINDOW 1.5 SETSPINNER2 DEPTH"), "WRONGTYPE 0 ");
  EXPECT_DOUBLE_EQ(SpinnerOf(spin)->value, 7);
  Override() = nullptr;
}

// Floating windows by title and by place in the list; viewport panes by
// the name of their type, in any case.
TEST_F(ListenerCmdTest, FloatingWindowsAndViewportsAreFoundByName) {
  HWND main = Top();
  scene->mainWindow = main;
  HWND floating = Top(10, 10, 100, 100, WS_OVERLAPPEDWINDOW, "Graph Float");
  HWND gone = Top(10, 10, 100, 100, WS_OVERLAPPEDWINDOW, "Gone");
  scene->floatingViewList.Add(floating);
  scene->floatingViewList.Add(gone);
  DestroyWindow(gone);
  static HWND panes[2];
  panes[0] = Child(main, 0, 0, 50, 50, WS_CHILD | WS_VISIBLE, "QmTest", 61);
  panes[1] = Child(main, 50, 0, 50, 50, WS_CHILD | WS_VISIBLE, "QmTest", 62);
  const ListenerUiHooks old = ListenerUi();
  ListenerUiHooks hooks = old;
  hooks.paneCount = [](QilI*) { return 2; };
  hooks.paneWindow = [](QilI*, int i, int* type) {
    *type = i == 0 ? 0 : 13;  // the camera view, then the first perspective view
    return panes[i];
  };
  InstallListenerUi(hooks);
  struct Case {
    const char* line;
    const char* reply;
  } cases[] = {
      {"\"graph FLOAT\" FLOATINGWINDOW1 WINDOWNAME1", "\"Graph Float\" "},
      {"\"Gone\" FLOATINGWINDOW1 ISNULLWINDOW1", "1 "},
      {"NUMFLOATINGWINDOW", "2 "},
      {"0 NTHFLOATINGWINDOW1 WINDOWNAME1", "\"Graph Float\" "},
      {"1 NTHFLOATINGWINDOW1 ISNULLWINDOW1 2 NTHFLOATINGWINDOW1 ISNULLWINDOW1 -1 NTHFLOATINGWINDOW1 ISNULLWINDOW1",
       "1 1 1 "},
      {"2147483647 NTHFLOATINGWINDOW1 ISNULLWINDOW1 DEPTH", "1 0 "},
      {"\"perspective\" VIEWPORTWINDOW1 WINDOWID1 \"Camera\" VIEWPORTWINDOW1 WINDOWID1", "62 61 "},
      {"\"Top\" VIEWPORTWINDOW1 ISNULLWINDOW1 \"Perspective B\" VIEWPORTWINDOW1 ISNULLWINDOW1", "1 1 "},
  };
  for (const Case& k : cases) EXPECT_EQ(Ask(k.line), k.reply) << k.line;
  InstallListenerUi(old);
  scene->floatingViewList.Clear();
}

// RUNSOLVER posts the solve: it runs after the reply, with the phase
// panel's flag.
TEST_F(ListenerCmdTest, TheSolverIsPostedToTheMainWindow) {
  HWND main = Top();
  scene->mainWindow = main;
  std::vector<std::pair<WPARAM, LPARAM>> solves;
  Override() = [&](HWND w, UINT msg, WPARAM wp, LPARAM lp, LRESULT*) {
    if (w == main && msg == kMsgListenerSolve) solves.push_back({wp, lp});
    return false;
  };
  scene->currentPanel = 11;
  EXPECT_EQ(Ask("2 RUNSOLVER DEPTH"), "0 ");
  EXPECT_TRUE(solves.empty()) << "posted, not sent";
  scene->currentPanel = 4;
  Ask("0 RUNSOLVER");
  Pump(20);
  EXPECT_EQ(solves, (std::vector<std::pair<WPARAM, LPARAM>>{{2, 1}, {0, 0}}));
  Override() = nullptr;
}

// A merge appends the file's scene as one undoable "File Merge"; a file
// that does not open, or a change of the client's left open, merges
// nothing.
TEST_F(ListenerCmdTest, MergingAppendsAFileAsOneUndoableChange) {
  const std::string path = user + "/merge me.qmf";
  scene->fileName.Set(path.c_str());
  ASSERT_EQ(SaveSceneFile(scene.get(), kSaveNormal), 1);
  const int trackers = scene->GetCount(A_TRACKER), undo = scene->undoable.Count();
  const std::string missing = user + "/no such.qmf";
  EXPECT_EQ(Ask("\"" + missing + "\" 1 MERGEQMF2 \"\" 1 MERGEQMF2 DEPTH"), "0 0 0 ");
  scene->Begin("Begin() at listenercmd_test");
  EXPECT_EQ(Ask("\"" + path + "\" 1 MERGEQMF2"), "0 ");
  scene->Cancel();
  EXPECT_EQ(scene->GetCount(A_TRACKER), trackers);
  EXPECT_EQ(scene->undoable.Count(), undo);
  EXPECT_EQ(Ask("\"" + path + "\" 1 MERGEQMF2 DEPTH TOPUNDONAME"), "1 0 \"File Merge\" ");
  EXPECT_EQ(scene->GetCount(A_TRACKER), 2 * trackers);
  EXPECT_EQ(scene->undoable.Count(), undo + 1);
  Str first, merged;
  scene->GetString(&first, A_TRACKER, 0, TrkF::Name);
  for (int t = trackers; t < 2 * trackers; ++t) {
    scene->GetString(&merged, A_TRACKER, t, TrkF::Name);
    EXPECT_STRNE(merged.Text(), first.Text()) << "incoming names are made unique";
  }
  EXPECT_NE(scene->lastSaveTime, 0u);
}

// A file that no reader takes.
std::string JunkImage() {
  const std::string path = TestFolder() + "/junk.bin";
  std::ofstream(path) << "not an image\n";
  return path;
}

// NEWSHOT2 makes a new untitled scene whose camera shows the file, one
// undoable unit with the aspect asked for; a file that does not open leaves
// a fresh empty scene.
TEST_F(ListenerCmdTest, NewShotsMakeAFreshSceneAsOneUnit) {
  const char* file = "empty_shot_1920_1080_1.77778_10_24";
  scene->fileName.Set("/tmp/old.qmf");
  EXPECT_EQ(Ask(std::string("\"") + file + "\" 2.0 NEWSHOT2 DEPTH"), "1 0 ");
  EXPECT_EQ(scene->GetCount(A_TRACKER), 0);
  EXPECT_NEAR(scene->GetShotAspectRef(0), 2.0, 1e-9);
  EXPECT_EQ(scene->undoable.Count(), 1);
  EXPECT_EQ(Ask("TOPUNDONAME"), "\"opened shot\" ");
  EXPECT_TRUE(scene->fileName.IsEmpty());
  EXPECT_EQ(scene->mondoDepth, 0);

  EXPECT_EQ(Ask(std::string("\"") + file + "\" 0 NEWSHOT2"), "1 ");
  EXPECT_NEAR(scene->GetShotAspectRef(0), 1.77778, 1e-4) << "the images' own aspect";

  const std::string junk = JunkImage();
  EXPECT_EQ(Ask("\"" + junk + "\" 2 NEWSHOT2"), "0 ");
  EXPECT_EQ(scene->GetSafeCount(A_SHOT), 1);
  Str image;
  if (scene->GetSafeType(A_SHOT, 0, ShotF::Name) == DT_STR) scene->GetString(&image, A_SHOT, 0, ShotF::Name);
  EXPECT_TRUE(image.IsEmpty());
  EXPECT_EQ(scene->undoable.Count(), 0);

  EXPECT_EQ(Ask(std::string("\"") + file + "\" \"" + file + "\" 0 NEWSTEREO3"), "1 ");
  EXPECT_EQ(scene->GetSafeCount(A_SHOT), 2);
  EXPECT_EQ(Ask(std::string("\"") + file + "\" \"\" 0 NEWSTEREO3 DEPTH"), "0 0 ") << "a pair needs both files";
}

// ADDSHOT2 adds a camera on the file as one unit "Add Shot"; a failed one
// takes its camera back.
TEST_F(ListenerCmdTest, AddedShotsAreOneUnitOrNothing) {
  const int objects = scene->GetCount(A_OBJ), undo = scene->undoable.Count();
  EXPECT_EQ(Ask("\"" + JunkImage() + "\" 0 ADDSHOT2"), "0 ");
  EXPECT_EQ(scene->GetCount(A_OBJ), objects);
  EXPECT_EQ(scene->undoable.Count(), undo);
  EXPECT_EQ(Ask("\"empty_shot_640_480_1.333_25_24\" 1.5 ADDSHOT2 DEPTH TOPUNDONAME"), "1 0 \"Add Shot\" ");
  EXPECT_EQ(scene->GetCount(A_OBJ), objects + 1);
  EXPECT_EQ(scene->undoable.Count(), undo + 1);
  const int shot = scene->GetInt(A_OBJ, scene->activeObject.row, ObjF::Shot);
  EXPECT_EQ(shot, scene->GetSafeCount(A_SHOT) - 1) << "the new camera is active";
  EXPECT_NEAR(scene->GetShotAspectRef(shot), 1.5, 1e-9);
  scene->Begin("Begin() at listenercmd_test");
  EXPECT_EQ(Ask("\"empty_shot_640_480_1.333_25_24\" 0 ADDSHOT2"), "0 ") << "not inside a change";
  scene->Cancel();
}

// An aspect no shot holds is refused before the scene is replaced or a
// camera added: the scene, its shots and its undo stay as they were.
TEST_F(ListenerCmdTest, NewShotsRefuseAnAspectNoShotHolds) {
  const std::string file = "\"empty_shot_640_480_1.333_25_24\" ";
  const int shots = scene->GetSafeCount(A_SHOT), undo = scene->undoable.Count();
  for (const std::string& line : {file + "-2.0 NEWSHOT2", file + "1.0e300 NEWSHOT2", file + "-1 ADDSHOT2",
                                  file + "2000000 ADDSHOT2", file + file + "-0.5 NEWSTEREO3",
                                  file + file + "1.0e7 ADDSTEREO3"}) {
    EXPECT_EQ(Ask(line + " DEPTH"), "BADARG 0 ") << line;
    EXPECT_EQ(scene->GetCount(A_TRACKER), 3) << line;
    EXPECT_EQ(scene->GetSafeCount(A_SHOT), shots) << line;
    EXPECT_EQ(scene->undoable.Count(), undo) << line;
  }
  EXPECT_EQ(Ask(file + "1.5 ADDSHOT2"), "1 ") << "an aspect a shot holds";
}

// New images and aspects for a shot inside the client's change.
TEST_F(ListenerCmdTest, ShotImagesAndAspectsChangeInsideAChange) {
  EXPECT_EQ(Ask("0 2.0 SETSHOTASPECT2 DEPTH"), "BADARG 0 ");
  scene->Begin("Begin() at listenercmd_test");
  EXPECT_EQ(Ask("0 \"empty_shot_640_480_1.333_25_24\" SETSHOTNAME2 0 SHOTWIDTH1"), "640 ");
  EXPECT_EQ(scene->GetShotFrameCount(0), 25);
  EXPECT_EQ(scene->GetInt(A_SHOT, 0, ShotF::Stop), 24);
  EXPECT_EQ(Ask("0 2.5 SETSHOTASPECT2 DEPTH"), "0 ");
  EXPECT_NEAR(scene->GetShotAspectRef(0), 2.5, 1e-9);
  EXPECT_EQ(Ask("0 0 SETSHOTASPECT2 0 -1.5 ASPECTCHANGING2 0 \"\" SETSHOTNAME2 DEPTH"), "BADARG BADARG BADARG 0 ");
  EXPECT_NEAR(scene->GetShotAspectRef(0), 2.5, 1e-9);
  scene->Accept("shot");
}

}  // namespace
