// SPDX-License-Identifier: MIT
#pragma once
// The text store at run time: found and opened at start-up, loaded into
// expanded memory when there is room, and the source of every module.

#include <string>
#include <string_view>

/// What TextStoreOpen found.
struct TextStoreFinding {
  enum Outcome { kNotFound, kDamaged, kOpen } outcome = kNotFound;
  std::string path;       // the file taken (kDamaged, kOpen)
  std::string looked_in;  // the places tried (kNotFound)
  long long size = 0;
};

/// Finds and opens the store file "vosk11d.ovr" (the current directory,
/// then the program's own directory, then each PATH directory; the first
/// file that opens is taken) and reads its index; says what it found and
/// ends nothing. The store is open for TextStoreLoadModule when it is kOpen.
TextStoreFinding TextStoreOpen();

/// After a kOpen TextStoreOpen: the first module whose bytes cannot be read
/// or do not match their checksum, read from the file; -1 when none.
int TextStoreFirstFailingModule();

/// TextStoreOpen, then the store loaded into expanded memory when it can,
/// its progress written on the local screen only. Ends the program with
/// exit code 1 when no file is found and 2 when the file is no store.
void TextStoreInit();

/// Brings the module (0 the foreword, 1 to 85 the papers) into the module
/// memory and returns its bytes, valid until the next call. A module that
/// cannot be read, or whose checksum does not match, is run-time error 209.
std::string_view TextStoreLoadModule(int module);

/// Gives back the module memory once its text has been shown, so that a
/// door waiting at a menu holds no copy of it; the next load takes it again.
void TextStoreReleaseModule();

/// Forgets the store: the state of a program that has not started yet.
void TextStoreReset();
