// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What every settings store must do, whatever keeps the settings. A store's test program
// compiles settings_store_contract.cpp and runs the suite against its store with
// INSTANTIATE_TEST_SUITE_P(Name, SettingsStoreContract, ::testing::Values(factory)).

#include "settings/settings_store.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <string>

namespace tovalin::testing {

// One store to prove, empty when it is made; it holds what the store lives in (a file in a
// temporary folder, a cleared key) and lets it go when it goes.
class StoreUnderTest {
public:
    virtual ~StoreUnderTest() = default;
    virtual SettingsStores& stores() = 0;
};

// How to make one, and what to call it in the test names.
struct StoreUnderTestFactory {
    std::string name;
    std::function<std::unique_ptr<StoreUnderTest>()> make;

    friend void PrintTo(const StoreUnderTestFactory& factory, std::ostream* out)
    {
        *out << factory.name;
    }
};

class SettingsStoreContract : public ::testing::TestWithParam<StoreUnderTestFactory> {
protected:
    void SetUp() override { m_store = GetParam().make(); }
    // A fresh handle, as each use of the settings takes one.
    std::unique_ptr<SettingsStore> open() { return m_store->stores().open(); }

private:
    std::unique_ptr<StoreUnderTest> m_store;
};

} // namespace tovalin::testing
