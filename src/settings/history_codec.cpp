// SPDX-License-Identifier: GPL-3.0-or-later
#include "history_codec.h"

#include <algorithm>
#include <limits>

namespace tovalin {

namespace {

// Packs lists of attribute samples into compact byte rows and applies such rows back to a list.
// Both encoders write through putAttribute, four signed numbers per attribute, and ApplyRow reads
// them in that same order through RowReader, so the two sides must change together. A row carries
// no count and no mark of its kind: it ends where its bytes end, and the caller must say whether
// it is full. Change rows hold raw differences, so they are applied in the order written, starting
// from their full row.
void putUnsigned(std::string& out, std::uint64_t number)
{
    while (number >= 0x80) {
        // The high bit says that another byte follows: 300 becomes 0xAC 0x02.
        out += static_cast<char>((number & 0x7F) | 0x80);
        number >>= 7;
    }
    out += static_cast<char>(number);
}

void putSigned(std::string& out, std::int64_t number)
{
    const auto bits = static_cast<std::uint64_t>(number);
    // Zigzag keeps small negative numbers short: 0, -1, 1, -2 become 0, 1, 2, 3. The shift is done
    // unsigned, where the top bit may drop out.
    putUnsigned(out, (bits << 1) ^ (number < 0 ? ~std::uint64_t{0} : 0));
}

class RowReader {
public:
    explicit RowReader(std::string_view row) : m_row(row) {}

    bool atEnd() const { return m_at == m_row.size(); }

    std::uint64_t nextUnsigned()
    {
        std::uint64_t number = 0;
        // Ten bytes at most, since the shift reaches 63; a tenth byte that still announces another
        // ends in the error below.
        for (int shift = 0; shift < 64; shift += 7) {
            if (atEnd()) {
                throw HistoryDataError("a history row ends in the middle of a number");
            }
            const auto byte = static_cast<unsigned char>(m_row[m_at++]);
            number |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
            if ((byte & 0x80) == 0) {
                return number;
            }
        }
        throw HistoryDataError("a history row holds a number longer than 64 bits");
    }

    std::int64_t nextSigned()
    {
        const std::uint64_t coded = nextUnsigned();
        // The right-hand mask is zero for even codes and all ones for odd ones: 3 gives 1 with
        // every bit flipped, -2.
        return static_cast<std::int64_t>((coded >> 1) ^ (~(coded & 1) + 1));
    }

    std::int32_t next32()
    {
        const std::int64_t number = nextSigned();
        if (number < std::numeric_limits<std::int32_t>::min() ||
            number > std::numeric_limits<std::int32_t>::max()) {
            throw HistoryDataError("a history row holds a value out of range");
        }
        return static_cast<std::int32_t>(number);
    }

private:
    std::string_view m_row;
    std::size_t m_at = 0;
};

void putAttribute(std::string& out, const AttributeSample& sample, std::int64_t rawBase)
{
    putSigned(out, sample.id);
    putSigned(out, sample.value);
    putSigned(out, sample.worst);
    // Wraps rather than overflows; reading adds it back the same way.
    putSigned(out, static_cast<std::int64_t>(static_cast<std::uint64_t>(sample.raw) -
                                             static_cast<std::uint64_t>(rawBase)));
}

} // namespace

bool SameAttributes(const std::vector<AttributeSample>& before,
                    const std::vector<AttributeSample>& now)
{
    // Lists of different lengths compare unequal. Values play no part, only ids and their order.
    return std::equal(
        before.begin(), before.end(), now.begin(), now.end(),
        [](const AttributeSample& a, const AttributeSample& b) { return a.id == b.id; });
}

std::string EncodeFullRow(const std::vector<AttributeSample>& now)
{
    std::string out;
    for (const AttributeSample& sample : now) {
        // Against a base of 0 the difference is the raw value itself.
        putAttribute(out, sample, 0);
    }
    return out;
}

std::string EncodeChangeRow(const std::vector<AttributeSample>& before,
                            const std::vector<AttributeSample>& now)
{
    std::string out;
    // Pairs attributes by position, so SameAttributes must hold for the two lists. When nothing
    // changed the row is empty, which ApplyRow takes as no change.
    for (std::size_t i = 0; i < now.size() && i < before.size(); ++i) {
        if (now[i] != before[i]) {
            putAttribute(out, now[i], before[i].raw);
        }
    }
    return out;
}

void ApplyRow(std::string_view row, bool full, std::vector<AttributeSample>& state)
{
    RowReader reader(row);
    // Works on a copy, so that an exception half-way through the row leaves the caller's state
    // alone.
    std::vector<AttributeSample> next = full ? std::vector<AttributeSample>() : state;
    while (!reader.atEnd()) {
        AttributeSample sample;
        sample.id = reader.next32();
        sample.value = reader.next32();
        sample.worst = reader.next32();
        const std::int64_t change = reader.nextSigned();
        if (full) {
            sample.raw = change;
            next.push_back(sample);
            continue;
        }
        const auto found = std::find_if(
            next.begin(), next.end(), [&](const AttributeSample& a) { return a.id == sample.id; });
        if (found == next.end()) {
            throw HistoryDataError("a history row changes attribute " + std::to_string(sample.id) +
                                   ", which the drive's last full row does not have");
        }
        // The stored change is added to the previous raw value: 100 and a change of -3 give 97.
        sample.raw = static_cast<std::int64_t>(static_cast<std::uint64_t>(found->raw) +
                                               static_cast<std::uint64_t>(change));
        *found = sample;
    }
    state = std::move(next);
}

} // namespace tovalin
