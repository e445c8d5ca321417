// What each command word takes from the value stack, and the check the
// dispatcher makes before a word runs: a refused word changes nothing.
#pragma once

#include <string>

struct ListenerClient;

struct ListenerWordArgs {
  // One letter per argument, the deepest first (see listenerargs.cpp); an
  // upper-case one is read and left on the stack.
  std::string kinds;
  int pops = 0;            // the arguments the word takes off
  int leaves = 0;          // the items it leaves in their place
  bool readsMore = false;  // it reads further items below them itself
};

// The arguments of command code (0 .. kListenerCommandCount - 1); none for
// another code.
ListenerWordArgs ListenerArgsOf(int code);

// True when the stack holds the word's arguments. Otherwise answers
// "BADARG ", marks the command refused, takes the arguments off (all that
// there are, when fewer) and pushes a refused item for each it would have
// left: the word is not to run.
bool ListenerArgumentsFit(ListenerClient* c, int code);
