/*
 * Builds a seccomp filter in memory, with one block of instructions per refused call that ends in
 * its errno, and installs it for the whole process.
 */
#include "testing/refusedcalls.h"

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>


bool RefuseCalls(const std::vector<RefusedCall>& calls) {
  std::vector<sock_filter> f;
  auto stmt = [&](uint16_t code, uint32_t k) { f.push_back(BPF_STMT(code, k)); };
  auto jump = [&](uint16_t code, uint32_t k, uint8_t yes, uint8_t no) { f.push_back(BPF_JUMP(code, k, yes, no)); };
  // Another architecture's calls pass: only this one's numbers are known.
  stmt(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch));
  jump(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0);
  stmt(BPF_RET | BPF_K, SECCOMP_RET_ALLOW);
  for (const RefusedCall& c : calls) {
    stmt(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr));
    if (c.family < 0) {
      jump(BPF_JMP | BPF_JEQ | BPF_K, static_cast<uint32_t>(c.number), 0, 1);
    } else {
      // Jump counts start from the next instruction: another call number skips the three that
      // check the family and refuse, landing on the next block.
      jump(BPF_JMP | BPF_JEQ | BPF_K, static_cast<uint32_t>(c.number), 0, 3);
      stmt(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[0]));
      jump(BPF_JMP | BPF_JEQ | BPF_K, static_cast<uint32_t>(c.family), 0, 1);
    }
    stmt(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (static_cast<uint32_t>(c.error) & SECCOMP_RET_DATA));
  }
  stmt(BPF_RET | BPF_K, SECCOMP_RET_ALLOW);
  sock_fprog program{static_cast<unsigned short>(f.size()), f.data()};
  // Without this flag the kernel takes a filter only from a process with CAP_SYS_ADMIN.
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return false;
  // With TSYNC a positive result is a failure too: the id of a thread that could not take the
  // filter.
  return syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_TSYNC, &program) == 0;
}
