/*
 * Checks that FindResourceA finds an embedded blob by type and name, that LoadResource and
 * LockResource give its bytes and SizeofResource its length. Names and types match without regard
 * to case, and a number can be given either as "#n" text or through MAKEINTRESOURCEA. Each kind of
 * failed lookup sets its own last-error code. Registering the same type and name again swaps the
 * data behind a handle already issued.
 */
#include "platform/kernel/resources.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/base/errors.h"

namespace resources_test {

namespace {

// Returns "<missing>" when the lookup fails, so an empty resource ("") can be told apart from an
// absent one; the length comes from SizeofResource, so zero bytes inside the data are kept.
std::string Bytes(const char* name, const char* type) {
  HRSRC resource = FindResourceA(0, name, type);
  if (resource == 0) return "<missing>";
  const void* data = LockResource(LoadResource(0, resource));
  return std::string(static_cast<const char*>(data), SizeofResource(0, resource));
}

TEST(Resources, EmbeddedFilesAreFoundByTypeAndNameWithoutCase) {
  EXPECT_EQ(Bytes("HELLO", RT_RCDATA), "Hello, resources\n");
  EXPECT_EQ(Bytes("hello", "#10"), "Hello, resources\n") << "a number may be written as text";
  EXPECT_EQ(Bytes("Empty", RT_RCDATA), "");
  std::string all;
  // All 256 byte values from 0 to 255, so a byte that is changed or cut off, including zero, shows
  // up as a mismatch.
  for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
  EXPECT_EQ(Bytes(MAKEINTRESOURCEA(7), "ff_data"), all) << "numbered name, text type, every byte value";
  EXPECT_EQ(Bytes("#7", "FF_DATA"), all);
  // The program's own instance handle and 0 name the same module, so both lookups must give the
  // very same handle.
  HRSRC viaInstance = FindResourceA(platform::kProgramInstance, "HELLO", RT_RCDATA);
  EXPECT_EQ(viaInstance, FindResourceA(0, "HELLO", RT_RCDATA));
}

TEST(Resources, MissingTypesNamesModulesAndHandles) {
  EXPECT_EQ(FindResourceA(0, "NOPE", RT_RCDATA), 0u);
  EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);
  EXPECT_EQ(FindResourceA(0, "HELLO", RT_BITMAP), 0u);
  EXPECT_EQ(GetLastError(), ERROR_RESOURCE_TYPE_NOT_FOUND);
  // An unknown module fails with a third code, different from an unknown name and an unknown type.
  EXPECT_EQ(FindResourceA(0x12340000, "HELLO", RT_RCDATA), 0u);
  EXPECT_EQ(GetLastError(), ERROR_RESOURCE_DATA_NOT_FOUND);
  EXPECT_EQ(FindResourceA(0, nullptr, RT_RCDATA), 0u);
  EXPECT_EQ(LoadResource(0, 0), nullptr);
  // A handle that was never issued gives null, not a crash.
  EXPECT_EQ(LoadResource(0, 999999), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_EQ(SizeofResource(0, 999999), 0u);
}

TEST(Resources, ALaterRegistrationReplacesTheEarlierOne) {
  static const std::uint8_t first[] = {1};
  static const std::uint8_t second[] = {2, 2};
  platform::RegisterResource("TESTTYPE", "twice", first, sizeof first);
  const HRSRC before = FindResourceA(0, "TWICE", "TestType");
  platform::RegisterResource("testtype", "TWICE", second, sizeof second);
  // The second registration uses different letter case for type and name, yet the handle stays the
  // same and its size now follows the 2-byte data.
  EXPECT_EQ(FindResourceA(0, "twice", "TESTTYPE"), before) << "handles stay valid";
  EXPECT_EQ(SizeofResource(0, before), 2u);
}

}  // namespace

}  // namespace resources_test
