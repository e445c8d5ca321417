// The program's start under a German, French or Turkish desktop: GTK's start
// comes after the program chose its locale, and must leave numbers in the C
// form while the user's language still picks the texts. Each start runs in
// a child of its own, as GTK starts once a process.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/base/localefree.h"
#include "platform/message.h"
#include "testing/localetest.h"
#include "testing/testutil.h"

namespace {

// What a start with the environment variable `variable` naming `locale`
// leaves, as "key=value" lines.
std::string StartAndDescribe(const char* variable, const char* locale) {
  for (const char* name : {"LC_ALL", "LC_NUMERIC", "LC_MESSAGES", "LANG", "LANGUAGE"}) unsetenv(name);
  setenv(variable, locale, 1);
  AdoptUserLocale();
  InitApplication(0);
  std::string out;
  out += std::string("started=") + (gtk_get_default_language() ? "yes" : "no") + "\n";
  out += std::string("numeric=") + std::setlocale(LC_NUMERIC, nullptr) + "\n";
  out += std::string("messages=") + std::setlocale(LC_MESSAGES, nullptr) + "\n";
  char printed[64];
  std::snprintf(printed, sizeof printed, "%g|%.3f", 1.25, 2.5);
  out += std::string("printed=") + printed + "\n";
  out += "read=" + std::to_string(std::strtod("0.5", nullptr) * 4) + "\n";
  return out;
}

// Runs StartAndDescribe in a child, bounded by a deadline.
std::string InChild(const char* variable, const char* locale) {
  int fds[2];
  if (pipe(fds) != 0) return "no pipe";
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    const std::string text = StartAndDescribe(variable, locale);
    ssize_t n = write(fds[1], text.data(), text.size());
    _exit(n == static_cast<ssize_t>(text.size()) ? 0 : 1);
  }
  close(fds[1]);
  std::string text;
  int status = 0;
  Within(
      60,
      [&] {
        char buf[512];
        ssize_t n;
        while ((n = read(fds[0], buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR)) {
          if (n > 0) text.append(buf, static_cast<size_t>(n));
        }
        waitpid(pid, &status, 0);
      },
      "the start in a child");
  close(fds[0]);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) text += "child failed\n";
  return text;
}

TEST(StartLocale, NumbersStayInTheCFormAndTheLanguageStaysTheUsers) {
  for (const char* locale : kTestLocales) {
    {
      ProcessLocale probe(locale);  // the machine has it
      if (!probe.Ok()) continue;
    }
    const std::string want = std::string("started=yes\nnumeric=C\nmessages=") + locale +
                             "\nprinted=1.25|2.500\nread=2.000000\n";
    // From a shell (LC_ALL) and from a desktop's launcher (LANG alone).
    for (const char* variable : {"LC_ALL", "LANG"})
      EXPECT_EQ(InChild(variable, locale), want) << variable << "=" << locale;
  }
}

}  // namespace
