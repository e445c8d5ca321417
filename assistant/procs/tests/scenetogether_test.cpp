// Typed sentences against the main program's own listener and words: they
// save the scene under a new name, import a small OBJ, open and merge the
// saved scene, and leave the undo names and file name that show it; the
// scene's only camera is refused without a box. The session runs on a
// thread of its own while this thread serves the main loop, as in the
// program.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "assistant/engine/world.h"
#include "assistant/link/qilface.h"
#include "assistant/shell/hotstream.h"
#include "assistant/shell/options.h"
#include "mesh/objread.h"
#include "platform/dlghook.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "core/base/folders.h"
#include "scene/meshimport.h"
#include "scene/master.h"
#include "script/listenertms.h"
#include "script/tests/listeneronloop.h"

namespace {

std::atomic<int> gBoxes{0};

class SceneTogether : public ListenerOnLoopTest {
 protected:
  void SetUp() override {
    InstallListenerScriptWords();
    ListenerOnLoopTest::SetUp();
    NewScene(scene.get());
    // The program's OBJ reader, as its start-up installs it.
    MeshImporters importers;
    importers.obj = [](QilI* s, const char* path, int* mesh, int option) {
      return ReadOBJ(s, path, mesh, option) ? 1 : 0;
    };
    InstallMeshImporters(importers);
    TheParluneOptions.port = port;
    TheParluneOptions.pin = kPin;
    char dir[] = "/tmp/parlune_together.XXXXXX";
    folder = mkdtemp(dir);
    std::ofstream(folder + "/tri.obj") << "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";
    gBoxes = 0;
    previous = SetDialogAnswerHook([](int, const char*, const char*) {
      ++gBoxes;
      return 1;
    });
  }
  void TearDown() override {
    SetDialogAnswerHook(previous);
    InstallMeshImporters({});
    std::filesystem::remove_all(folder);
    ListenerOnLoopTest::TearDown();
  }
  static void Typed(RCLWorld& w, const std::string& sentence) {
    w.ProcessHot(new HotLine(kHotTyped, sentence.c_str(), 0, nullptr));
  }
  static std::string Asked(RCLWorld& w, const char* word) {
    QilFace* face = w.face;
    face->Lock();
    face->SendIdent(word);
    std::string text;
    face->NextS(text);
    face->Unlock();
    return text;
  }
  static int AskedInt(RCLWorld& w, const std::string& request) {
    QilFace* face = w.face;
    face->Lock();
    face->SendIdent(request.c_str());
    const int n = face->NextI();
    face->Unlock();
    return n;
  }
  std::string folder;
  DialogAnswerHook previous = nullptr;
};

TEST_F(SceneTogether, SentencesSaveImportOpenAndMerge) {
  OnClients([this] {
    RCLWorld w;
    ASSERT_TRUE(w.LoadXML(QM_GROUND_RULES));
    w.speechOn = 0;
    ASSERT_TRUE(w.face->Open());
    const std::string saved = folder + "/named.qmf";
    Typed(w, "save the scene as `" + saved + "`");
    EXPECT_EQ(Asked(w, "QMFFILENAME"), saved);
    EXPECT_TRUE(std::filesystem::exists(saved));
    Typed(w, "import the mesh `" + folder + "/tri.obj`");
    EXPECT_EQ(Asked(w, "TOPUNDONAME"), "Parlune: import mesh");
    EXPECT_EQ(AskedInt(w, "MESH COUNT1"), 1);
    Typed(w, "open `" + saved + "`");
    EXPECT_EQ(Asked(w, "QMFFILENAME"), saved);
    EXPECT_EQ(AskedInt(w, "MESH COUNT1"), 0) << "the saved scene had no mesh";
    Typed(w, "merge `" + saved + "`");
    EXPECT_GE(AskedInt(w, "OBJECT COUNT1"), 2) << "the merged scene's camera came in";
    EXPECT_TRUE(w.face->IsOpen());
  });
}

TEST_F(SceneTogether, TheOnlyCameraIsRefusedWithoutABox) {
  OnClients([this] {
    RCLWorld w;
    ASSERT_TRUE(w.LoadXML(QM_GROUND_RULES));
    w.speechOn = 0;
    ASSERT_TRUE(w.face->Open());
    ASSERT_EQ(AskedInt(w, "OBJECT COUNT1"), 1);
    Typed(w, "delete camera01");
    // The raw word, as any client may send it, answers 1 and asks nobody.
    QilFace* face = w.face;
    face->BeginReload();
    face->EmitI(0);
    face->SendS("OBJ");
    face->SendIdent("DELETETMS2");
    EXPECT_EQ(face->NextI(), 1);
    face->Unlock();
    EXPECT_EQ(AskedInt(w, "OBJECT COUNT1"), 1);
  });
  EXPECT_EQ(gBoxes.load(), 0);
}

// The program's preferences store, made in a user folder of the test's.
class PreferencesTogether : public SceneTogether {
 protected:
  void SetUp() override {
    SceneTogether::SetUp();
    support = folder + "/support";
    std::filesystem::create_directories(support);
    oldUser = UserFolder;
    oldSupport = SupportFolder;
    UserFolder = const_cast<char*>(folder.c_str());
    SupportFolder = const_cast<char*>(support.c_str());
    WFPStore::Create();
  }
  void TearDown() override {
    delete TheWFPrefs;
    TheWFPrefs = nullptr;
    delete TheWFPStore;
    TheWFPStore = nullptr;
    UserFolder = oldUser;
    SupportFolder = oldSupport;
    SceneTogether::TearDown();
  }
  std::string support;
  char* oldUser = nullptr;
  char* oldSupport = nullptr;
};

TEST_F(PreferencesTogether, APreferenceSetByASentenceReadsBack) {
  OnClients([] {
    RCLWorld w;
    ASSERT_TRUE(w.LoadXML(QM_GROUND_RULES));
    w.speechOn = 0;
    ASSERT_TRUE(w.face->Open());
    Typed(w, "set the tracker line width preference to 5");
    QilFace* face = w.face;
    face->Lock();
    face->SendS("thicker");
    face->SendS("PREF");
    face->SendIdent("GETTMSATTRvar");
    const TypedItem v = face->NextTyped();
    face->Unlock();
    EXPECT_EQ(v.tag, "DBL");
    EXPECT_EQ(v.number, 5);
  });
}

}  // namespace
