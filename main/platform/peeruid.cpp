// Who is at the other end of a loopback connection: the kernel's socket
// table (sock_diag) names the owner of the client's own socket.
#include "platform/peeruid.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

struct DiagRequest {
  nlmsghdr header;
  inet_diag_req_v2 body;
};

// Asks for the one socket with these ends; its uid or -1.
long QueryUid(const sockaddr_in& local, const sockaddr_in& remote) {
  int nl = socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
  if (nl < 0) return -1;
  timeval tv{2, 0};
  setsockopt(nl, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  DiagRequest req{};
  req.header.nlmsg_len = sizeof req;
  req.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
  req.header.nlmsg_flags = NLM_F_REQUEST;
  req.body.sdiag_family = AF_INET;
  req.body.sdiag_protocol = IPPROTO_TCP;
  req.body.idiag_states = ~0u;
  // The peer's socket: its source is our remote end.
  req.body.id.idiag_sport = remote.sin_port;
  req.body.id.idiag_dport = local.sin_port;
  req.body.id.idiag_src[0] = remote.sin_addr.s_addr;
  req.body.id.idiag_dst[0] = local.sin_addr.s_addr;
  req.body.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
  req.body.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  long uid = -1;
  if (sendto(nl, &req, sizeof req, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) == sizeof req) {
    alignas(nlmsghdr) char buf[8192];
    ssize_t n = recv(nl, buf, sizeof buf, 0);
    for (nlmsghdr* h = reinterpret_cast<nlmsghdr*>(buf); n > 0 && NLMSG_OK(h, static_cast<unsigned>(n));
         h = NLMSG_NEXT(h, n)) {
      if (h->nlmsg_type != SOCK_DIAG_BY_FAMILY) break;
      const auto* msg = static_cast<const inet_diag_msg*>(NLMSG_DATA(h));
      // A connection its listener has not accepted yet has no socket of a
      // process, and the table then names root: its owner cannot be told.
      if (msg->id.idiag_sport == remote.sin_port && msg->id.idiag_dport == local.sin_port) {
        if (msg->idiag_inode != 0) uid = static_cast<long>(msg->idiag_uid);
        break;
      }
    }
  }
  close(nl);
  return uid;
}

// The inode of the socket listening on 127.0.0.1:port, or 0.
unsigned ListeningInode(int port) {
  int nl = socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
  if (nl < 0) return 0;
  timeval tv{2, 0};
  setsockopt(nl, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  DiagRequest req{};
  req.header.nlmsg_len = sizeof req;
  req.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
  req.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
  req.body.sdiag_family = AF_INET;
  req.body.sdiag_protocol = IPPROTO_TCP;
  req.body.idiag_states = 1u << 10;  // TCP_LISTEN
  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  unsigned inode = 0;
  const uint32_t loopback = htonl(INADDR_LOOPBACK);
  if (sendto(nl, &req, sizeof req, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) ==
      sizeof req) {
    alignas(nlmsghdr) char buf[16384];
    bool done = false;
    while (!done && !inode) {
      ssize_t n = recv(nl, buf, sizeof buf, 0);
      if (n <= 0) break;
      for (nlmsghdr* h = reinterpret_cast<nlmsghdr*>(buf); NLMSG_OK(h, static_cast<unsigned>(n));
           h = NLMSG_NEXT(h, n)) {
        if (h->nlmsg_type != SOCK_DIAG_BY_FAMILY) {
          done = true;
          break;
        }
        const auto* msg = static_cast<const inet_diag_msg*>(NLMSG_DATA(h));
        const uint32_t at = msg->id.idiag_src[0];
        if (ntohs(msg->id.idiag_sport) == port && (at == loopback || at == 0)) {
          inode = msg->idiag_inode;
          break;
        }
      }
    }
  }
  close(nl);
  return inode;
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

long ListeningProcess(int port) {
  const unsigned inode = ListeningInode(port);
  if (!inode) return -1;
  const std::string wanted = "socket:[" + std::to_string(inode) + "]";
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

long ListenerPeerUid(int fd) {
  sockaddr_in local{}, remote{};
  socklen_t a = sizeof local, b = sizeof remote;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &a) != 0 || local.sin_family != AF_INET) return -1;
  if (getpeername(fd, reinterpret_cast<sockaddr*>(&remote), &b) != 0) return -1;
  return QueryUid(local, remote);
}
