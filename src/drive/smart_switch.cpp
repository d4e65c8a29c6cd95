#include "smart_switch.h"

#include "byte_reader.h"

namespace tovalin {

bool SmartSupportedButOff(std::span<const std::uint8_t, kSectorSize> identify)
{
    const ByteReader words(identify);
    const auto valid = [&](int word) { return (words.u16(2 * word) >> 14) == 0x1; };
    const bool ata = (words.u16(0) & 0x8000) == 0;
    const bool supported = ata && valid(83) && (words.u16(2 * 82) & 0x1) != 0;
    const bool off = valid(87) && (words.u16(2 * 85) & 0x1) == 0;
    return supported && off;
}

} // namespace tovalin
