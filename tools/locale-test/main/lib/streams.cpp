/*
 * Sets the global locale from the environment, and formats a number under a named locale of its
 * own.
 */
#include <locale>
#include <sstream>

void UseDesktopLocale() { std::locale::global(std::locale("")); }
std::string Shown(double x) {
  std::ostringstream s;
  // Throws std::runtime_error if the system lacks this locale; with it, 1.5 is written "1,5".
  s.imbue(std::locale{"de_DE.UTF-8"});
  s << x;
  return s.str();
}
