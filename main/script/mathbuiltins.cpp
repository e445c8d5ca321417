// The built-in functions that compute numbers ("abs" to "random"), give the
// date and time ("DateTime"), ask the user ("Message", "YesNoCancel"), run
// shell commands ("system") and end the run ("exit").
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "core/random.h"
#include "platform/dialog.h"
#include "platform/message.h"
#include "core/base/win32.h"
#include "script/builtins.h"
#include "script/builtins_pvt.h"
#include "script/listthing.h"
#include "script/tamsel.h"
#include "script/values.h"
#include "ui/dlgowner.h"

namespace {

// Script angles are in degrees: the trigonometric functions scale their argument by this, and arc
// tangents are scaled back by kToDegrees.
constexpr double kToRadians = 0.017453292519943295;
constexpr double kToDegrees = 57.29577951308232;
// Used for the initial state and again by RestartScriptRandom, so a restart repeats the sequence
// from its first number.
constexpr int32_t kScriptRandomSeed = 696590393;

// The scripts' own generator: one sequence for the whole program, the same
// every time it starts, touched by "random" alone.
constinit RRand48 TheScriptRandom = [] {
  // constinit makes the compiler compute this state, so the generator is ready before any dynamic
  // initialiser runs.
  RRand48 state{};
  state.Seed(kScriptRandomSeed);
  return state;
}();

enum MathFunction {
  kAbs, kSqrt, kSin, kCos, kTan, kAtan, kLog, kExp, kPow, kFloor, kCeil, kRound, kFmin, kFmax, kRandom
};

// `param` is the MathFunction.
TMS_BUILTIN_NUMBERED(MathLibThing, "MathLib", 0)

// Halves to the even integer; beyond the 32-bit range the rounding is done
// in double rather than through an integer that cannot hold it.
double RoundHalfEven(double x) {
  const int i = TmsToInt(x);
  // INT32_MIN is both TmsToInt's answer for "does not fit" and a valid result, so the second test
  // tells them apart. For 3e9 the rounding is done in double and gives 3e9; NaN stays NaN.
  if (i != INT32_MIN || x == INT32_MIN) return i;
  return std::nearbyint(x);
}

TmsRef* MathLibThing::Call(const char*, Tab<TmsRef*>& args, int line) {
  const int n = args.Count();
  // "random" is the one function that takes no arguments, so it is settled before the check that
  // demands a first value.
  if (param == kRandom) {
    if (n) {
      Tamsel::ExecError(interp, "bad math call argument count", line);
      return nullptr;
    }
    return NewDoubleThing(interp, line, ShuffledRandomDouble(&TheScriptRandom));
  }
  if (!n || !args[0]) {
    Tamsel::ExecError(interp, "bad math call argument count", line);
    return nullptr;
  }
  const double x = args[0]->ToDouble();
  // Extra arguments to one-argument functions are ignored; "atan" has its own limit below. A null
  // second argument counts as 0.
  const bool two = n == 2;
  const double y = two && args[1] ? args[1]->ToDouble() : 0;
  // Only reports the error; the caller goes on with y as 0, so pow(5) reports and still yields 1.
  auto needsTwo = [&](const char* message) {
    if (!two) Tamsel::ExecError(interp, message, line);
  };
  double r = 0;
  switch (param) {
    case kAbs: r = std::fabs(x); break;
    case kSqrt: r = std::sqrt(x); break;
    case kSin: r = std::sin(x * kToRadians); break;
    case kCos: r = std::cos(x * kToRadians); break;
    case kTan: r = std::tan(x * kToRadians); break;
    case kAtan:
      if (n > 2) {
        Tamsel::ExecError(interp, "bad math call argument count", line);
        return NewDoubleThing(interp, line, 0);
      }
      // "atan" and "atan2" share this case and the argument count picks the form: one argument 1
      // gives 45, the pair 1, -1 gives 135.
      r = (two ? std::atan2(x, y) : std::atan(x)) * kToDegrees;
      break;
    case kLog: r = std::log(x); break;
    case kExp: r = std::exp(x); break;
    case kPow: needsTwo("pow needs exactly 2 args"); r = std::pow(x, y); break;
    case kFloor: r = std::floor(x); break;
    case kCeil: r = std::ceil(x); break;
    case kRound: r = RoundHalfEven(x); break;
    // Comparisons with NaN are false, so here and in kFmax a NaN on either side yields x, unlike
    // std::fmin and std::fmax.
    case kFmin: needsTwo("fmin needs exactly 2 args"); r = x >= y ? y : x; break;
    case kFmax: needsTwo("fmax needs exactly 2 args"); r = x <= y ? y : x; break;
    default: break;
  }
  return NewDoubleThing(interp, line, r);
}

TMS_BUILTIN(DateTimeThing, "DateTime", 0)
TMS_BUILTIN_NUMBERED(MessageThing, "Message", 0)
TMS_BUILTIN(SystemThing, "System", 0)
TMS_BUILTIN(ExitThing, "Exit", 0)

TmsRef* DateTimeThing::Call(const char*, Tab<TmsRef*>& args, int line) {
  if (!args.Count() || !args[0]) return nullptr;
  char format[1024];
  args[0]->ToCString(format, sizeof format);
  // Forces a terminator, since strftime reads the format up to its zero byte.
  format[sizeof format - 1] = 0;
  // The flag is rounded first, so 0.4 still means local time.
  const bool utc = args.Count() >= 2 && args[1] && TmsToInt(args[1]->ToDouble()) != 0;
  const std::time_t now = std::time(nullptr);
  std::tm parts{};
  if (utc) gmtime_r(&now, &parts);
  else localtime_r(&now, &parts);
  char text[1024];
  // strftime gives 0 and leaves the buffer undefined when the text does not
  // fit: that is the empty text.
  if (!std::strftime(text, sizeof text, format, &parts)) text[0] = 0;
  return NewStringThing(interp, text, line);
}

// param 1: "YesNoCancel".
TmsRef* MessageThing::Call(const char*, Tab<TmsRef*>& args, int line) {
  const int n = args.Count();
  if (!n || n > 2 || !args[0]) return nullptr;
  const std::string caption = n == 2 && args[1] ? TmsArgText(args[1]) : std::string("Quillmere");
  const std::string text = TmsArgText(args[0]);
  // Off the main thread the box is shown without an owner window.
  const int answer = MessageBox(IsMainThread() ? GetDialogOwner() : nullptr, text.c_str(), caption.c_str(),
                                param ? MB_YESNOCANCEL | MB_ICONQUESTION : MB_OK | MB_ICONINFORMATION);
  if (!param) return nullptr;
  // Any answer other than yes or no is reported as "cancel".
  return NewStringThing(interp, answer == IDYES ? "yes" : answer == IDNO ? "no" : "cancel", line);
}

// The folder inside double quotes: the characters the shell would still
// read there are escaped, so the folder is one literal name.
void AppendQuotedFolder(std::string& line, const char* folder) {
  line += "cd \"";
  for (const char* p = folder; *p; ++p) {
    // A folder named a$b becomes cd "a\$b"; the backslash is in the set as well, so one already in
    // the name stays literal.
    if (std::strchr("\"\\$`", *p)) line += '\\';
    line += *p;
  }
  line += "\"; ";
}

// Arguments are command, folder, background flag. A count or value it cannot use yields 0 without
// starting a shell.
TmsRef* SystemThing::Call(const char*, Tab<TmsRef*>& args, int line) {
  const int n = args.Count();
  if (!n || n > 3) return NewDoubleThing(interp, line, 0);
  int background = -1;
  if (n == 3) {
    if (!args[2]) return NewDoubleThing(interp, line, 0);
    background = TmsToInt(args[2]->ToDouble());
  }
  std::string folder;
  if (n >= 2) {
    if (!args[1]) return NewDoubleThing(interp, line, 0);
    // With no buffer given, ToCString returns allocated text that has to be freed here, as for the
    // command below.
    char* text = args[1]->ToCString(nullptr, 0);
    if (text) folder = text;
    std::free(text);
  }
  char* command = args[0] ? args[0]->ToCString(nullptr, 0) : nullptr;
  if (!command || !*command) {
    std::free(command);
    return NewDoubleThing(interp, line, 0);
  }
  std::string shellLine;
  if (!folder.empty()) AppendQuotedFolder(shellLine, folder.c_str());
  shellLine += command;
  std::free(command);
  // The default of -1, like 0, keeps the command in the foreground. The ampersand follows the
  // command, so the change of folder before it still runs first.
  if (background > 0) shellLine += " &";
  const int status = std::system(shellLine.c_str());
  // Going through uint32_t keeps the result non-negative: a status of -1 reaches the script as
  // 4294967295. On POSIX this is the wait status, so exit code 1 reads as 256.
  return NewDoubleThing(interp, line, static_cast<double>(static_cast<uint32_t>(status)));
}

TmsRef* ExitThing::Call(const char*, Tab<TmsRef*>&, int) {
  // Nothing stops here: the state is only set, and the call returns normally.
  interp->flowState = Tamsel::kFlowExit;
  return nullptr;
}

}  // namespace

void RegisterMathFunctions(Tamsel* interp) {
  // Several names may share a function: "fabs" is "abs", and "atan2" is "atan", told apart by
  // argument count.
  const struct {
    const char* name;
    int function;
  } math[] = {{"abs", kAbs},     {"fabs", kAbs},   {"sqrt", kSqrt},     {"sin", kSin},     {"cos", kCos},
              {"tan", kTan},     {"atan", kAtan},  {"atan2", kAtan},    {"log", kLog},     {"exp", kExp},
              {"pow", kPow},     {"floor", kFloor}, {"ceil", kCeil},    {"round", kRound}, {"fmin", kFmin},
              {"fmax", kFmax},   {"random", kRandom}};
  for (const auto& m : math) interp->Define(m.name, new MathLibThing(interp, 0, m.function));
  interp->Define("DateTime", new DateTimeThing(interp, 0));
  interp->Define("Message", new MessageThing(interp, 0, 0));
  interp->Define("YesNoCancel", new MessageThing(interp, 0, 1));
  interp->Define("system", new SystemThing(interp, 0));
  interp->Define("exit", new ExitThing(interp, 0));
}

void RestartScriptRandom() { TheScriptRandom.Seed(kScriptRandomSeed); }
