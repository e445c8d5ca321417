// The assertion entry and the crash trail with nothing installed above
// them, as in a program or test built from the lower libraries alone.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "core/base/assert.h"
#include "core/base/crashtrail.h"

namespace {
std::vector<std::string> gTrail;
void KeepCrumb(const char* text, int isError) {
  gTrail.push_back((isError ? "E " : "L ") + std::string(text));
}
void KeepEvent(const char* type, const char* value) {
  gTrail.push_back(std::string(type) + ": " + value);
}

TEST(AssertEntryTest, WithoutAReportTheTextGoesToStderrAndTheProcessStops) {
  EXPECT_EXIT(AssertFailAt("x > 0", "main/core/x.cpp", 7), testing::KilledBySignal(SIGILL),
              "imminent crash detected:.x > 0 .File main/core/x.cpp Line 7 ");
}

TEST(AssertEntryTest, WithoutAnAlertTheAlertGoesToStderr) {
  testing::internal::CaptureStderr();
  AssertAlert("no memory left", "Catastrophe");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Catastrophe: no memory left\n");
}

TEST(CrashTrailTest, DropsEverythingUntilInstalledThenForwards) {
  gTrail.clear();
  AddBreadcrumb("before", 0);
  CaptureCrashEvent("Early", "nobody listens");
  InstallCrashTrail({KeepCrumb, KeepEvent});
  AddBreadcrumb("step", 0);
  AddBreadcrumb("boom", 1);
  CaptureCrashEvent("DlgStackError", "depth 1");
  InstallCrashTrail({});
  AddBreadcrumb("after", 0);
  EXPECT_EQ(gTrail, (std::vector<std::string>{"L step", "E boom", "DlgStackError: depth 1"}));
}

// The failure leaves its text as an error breadcrumb before it stops.
TEST(CrashTrailTest, AFailureWithoutAReportLeavesItsTextOnTheTrail) {
  EXPECT_EXIT(
      {
        InstallCrashTrail({[](const char* text, int isError) {
          if (isError) std::fprintf(stderr, "crumb: %s\n", text);
        }});
        AssertFail("worker boom");
      },
      testing::KilledBySignal(SIGILL), "crumb: worker boom");
}
}  // namespace
