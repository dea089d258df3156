/*
 * Keeps a security descriptor for each file in the extended attribute kSecurityAttribute.
 * SetFileSecurityA stores a self-relative copy of the caller's descriptor there and records its
 * DACL through RecordSecurityCall. GetFileSecurityA hands back the kept descriptor, or the user's
 * default when no valid one is kept. Both first check through NativeAttributes that the name
 * exists, and leave that call's last error when it does not.
 */
#include "platform/fs/file_security.h"

#include <sys/xattr.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/base/errors.h"
#include "platform/base/faults.h"
#include "platform/fs/entries.h"
#include "platform/fs/files.h"
#include "platform/fs/names.h"

namespace {

constexpr const char* kSecurityAttribute = "user.pellix.security";
constexpr std::size_t kLargestKept = 65536;

// The kept descriptor when there is a valid one, else the user's own.
std::vector<BYTE> ModelDescriptor(const std::string& native) {
  // A value larger than kLargestKept bytes makes getxattr fail. That case, a missing attribute and
  // an invalid descriptor all fall back to DefaultSecurity(FILE_ALL_ACCESS).
  std::vector<BYTE> kept(kLargestKept);
  const ssize_t size = getxattr(native.c_str(), kSecurityAttribute, kept.data(), kept.size());
  if (size > 0 && platform::IsValidSelfRelative(kept.data(), static_cast<std::size_t>(size))) {
    kept.resize(static_cast<std::size_t>(size));
    return kept;
  }
  return platform::DefaultSecurity(FILE_ALL_ACCESS);
}

}  // namespace

BOOL GetFileSecurityA(const char* fileName, SECURITY_INFORMATION /*requestedInformation*/,
                      PSECURITY_DESCRIPTOR descriptor, DWORD length, DWORD* lengthNeeded) {
  if (platform::faults::ShouldFail("GetFileSecurityA")) return FALSE;
  std::string native;
  if (!platform::AnsiNameToNative(fileName, native) || lengthNeeded == nullptr)
    return FailWith(ERROR_INVALID_PARAMETER);
  if (platform::NativeAttributes(native) == INVALID_FILE_ATTRIBUTES) return FALSE;
  const std::vector<BYTE> model = ModelDescriptor(native);
  *lengthNeeded = static_cast<DWORD>(model.size());
  // lengthNeeded is filled before the buffer check, so a call with a null descriptor learns the
  // size from its ERROR_INSUFFICIENT_BUFFER failure. The requested information is ignored, and the
  // whole descriptor is returned.
  if (descriptor == nullptr || length < model.size()) return FailWith(ERROR_INSUFFICIENT_BUFFER);
  std::memcpy(descriptor, model.data(), model.size());
  return TRUE;
}

BOOL SetFileSecurityA(const char* fileName, SECURITY_INFORMATION securityInformation,
                      PSECURITY_DESCRIPTOR descriptor) {
  if (platform::faults::ShouldFail("SetFileSecurityA")) return FALSE;
  std::string native;
  if (!platform::AnsiNameToNative(fileName, native)) return FailWith(ERROR_INVALID_PARAMETER);
  if (platform::NativeAttributes(native) == INVALID_FILE_ATTRIBUTES) return FALSE;
  const std::vector<BYTE> copy = platform::SelfRelativeCopy(descriptor);
  if (copy.empty()) return FailWith(ERROR_INVALID_SECURITY_DESCR);
  if (setxattr(native.c_str(), kSecurityAttribute, copy.data(), copy.size(), 0) != 0) {
    return FailWith(platform::ErrorFromErrno(errno));
  }
  PACL dacl = nullptr;
  BOOL present = FALSE, defaulted = FALSE;
  // The DACL is read from the stored copy; when none is present, the record describes a null DACL.
  GetSecurityDescriptorDacl(const_cast<BYTE*>(copy.data()), &present, &dacl, &defaulted);
  platform::RecordSecurityCall("SetFileSecurityA " + native + " info " + std::to_string(securityInformation) +
                               ": " + platform::DescribeAcl(present ? dacl : nullptr));
  return TRUE;
}
