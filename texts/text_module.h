// SPDX-License-Identifier: MIT
#pragma once
// The 86 paper text modules: the foreword (module 0) and papers 1 to 85.

#include <cstdint>
#include <string_view>

inline constexpr int kForewordModule = 0;

/// Brings the module into the module memory and shows its text through the
/// door console in text_color, page by page with the pause prompts;
/// returns when the text is done or the caller quits. A module
/// that cannot be read is run-time error 209.
void ShowTextModule(int module, std::uint16_t baud, std::uint8_t port,
                    std::string_view text_color);
