/*
 * Checks how CreatePlugin turns a plug-in id into a COM object and which HRESULT it returns when
 * that fails. Each plug-in id becomes a registry key whose CLSID value gives the class to create.
 * The test registers a class factory whose objects answer IUnknown only, so a correctly listed
 * plug-in gets as far as creation and then fails the interface query. Damaged, unregistered and
 * missing entries fail before any object is made. In every case the out pointer must stay empty.
 */
#include "platform/host/host_plugins.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/base/errors.h"
#include "platform/kernel/registry.h"

namespace host_plugins_test {

namespace {

using platform::com::ComPtr;

// The class registered in-process below; the LISTED entry stores this same class id in its
// registry string form.
constexpr CLSID kTestClass = {0x1c7e5a90, 0x44d2, 0x4b8f, {0x91, 0x3a, 0x20, 0x6e, 0xd8, 0x5b, 0x7c, 0x13}};

// An object that is no plug-in: it answers IUnknown only.
class NotAPlugin : public platform::com::ComObject<IUnknown> {};

// Creates the plug-ins key for id under HKEY_LOCAL_MACHINE and stores clsid as its CLSID value. An
// ASSERT failing here returns only from this helper, so the test itself goes on running.
void WritePluginClass(const char* id, const char* clsid) {
  HKEY key = 0;
  const std::string path = std::string(platform::host::kPluginsRegistryKey) + id;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE,
                            nullptr, &key, nullptr),
            ERROR_SUCCESS);
  // The byte count includes the terminating null, because REG_SZ data is stored with it.
  ASSERT_EQ(RegSetValueExA(key, "CLSID", 0, REG_SZ, reinterpret_cast<const BYTE*>(clsid),
                           static_cast<DWORD>(std::strlen(clsid) + 1)),
            ERROR_SUCCESS);
  RegCloseKey(key);
}

TEST(HostPlugins, TheHostMakesThePluginItsKeyNames) {
  ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
  auto factory = platform::com::MakeComObject<platform::com::ClassFactory>(
      [] { return ComPtr<IUnknown>(platform::com::MakeComObject<NotAPlugin>()); });
  DWORD cookie = 0;
  // The cookie is kept so that CoRevokeClassObject can remove the factory at the end of the test.
  ASSERT_EQ(
      CoRegisterClassObject(kTestClass, factory.get(), CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE, &cookie),
      S_OK);
  // ELSEWHERE holds a well-formed class id for which no factory or registration exists, so it
  // fails in the same way as an id with no key at all.
  WritePluginClass("LISTED", "{1C7E5A90-44D2-4B8F-913A-206ED85B7C13}");
  WritePluginClass("DAMAGED", "not a class");
  WritePluginClass("ELSEWHERE", "{00000000-0000-0000-0000-0000000000AB}");
  struct Case {
    const char* id;
    HRESULT answer;
  } cases[] = {
      // The class is made, but it does not speak the plug-in interface.
      {"LISTED", E_NOINTERFACE},
      {"DAMAGED", CO_E_CLASSSTRING},
      {"ELSEWHERE", REGDB_E_CLASSNOTREG},
      {"MISSING", REGDB_E_CLASSNOTREG},
  };
  for (const Case& c : cases) {
    ComPtr<IQuindlePlugin> plugin;
    // Each check streams the id so that a failure shows which case broke.
    EXPECT_EQ(platform::host::CreatePlugin(c.id, plugin), c.answer) << c.id;
    // No failure path may leave an interface pointer behind.
    EXPECT_FALSE(plugin) << c.id;
  }
  CoRevokeClassObject(cookie);
  CoUninitialize();
}

}  // namespace

}  // namespace host_plugins_test
