// SPDX-License-Identifier: GPL-3.0-or-later
#include "scsi_log_page.h"

#include "big_endian_reader.h"

#include <algorithm>
#include <cstdio>

namespace tovalin {

namespace {

// Takes a LOG SENSE answer apart in two stages: ScsiLogPageBody checks the header and cuts out the
// body, then DecodeScsiLogPage walks the body parameter by parameter. A refusal at either stage
// returns a page with only its error text, so parameters read before the fault are dropped too.
// The body and the values are views, so the answer's bytes must outlive the page.
constexpr std::size_t kPageHeaderSize = 4;
constexpr std::size_t kParameterHeaderSize = 4;
constexpr std::uint8_t kSubpageFormat = 0x40; // SPF: byte 1 names a subpage

ScsiLogPage refused(std::string text)
{
    ScsiLogPage page;
    page.errorText = std::move(text);
    return page;
}

std::string hexCode(unsigned value, int digits)
{
    char text[8];
    // The width comes from `digits`, giving "0Dh" for 2 and "0000h" for 4; the mask keeps the
    // number to four digits so that it fits the buffer.
    std::snprintf(text, sizeof text, "%0*Xh", digits, value & 0xFFFF);
    return text;
}

} // namespace

std::string ScsiLogPageName(ScsiLogPageCode page, std::uint8_t subpage)
{
    std::string name = hexCode(static_cast<std::uint8_t>(page), 2);
    if (subpage != 0) {
        name += "/" + hexCode(subpage, 2);
    }
    return name;
}

const ScsiLogParameter* ScsiLogPage::find(std::uint16_t code) const
{
    for (const ScsiLogParameter& parameter : parameters) {
        if (parameter.code == code) {
            return &parameter;
        }
    }
    return nullptr;
}

// A parameter that is missing and one whose value ScsiLogCounter cannot take look the same to the
// caller: both give nothing.
std::optional<std::uint64_t> ScsiLogPage::counter(std::uint16_t code) const
{
    const ScsiLogParameter* parameter = find(code);
    return parameter ? ScsiLogCounter(*parameter) : std::nullopt;
}

ScsiLogPage ScsiLogPageBody(std::span<const std::uint8_t> answer, ScsiLogPageCode page,
                            std::uint8_t subpage, CutPage cut)
{
    const std::string name = "log page " + ScsiLogPageName(page, subpage);
    if (answer.size() < kPageHeaderSize) {
        return refused("The " + name + " answer is " + std::to_string(answer.size()) +
                       " bytes long, shorter than its 4-byte header");
    }
    const BigEndianReader in(answer);
    // The low six bits are the page code, so the flag bits above must go before comparing: 4Dh
    // followed by 01h is page 0Dh, subpage 01h.
    const auto gotPage = static_cast<ScsiLogPageCode>(in.u8(0) & 0x3F);
    const std::uint8_t gotSubpage = (in.u8(0) & kSubpageFormat) ? in.u8(1) : 0;
    if (gotPage != page || gotSubpage != subpage) {
        return refused("The answer is log page " + ScsiLogPageName(gotPage, gotSubpage) + ", not " +
                       ScsiLogPageName(page, subpage));
    }
    const std::size_t came = answer.size() - kPageHeaderSize;
    // With CutPage::Taken the length is clamped to what came, so the check below can refuse only
    // under CutPage::Refused. A header stating 600 bytes when 508 came gives a body of 508, or a
    // refusal.
    const std::size_t length =
        cut == CutPage::Taken ? std::min<std::size_t>(in.u16(2), came) : in.u16(2);
    if (length > came) {
        return refused("The " + name + " is cut short: its header says " + std::to_string(length) +
                       " bytes follow, " + std::to_string(came) + " came");
    }
    ScsiLogPage result;
    result.body = in.bytes(kPageHeaderSize, length);
    return result;
}

ScsiLogPage DecodeScsiLogPage(std::span<const std::uint8_t> answer, ScsiLogPageCode page,
                              std::uint8_t subpage)
{
    ScsiLogPage result = ScsiLogPageBody(answer, page, subpage);
    if (!result.errorText.empty()) {
        return result;
    }
    const BigEndianReader in(result.body);
    // Each round moves `at` by at least the 4-byte header, so a parameter of length zero cannot
    // stall the loop. `at` never passes the end, which keeps the subtractions from wrapping.
    for (std::size_t at = 0; at < in.size();) {
        if (in.size() - at < kParameterHeaderSize) {
            return refused("Log page " + ScsiLogPageName(page, subpage) +
                           " ends inside the header of a parameter");
        }
        ScsiLogParameter parameter;
        parameter.code = in.u16(at);
        parameter.control = in.u8(at + 2);
        const std::size_t length = in.u8(at + 3);
        at += kParameterHeaderSize;
        if (length > in.size() - at) {
            return refused("Log page " + ScsiLogPageName(page, subpage) + " parameter " +
                           hexCode(parameter.code, 4) + " runs past the end of the page");
        }
        parameter.value = in.bytes(at, length);
        at += length;
        result.parameters.push_back(parameter);
    }
    return result;
}

std::optional<std::uint64_t> ScsiLogCounter(const ScsiLogParameter& parameter)
{
    // More than 8 bytes would not fit the 64-bit result. The two bytes 01h 00h give 256.
    if (parameter.value.empty() || parameter.value.size() > 8) {
        return std::nullopt;
    }
    return BigEndianReader(parameter.value).unsignedNumber(0, parameter.value.size());
}

} // namespace tovalin
