// File-name tags: environment variables, the fixed tags from the scene, its
// shots and the folder preferences, the nesting limit, and folder
// resolution.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "image/reader.h"
#include "prefs/tests/storetest.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "scene/shots/shotimages.h"
#include "script/filetags.h"

namespace {

// A reader that only names its frames.
class NamingReader : public Reader {
public:
  explicit NamingReader(const char* first) : first(first) {}
  int Open(Str*) override { return 1; }
  int Width() override { return 8; }
  int Height() override { return 8; }
  double FrameRate() override { return 24; }
  double ImageAspect() override { return 1; }
  int FrameCount() override { return 10; }
  int TypeCode() override { return 0; }
  ImgBuffer* ReadFrame(int, const ReadOptions*) override { return nullptr; }
  // The name is a malloc'd copy, which its receiver has to free.
  char* GetFrameFileName(int) override { return strdup(first); }
  const char* first;
};

class FileTagsTest : public StoreTest {
protected:
  void SetUp() override {
    StoreTest::SetUp();
    WFPStore::Create();
    scene = std::make_unique<QilI>(1);
    NewScene(scene.get());
    scene->FlushUndo();
    setenv("HOME", home, 1);
  }
  void TearDown() override {
    // The scene goes before the base fixture takes down its own state.
    scene.reset();
    if (oldHome.empty()) unsetenv("HOME"); else setenv("HOME", oldHome.c_str(), 1);
    StoreTest::TearDown();
  }
  void SetFolderPref(const char* name, const char* value) {
    TheWFPStore->Begin(WFP_BEGIN_TAG);
    TheWFPStore->GetFolderPrefs(WFSRC_USER)->PutStr(name, value, nullptr);
    TheWFPStore->Accept("test");
  }
  void SetScene(const char* shotFile, int frames, int interlace, const char* exporter) {
    scene->Begin(QM_BEGIN_TAG);
    scene->SetString(shotFile, A_SHOT, 0, ShotF::Name);
    scene->SetInt(frames, A_SHOT, 0, ShotF::FrameCount);
    scene->SetInt(interlace, A_SHOT, 0, ShotF::Interlace);
    scene->SetString(exporter, A_SCENE, ScnF::ExportType);
    scene->Accept("test");
  }
  std::string Expand(const char* tmpl) {
    // The output starts with other text to show that expansion replaces it and does not append.
    Str out("stale");
    // The last argument is the nesting depth, 0 for a template that is not inside another.
    EXPECT_TRUE(ExpandFileNameTags(scene.get(), Str(tmpl), &out, -1, 0));
    return out.Text();
  }
  std::unique_ptr<QilI> scene;
  const char* home = "/home/artist/";
  // Read while the fixture is constructed, before SetUp replaces HOME, so TearDown can restore it.
  // An empty HOME is treated like one not set.
  std::string oldHome = std::getenv("HOME") ? std::getenv("HOME") : "";
};

TEST_F(FileTagsTest, TemplatesExpandVariablesAndTagsOnce) {
  // Variables are replaced before tags, so the <SHOTNAME> this inserts is still expanded as a tag
  // and the last row gives plate.0101.
  setenv("QM_TAG_PROBE", "<SHOTNAME>", 1);  // an inserted value is not scanned again for variables
  unsetenv("QM_TAG_UNSET");
  // The exporter's name has outer blanks, a slash, a colon and an asterisk, and must come out as
  // Alembic-ABC.
  SetScene("/shots/plate.0101.dpx", 240, 0, " Alembic/ABC:* ");
  struct Case {
    const char* tmpl;
    const char* want;
  } cases[] = {
      {"<<HOME>>/x", "/home/artist//x"},
      {"a<<QM_TAG_UNSET>>b", "ab"},
      {"a<<HOME", "a<<HOME"},
      {"<<", "<<"},
      {"<home>/<HOME>/<NOPE>", "<home>//home/artist/<NOPE>"},
      {"<DOCUMENTS>|<DESKTOP>", "/home/artist/Documents|/home/artist/Desktop"},
      {"<SHOTDIR>/<SHOTNAME>", "/shots/plate.0101"},
      {"<STARTFRAME>", "000"},
      {"<EXPORTER>", "Alembic-ABC"},
      {"<SCENENAME>", "plate.0101"},  // an unsaved scene names its first shot
      {"<PROJECT>_<PROJ>", "<PROJECT>_<PROJ>"},
      {"x<SHOTNAME", "x<SHOTNAME"},
      {"<<QM_TAG_PROBE>>", "plate.0101"},
  };
  // Tags that are unknown, unclosed or in the wrong case stay as typed, while a variable that is
  // not set vanishes.
  for (const Case& c : cases) EXPECT_EQ(Expand(c.tmpl), c.want) << c.tmpl;
}

// The start frame is padded to the width of the last frame's number. 240 frames from 0 end at 239,
// giving 000. Interlace doubles the count, so 600 frames end at 1199, giving 0000. Counting from
// 1, 9 frames end at 9 and give 1, but 10 end at 10 and give 01.
TEST_F(FileTagsTest, BaseNamesAndStartFrames) {
  struct Case {
    const char* shot;
    int frames, interlace, firstIsOne;
    const char* name;
    const char* start;
  } cases[] = {
      {"/shots/clip.mov", 240, 0, 0, "clip", "000"},
      {"/shots/clip.mov", 240, 1, 0, "clip", "000"},  // 479 still has three digits
      {"/shots/clip.mov", 600, 2, 0, "clip", "0000"},
      {"/shots/clip.mov", 9, 0, 1, "clip", "1"},
      {"/shots/clip.mov", 10, 0, 1, "clip", "01"},
      {"C:\\shots\\take.0042", 5, 0, 0, "take.0042", "0"},
      {"", 1, 0, 0, "untitled", "0"},
  };
  for (const Case& c : cases) {
    SetScene(c.shot, c.frames, c.interlace, "");
    TheWFPrefs->Begin(WFP_BEGIN_TAG);
    TheWFPrefs->SetInt(c.firstIsOne, 16);
    TheWFPStore->Accept("test");
    EXPECT_EQ(Expand("<SHOTNAME>|<SCENENAME>"), std::string(c.name) + "|" + c.name) << c.shot;
    EXPECT_EQ(Expand("<STARTFRAME>"), c.start) << c.shot << " " << c.frames;
  }
}

TEST_F(FileTagsTest, TheReadersFirstFrameGivesTheStartFrameDigits) {
  SetScene("/shots/plate.####.dpx", 240, 0, "");
  NamingReader reader("/shots/plate.0101.dpx");
  ShotImages* images = new ShotImages(scene.get(), 0);
  images->reader = &reader;
  while (scene->shotImages.Count() < 1) scene->shotImages.Add(nullptr);
  ShotImages* kept = scene->shotImages[0];
  scene->shotImages[0] = images;
  // The digits come from the reader's first file name; the 240 frames alone would have given 000.
  EXPECT_EQ(Expand("<STARTFRAME>"), "0101");
  reader.first = "/shots/noframe.dpx";
  // A reader whose file name has no digits makes the tag empty, with no return to the frame count.
  EXPECT_EQ(Expand("[<STARTFRAME>]"), "[]");
  // The checks above are EXPECTs, which don't leave the test, so the swap is undone even when one
  // fails.
  scene->shotImages[0] = kept;
  // The reader is a local object, so it is detached before images is deleted.
  images->reader = nullptr;
  delete images;
}

TEST_F(FileTagsTest, FolderPreferencesNestAndASelfReferenceEnds) {
  SetScene("/shots/clip.mov", 10, 0, "");
  SetFolderPref("Exports", "<IMAGES>/out/");
  SetFolderPref("Image", "/pics");
  // A folder preference loses its trailing slash: /pics/out/ meets /<SHOTNAME> with a single
  // slash, whereas HOME keeps its own, as <<HOME>>/x showed.
  EXPECT_EQ(Expand("<EXPORTS>/<SHOTNAME>"), "/pics/out/clip");
  // The template is depth 0, and the preference is expanded at depths 1 to 11, each adding one x.
  // The reference at depth 12 is refused and adds nothing, which leaves eleven.
  SetFolderPref("Exports", "<EXPORTS>x/");
  EXPECT_EQ(Expand("[<EXPORTS>]"), "[" + std::string(11, 'x') + "]")
      << "twelve levels: the innermost reference yields nothing";
  Str out("kept");
  // Depth 12 is refused before anything is written, so the output keeps its text.
  EXPECT_FALSE(ExpandFileNameTags(scene.get(), Str("<HOME>"), &out, -1, 12));
  EXPECT_STREQ(out.Text(), "kept");
}

TEST_F(FileTagsTest, ResolveFolderPathMakesTheExpandedFolder) {
  const std::string base = user + "/deep";
  setenv("HOME", base.c_str(), 1);
  Str path("<DESKTOP>/out");
  // On success the path itself is replaced by its expanded form.
  EXPECT_EQ(ResolveFolderPath(scene.get(), &path), 1);
  EXPECT_EQ(std::string(path.Text()), base + "/Desktop/out");
  struct stat st;
  EXPECT_EQ(stat(path.Text(), &st), 0);
  Str empty("<<QM_TAG_UNSET>>");
  unsetenv("QM_TAG_UNSET");
  // A template that expands to nothing names no folder: the call answers 0 and leaves the path
  // empty.
  EXPECT_EQ(ResolveFolderPath(scene.get(), &empty), 0);
  EXPECT_TRUE(empty.IsEmpty());
  Str file((user + "/afile").c_str());
  // Creates an empty file where the next path needs a folder.
  std::fclose(std::fopen(file.Text(), "w"));
  Str under((user + "/afile/sub").c_str());
  EXPECT_EQ(ResolveFolderPath(scene.get(), &under), 0) << "a file in the way";
}

}  // namespace
