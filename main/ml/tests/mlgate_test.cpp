#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "ml/mloperator.h"
#include "ml/nerovahost.h"

namespace {

uint32_t Version11_7() { return 11 | 7 << 8 | 2 << 16; }
uint32_t Version14_5() { return 14 | 5 << 8; }

// The version is published once, at the first check of the process, and a
// host made behind a failing gate loads nothing.
TEST(MlGate, OldSystemIsRefusedAndPublishedOnce) {
  SetMLOSVersionSource(Version11_7);
  // Hosts on several threads check at once while plug-in threads read the
  // variable: it is written once, before anyone can read it.
  std::vector<std::thread> threads;
  std::atomic<int> refused{0};
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([&] {
      if (!CheckMLOSVersion()) ++refused;
      const char* v = std::getenv("VRL_ML_OVERRIDE_OSX_VERSION");
      if (v && std::string(v) != "11.7") refused = -100;
    });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(refused, 8);
  EXPECT_FALSE(CheckMLOSVersion());
  ASSERT_NE(std::getenv("VRL_ML_OVERRIDE_OSX_VERSION"), nullptr);
  EXPECT_STREQ(std::getenv("VRL_ML_OVERRIDE_OSX_VERSION"), "11.7");
  NerovaHost host(kNerovaLibraryFile);
  EXPECT_FALSE(host.Loaded());
  MLCallContext c;
  EXPECT_EQ(NerovaHost::CallPluginMain(&host, &c), 2);
  EXPECT_EQ(GetModelNames(&host), std::vector<std::string>{"Not Supported"});
  SetMLOSVersionSource(Version14_5);
  EXPECT_TRUE(CheckMLOSVersion());
  EXPECT_STREQ(std::getenv("VRL_ML_OVERRIDE_OSX_VERSION"), "11.7");
  SetMLOSVersionSource(nullptr);
  EXPECT_TRUE(CheckMLOSVersion());  // this system counts as 12.0
}

}  // namespace
