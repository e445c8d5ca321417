// The main of every camera-raw helper: started by the client with
// "-l PORT TAG", it connects back to 127.0.0.1:PORT and serves the client's
// requests through its decoder until the session ends. Helpers never
// upload crash reports; their folders are the program's (InitFolders).
#pragma once

#include "core/base/win32.h"

class AdvNetImpBase;
class AdvNetServer;

// Makes the helper's decoder for the server.
typedef AdvNetImpBase* (*AdvDecoderMaker)(AdvNetServer* server);
// Makes the server in its initial state (a subclass may replace replies).
typedef AdvNetServer* (*AdvServerMaker)();

// Returns 0 on every path; without an available decoder, a valid port, a
// connection, or a listener of this user it ends without serving. Without
// a server maker the server is a plain AdvNetServer.
int RawHelperMain(int argc, char** argv, AdvDecoderMaker makeDecoder,
                  AdvServerMaker makeServer = nullptr);

// The port of the last complete "-l PORT TAG" (the decimal number PORT
// begins with, 0 without one), else the default 55500. A value outside
// 1 .. 65535 comes back as it is: the caller refuses it rather than let it
// wrap.
long ParseHelperPort(int argc, char** argv);

// A TCP connection to 127.0.0.1:port whose listener belongs to this user
// (the kernel's socket table names its owner), or -1. Another user's
// listener on the port could otherwise feed the helper requests and read
// its frames.
int ConnectToClient(long port);

// The program hooks a window layer asks before a window procedure and for
// menu commands; a helper has no windows, so nothing is consumed.
bool PreTranslateKey(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result);
void RelayCommandMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
