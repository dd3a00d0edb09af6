// SPDX-License-Identifier: MIT
#pragma once
// The options a Linux program answers, looked at before anything else runs
// (the self-check, the text store, the keyword): the door's own command
// line is one keyword, and a BBS passes nothing that starts with "-".

/// --help or -h: the usage in Linux form; --version or -V: the version;
/// --check [KEYWORD]: RunCheck; for the launcher, --setting NAME: the
/// setting's value, and --sysop-log LINE: the line written to the sysop
/// log. Each
/// is written on standard output and ends the program with exit code 0.
/// Anything else returns: it is the door's keyword, or the usage screen's
/// to show.
void AnswerOptions();
