// For tests: while one lives, assertion reports throw, so a test can check
// in-process what a reported failure leaves behind.
#pragma once

#include <stdexcept>

#include "core/base/assert.h"

struct AssertThrows {
  AssertThrows() {
    AssertReportHook hook;
    hook.report = [](const char* text) { throw std::runtime_error(text); };
    InstallAssertReport(hook);
  }
  ~AssertThrows() { InstallAssertReport(AssertReportHook{}); }
  AssertThrows(const AssertThrows&) = delete;
  AssertThrows& operator=(const AssertThrows&) = delete;
};
