// SPDX-License-Identifier: MIT
#include "platform/posix/driver_port_map.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/posix/settings_posix.h"

namespace platform::posix {
namespace {

// Checks the port map from text to answer: which line each value gives, which values are refused,
// and when StdioIsMapped finds a port on the screen. The first two tests hand their text straight
// to ParsePortMapping and need no environment. The last one sets real variables and calls
// SettingsLoad after each change, and takes every variable away again so that the next row starts
// clear.
TEST(DriverPortMapTest, ValuesGiveTheirLines) {
  struct Case {
    int com;
    const char* value;
    LineKind kind;
    const char* path;
    int fd;
    const char* host;
    const char* port;
    bool telnet;
    long lock_rate;
  };
  using K = LineKind;
  // clang-format off
  const Case cases[] = {
      {1, "",                      K::kDevice, "/dev/ttyS0",   -1, "", "", false, 0},
      {4, "",                      K::kDevice, "/dev/ttyS3",   -1, "", "", false, 0},
      {1, "/dev/ttyUSB0",          K::kDevice, "/dev/ttyUSB0", -1, "", "", false, 0},
      {2, "/dev/pts/7,lock=115200",K::kDevice, "/dev/pts/7",   -1, "", "", false, 115200},
      {1, "stdio",                 K::kStdio,  "",             -1, "", "", false, 0},
      {1, "door32",                K::kDoor32, "",             -1, "", "", false, 0},
      {1, "door32,telnet",         K::kDoor32, "",             -1, "", "", true,  0},
      {1, "fd:5",                  K::kFd,     "",              5, "", "", false, 0},
      {1, "fd:0,telnet",           K::kFd,     "",              0, "", "", true,  0},
      {1, "tcp:127.0.0.1:2323",    K::kTcp,    "",             -1, "127.0.0.1", "2323", false, 0},
      {1, "tcp:[::1]:23,telnet",   K::kTcp,    "",             -1, "::1", "23", true, 0},
      {1, "tcp:localhost:65535",   K::kTcp,    "",             -1, "localhost", "65535", false, 0},
      {1, "unix:/run/bbs/node2",   K::kUnix,   "/run/bbs/node2", -1, "", "", false, 0},
      {1, "unix:sock,telnet,lock=2400", K::kUnix, "sock",      -1, "", "", true, 2400},
  };
  // clang-format on
  for (const Case& c : cases) {
    const std::optional<PortMapping> mapping = ParsePortMapping(c.com, c.value);
    // Has to be an ASSERT: the lines below dereference mapping, which a refused value leaves
    // empty.
    ASSERT_TRUE(mapping.has_value()) << c.value;
    EXPECT_EQ(mapping->kind, c.kind) << c.value;
    EXPECT_EQ(mapping->path, c.path) << c.value;
    EXPECT_EQ(mapping->fd, c.fd) << c.value;
    EXPECT_EQ(mapping->host, c.host) << c.value;
    EXPECT_EQ(mapping->port, c.port) << c.value;
    EXPECT_EQ(mapping->telnet, c.telnet) << c.value;
    EXPECT_EQ(mapping->lock_rate, c.lock_rate) << c.value;
  }
}

// Each value breaks one rule: a missing or non-digit number, an empty host or path, a port just
// outside 1 to 65535, a rate with no speed, or an unknown or empty option.
TEST(DriverPortMapTest, MalformedValuesAreRefused) {
  for (const char* value :
       {"fd:", "fd:x", "fd:-1", "fd: 3", "tcp:", "tcp:host", "tcp::23",
        "tcp:host:0", "tcp:host:65536", "tcp:host:port", "unix:",
        "stdio,telnetx", "stdio,", "/dev/ttyS0,lock=", "/dev/ttyS0,lock=1234",
        "/dev/ttyS0,lock=-9600", "fd:3,bogus", "door32,", "door32,lock"}) {
    EXPECT_FALSE(ParsePortMapping(1, value).has_value()) << value;
  }
  // 200 characters are more than sun_path holds, so the length check refuses the path before any
  // socket call could cut it short.
  const std::string long_path = "unix:" + std::string(200, 'a');
  EXPECT_FALSE(ParsePortMapping(1, long_path).has_value());
}

TEST(DriverPortMapTest, StdioIsMappedWhenAnyComPortIsStdio) {
  // The name varies as well as the value: only FOSSIL_COM followed by a number makes a port, and
  // "stdiox" is a well-formed device path, hence false.
  struct Case {
    const char* name;
    const char* value;
    bool mapped;
  };
  // clang-format off
  const Case cases[] = {
      {"FOSSIL_COM1",   "stdio",        true},
      {"FOSSIL_COM12",  "stdio",        true},
      {"FOSSIL_COM2",   "stdio,telnet", true},
      {"FOSSIL_COM1",   "fd:9",         false},
      {"FOSSIL_COM1",   "stdiox",       false},
      {"FOSSIL_COMX",   "stdio",        false},
      {"FOSSIL_COM",    "stdio",        false},
      {"XFOSSIL_COM1",  "stdio",        false},
  };
  // clang-format on
  for (const Case& c : cases) {
    // Shows that the row before was undone; otherwise a leftover stdio could make this row pass by
    // itself.
    EXPECT_FALSE(StdioIsMapped()) << "left over before " << c.name;
    ::setenv(c.name, c.value, 1);
    SettingsLoad();
    EXPECT_EQ(StdioIsMapped(), c.mapped) << c.name << "=" << c.value;
    // Both sides are booleans: COM1 must read the value back when the row sets FOSSIL_COM1, and
    // must not for any other name, such as FOSSIL_COM12.
    EXPECT_EQ(PortMapValue(1) == c.value, std::string(c.name) == "FOSSIL_COM1");
    ::unsetenv(c.name);
    SettingsLoad();
  }
}

}  // namespace
}  // namespace platform::posix
