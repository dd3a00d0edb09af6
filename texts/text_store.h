// SPDX-License-Identifier: MIT
#pragma once
// The text store at run time: found and opened at start-up, loaded into
// expanded memory when there is room, and the source of every module.

#include <string_view>

/// Finds the store file "vosk11d.ovr" (the current directory, then the
/// program's own directory, then each PATH directory; the first file that
/// opens is taken), checks it and loads it into expanded memory when it
/// can, writing its progress on the local screen only. Ends the program with
/// exit code 1 when no file is found and 2 when the file is no store.
void TextStoreInit();

/// Brings the module (0 the foreword, 1 to 85 the papers) into the module
/// memory and returns its bytes, valid until the next call. A module that
/// cannot be read, or whose checksum does not match, is run-time error 209.
std::string_view TextStoreLoadModule(int module);

/// Forgets the store: the state of a program that has not started yet.
void TextStoreReset();
