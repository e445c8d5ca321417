// For the tests of views: the mouse trail's breadcrumbs (those that name a
// message) collected while a `MouseTrailCrumbs` lives.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/base/crashtrail.h"
#include "ui/mouselog.h"

class MouseTrailCrumbs {
public:
  MouseTrailCrumbs() {
    Crumbs().clear();
    ResetMouseLog();
    CrashTrailHook hook;
    hook.breadcrumb = [](const char* text, int) {
      if (std::string(text).rfind("WM_", 0) == 0) Crumbs().push_back(text);
    };
    InstallCrashTrail(hook);
  }
  ~MouseTrailCrumbs() { InstallCrashTrail(CrashTrailHook{}); }
  MouseTrailCrumbs(const MouseTrailCrumbs&) = delete;
  MouseTrailCrumbs& operator=(const MouseTrailCrumbs&) = delete;

  static std::vector<std::string>& Crumbs() {
    static std::vector<std::string> crumbs;
    return crumbs;
  }
};

// A breadcrumb of `message` that names the drag value `dragging`.
inline testing::AssertionResult IsTrailCrumb(const std::string& crumb, const char* message, int dragging) {
  if (crumb.rfind(message, 0) != 0) return testing::AssertionFailure() << crumb << " is not " << message;
  if (crumb.find(" dragging " + std::to_string(dragging) + " ") == std::string::npos)
    return testing::AssertionFailure() << crumb << " does not name drag " << dragging;
  return testing::AssertionSuccess();
}
