// The assistant's entry.
#include "assistant/shell/parlunemain.h"
#include "core/base/listenerpin.h"
#include "platform/inherited.h"

int main(int argc, char** argv) {
  // Must precede ParluneMain, whose option parsing takes HandedPin as the starting PIN.
  TakeHandedPin();
  SettleInheritedState(Started::kWindowed);
  return ParluneMain(argc, argv);
}
