// Expanded memory on Linux. No manager is emulated yet.

#include "platform/posix/posix_internal.h"

namespace platform::posix {

void EmsReleaseAll() {}

}  // namespace platform::posix
