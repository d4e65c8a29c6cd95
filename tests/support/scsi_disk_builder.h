// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Builds a recorded SAS/SCSI disk answer by answer: its identity, its size, the log pages it
// has (listed in its supported pages as a drive lists them) and its grown defect count. What is
// not given the disk refuses, as a drive refuses a page it lacks.

#include "platform/recorded/recorded_drive_io.h"
#include "support/scsi_page_builder.h"

#include <set>
#include <string>
#include <utility>

namespace tovalin::testing {

class ScsiDiskBuilder {
public:
    ScsiDiskBuilder& identity(const std::string& vendor, const std::string& product,
                              const std::string& revision)
    {
        Bytes answer(96, ' ');
        std::fill_n(answer.begin(), 8, 0);
        answer[2] = 0x06; // SPC-4
        answer[4] = 91;
        put(answer, 8, vendor);
        put(answer, 16, product);
        put(answer, 32, revision);
        m_answers["inquiry"] = {answer, {}, {}};
        return *this;
    }

    // VPD 00h lists 80h, which holds `serial`.
    ScsiDiskBuilder& serial(const std::string& serial)
    {
        m_answers["vpd-00"] = {{0x00, 0x00, 0x00, 0x02, 0x00, 0x80}, {}, {}};
        Bytes answer{0x00, 0x80, 0x00, static_cast<std::uint8_t>(serial.size())};
        answer.insert(answer.end(), serial.begin(), serial.end());
        m_answers["vpd-80"] = {answer, {}, {}};
        return *this;
    }

    ScsiDiskBuilder& blocks(std::uint64_t count, std::uint32_t length = 512)
    {
        Bytes answer = BigEndian(count - 1, 8);
        const Bytes blockLength = BigEndian(length, 4);
        answer.insert(answer.end(), blockLength.begin(), blockLength.end());
        answer.resize(32, 0);
        m_answers["capacity"] = {answer, {}, {}};
        return *this;
    }

    // A log page as the drive answers it, listed among its supported pages.
    ScsiDiskBuilder& page(const Bytes& page)
    {
        const std::uint8_t code = page[0] & 0x3F;
        const std::uint8_t subpage = (page[0] & 0x40) != 0 ? page[1] : 0;
        m_listed.insert({code, subpage});
        m_answers[name(code, subpage)] = {page, {}, {}};
        return *this;
    }

    // The grown list's header in the long block format: `count` 8-byte entries.
    ScsiDiskBuilder& grownDefects(std::uint16_t count)
    {
        const Bytes length = BigEndian(count * 8u, 2);
        m_answers["defects"] = {{0x00, 0x0B, length[0], length[1]}, {}, {}};
        return *this;
    }

    RecordedScsi recording() const
    {
        RecordedScsi recording;
        recording.answers = m_answers;
        if (m_listed.empty()) {
            return recording; // a disk without log pages refuses LOG SENSE altogether
        }
        std::set<std::uint8_t> pages{0x00};
        bool subpages = false;
        for (const auto& [code, subpage] : m_listed) {
            pages.insert(code);
            subpages = subpages || subpage != 0;
        }
        Bytes list = LogPageBuilder(0x00).raw({}).bytes();
        list.insert(list.end(), pages.begin(), pages.end());
        list[3] = static_cast<std::uint8_t>(pages.size());
        recording.answers["log-00"] = {list, {}, {}};
        if (subpages) {
            // 00h names a page that has any subpage; 00h/FFh names each pair there is.
            Bytes pairs{0x40, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF};
            for (const auto& [code, subpage] : m_listed) {
                pairs.insert(pairs.end(), {code, subpage});
            }
            pairs[3] = static_cast<std::uint8_t>(pairs.size() - 4);
            recording.answers["log-00-ff"] = {pairs, {}, {}};
        }
        return recording;
    }

    RecordedDrive drive(std::string deviceName = {}) const
    {
        RecordedDrive drive;
        drive.scsi = recording();
        drive.deviceName = std::move(deviceName);
        return drive;
    }

private:
    static void put(Bytes& bytes, std::size_t offset, const std::string& text)
    {
        std::copy(text.begin(), text.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset));
    }

    static std::string name(std::uint8_t page, std::uint8_t subpage)
    {
        static const char* kHex = "0123456789abcdef";
        std::string text = "log-";
        text += kHex[page >> 4];
        text += kHex[page & 0x0F];
        if (subpage != 0) {
            text += '-';
            text += kHex[subpage >> 4];
            text += kHex[subpage & 0x0F];
        }
        return text;
    }

    std::map<std::string, RecordedScsiAnswer> m_answers;
    std::set<std::pair<std::uint8_t, std::uint8_t>> m_listed;
};

} // namespace tovalin::testing
