// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The four ATA logs a drive keeps of its self-tests and its errors, each read as one 512-byte
// sector: the SMART self-test log (06h) and summary error log (01h) through SMART READ LOG, and
// the first page of the extended self-test log (07h) and extended comprehensive error log (03h)
// through READ LOG EXT. Fields are little-endian at fixed byte offsets; the last byte of every
// one makes the sum of its 512 bytes 0 modulo 256.

#include <cstddef>
#include <cstdint>

namespace tovalin {

inline constexpr std::size_t kAtaLogSectorSize = 512;
inline constexpr std::size_t kAtaLogChecksumOffset = 511;

// SMART self-test log, 06h: a ring of 21 descriptors.
struct SelfTestLogLayout {
    static constexpr std::size_t kRevision = 0; // a word, 0001h
    static constexpr std::uint16_t kRevisionValue = 1;
    static constexpr std::size_t kFirstDescriptor = 2;
    static constexpr std::size_t kDescriptorSize = 24;
    static constexpr int kDescriptors = 21;
    static constexpr std::size_t kNewestIndex = 508; // 1 to 21, 0 when no test was logged
    // Within a descriptor:
    static constexpr std::size_t kType = 0; // the LBA Low the test was started with
    static constexpr std::size_t kStatus = 1;
    static constexpr std::size_t kLifetimeHours = 2; // a word
    static constexpr std::size_t kFailingLba = 5;    // 4 bytes, FFFFFFFFh when none
    static constexpr std::size_t kFailingLbaWidth = 4;
};
static_assert(SelfTestLogLayout::kFirstDescriptor +
                  SelfTestLogLayout::kDescriptors * SelfTestLogLayout::kDescriptorSize ==
              506); // then two vendor bytes and the index
static_assert(SelfTestLogLayout::kFailingLba + SelfTestLogLayout::kFailingLbaWidth <=
              SelfTestLogLayout::kDescriptorSize);

// Extended self-test log, 07h, first page: a ring of 19 descriptors with 48-bit LBAs.
struct ExtSelfTestLogLayout {
    static constexpr std::size_t kRevision = 0; // a byte, 01h
    static constexpr std::uint8_t kRevisionValue = 1;
    static constexpr std::size_t kNewestIndex = 2; // a word, 1-based, 0 when no test was logged
    static constexpr std::size_t kFirstDescriptor = 4;
    static constexpr std::size_t kDescriptorSize = 26;
    static constexpr int kDescriptors = 19;
    // Within a descriptor:
    static constexpr std::size_t kType = 0;
    static constexpr std::size_t kStatus = 1;
    static constexpr std::size_t kLifetimeHours = 2; // a word
    static constexpr std::size_t kFailingLba = 5;    // 6 bytes, FFFFFFFFFFFFh when none
    static constexpr std::size_t kFailingLbaWidth = 6;
};
static_assert(ExtSelfTestLogLayout::kFirstDescriptor +
                  ExtSelfTestLogLayout::kDescriptors * ExtSelfTestLogLayout::kDescriptorSize ==
              498); // then vendor and reserved bytes up to the checksum
static_assert(ExtSelfTestLogLayout::kFailingLba + ExtSelfTestLogLayout::kFailingLbaWidth <=
              ExtSelfTestLogLayout::kDescriptorSize);

// SMART summary error log, 01h: a ring of the last five error data structures. Each holds the
// five commands before the error (12 bytes each) and then the error itself.
struct SummaryErrorLogLayout {
    static constexpr std::size_t kRevision = 0; // a byte, 01h
    static constexpr std::uint8_t kRevisionValue = 1;
    static constexpr std::size_t kNewestIndex = 1; // 1 to 5, 0 when no error was logged
    static constexpr std::size_t kFirstStructure = 2;
    static constexpr std::size_t kStructureSize = 90;
    static constexpr int kStructures = 5;
    static constexpr std::size_t kErrorCount = 452; // a word
    // Within a structure, the registers after the error:
    static constexpr std::size_t kError = 61;
    static constexpr std::size_t kCount = 62;
    static constexpr std::size_t kLbaLow = 63;
    static constexpr std::size_t kLbaMid = 64;
    static constexpr std::size_t kLbaHigh = 65;
    static constexpr std::size_t kDevice = 66; // LBA bits 27:24 in its low nibble
    static constexpr std::size_t kStatus = 67;
    static constexpr std::size_t kState = 87;
    static constexpr std::size_t kLifetimeHours = 88; // a word
};
static_assert(SummaryErrorLogLayout::kFirstStructure +
                  SummaryErrorLogLayout::kStructures * SummaryErrorLogLayout::kStructureSize ==
              SummaryErrorLogLayout::kErrorCount);
static_assert(SummaryErrorLogLayout::kLifetimeHours + 2 == SummaryErrorLogLayout::kStructureSize);

// Extended comprehensive error log, 03h, first page: a ring of four error data structures,
// five 18-byte commands and then the error with 48-bit registers.
struct ExtErrorLogLayout {
    static constexpr std::size_t kRevision = 0; // a byte, 01h
    static constexpr std::uint8_t kRevisionValue = 1;
    // Where some drives put the index instead (the summary log's place; the word is then 0).
    static constexpr std::size_t kOldNewestIndex = 1;
    static constexpr std::size_t kNewestIndex = 2; // a word, 1-based
    static constexpr std::size_t kFirstStructure = 4;
    static constexpr std::size_t kStructureSize = 124;
    static constexpr int kStructures = 4;
    static constexpr std::size_t kErrorCount = 500; // a word
    // Within a structure, the registers after the error:
    static constexpr std::size_t kError = 91;
    static constexpr std::size_t kCount = 92;
    static constexpr std::size_t kLbaLow = 94; // then its upper byte at +1, the same for Mid, High
    static constexpr std::size_t kLbaMid = 96;
    static constexpr std::size_t kLbaHigh = 98;
    static constexpr std::size_t kDevice = 100;
    static constexpr std::size_t kStatus = 101;
    static constexpr std::size_t kState = 121;
    static constexpr std::size_t kLifetimeHours = 122; // a word
};
static_assert(ExtErrorLogLayout::kFirstStructure +
                  ExtErrorLogLayout::kStructures * ExtErrorLogLayout::kStructureSize ==
              ExtErrorLogLayout::kErrorCount);
static_assert(ExtErrorLogLayout::kLifetimeHours + 2 == ExtErrorLogLayout::kStructureSize);

// SMART READ DATA: what the drive can do with self-tests and logs.
struct SmartCapabilityLayout {
    static constexpr std::size_t kSelfTestExecution = 363;  // last outcome, tenths left
    static constexpr std::size_t kOfflineCapability = 367;  // bit 4: self-tests
    static constexpr std::size_t kErrorLogCapability = 370; // bit 0: error logging
};

} // namespace tovalin
