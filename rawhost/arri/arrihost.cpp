// arrihost: the ARRIRAW helper, started by the program's camera-raw client.
#include "rawhost/arri/arri8imp.h"
#include "rawhost/rawmain.h"

int main(int argc, char** argv) { return RawHelperMain(argc, argv, arri::MakeArri8Imp); }
