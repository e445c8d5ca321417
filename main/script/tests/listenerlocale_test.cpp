// The command connection's numbers under a locale that writes "0,5": a
// request's decimals are read and an answer's written in the C form.
#include <gtest/gtest.h>

#include <string>

#include "script/tests/listenerwordtest.h"
#include "testing/localetest.h"

namespace {

using ListenerLocaleTest = ListenerWordTest;

TEST_F(ListenerLocaleTest, TheRateIsReadAndAnsweredInTheCForm) {
  const struct {
    const char* line;
    const char* reply;
  } cases[] = {
      {"1.976 SETPBRATE1 PBRATE", "1.976000000000000e+00 "},
      {"-0.5 SETPBRATE1 PBRATE", "-5.000000000000000e-01 "},
      {"1.0 SETPBRATE1 PBRATE", "1.000000000000000e+00 "},
      // The locale's own form is no number, and a refused one sets nothing.
      {"2,5 SETPBRATE1 PBRATE", "BADARG 1.000000000000000e+00 "},
      {"1.5e999 SETPBRATE1 PBRATE", "BADARG 1.000000000000000e+00 "},
      {"1.0e-320 SETPBRATE1 PBRATE", "BADARG 1.000000000000000e+00 "},
  };
  for (const char* locale : {"C", "de_DE.UTF-8", "fr_FR.UTF-8", "tr_TR.UTF-8"}) {
    ProcessLocale in(locale);
    for (const auto& k : cases) EXPECT_EQ(Ask(k.line), k.reply) << locale << ": " << k.line;
  }
}

}  // namespace
