// vosk11d: the Federalist Papers as a BBS door.

#include "control/startup.h"

int main(int argc, char** argv) { RunDoor(argc, argv); }
