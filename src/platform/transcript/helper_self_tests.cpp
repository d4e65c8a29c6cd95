// SPDX-License-Identifier: GPL-3.0-or-later
#include "helper_self_tests.h"

namespace tovalin {

SelfTestStart HelperSelfTests::start(int driveNumber, SelfTestKind kind)
{
    // An impossible number fails at once, without a question to the link and with an empty device
    // name.
    if (!HelperRequest::inRange(driveNumber)) {
        return {IoStatus::failure("No such drive"), {}};
    }
    HelperRequest request;
    request.kind = HelperRequestKind::SelfTest;
    request.driveNumber = driveNumber;
    request.test = kind;
    std::string problem;
    const std::optional<Transcript> answer = m_link.ask(request, problem);
    if (!answer) {
        return {IoStatus::failure(problem), {}};
    }
    // Having an answer only means the helper replied; whether the test was taken is read from the
    // step inside.
    return SelfTestStartOf(*answer, kind);
}

SelfTestStart SelfTestStartOf(const Transcript& transcript, SelfTestKind kind)
{
    // The size test comes first so that steps[0] exists. The code must equal the requested kind,
    // so an answer about stopping a test cannot pass for one about starting it.
    if (transcript.steps.size() != 1 || transcript.steps[0].kind != StepKind::SelfTest ||
        transcript.steps[0].code != static_cast<std::uint8_t>(kind)) {
        return {IoStatus::failure("The helper's answer is not about the self-test asked for"), {}};
    }
    const TranscriptStep& step = transcript.steps[0];
    // The device name is returned on failure as well, so the caller can tell which device refused.
    return {step.ok ? IoStatus::success() : IoStatus::failure(step.systemText), DeviceNameOf(step)};
}

} // namespace tovalin
