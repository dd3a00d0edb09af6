// SPDX-License-Identifier: MIT
#pragma once
// The line of the bench's reference programs, which are plain C so that
// they pay nothing for a runtime the door would not need either: standard
// output, or a TCP connection made the way the door's driver makes it (no
// delay on small writes), so the reference pays what the door pays for its
// line.

#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

/* "stdout" or "tcp:HOST:PORT" (HOST numeric); the descriptor, or -1. */
static inline int OpenReferenceLine(const char* line) {
  if (strcmp(line, "stdout") == 0) return STDOUT_FILENO;
  if (strncmp(line, "tcp:", 4) != 0) return -1;
  const char* colon = strrchr(line, ':');
  char host[64];
  const size_t host_size = (size_t)(colon - (line + 4));
  if (host_size == 0 || host_size >= sizeof host) return -1;
  memcpy(host, line + 4, host_size);
  host[host_size] = '\0';
  struct sockaddr_in address;
  memset(&address, 0, sizeof address);
  address.sin_family = AF_INET;
  address.sin_port = htons((unsigned short)strtol(colon + 1, NULL, 10));
  if (inet_pton(AF_INET, host, &address.sin_addr) != 1) return -1;
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0 ||
      connect(fd, (const struct sockaddr*)&address, sizeof address) != 0)
    return -1;
  const int on = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  return fd;
}

/* Writes all of size bytes; 0 when the line fails. */
static inline int WriteAllTo(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t put = write(fd, data, size);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return 0;
    data += put;
    size -= (size_t)put;
  }
  return 1;
}

/* Waits until the far end has closed the line. */
static inline void AwaitClose(int fd) {
  if (fd == STDOUT_FILENO) {
    /* The write end of a pipe reports POLLERR once its reader has gone. */
    struct pollfd end = {fd, 0, 0};
    while (poll(&end, 1, -1) < 0 && errno == EINTR) {
    }
    return;
  }
  for (;;) {
    char byte;
    const ssize_t got = read(fd, &byte, 1);
    if (got == 0 || (got < 0 && errno != EINTR)) return;
  }
}
