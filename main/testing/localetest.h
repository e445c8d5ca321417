// The locales that broke numbers and names before: German and French write
// a decimal comma, Turkish folds "I" to a dotless i. tools/install-deps.sh
// makes them.
#pragma once

#include <gtest/gtest.h>

#include <clocale>
#include <string>

inline constexpr const char* kTestLocales[] = {"de_DE.UTF-8", "fr_FR.UTF-8", "tr_TR.UTF-8"};

// Every category of the process's locale set to `name` for the scope's
// lifetime, numbers included: the worst a library or a start-up could do.
// A machine without the locale fails the test rather than skipping it.
class ProcessLocale {
public:
  explicit ProcessLocale(const char* name) {
    const char* was = std::setlocale(LC_ALL, nullptr);
    saved_ = was ? was : "C";
    ok_ = std::setlocale(LC_ALL, name) != nullptr;
    EXPECT_TRUE(ok_) << "no " << name << " locale here: run tools/install-deps.sh";
  }
  ~ProcessLocale() { std::setlocale(LC_ALL, saved_.c_str()); }
  ProcessLocale(const ProcessLocale&) = delete;
  ProcessLocale& operator=(const ProcessLocale&) = delete;
  bool Ok() const { return ok_; }

private:
  std::string saved_;
  bool ok_ = false;
};
