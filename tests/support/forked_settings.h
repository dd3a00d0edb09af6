// SPDX-License-Identifier: MIT
#pragma once
// For the tests of the real platform (posix_tests): a forked copy of the
// test took the settings at the test's start, before the options'
// environment. These options have it read them again there, with the sysop
// log kept out of its output.

#include "platform/posix/settings_posix.h"
#include "tests/support/child_process.h"

inline void SettingsReadInChild(ChildOptions* options) {
  options->environment.push_back("VOSK11D_LOG=/dev/null");
  options->before_exec = [] {
    platform::posix::SettingsLoad();
    return true;
  };
}
