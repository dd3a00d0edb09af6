// The one DoorInfo record.

#include "callerinfo/door_info.h"

DoorInfoRecord DoorInfo;
