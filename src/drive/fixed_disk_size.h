// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "disk_size_io.h"

#include <cstdint>

namespace tovalin {

// A disk whose size is known beforehand (recorded, answered by the helper, or made up for a
// test): the size probe's first question answers it, and there is nothing more to probe.
class FixedDiskSize final : public DiskSizeIo {
public:
    explicit FixedDiskSize(std::int64_t bytes) : m_bytes(bytes) {}
    std::optional<std::int64_t> extendedGeometrySize() override { return m_bytes; }
    std::optional<DiskGeometry> classicGeometry() override { return std::nullopt; }
    bool seek(std::int64_t) override { return false; }
    std::optional<std::size_t> read(std::span<std::uint8_t, kProbeReadSize>) override
    {
        return std::nullopt;
    }

private:
    std::int64_t m_bytes;
};

} // namespace tovalin
