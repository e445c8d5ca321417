// The assistant's entry.
#include "assistant/shell/parlunemain.h"

int main(int argc, char** argv) { return ParluneMain(argc, argv); }
