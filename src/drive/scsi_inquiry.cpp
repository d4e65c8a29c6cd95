// SPDX-License-Identifier: GPL-3.0-or-later
#include "scsi_inquiry.h"

#include "big_endian_reader.h"
#include "scsi_layout.h"

#include <cstdio>

namespace tovalin {

namespace {

// Decodes INQUIRY answers: the standard one by fixed offsets, the VPD pages through vpdBody, which
// checks the header and hands back a view of the body. Lengths are checked before the bytes they
// cover are read, and a refusal goes into errorText with the other fields left at their defaults.
// Text fields pass through TrimScsiText, and ScsiModelText joins the vendor and product that come
// out of it.
struct StandardInquiryLayout {
    static constexpr std::size_t kPeripheral = 0;
    static constexpr std::size_t kAdditionalLength = 4;
    static constexpr std::size_t kVendor = 8;
    static constexpr std::size_t kVendorLength = 8;
    static constexpr std::size_t kProduct = 16;
    static constexpr std::size_t kProductLength = 16;
    static constexpr std::size_t kRevision = 32;
    static constexpr std::size_t kRevisionLength = 4;
    static constexpr std::size_t kTextsEnd = 36;
};
// These checks keep the three text fields without gaps up to byte 36, so the one size check in
// DecodeScsiInquiry covers them all.
static_assert(StandardInquiryLayout::kVendor + StandardInquiryLayout::kVendorLength ==
              StandardInquiryLayout::kProduct);
static_assert(StandardInquiryLayout::kProduct + StandardInquiryLayout::kProductLength ==
              StandardInquiryLayout::kRevision);
static_assert(StandardInquiryLayout::kRevision + StandardInquiryLayout::kRevisionLength ==
              StandardInquiryLayout::kTextsEnd);

// A VPD page: peripheral byte, page code, page length (2 bytes), then the page.
constexpr std::size_t kVpdHeaderSize = 4;

std::string hexByte(std::uint8_t value)
{
    char text[4];
    std::snprintf(text, sizeof text, "%02X", static_cast<unsigned>(value));
    return text;
}

// The body of VPD page `page`, or the reason there is none.
std::string vpdBody(std::span<const std::uint8_t> answer, std::uint8_t page,
                    std::span<const std::uint8_t>& body)
{
    const std::string name = "VPD page " + hexByte(page) + "h";
    // This has to come first: the page code and length read below lie inside these 4 bytes.
    if (answer.size() < kVpdHeaderSize) {
        return "The " + name + " answer is " + std::to_string(answer.size()) +
               " bytes long, shorter than its 4-byte header";
    }
    const BigEndianReader in(answer);
    if (in.u8(1) != page) {
        return "The answer is VPD page " + hexByte(in.u8(1)) + "h, not " + hexByte(page) + "h";
    }
    const std::size_t length = in.u16(2);
    // The subtraction cannot wrap, since at least 4 bytes came. With 252 bytes and a stated length
    // of 300, only 248 follow the header and the page is refused.
    if (length > answer.size() - kVpdHeaderSize) {
        return "The " + name + " is cut short: its header says " + std::to_string(length) +
               " bytes follow, " + std::to_string(answer.size() - kVpdHeaderSize) + " came";
    }
    // Set only on success, so a caller's empty span stays empty on a refusal. It views the answer
    // and must not outlive it.
    body = in.bytes(kVpdHeaderSize, length);
    return {};
}

} // namespace

// Cuts the tail first, then the head up to the new end, so a field of nothing but padding gives an
// empty string. Every byte up to 20h counts as padding at the ends, which takes in the other
// control characters besides space and NUL.
std::string TrimScsiText(std::span<const std::uint8_t> field)
{
    std::size_t first = 0;
    std::size_t end = field.size();
    while (end > 0 && field[end - 1] <= 0x20) {
        --end;
    }
    while (first < end && field[first] <= 0x20) {
        ++first;
    }
    return std::string(field.begin() + first, field.begin() + end);
}

ScsiInquiry DecodeScsiInquiry(std::span<const std::uint8_t> answer)
{
    using L = StandardInquiryLayout;
    ScsiInquiry result;
    if (answer.size() < L::kTextsEnd) {
        result.errorText = "The INQUIRY answer is " + std::to_string(answer.size()) +
                           " bytes long, shorter than the 36 bytes that hold its texts";
        return result;
    }
    const BigEndianReader in(answer);
    // The additional length counts the bytes after byte 4: a value of 31 makes 36, the least
    // accepted, and 30 makes 35 and is refused.
    const std::size_t filled = L::kAdditionalLength + 1 + in.u8(L::kAdditionalLength);
    if (filled < L::kTextsEnd) {
        result.errorText = "The INQUIRY answer says it is " + std::to_string(filled) +
                           " bytes long, too short to hold its texts";
        return result;
    }
    // The top three bits are the qualifier and the low five the type: 7Fh gives 011b and 1Fh.
    result.peripheralQualifier = in.u8(L::kPeripheral) >> 5;
    result.deviceType = in.u8(L::kPeripheral) & 0x1F;
    result.vendor = TrimScsiText(in.bytes(L::kVendor, L::kVendorLength));
    result.product = TrimScsiText(in.bytes(L::kProduct, L::kProductLength));
    result.revision = TrimScsiText(in.bytes(L::kRevision, L::kRevisionLength));
    return result;
}

ScsiSerialNumber DecodeScsiSerialNumber(std::span<const std::uint8_t> answer)
{
    ScsiSerialNumber result;
    std::span<const std::uint8_t> body;
    result.errorText = vpdBody(answer, kVpdUnitSerialNumber, body);
    if (result.errorText.empty()) {
        result.serial = TrimScsiText(body);
    }
    return result;
}

ScsiVpdPages DecodeScsiVpdPages(std::span<const std::uint8_t> answer)
{
    ScsiVpdPages result;
    std::span<const std::uint8_t> body;
    result.errorText = vpdBody(answer, kVpdSupportedPages, body);
    // After a refusal the body is still the empty span, so the list comes out empty beside the
    // error text.
    result.pages.assign(body.begin(), body.end());
    return result;
}

std::string ScsiModelText(const ScsiInquiry& inquiry)
{
    return inquiry.vendor.empty()    ? inquiry.product
           : inquiry.product.empty() ? inquiry.vendor
                                     : inquiry.vendor + " " + inquiry.product;
}

} // namespace tovalin
