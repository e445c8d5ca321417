// A fresh store per test in private folders: the user folder is the test's
// own folder, the support folder a sibling, and the source variables unset.
#pragma once

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "core/base/folders.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "testing/testutil.h"

// The test's own user and support folders in place of the process's, and
// the source variables unset; Leave destroys the store and puts them back.
struct PrivateStoreFolders {
  void Enter() {
    user = TestFolder();
    support = user + "/support";
    MakeDirs(support.c_str());
    oldUser = UserFolder;
    oldSupport = SupportFolder;
    UserFolder = const_cast<char*>(user.c_str());
    SupportFolder = const_cast<char*>(support.c_str());
    // The program's start sets UserFolder from this variable, and the write
    // path reads the variable itself.
    const char* env = std::getenv("QUILLMERE_USER_FOLDER");
    oldUserEnv = env ? env : "";
    setenv("QUILLMERE_USER_FOLDER", user.c_str(), 1);
    unsetenv(kFacilityPresetsEnv);
    unsetenv(kUserPresetsEnv);
  }
  void Leave() {
    DestroyStore();
    UserFolder = oldUser;
    SupportFolder = oldSupport;
    setenv("QUILLMERE_USER_FOLDER", oldUserEnv.c_str(), 1);
    unsetenv(kFacilityPresetsEnv);
    unsetenv(kUserPresetsEnv);
  }
  static void DestroyStore() {
    delete TheWFPrefs;
    TheWFPrefs = nullptr;
    delete TheWFPStore;
    TheWFPStore = nullptr;
  }

  std::string UserFile() const { return user + "/user_presets.json"; }

  std::string user, support, oldUserEnv;
  char* oldUser = nullptr;
  char* oldSupport = nullptr;
};

class StoreTest : public testing::Test, public PrivateStoreFolders {
protected:
  void SetUp() override { Enter(); }
  void TearDown() override { Leave(); }
  void Restart() {
    DestroyStore();
    WFPStore::Create();
  }
};
