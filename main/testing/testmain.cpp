// The main of every test program: the numeric locale stays "C" as in the
// program, and each run gets a private user folder and scratch folder
// (testing/scratch.h) so nothing touches the user's own files and nothing
// is left behind.
#include <gtest/gtest.h>

#include <clocale>

#include "testing/testutil.h"

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "C");
  testing::InitGoogleTest(&argc, argv);
  // Death tests re-run the binary; the fork style keeps them fast.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  UsePrivateUserFolder();
  return RUN_ALL_TESTS();
}
