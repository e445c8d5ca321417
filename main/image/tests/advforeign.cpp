// A library someone else put beside a maker's library: its constructor
// leaves the file QM_ADV_FOREIGN_MARK names, so a test sees whether a
// helper ran it.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

__attribute__((constructor)) static void LeaveMark() {
  const char* mark = std::getenv("QM_ADV_FOREIGN_MARK");
  if (!mark) return;
  const int fd = open(mark, O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  if (fd >= 0) close(fd);
}
