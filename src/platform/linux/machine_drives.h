// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The drives of this machine with their model texts, sizes and count, read straight from the
// devices when the process has the rights, else through tovalin-helper, which a launcher
// (pkexec) starts with the rights on the first read. The window, tovalin-smart and the tests
// all assemble them here, so they read the same way.

#include "drive/disk_size_io.h"
#include "drive/drive_count.h"
#include "drive/drive_io.h"
#include "drive/drive_model_lookup.h"
#include "drive/self_test_starter.h"
#include "helper_process.h"

#include <filesystem>
#include <memory>

namespace tovalin {

struct DriveSources {
    std::shared_ptr<DriveIo> drives;
    std::shared_ptr<DriveModelLookup> models;
    std::shared_ptr<DiskOpener> disks;
    std::shared_ptr<DriveCount> count;
};

enum class DriveRoute {
    Automatic,     // straight when running as root, else through the helper
    ThroughHelper, // always through the helper
};

struct HelperLaunch {
    // Started with the helper's path and its mode ("read" or "self-test") as its arguments; it
    // runs the helper with the rights and passes its standard input and output through.
    std::filesystem::path launcher = "/usr/bin/pkexec";
    std::filesystem::path helper = HelperProgram();

    // The installed helper under the libexec folder beside the running program's bin folder,
    // else (a build tree) the one beside the program itself.
    static std::filesystem::path HelperProgram();
};

// `reportEnd` hears once why the helper could not start or ended.
DriveSources MachineDrives(DriveRoute route, const HelperLaunch& launch,
                           HelperProcess::EndReport reportEnd);

// The self-tests of this machine's drives, numbered as MachineDrives numbers them: straight to
// the devices as root, else through a helper of their own, started in its self-test mode on the
// first request (which needs an administrator's authorization, not the reading one).
std::shared_ptr<SelfTestStarter> MachineSelfTests(DriveRoute route, const HelperLaunch& launch,
                                                  HelperProcess::EndReport reportEnd);

} // namespace tovalin
