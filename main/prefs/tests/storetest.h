// A fresh store per test in private folders: the user folder is the test's
// own folder, the support folder a sibling, and the source variables unset.
#pragma once

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "core/folders.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "testing/testutil.h"

class StoreTest : public testing::Test {
protected:
  void SetUp() override {
    user = TestFolder();
    support = user + "/support";
    MakeDirs(support.c_str());
    oldUser = UserFolder;
    oldSupport = SupportFolder;
    UserFolder = const_cast<char*>(user.c_str());
    SupportFolder = const_cast<char*>(support.c_str());
    unsetenv(kFacilityPresetsEnv);
    unsetenv(kUserPresetsEnv);
  }
  void TearDown() override {
    DestroyStore();
    UserFolder = oldUser;
    SupportFolder = oldSupport;
    unsetenv(kFacilityPresetsEnv);
    unsetenv(kUserPresetsEnv);
  }
  static void DestroyStore() {
    delete TheWFPrefs;
    TheWFPrefs = nullptr;
    delete TheWFPStore;
    TheWFPStore = nullptr;
  }
  void Restart() {
    DestroyStore();
    WFPStore::Create();
  }
  std::string UserFile() const { return user + "/user_presets.json"; }

  std::string user, support;
  char* oldUser = nullptr;
  char* oldSupport = nullptr;
};
