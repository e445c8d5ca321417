#include "rawhost/rawmain.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <thread>

#include "core/base/crashtrail.h"
#include "core/base/folders.h"
#include "image/advproto.h"
#include "panels/crashlayer/crashsetup.h"
#include "platform/inherited.h"
#include "platform/kernel.h"
#include "platform/peeruid.h"
#include "rawhost/advnet.h"
#include "rawhost/rawassert.h"

namespace {

HANDLE EndSema = nullptr;

void Breadcrumb(const char* text, int isError) {
  AddCrashCrumb("default", text, "log", isError ? "error" : "info");
}

// The crash layer with the program's settings, but no report server: a
// helper's reports stay in the user folder.
void StartCrashReporter() {
  if (sentry_init(NewProgramCrashOptions(AppBundlePath, UserFolder)) != 0) return;
  SetCrashUser(0, 0);  // no installation number reaches a helper
  InstallCrashTrail({Breadcrumb, nullptr});
}

// The other end has an owner once the client accepted the connection, which
// it does at once; it is looked up again until then, within the time the
// client itself waits for a helper.
bool ListenerIsOwn(int sock) {
  const long self = static_cast<long>(geteuid());
  for (int attempt = 0; attempt < 300; ++attempt) {
    int error = 0;
    if (ListenerPeerUid(sock, &error) == self) return true;
    // A table that cannot be read will not be readable in a moment either.
    if (error) {
      std::fprintf(stderr, "The program at the other end cannot be told to be your own: %s.\n",
                   PeerTableRefusedText(error).c_str());
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

}  // namespace

long ParseHelperPort(int argc, char** argv) {
  long port = kAdvDefaultPort;
  for (int i = 0; i < argc; ++i) {
    if (std::strcmp(argv[i], "-l") != 0 || i + 2 >= argc) continue;
    // The number the argument begins with; once past the last port it
    // stops growing, so no value wraps back into the range.
    const char* p = argv[i + 1];
    long v = 0;
    bool negative = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    for (; *p >= '0' && *p <= '9'; ++p)
      if (v <= 65535) v = v * 10 + (*p - '0');
    port = negative ? -v : v;
    i += 2;  // the tag is kept by nobody: it is neither checked nor sent back
  }
  return port;
}

int ConnectToClient(long port) {
  if (port < 1 || port > 65535) return -1;
  int sock = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (sock < 0) return -1;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
  if (connect(sock, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || !ListenerIsOwn(sock)) {
    close(sock);
    return -1;
  }
  return sock;
}

int RawHelperMain(int argc, char** argv, AdvDecoderMaker makeDecoder, AdvServerMaker makeServer) {
  SettleInheritedState(Started::kHelper);
  InitFolders(nullptr);
  InstallHelperAssertReport();
  StartCrashReporter();
  const long port = ParseHelperPort(argc, argv);
  EndSema = CreateSemaphore(nullptr, 0, 1, nullptr);
  AdvNetServer* server = makeServer ? makeServer() : new AdvNetServer;
  server->endSema = EndSema;
  try {
    server->imp = makeDecoder(server);
  } catch (const std::exception& e) {
    // A decoder that cannot start serves nothing: the helper ends unconnected.
    std::fprintf(stderr, "%s\n", e.what());
    AddBreadcrumb(e.what(), 1);
  }
  int sock = -1;
  if (server->imp && server->imp->IsAvailable()) sock = ConnectToClient(port);
  if (sock >= 0) {
    int one = 1;
    setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    server->sock = sock;
  }
  if (sock < 0 || _beginthread(AdvNetServer::CommandLoop, 0, server, "the helper's commands") != 0) {
    // Nothing to serve: here the loop's first read fails and the session
    // ends at once, deleting the decoder and releasing EndSema.
    if (sock >= 0) shutdown(sock, SHUT_RDWR);
    AdvNetServer::CommandLoop(server);
  }
  WaitForSingleObject(EndSema, INFINITE);
  sentry_close();
  return 0;
}

bool PreTranslateKey(HWND, UINT, WPARAM, LPARAM, LRESULT*) { return false; }
void RelayCommandMessage(HWND, UINT, WPARAM, LPARAM) {}
