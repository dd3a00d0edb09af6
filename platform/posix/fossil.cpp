// The FOSSIL driver on Linux. No line is mapped yet: function 04h answers
// that no driver is present.

#include "platform/fossil.h"
#include "platform/posix/posix_internal.h"

namespace platform {

std::uint16_t FossilInterrupt(const FossilRegisters& registers) {
  (void)registers;
  return 0;
}

namespace posix {

bool StdioIsMapped() { return false; }
bool StdioLineOpen() { return false; }
void FossilFlush() {}
void FossilReleaseAll() {}

}  // namespace posix
}  // namespace platform
