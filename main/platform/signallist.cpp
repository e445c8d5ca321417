#include "platform/signallist.h"

#include <vector>

namespace {
std::vector<EndSignal> BuildTable() {
  std::vector<EndSignal> table = {
      {SIGHUP, true},   {SIGINT, true},   {SIGQUIT, true},   {SIGTERM, true},  {SIGUSR1, true},
      {SIGUSR2, true},  {SIGALRM, true},  {SIGVTALRM, true}, {SIGPROF, true},  {SIGXCPU, false},
      {SIGPWR, true},   {SIGSTKFLT, true}, {SIGIO, true},
  };
  for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) table.push_back({s, true});
  return table;
}

// Never destroyed: an exit handler (a worker's assertion report delivered
// at exit) and the end signals' path ask for it after the statics built
// since the handler was registered are gone.
const std::vector<EndSignal>& Table() {
  static const auto& table = *new std::vector<EndSignal>(BuildTable());
  return table;
}
}  // namespace

const EndSignal* EndSignals(size_t* count) {
  *count = Table().size();
  return Table().data();
}

const EndSignal* FindEndSignal(int signal) {
  for (const EndSignal& s : Table())
    if (s.number == signal) return &s;
  return nullptr;
}

void AddEndSignals(sigset_t* set) {
  for (const EndSignal& s : Table()) sigaddset(set, s.number);
}

bool KeepsInheritedIgnore(int signal) { return signal == SIGHUP || signal == SIGINT || signal == SIGQUIT; }
