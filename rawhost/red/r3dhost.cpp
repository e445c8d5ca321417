// r3dhost: the RED R3D helper, started by the program's camera-raw client.
#include "rawhost/rawmain.h"
#include "rawhost/red/redimp.h"

int main(int argc, char** argv) { return RawHelperMain(argc, argv, MakeAdvRedImp); }
