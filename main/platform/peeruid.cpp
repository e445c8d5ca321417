// Who is at the other end of a loopback connection, and who listens on a
// port: the kernel's socket table, asked through sock_diag, or read from
// /proc/net/tcp where a sandbox refuses netlink sockets (one limited to
// unix and inet sockets does).
#include "platform/peeruid.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "core/base/localefree.h"

namespace {

// One socket of the table: its owner and inode, when found.
struct TableRow {
  long uid = -1;
  unsigned long inode = 0;
};

// The socket sought: a connection by its two ends (`listening` false), or
// the listener on 127.0.0.1 or any address at `local`'s port.
struct Sought {
  sockaddr_in local{}, remote{};
  bool listening = false;
};

constexpr uint32_t kTcpListen = 10;

struct DiagRequest {
  nlmsghdr header;
  inet_diag_req_v2 body;
};

// The four words of an IPv4 address as an IPv6 socket holds it.
void MappedAddress(uint32_t v4, uint32_t out[4]) {
  out[0] = out[1] = 0;
  out[2] = htonl(0xffff);
  out[3] = v4;
}

bool SameAddress(const uint32_t* row, int family, uint32_t v4) {
  if (family == AF_INET) return row[0] == v4;
  uint32_t mapped[4];
  MappedAddress(v4, mapped);
  return std::memcmp(row, mapped, sizeof mapped) == 0;
}

bool DiagMatches(const inet_diag_msg& msg, int family, const Sought& s) {
  if (s.listening) {
    const uint32_t loopback = htonl(INADDR_LOOPBACK);
    return msg.id.idiag_sport == s.local.sin_port &&
           (SameAddress(msg.id.idiag_src, family, loopback) || SameAddress(msg.id.idiag_src, family, 0));
  }
  return msg.id.idiag_sport == s.remote.sin_port && msg.id.idiag_dport == s.local.sin_port;
}

// Asks sock_diag for the socket of one address family: 0 (found or not), or
// the errno of what failed, when the table could not be asked.
int AskDiag(int family, const Sought& s, TableRow* row) {
  const int nl = socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
  if (nl < 0) return errno;
  timeval tv{2, 0};
  setsockopt(nl, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  DiagRequest req{};
  req.header.nlmsg_len = sizeof req;
  req.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
  req.body.sdiag_family = static_cast<uint8_t>(family);
  req.body.sdiag_protocol = IPPROTO_TCP;
  if (s.listening) {
    req.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    req.body.idiag_states = 1u << kTcpListen;
  } else {
    // The peer's socket: its source is our remote end.
    req.header.nlmsg_flags = NLM_F_REQUEST;
    req.body.idiag_states = ~0u;
    req.body.id.idiag_sport = s.remote.sin_port;
    req.body.id.idiag_dport = s.local.sin_port;
    if (family == AF_INET) {
      req.body.id.idiag_src[0] = s.remote.sin_addr.s_addr;
      req.body.id.idiag_dst[0] = s.local.sin_addr.s_addr;
    } else {
      MappedAddress(s.remote.sin_addr.s_addr, req.body.id.idiag_src);
      MappedAddress(s.local.sin_addr.s_addr, req.body.id.idiag_dst);
    }
    req.body.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
    req.body.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
  }
  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  int error = 0;
  if (sendto(nl, &req, sizeof req, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) != sizeof req) {
    error = errno ? errno : EIO;
  } else {
    alignas(nlmsghdr) char buf[16384];
    for (bool done = false; !done && row->uid < 0;) {
      ssize_t n = recv(nl, buf, sizeof buf, 0);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      for (auto* h = reinterpret_cast<nlmsghdr*>(buf); NLMSG_OK(h, static_cast<unsigned>(n)); h = NLMSG_NEXT(h, n)) {
        // The dump's end, an error (a lookup that found nothing) or the one
        // answer of a lookup: nothing more comes.
        if (h->nlmsg_type != SOCK_DIAG_BY_FAMILY || !s.listening) done = true;
        if (h->nlmsg_type != SOCK_DIAG_BY_FAMILY) break;
        const auto* msg = static_cast<const inet_diag_msg*>(NLMSG_DATA(h));
        if (!DiagMatches(*msg, family, s)) continue;
        // A connection its listener has not accepted yet has no socket of a
        // process, and the table then names root: its owner cannot be told.
        if (msg->idiag_inode != 0) {
          row->uid = static_cast<long>(msg->idiag_uid);
          row->inode = msg->idiag_inode;
        }
        done = true;
        break;
      }
    }
  }
  close(nl);
  return error;
}

// Reads one /proc/net table for the socket: 0 (found or not), or the errno
// of the open. The table prints each 32-bit word of an address as the
// host-order value of the network-order word, ports in host order.
int ReadProcTable(const char* path, int family, const Sought& s, TableRow* row) {
  std::FILE* f = std::fopen(path, "re");
  if (!f) return errno ? errno : EIO;
  auto words = [family](uint32_t v4) {
    uint32_t w[4] = {v4, 0, 0, 0};
    if (family == AF_INET6) MappedAddress(v4, w);
    char text[40];
    if (family == AF_INET) std::snprintf(text, sizeof text, "%08X", w[0]);
    else std::snprintf(text, sizeof text, "%08X%08X%08X%08X", w[0], w[1], w[2], w[3]);
    return std::string(text);
  };
  const std::string local = words(s.listening ? htonl(INADDR_LOOPBACK) : s.remote.sin_addr.s_addr);
  const std::string any = words(0);
  const std::string remote = words(s.local.sin_addr.s_addr);
  const unsigned localPort = ntohs(s.listening ? s.local.sin_port : s.remote.sin_port);
  const unsigned remotePort = ntohs(s.local.sin_port);
  char line[512];
  bool header = true;
  while (row->uid < 0 && std::fgets(line, sizeof line, f)) {
    if (std::exchange(header, false)) continue;
    char la[40], ra[40];
    unsigned lp, rp, state, owner;
    unsigned long inode;
    if (std::sscanf(line, " %*u: %39[0-9A-Fa-f]:%4X %39[0-9A-Fa-f]:%4X %X %*X:%*X %*X:%*X %*X %u %*d %lu", la, &lp,
                    ra, &rp, &state, &owner, &inode) != 7)
      continue;
    const bool match = s.listening ? state == kTcpListen && lp == localPort &&
                                         (AsciiCaseCompare(la, local.c_str()) == 0 || AsciiCaseCompare(la, any.c_str()) == 0)
                                   : lp == localPort && rp == remotePort && AsciiCaseCompare(la, local.c_str()) == 0 &&
                                         AsciiCaseCompare(ra, remote.c_str()) == 0;
    if (match && inode != 0) {
      row->uid = static_cast<long>(owner);
      row->inode = inode;
    }
  }
  std::fclose(f);
  return 0;
}

// The socket from the kernel's table; *error the errno of the last way
// that failed when no way could be taken (0 when one could, found or not).
TableRow FindSocket(const Sought& s, int* error) {
  TableRow row;
  int failed = 0;
  for (int family : {AF_INET, AF_INET6}) {
    const int e = AskDiag(family, s, &row);
    if (row.uid >= 0) break;
    if (e) failed = e;
  }
  if (row.uid < 0 && failed) {
    // Netlink refused: the tables /proc prints, if this sandbox shows them.
    const int v4 = ReadProcTable("/proc/net/tcp", AF_INET, s, &row);
    const int v6 = row.uid < 0 ? ReadProcTable("/proc/net/tcp6", AF_INET6, s, &row) : 0;
    if (row.uid >= 0 || v4 == 0 || v6 == 0) failed = 0;  // else netlink's refusal says it
  }
  if (error) *error = failed;
  return row;
}

bool HoldsSocket(const char* pid, const std::string& wanted) {
  const std::string fds = std::string("/proc/") + pid + "/fd";
  DIR* dir = opendir(fds.c_str());
  if (!dir) return false;
  bool holds = false;
  char target[64];
  while (const dirent* e = readdir(dir)) {
    if (e->d_name[0] == '.') continue;
    const ssize_t n = readlinkat(dirfd(dir), e->d_name, target, sizeof target - 1);
    if (n <= 0) continue;
    target[n] = 0;
    if (wanted == target) {
      holds = true;
      break;
    }
  }
  closedir(dir);
  return holds;
}

}  // namespace

long ListeningProcess(int port, int* error) {
  Sought s;
  s.listening = true;
  s.local.sin_port = htons(static_cast<uint16_t>(port));
  const TableRow row = FindSocket(s, error);
  if (!row.inode) return -1;
  const std::string wanted = "socket:[" + std::to_string(row.inode) + "]";
  DIR* proc = opendir("/proc");
  if (!proc) return -1;
  long found = -1;
  const long self = getpid();
  while (const dirent* e = readdir(proc)) {
    char* end = nullptr;
    const long pid = std::strtol(e->d_name, &end, 10);
    if (end == e->d_name || *end || pid == self) continue;
    if (HoldsSocket(e->d_name, wanted)) {
      found = pid;
      break;
    }
  }
  closedir(proc);
  return found;
}

long ListenerPeerUid(int fd, int* error) {
  if (error) *error = 0;
  Sought s;
  socklen_t a = sizeof s.local, b = sizeof s.remote;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&s.local), &a) != 0 || s.local.sin_family != AF_INET) return -1;
  if (getpeername(fd, reinterpret_cast<sockaddr*>(&s.remote), &b) != 0) return -1;
  return FindSocket(s, error).uid;
}

std::string PeerTableRefusedText(int error) {
  return std::string("the kernel's socket table cannot be read here (netlink sockets: ") + std::strerror(error) +
         "; /proc/net/tcp cannot be opened either)";
}
