// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace tovalin {

// Turns an ATA text field of IDENTIFY data (two characters per word, the first in the
// high byte) into text: every byte pair swapped, then leading and trailing characters
// 0x00 to 0x20 removed. Bytes inside the text, and bytes above 0x7F, are kept as they are.
std::string DecodeAtaString(std::span<const std::uint8_t> field);

// The same, into `text`, reusing its storage.
void DecodeAtaString(std::span<const std::uint8_t> field, std::string& text);

} // namespace tovalin
