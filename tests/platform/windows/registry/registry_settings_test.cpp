// SPDX-License-Identifier: GPL-3.0-or-later
// The settings store on the registry of a private Wine prefix: the contract every store keeps,
// then values that another program left in the key.

#include "platform/windows/registry/registry_key.h"
#include "platform/windows/registry/registry_settings.h"
#include "settings/settings_layout.h"
#include "settings/settings_store_contract.h"

#include <optional>

namespace tovalin {
namespace {

using testing::SettingsStoreContract;

// The company's key, where every key of the program lives, cleared before and after.
constexpr const wchar_t* kCompanyKey = L"SOFTWARE\\Quaren corporation";

class RegistryStoreUnderTest final : public testing::StoreUnderTest {
public:
    RegistryStoreUnderTest() { clear(); }
    ~RegistryStoreUnderTest() override { clear(); }
    SettingsStores& stores() override { return m_settings; }

private:
    static void clear() { ::RegDeleteTreeW(HKEY_CURRENT_USER, kCompanyKey); }

    RegistrySettings m_settings;
};

INSTANTIATE_TEST_SUITE_P(Registry, SettingsStoreContract,
                         ::testing::Values(testing::StoreUnderTestFactory{
                             "the current user's registry",
                             [] { return std::make_unique<RegistryStoreUnderTest>(); }}));

// A value as another program (regedit, a script, an older version) may have stored it.
struct ForeignValue {
    const char* what;
    DWORD type;
    std::wstring data; // the stored bytes, as UTF-16 code units; a text's null is left out
    std::optional<std::string> text;
    bool readsAsInteger;
};

TEST(RegistryStore, ValuesOtherProgramsStoredReadAsTheirTypeAllows)
{
    const std::wstring dword(L"\x0002\x0000", 2); // REG_DWORD 2, little-endian
    const ForeignValue values[] = {
        {"text without its terminating null", REG_SZ, L"45", "45", false},
        {"text with variables, left unexpanded", REG_EXPAND_SZ, L"%TEMP%\\x", "%TEMP%\\x", false},
        {"text outside Latin-1", REG_SZ, L"caf\u00e9 \u03a9 \U0001F600", "caf\xe9 ? ?", false},
        {"four bytes of binary", REG_BINARY, dword, std::nullopt, false},
        {"a 64-bit number", REG_QWORD, std::wstring(4, L'\0'), std::nullopt, false},
        {"a 32-bit number", REG_DWORD, dword, std::nullopt, true},
    };
    RegistryStoreUnderTest scratch;
    for (const ForeignValue& value : values) {
        SCOPED_TRACE(value.what);
        {
            RegistryKey key;
            ASSERT_EQ(key.create(HKEY_CURRENT_USER, L"SOFTWARE\\Quaren corporation\\Tovalin\\Mon",
                                 KEY_SET_VALUE),
                      ERROR_SUCCESS);
            ASSERT_EQ(::RegSetValueExW(key.get(), L"Value", 0, value.type,
                                       reinterpret_cast<const BYTE*>(value.data.data()),
                                       static_cast<DWORD>(value.data.size() * sizeof(wchar_t))),
                      ERROR_SUCCESS);
        }
        auto store = scratch.stores().open();
        ASSERT_TRUE(store->OpenKey(layout::SettingsKey, false));
        if (value.text) {
            EXPECT_EQ(store->ReadString("Value"), *value.text);
        } else if (!value.readsAsInteger) {
            EXPECT_THROW(store->ReadString("Value"), SettingsError);
        }
        if (value.readsAsInteger) {
            EXPECT_EQ(store->ReadInteger("Value"), 2);
        } else {
            EXPECT_THROW(store->ReadInteger("Value"), SettingsError);
        }
    }
}

// One handle deletes a drive key that another holds open: the other's write is refused with the
// registry's reason, naming value and key, and the key is not made again behind the user's back.
TEST(RegistryStore, AWriteIntoAKeyDeletedMeanwhileIsRefusedWithTheSystemsReason)
{
    RegistryStoreUnderTest scratch;
    auto holder = scratch.stores().open();
    ASSERT_TRUE(holder->OpenKey(layout::DriveKey("ST3500"), true));
    {
        auto other = scratch.stores().open();
        ASSERT_TRUE(other->OpenKey(layout::SettingsKey, false));
        other->DeleteKey("ST3500");
    }
    try {
        holder->WriteString("Spin Up Time", "Send mail");
        ADD_FAILURE() << "the write went through";
    } catch (const SettingsError& e) {
        const std::string message = e.what();
        EXPECT_NE(
            message.find(
                "Cannot write the value \"Spin Up Time\" in the key "
                "\"HKEY_CURRENT_USER\\SOFTWARE\\Quaren corporation\\Tovalin\\Mon\\ST3500\": "),
            std::string::npos)
            << message;
        EXPECT_GT(message.size(), message.rfind(": ") + 2) << "the system's text follows";
    }
    auto reader = scratch.stores().open();
    ASSERT_TRUE(reader->OpenKey(layout::SettingsKey, false));
    EXPECT_FALSE(reader->KeyExists("ST3500"));
}

} // namespace
} // namespace tovalin
