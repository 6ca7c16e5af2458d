#include "tests/support/foreign_stream.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/fsuid.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace TS50 {

namespace {

constexpr uid_t kNobody = 65534;

}  // namespace

bool CanMakeForeignStreams() { return geteuid() == 0; }

bool MakePipeOfAnotherUser(int ends[2]) {
  if (!CanMakeForeignStreams()) return false;
  // The file-system user is the calling thread's alone, and gives a new pipe its owner.
  setfsuid(kNobody);
  const bool made = pipe2(ends, O_CLOEXEC) == 0;
  setfsuid(0);
  return made;
}

bool DropPermissionOverrideHere() {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
  if (syscall(SYS_capget, &header, data) != 0) return false;
  data[CAP_DAC_OVERRIDE / 32].effective &= ~(1u << (CAP_DAC_OVERRIDE % 32));
  return syscall(SYS_capset, &header, data) == 0;
}

}  // namespace TS50
