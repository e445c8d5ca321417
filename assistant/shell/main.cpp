// The assistant's entry.
#include "assistant/shell/parlunemain.h"
#include "platform/inherited.h"

int main(int argc, char** argv) {
  SettleInheritedState(Started::kWindowed);
  return ParluneMain(argc, argv);
}
