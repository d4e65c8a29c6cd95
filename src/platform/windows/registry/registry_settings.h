// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "registry_settings_store.h"

#include <memory>

namespace tovalin {

// The settings store of Windows: one registry handle per use, nothing cached between uses;
// the registry serialises single reads and writes between threads and processes.
class RegistrySettings final : public SettingsStores {
public:
    std::unique_ptr<SettingsStore> open() override
    {
        return std::make_unique<RegistrySettingsStore>();
    }
};

} // namespace tovalin
