/*
 * The command line is read in one pass: ParseParluneOptions looks each word up in a fixed table,
 * checks that enough words follow and hands them to Take, which converts and stores them. A
 * refusal goes through Say and the pass continues, except that an option short of its words ends
 * it. When an option is repeated, the later accepted value wins. Separately, a replaceable
 * function pointer holds the routine that draws a port and PIN.
 */
#include "assistant/shell/options.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "core/base/listenerpin.h"

ParluneOptions TheParluneOptions;

namespace {
bool (*gPortDrawer)(int, std::string*) = nullptr;
}

void SetPortDrawer(bool (*draw)(int seed, std::string* why)) { gPortDrawer = draw; }

// Without a drawer this is a success that leaves *why untouched.
bool DrawPortAndPin(int seed, std::string* why) { return !gPortDrawer || gPortDrawer(seed, why); }

bool ParseNumberWord(const char* word, int* out) {
  if (!word || !*word) return false;
  const char* end = word + std::strlen(word);
  int value = 0;
  const auto [at, error] = std::from_chars(word, end, value);
  // Stopping short of the end refuses "12x", and the range error refuses 2147483648; from_chars
  // itself takes neither a leading space nor a "+".
  if (error != std::errc() || at != end) return false;
  *out = value;
  return true;
}

namespace {
void Say(ParluneOptions* out, const Str& msg) {
  std::fprintf(stderr, "Parlune: %s\n", msg.Text());
  out->problems.emplace_back(msg.Text());
}

enum class Kind { kPin, kPort, kConsole, kAt, kRun, kMin };
struct Option {
  const char* name;
  Kind kind;
  int values;  // words taken after it
};
constexpr Option kOptions[] = {
    {"-pin", Kind::kPin, 1},   {"-port", Kind::kPort, 1}, {"-l", Kind::kPort, 1},
    {"-c", Kind::kConsole, 1}, {"-at", Kind::kAt, 2},     {"-run", Kind::kRun, 1},
    {"-min", Kind::kMin, 0},
};

const Option* FindOption(const char* w) {
  for (const Option& o : kOptions)
    if (std::strcmp(w, o.name) == 0) return &o;
  return nullptr;
}

// Takes the option's values (`v`, as many as it takes), or says why not.
void Take(const Option& o, char** v, ParluneOptions* out) {
  Str msg;
  // All values are checked before any is used, so an empty second word leaves the first without
  // effect too.
  for (int k = 0; k < o.values; ++k)
    if (!*v[k]) {
      msg.Printf("%s needs a value, not an empty word: it was ignored.", o.name);
      Say(out, msg);
      return;
    }
  switch (o.kind) {
    case Kind::kPin:
      out->pin = v[0];
      return;
    case Kind::kPort:
      // Zero from ListenerPortWord means refused, and the port set earlier stays.
      if (const int port = ListenerPortWord(v[0])) {
        out->port = port;
        return;
      }
      msg.Printf("%s needs a port number from 1 to 65535, not \"%s\": it was ignored.", o.name,
                 v[0]);
      Say(out, msg);
      return;
    case Kind::kConsole:
      if (ParseNumberWord(v[0], &out->console)) return;
      msg.Printf("%s needs a whole number, not \"%s\": it was ignored.", o.name, v[0]);
      Say(out, msg);
      return;
    case Kind::kAt: {
      int x = 0, y = 0;
      // Both words are parsed into locals first, so "-at 10 abc" names "abc" in the message and
      // changes neither x nor y.
      const char* bad = !ParseNumberWord(v[0], &x) ? v[0] : !ParseNumberWord(v[1], &y) ? v[1] : nullptr;
      if (!bad) {
        out->x = x;
        out->y = y;
        return;
      }
      msg.Printf("%s needs two whole numbers, not \"%s\": it was ignored.", o.name, bad);
      Say(out, msg);
      return;
    }
    case Kind::kRun:
      out->runFile = v[0];
      return;
    case Kind::kMin:
      out->minimized = 1;
      return;
  }
}
}  // namespace

void ParseParluneOptions(int argc, char** argv, ParluneOptions* out) {
  // A "-pin" on the command line goes before it.
  if (!HandedPin().empty()) out->pin = HandedPin().c_str();
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const char* w = argv[i];
    Str msg;
    const Option* o = nullptr;
    // Just the first "--" ends the options; a second one is refused like any other word after it.
    if (!optionsEnded && std::strcmp(w, "--") == 0) {
      optionsEnded = true;
    } else if (!*w) {
      msg.Printf("An empty word (argument %d) was ignored.", i);
      Say(out, msg);
    } else if (optionsEnded || !(o = FindOption(w))) {
      msg.Printf("\"%s\" is no option of Parlune%s: it was ignored.", w,
                 optionsEnded ? " (it comes after --)" : "");
      Say(out, msg);
    } else if (i + o->values >= argc) {
      msg.Printf("%s needs %s after it: it was ignored.", w,
                 o->values > 1 ? "two values" : "a value");
      Say(out, msg);
      return;  // the words left are its own
    } else {
      Take(*o, argv + i + 1, out);
      // The values are skipped unexamined, so in "-pin -min" the second word is the PIN and not an
      // option.
      i += o->values;
    }
  }
}
