// The file-dialog helpers (default extension, preselected filter, start
// folders, results into the caller's buffer) and the name templates.
#include "ui/filedlg.h"

#include <gtk/gtk.h>
#include <sys/stat.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "core/base/folders.h"
#include "platform/dlghook.h"
#include "platform/tests/dlgdrive.h"
#include "testing/testutil.h"

namespace {

// Checks template matching with a table of cases, then the helpers that work without a dialog,
// then the dialogs themselves with no user present. For a dialog test a Driver() callback is
// installed first; it acts while the dialog is open and accepts or cancels, which lets the
// blocking call return. Choices come back through the caller's path, buffer or list, and a cancel
// gives null or -1.
TEST(NameTemplates, Examples) {
  struct Case {
    const char* name;
    const char* templ;
    const char* output;
    const char* seps;
    int result;
    const char* built;
  } cases[] = {
      {"shot_012.dpx", "$A_$B.dpx", "$B-$A.exr", nullptr, 1, "012-shot.exr"},
      {"abc-1", "$A_$B", "$A/$B", nullptr, 1, "abc/1"},               // separators are not compared
      {"abc_1", "$A_$A", "$A", nullptr, 0, "$A"},                     // bound twice
      {"abc_1", "$A_$B", "$C.exr", nullptr, 0, "$C.exr"},             // unbound in the output
      {"anything", "nothing", "plain.exr", nullptr, 1, "plain.exr"},  // no "$": no match at all
      {nullptr, "$A", "plain", nullptr, 1, "plain"},
      {nullptr, "$A", "$A", nullptr, 0, "$A"},
      {"x", nullptr, "$A", nullptr, 0, "$A"},
      {"", "", "$A", nullptr, 0, "$A"},                       // matches, but A is unbound
      {"", "$A", "$A", nullptr, 0, "$A"},                     // an empty name matches only ""
      {"shot_012", "$A_$B.dpx", "$A", nullptr, 0, "$A"},      // the name ends inside the template
      {"Shot_1.dpx", "shot_$A.dpx", "$A", nullptr, 0, "$A"},  // literals compare with case
      {"a+b+c", "$A+$B+$C", "$C+$B+$A", "+", 1, "c+b+a"},     // own separators
      {"a+b+c", "$A+$B+$C", "$C$B$A", "+", 1, "$C$Ba"},       // "$C" before "$" is no variable
      {"a+b", "$A+$B", "$A", "", 0, "$A"},  // "" means the default ones: "+" is none
      {"plate.0001.exr", "$A.$F.exr", "$A_$F.png", nullptr, 1, "plate_0001.png"},
      {"v1_2", "$Ax$B", "$A", nullptr, 0, "$A"},  // $A followed by a letter: literal "$A"
  };
  for (const Case& c : cases) {
    Str out(c.output);
    EXPECT_EQ(MatchTemplateWithVars(c.name, c.templ, &out, c.seps), c.result)
        << (c.name ? c.name : "(null)") << " ~ " << (c.templ ? c.templ : "(null)");
    EXPECT_STREQ(out, c.built) << (c.name ? c.name : "(null)");
  }
}

TEST(FileDialogHelpers, DefaultExtensionAndPreselectedFilter) {
  // A filter is a run of name and pattern pairs, each string ended by a zero. The literal's own
  // terminator adds the second zero that closes the list.
  const char images[] = "Targa\0*.tga;*.tpic\0PNG\0*.png\0OpenEXR\0*.exr\0";
  Str ext;
  // The first pattern of the first pair counts: "*.tga;*.tpic" gives "tga". A "*.*" gives an empty
  // extension, and ".txt" works without the star.
  FilterDefaultExtension(images, &ext);
  EXPECT_STREQ(ext, "tga");
  FilterDefaultExtension("Any File\0*.*\0", &ext);
  EXPECT_STREQ(ext, "");
  FilterDefaultExtension("Plain\0.txt\0", &ext);
  EXPECT_STREQ(ext, "txt");
  // The index counts filters from 1. "/a/shot.EXR" matches "*.exr" without regard to case, giving
  // 3, and the default extension takes the typed spelling "EXR". Without an exact match the index
  // is 1 and the extension stays as it was. The dot in "/a.b/shot" belongs to the folder and is no
  // extension.
  struct Case {
    const char* proposed;
    int index;
    const char* defExt;
  } cases[] = {
      {"/a/shot.EXR", 3, "EXR"}, {"C:shot.png", 2, "png"},
      {"/a.b/shot", 1, "keep"},  {"shot.tga", 1, "keep"},  // "*.tga;*.tpic" is not exactly "*.tga"
      {"shot.dpx", 1, "keep"},   {"", 1, "keep"},
  };
  for (const Case& c : cases) {
    // Starting from "keep" makes an untouched default distinguishable from one that was set.
    Str def("keep");
    EXPECT_EQ(SaveFilterIndex(images, c.proposed, &def), c.index) << c.proposed;
    EXPECT_STREQ(def, c.defExt) << c.proposed;
  }
}

TEST(FileDialogHelpers, ScriptsFolderIsMadeInTheUserFolder) {
  std::string user = TestFolder();
  char* saved = UserFolder;
  std::string withSlash = user + "/";
  // The global borrows the local string's buffer, so it is restored directly after the call and
  // before the checks. The trailing slash must not be doubled in the result.
  UserFolder = const_cast<char*>(withSlash.c_str());
  Str folder;
  FolderForKind(kScriptsFolderKind, &folder);
  UserFolder = saved;
  EXPECT_STREQ(folder, (user + "/scripts").c_str());
  struct stat st;
  EXPECT_EQ(stat(folder, &st), 0);
  // An unknown kind has to overwrite the earlier result with an empty string, not leave the
  // scripts folder in it.
  FolderForKind(-5, &folder);
  EXPECT_STREQ(folder, "");
}

class FileDialogs : public DialogDriveTest {};

TEST_F(FileDialogs, StringDialogStartsInThePathsFolder) {
  std::string dir = TestFolder();
  std::string title, folder, name;
  Str path((dir + "/shot.exr").c_str());
  std::string chosen = dir + "/other/name.exr";
  // The dialog's state is copied into strings before the choice is accepted, and compared once the
  // call has returned. The starting path should have been split into its folder and "shot.exr".
  Driver() = [&](int) {
    const FileDialogState* s = OpenFileDialogState();
    title = s->title;
    folder = s->folder;
    name = s->name;
    const char* c = chosen.c_str();
    AcceptFileDialog(&c, 1);
  };
  // The path receives the full choice, while the returned pointer gives just the file name part.
  const char* file = RunFileDialogStr(1, &path, 260, "OpenEXR\0*.exr\0", "Save Plate", nullptr, -1);
  ASSERT_NE(file, nullptr);
  EXPECT_STREQ(file, "name.exr");
  EXPECT_STREQ(path, chosen.c_str());
  EXPECT_EQ(title, "Save Plate");
  EXPECT_EQ(folder, dir);
  EXPECT_EQ(name, "shot.exr");

  Driver() = [](int) { CancelCommonDialog(); };
  EXPECT_EQ(RunFileDialogStr(0, &path, 260, nullptr, "Open", nullptr, -1), nullptr);
  EXPECT_STREQ(path, chosen.c_str());  // unchanged
}

TEST_F(FileDialogs, BufferDialogCutsToTheCallersSize) {
  std::string chosen = TestFolder() + "/a/fairly/long/chosen/path/name.exr";
  Driver() = [&](int) {
    const char* c = chosen.c_str();
    AcceptFileDialog(&c, 1);
  };
  // With 20 bytes, 19 characters and the terminating zero fit, so the longer path is cut to its
  // first 19 characters.
  char path[20] = "start.exr\\";
  const char* file = RunFileDialog(0, path, sizeof path, nullptr, "Open", nullptr, -1);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(std::string(path), chosen.substr(0, 19));
}

TEST_F(FileDialogs, MultipleChoice) {
  std::string dir = TestFolder();
  std::string a = dir + "/a.exr", b = dir + "/b.exr";
  Driver() = [&](int) {
    const char* c[2] = {a.c_str(), b.c_str()};
    AcceptFileDialog(c, 2);
  };
  Tab<Str*> list;
  // A leftover entry shows that the list is replaced, not appended to: a.exr must come first.
  list.Add(new Str("stale"));
  ASSERT_EQ(RunMultiFileDialog(&list, nullptr, "Open", nullptr, -1), 2);
  EXPECT_STREQ(*list[0], a.c_str());
  EXPECT_STREQ(*list[1], b.c_str());
  // The strings in the list belong to the caller, who deletes them.
  for (Str* s : list) delete s;
  Driver() = [](int) { CancelCommonDialog(); };
  Tab<Str*> none;
  // A cancel returns -1, distinct from any count of chosen files.
  EXPECT_EQ(RunMultiFileDialog(&none, nullptr, "Open", nullptr, -1), -1);
}

}  // namespace
