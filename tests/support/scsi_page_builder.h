// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Builds SCSI log pages byte by byte (big-endian, as a drive sends them), for tests that need
// a page with exactly the parameters they describe.

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace tovalin::testing {

using Bytes = std::vector<std::uint8_t>;

// `value` as `width` big-endian bytes; past its eight bytes, zeros lead.
inline Bytes BigEndian(std::uint64_t value, std::size_t width)
{
    Bytes bytes(width);
    for (std::size_t i = 0; i < width && i < sizeof value; ++i) {
        bytes[width - 1 - i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
    return bytes;
}

class LogPageBuilder {
public:
    // A page without a subpage leaves SPF clear, as drives send such pages.
    explicit LogPageBuilder(std::uint8_t page, std::uint8_t subpage = 0)
        : m_page(page), m_subpage(subpage)
    {
    }

    // A parameter with `value` as its bytes; `length` overrides the length byte (to make one
    // that runs past the page).
    LogPageBuilder& parameter(std::uint16_t code, const Bytes& value, int length = -1)
    {
        m_body.push_back(static_cast<std::uint8_t>(code >> 8));
        m_body.push_back(static_cast<std::uint8_t>(code));
        m_body.push_back(0x02); // control: binary format, as counters are sent
        m_body.push_back(static_cast<std::uint8_t>(length < 0 ? value.size() : length));
        m_body.insert(m_body.end(), value.begin(), value.end());
        return *this;
    }

    LogPageBuilder& counter(std::uint16_t code, std::uint64_t value, std::size_t width = 4)
    {
        return parameter(code, BigEndian(value, width));
    }

    // Bytes after the parameters, inside the page.
    LogPageBuilder& raw(std::initializer_list<std::uint8_t> bytes)
    {
        m_body.insert(m_body.end(), bytes);
        return *this;
    }

    // The page: header with the body's length, then the body.
    Bytes bytes() const
    {
        Bytes page{static_cast<std::uint8_t>(m_page | (m_subpage != 0 ? 0x40 : 0)), m_subpage};
        const Bytes length = BigEndian(m_body.size(), 2);
        page.insert(page.end(), length.begin(), length.end());
        page.insert(page.end(), m_body.begin(), m_body.end());
        return page;
    }

private:
    std::uint8_t m_page;
    std::uint8_t m_subpage;
    Bytes m_body;
};

// One entry of the Self-Test Results page (10h): test code and result, segment, power-on hours,
// first failing address, sense key, ASC and ASCQ.
inline Bytes SelfTestEntryBytes(std::uint8_t code, std::uint8_t result, std::uint8_t segment,
                                std::uint16_t hours, std::uint64_t lba, std::uint8_t key,
                                std::uint8_t asc, std::uint8_t ascq)
{
    Bytes entry{static_cast<std::uint8_t>(code << 5 | result), segment};
    const Bytes h = BigEndian(hours, 2);
    const Bytes l = BigEndian(lba, 8);
    entry.insert(entry.end(), h.begin(), h.end());
    entry.insert(entry.end(), l.begin(), l.end());
    entry.insert(entry.end(), {key, asc, ascq, 0x00});
    return entry;
}

} // namespace tovalin::testing
