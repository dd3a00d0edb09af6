// SPDX-License-Identifier: MIT
// The floor of the door's idle wait: nothing but the 10 ms pause of every
// key poll, a hundred times a second, until it is killed.

#include <poll.h>

int main(void) {
  for (;;) poll(0, 0, 10);
}
