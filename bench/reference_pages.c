// SPDX-License-Identifier: MIT
// The floor of the door's delivery: the same bytes through the same kind of
// line with the same pauses in the same places, and nothing else. It writes
// the pages one after another and reads one key from the caller between
// them.
//
//   reference_pages [--pauses N] [--end-pause MS] PAGES LINE LENGTH...
//
// PAGES holds the pages one after another; each LENGTH is one page's size.
// With --pauses the loop pauses 10 ms N times for each key, as the door's
// key polls do: once before the key is read (the poll that misses it), the
// others after. --end-pause pauses once more after the last page, as the
// door's farewell screen does.

#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include "bench/reference_line.h"

static void Pause(int milliseconds) { poll(0, 0, milliseconds); }

// The whole file in memory; NULL when it cannot be read.
static char* ReadWholeFile(const char* path, size_t* size) {
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  struct stat status;
  if (fd < 0 || fstat(fd, &status) != 0) return NULL;
  char* bytes = malloc((size_t)status.st_size + 1);
  size_t done = 0;
  while (bytes != NULL && done < (size_t)status.st_size) {
    const ssize_t got = read(fd, bytes + done, (size_t)status.st_size - done);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += (size_t)got;
  }
  close(fd);
  if (bytes == NULL || done != (size_t)status.st_size) return NULL;
  *size = done;
  return bytes;
}

int main(int argc, char** argv) {
  int pauses = 0;
  int end_pause = 0;
  for (;;) {
    if (argc > 2 && strcmp(argv[1], "--pauses") == 0) {
      pauses = atoi(argv[2]);
    } else if (argc > 2 && strcmp(argv[1], "--end-pause") == 0) {
      end_pause = atoi(argv[2]);
    } else {
      break;
    }
    argc -= 2;
    argv += 2;
  }
  if (argc < 4) return 2;
  size_t size = 0;
  char* pages = ReadWholeFile(argv[1], &size);
  if (pages == NULL) return 1;
  const int line = OpenReferenceLine(argv[2]);
  if (line < 0) return 1;
  size_t at = 0;
  for (int i = 3; i < argc; ++i) {
    const size_t length = strtoul(argv[i], NULL, 10);
    if (at + length > size || !WriteAllTo(line, pages + at, length)) return 1;
    at += length;
    if (i + 1 == argc) break;
    if (pauses > 0) Pause(10);
    char key;
    if (read(line, &key, 1) != 1) return 1;
    for (int p = 1; p < pauses; ++p) Pause(10);
  }
  if (end_pause > 0) Pause(end_pause);
  free(pages);  // the sanitizer build counts a leak as a failed run
  return 0;
}
