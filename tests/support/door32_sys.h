// SPDX-License-Identifier: MIT
#pragma once
// DOOR32.SYS as each BBS writes it for Jane Doe (user 7, node 2, 60 minutes
// left, ANSI), byte for byte: the comm type, the handle and the rate as
// each one's writer sets them, its line ends and its file name's case. A
// socket the BBS hands the door is descriptor 5 in these files, where the
// tests put it.

#include <string_view>

/// How the BBS hands the door its caller when it writes the file.
enum class Door32Line {
  kPty,     // a pseudo-terminal on standard input and output
  kSocket,  // descriptor 5, a connected socket; standard input /dev/null
};

struct Door32Fixture {
  const char* bbs;
  const char* name;  // the file's name as the BBS writes it
  std::string_view bytes;
  Door32Line line;
  const char* port_map;        // FOSSIL_COM1 as the guide gives it for that BBS
  std::string_view door_info;  // door!.inf as the door writes it
  int handle;          // what the converter hands the driver from line 2
  const char* opened;  // the sysop log's line for the line FOSSIL_COM1 gives
};

// clang-format off
inline constexpr Door32Fixture kDoor32Fixtures[] = {
    // Mystic 1.10 on Linux: comm type 2 with handle 0, which is standard
    // input, the node's pty; LF line ends.
    {"Mystic", "door32.sys",
     "2\n0\n38400\nMystic BBS\n7\nJane Doe\nJane Doe\n50\n60\n1\n2\n",
     Door32Line::kPty, "door32", "Jane Doe\r\n1\r\n38400\r\n", 0,
     "COM1 opened: FOSSIL_COM1=door32: standard input and output, a terminal (descriptor 0 is not a socket)"},
    // WWIV, DOOR32 (Socket): comm type 0 whatever the line, the raw telnet
    // socket as the handle; LF line ends; the alias in capitals.
    {"WWIV socket", "door32.sys",
     "0\n5\n38400\nWWIV\n7\nJane Doe\nJANE DOE\n50\n59\n1\n2\n",
     Door32Line::kSocket, "door32,telnet", "Jane Doe\r\n1\r\n38400\r\n", 5,
     "COM1 opened: FOSSIL_COM1=door32,telnet: descriptor 5 from the drop file, a connected socket"},
    // WWIV, STDIO: comm type 0 and a handle that is not the door's line.
    {"WWIV stdio", "door32.sys",
     "0\n6\n38400\nWWIV\n7\nJane Doe\nJANE DOE\n50\n59\n1\n2\n",
     Door32Line::kPty, "door32", "Jane Doe\r\n1\r\n38400\r\n", 6,
     "COM1 opened: FOSSIL_COM1=door32: standard input and output, a terminal (descriptor 6 is not open)"},
    // ENiGMA½ up to September 2026: constants 2, -1, 115200 and 546
    // minutes; CR LF.
    {"ENiGMA old", "door32.sys",
     "2\r\n-1\r\n115200\r\nENiGMA-BBS\r\n7\r\nJane Doe\r\nJane Doe\r\n30\r\n"
     "546\r\n1\r\n2\r\n",
     Door32Line::kPty, "door32", "Jane Doe\r\n1\r\n11520\r\n", -1,
     "COM1 opened: FOSSIL_COM1=door32: standard input and output, a terminal (the drop file names no descriptor)"},
    // ENiGMA½ from September 2026, io: stdio: comm type 0 with handle 0,
    // the real time left.
    {"ENiGMA new", "door32.sys",
     "0\r\n0\r\n115200\r\nENiGMA-BBS\r\n7\r\nJane Doe\r\nJane Doe\r\n30\r\n"
     "60\r\n1\r\n2\r\n",
     Door32Line::kPty, "door32", "Jane Doe\r\n1\r\n11520\r\n", 0,
     "COM1 opened: FOSSIL_COM1=door32: standard input and output, a terminal (descriptor 0 is not a socket)"},
    // Synchronet, Standard I/O: comm type 0, no socket (-1); upper-case
    // name, LF line ends.
    {"Synchronet standard", "DOOR32.SYS",
     "0\n-1\n38400\nSynchronet\n7\nJane Doe\nJane Doe\n50\n60\n1\n2\n",
     Door32Line::kPty, "door32", "Jane Doe\r\n1\r\n38400\r\n", -1,
     "COM1 opened: FOSSIL_COM1=door32: standard input and output, a terminal (the drop file names no descriptor)"},
    // Synchronet, Socket I/O: comm type 2, its loopback socket, telnet
    // already decoded.
    {"Synchronet socket", "DOOR32.SYS",
     "2\n5\n38400\nSynchronet\n7\nJane Doe\nJane Doe\n50\n60\n1\n2\n",
     Door32Line::kSocket, "door32", "Jane Doe\r\n1\r\n38400\r\n", 5,
     "COM1 opened: FOSSIL_COM1=door32: descriptor 5 from the drop file, a connected socket"},
    // Magicka: comm type 2 with the raw telnet socket; CR LF; the login
    // name as the alias.
    {"Magicka", "door32.sys",
     "2\r\n5\r\n38400\r\nMagickaBBS\r\n7\r\nJane Doe\r\njane\r\n10\r\n60\r\n"
     "1\r\n2\r\n",
     Door32Line::kSocket, "door32,telnet", "Jane Doe\r\n1\r\n38400\r\n", 5,
     "COM1 opened: FOSSIL_COM1=door32,telnet: descriptor 5 from the drop file, a connected socket"},
};
// clang-format on
