// Signals on Linux. Not yet handled: the default actions apply.

#include "platform/posix/posix_internal.h"

namespace platform::posix {

bool HangUpSignalled() { return false; }

}  // namespace platform::posix
