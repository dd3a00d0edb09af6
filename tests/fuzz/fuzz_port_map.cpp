// SPDX-License-Identifier: MIT
// The FOSSIL driver's port map on any setting: taken apart or refused,
// never a crash, and a setting it takes names a line it can open.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/posix/driver_port_map.h"

using platform::posix::LineKind;
using platform::posix::ParsePortMapping;
using platform::posix::PortMapping;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  const std::string value(reinterpret_cast<const char*>(data), size);
  const int com = size == 0 ? 1 : 1 + data[0] % 255;
  const std::optional<PortMapping> mapping = ParsePortMapping(com, value);
  if (!mapping) return 0;
  switch (mapping->kind) {
    case LineKind::kFd:
      if (mapping->fd < 0) __builtin_trap();
      break;
    case LineKind::kTcp:
      if (mapping->host.empty() || mapping->port.empty()) __builtin_trap();
      break;
    case LineKind::kUnix:
    case LineKind::kDevice:
      if (mapping->path.empty()) __builtin_trap();
      break;
    case LineKind::kStdio:
    case LineKind::kDoor32:
      break;
  }
  return 0;
}
