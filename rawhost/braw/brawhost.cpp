// brawhost: the Blackmagic RAW helper, started by the program's camera-raw
// client.
#include "rawhost/braw/bmdimp.h"
#include "rawhost/rawmain.h"

int main(int argc, char** argv) { return RawHelperMain(argc, argv, MakeAdvBmdImp); }
