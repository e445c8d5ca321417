// Every writer of a file that may already be there, on a full disk: the old
// file stays whole, nothing is left beside it, and the failure is said.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "image/factory.h"
#include "image/ifl.h"
#include "image/imgbuffer.h"
#include "image/movieout.h"
#include "image/saveseqjob.h"
#include "image/writerchoice.h"
#include "platform/dlghook.h"
#include "platform/kernel.h"
#include "script/tests/scenescript.h"
#include "script/text/xmlnode.h"
#include "testing/testutil.h"
#include "ui/keyedit.h"
#include "ui/panels/translate.h"
#include "ui/keymgr.h"

namespace {

// What the child may write: far less than any writer below writes.
constexpr size_t kLimit = 256;

// What a message box said in the child, and the box answered.
std::string gSaid;
int Said(int, const char*, const char* text) {
  gSaid = text ? text : "";
  return IDOK;
}

std::string Long(char c) { return std::string(4000, c); }

class FullDisk : public SceneScriptTest {
protected:
  void SetUp() override {
    SceneScriptTest::SetUp();
    dir = MakeTempDir("fulldisk");
  }
  // The old file, written before the limit holds; the writer runs in a
  // child under the limit and must answer failure; the old file is then as
  // it was and the folder holds nothing else.
  void ExpectOldKept(const std::string& what, const std::string& name, const std::function<bool(const char*)>& write,
                     size_t limit = kLimit) {
    const std::string path = dir + "/" + name;
    const std::string old = "the old " + what + " " + Long('o');
    WriteTextFile(path, old);
    EXPECT_EQ(WriteUnderFileSizeLimit(limit, [&] { return write(path.c_str()); }), 0)
        << what << ": the write was not refused, or its failure not said";
    EXPECT_TRUE(ReadTextFile(path) == old) << what << ": the old file is gone";
    EXPECT_EQ(FolderNames(dir), std::vector<std::string>{name}) << what;
    std::remove(path.c_str());
  }
  // A script parsed here (its file written before the limit holds), to be
  // run in the child.
  std::unique_ptr<ScriptRun> Parsed(const std::string& script) {
    auto run = std::make_unique<ScriptRun>(0, &scene);
    EXPECT_TRUE(run->Parse(script)) << script;
    return run;
  }
  std::string dir;
};

TEST_F(FullDisk, TheKeyMapIsKeptAndTheFailureShown) {
  TheKeyMgr.BuildContextsAndNames();
  TheKeyMgr.BuildRegistry({}, {}, {});
  TheKeyMgr.ResetKeyMapToFactory();
  ASSERT_GT(TheKeyMgr.bindings.Count(), 20);
  ExpectOldKept("key map", "Quillmere_keys.txt", [](const char* path) {
    SetDialogAnswerHook(Said);
    // Failure is answered only when the box said it.
    return SaveKeyMap(TheKeyMgr, path, nullptr) ||
           gSaid.compare(0, 33, "Could not save the keyboard map t") != 0;
  });
}

// The scripts' writes: the answer is 0, or the run reports the problem.
TEST_F(FullDisk, ScriptsWritesKeepTheOldFile) {
  const std::string text = "s = \"" + Long('n') + "\" ";
  const struct {
    const char* what;
    std::string script;  // PATH stands for the file
    bool reported;       // said by a report, not the answer
  } cases[] = {
      {"Scene.WriteJSON", text + "r = Scene.WriteJSON(PATH, s)", false},
      {"Scene.YAMLwrite", text + "r = Scene.YAMLwrite(PATH, s)", false},
      {"openout", text + "r = 1 openout(PATH) s closeout()", true},
  };
  for (const auto& c : cases) {
    std::string script = c.script;
    script.replace(script.find("PATH"), 4, "\"" + dir + "/out.txt\"");
    auto run = Parsed(script);
    ExpectOldKept(c.what, "out.txt", [&](const char*) {
      run->Run();
      if (c.reported) return Reports(*run).find("Can't write output file") == std::string::npos;
      return Text(*run, "r") != "0";
    });
  }
}

TEST_F(FullDisk, AnXmlDocumentIsKept) {
  ExpectOldKept("XML document", "doc.xml", [](const char* path) {
    XmlNode* root = new XmlNode;
    root->tag.Set("Doc");
    root->text.Set(Long('x').c_str());
    const int written = root->WriteFile(path);
    root->Release();
    return written != 0;
  });
}

// Save Sequence's and the one-file writers of every image format.
TEST_F(FullDisk, EveryImageWriterKeepsTheOldFrame) {
  for (const char* ext : {"png", "dpx", "tif", "exr", "jpg", "bmp", "sgi", "tga", "cin"}) {
    ExpectOldKept(ext, std::string("frame.") + ext, [&](const char* path) {
      std::unique_ptr<BaseMovieOutput> writer(CreateMovieOutput(ext));
      if (!writer) return true;  // no writer: counted as a failure not said
      SaveSeqJob job;
      job.outputPath = path;
      job.rgb = 1;
      job.width = job.height = 64;
      job.frameRate = 24;
      if (!writer->Configure(&job)) return true;
      // Noise: no format compresses it below the limit.
      ImgBuffer* image = NewImgBuffer(64, 64, kDepth8, kDepth8);
      std::vector<uint8_t> row(3 * 64);
      uint32_t noise = 12345;
      for (int y = 0; y < 64; ++y) {
        for (uint8_t& v : row) v = static_cast<uint8_t>((noise = noise * 1103515245u + 12345u) >> 24);
        image->PutRow8(0, y, 64, row.data());
      }
      const int written = writer->WriteStill(path, image);
      delete image;
      return written != 0;
    });
  }
}

TEST_F(FullDisk, AnImageListIsKept) {
  ExpectOldKept("image list", "shot.ifl", [](const char* path) {
    IFLReader list;
    for (int i = 0; i < 40; ++i) list.AddFile(("/footage/a_long_folder_name/frame" + std::to_string(i) + ".dpx").c_str());
    return WriteIFLFile(&list, path) != 0;
  });
}

// A copy over a file (scripts' CopyFile, imported settings) and the
// translation template the user exports.
TEST_F(FullDisk, ACopyAndATemplateKeepTheOldFile) {
  const std::string source = MakeTempDir("fulldisk-source") + "/big.txt";
  WriteTextFile(source, Long('c'));
  ExpectOldKept("copy", "copied.txt", [&](const char* path) { return CopyFile(source.c_str(), path, FALSE) != 0; });
  // The template's notice line alone is longer than 16 bytes.
  ExpectOldKept("translation template", "template.csv",
                [](const char* path) { return TheTranslations.WriteTemplate(path) != 0; }, 16);
}

}  // namespace
