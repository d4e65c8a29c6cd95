// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Self-tests started through a helper started for them (a link of its own, under the
// self-test authorization): the request names the drive and the test, and the answer says
// whether the drive took it and which device it was sent to.

#include "drive/self_test_starter.h"
#include "helper_link.h"

namespace tovalin {

class HelperSelfTests final : public SelfTestStarter {
public:
    explicit HelperSelfTests(HelperLink& link) : m_link(link) {}

    SelfTestStart start(int driveNumber, SelfTestKind kind) override;

private:
    HelperLink& m_link;
};

// The outcome an answer to a self-test request holds: one SelfTest step of that test; anything
// else is a failure saying the answer made no sense.
SelfTestStart SelfTestStartOf(const Transcript& transcript, SelfTestKind kind);

} // namespace tovalin
