// SPDX-License-Identifier: MIT
#pragma once
// The scripted expanded-memory manager: installed with room for 2048 pages
// after fake::Reset, unless a test says otherwise.

#include <cstddef>

namespace fake {

/// Back to an installed manager with 2048 free pages, no handles and no
/// failures; fake::Reset calls it.
void ResetEms();

/// Whether a manager is installed at all.
void SetEmsInstalled(bool installed);

/// How many pages the manager can still give.
void SetEmsFreePages(std::size_t pages);

/// The manager answers the page-frame request with an error.
void EmsPageFrameFails();

/// Copies into expanded memory succeed n more times; the next one fails.
/// Loading a file counts one copy for each page.
void EmsCopyInFailsAfter(int n);

/// Copies out of expanded memory succeed n more times; the next one fails.
void EmsCopyOutFailsAfter(int n);

/// Pages allocated and not given back.
std::size_t EmsPagesInUse();

}  // namespace fake
