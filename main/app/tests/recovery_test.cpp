// The start's sweep of what saves killed in an earlier run left: it reads
// only the program's own folders, never a recent scene's, which may be on a
// mount that no longer answers.
#include "app/recovery.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

#include "app/tests/apptest.h"
#include "core/base/replacing.h"
#include "prefs/wfprefs.h"
#include "testing/cutsave.h"
#include "testing/testutil.h"

namespace {

// A folder read that does not answer, as on a network share gone: held (for
// at most a few seconds, so a failing run ends) and noted.
std::string gAway;
bool gReadAway = false;
void HoldAtTheAwayFolder(const char* folder) {
  if (gAway != folder) return;
  gReadAway = true;
  std::mutex m;
  std::condition_variable never;
  std::unique_lock<std::mutex> hold(m);
  never.wait_for(hold, std::chrono::seconds(3));
}

TEST(KilledSavesAtStart, TheStartReadsNoRecentScenesFolder) {
  PrivateStore store;
  store.Open(MakeTempDir("recovery-user"), IDOK);
  gAway = MakeTempDir("recovery-share");
  WriteTextFile(gAway + "/shot.qmf", "a scene");
  AddToMRUList("MRU Quillmere Files", "MRUQuillmereFiles", (gAway + "/shot.qmf").c_str(), 87);
  const std::string own = SaveKilledAt(store.folder + "/keys.txt", "keys", "attributes");
  ASSERT_FALSE(own.empty());
  gReadAway = false;
  SetSweepFolderHook(HoldAtTheAwayFolder);
  RemoveKilledSavesTemporaries();
  SetSweepFolderHook(nullptr);
  EXPECT_FALSE(gReadAway) << "the start read " << gAway;
  EXPECT_NE(access((store.folder + "/" + own).c_str(), F_OK), 0) << own;
  store.Close();
}

}  // namespace
