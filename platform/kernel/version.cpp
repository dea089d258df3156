/*
 * GetVersionExA fills a caller's version record from a process-wide ReportedVersion that
 * SetReportedVersion replaces. Both sides copy the value under one mutex, so a reader never sees a
 * half-written version.
 */
#include "platform/kernel/version.h"

#include <cstring>

#include "platform/base/errors.h"
#include "platform/base/faults.h"
#include "platform/base/thread_annotations.h"

namespace {

struct Reported {
  platform::Mutex lock;
  platform::ReportedVersion version GUARDED_BY(lock);
};

Reported& TheReported() {
  static Reported reported;
  return reported;
}

}  // namespace

BOOL GetVersionExA(OSVERSIONINFOA* info) {
  if (platform::faults::ShouldFail("GetVersionExA")) return FALSE;
  // Only the two exact record sizes are accepted; the size decides whether the extended fields
  // after the base record may be written.
  if (!info || (info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOA) &&
                info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOEXA))) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  platform::ReportedVersion version = platform::GetReportedVersion();
  info->dwMajorVersion = version.major;
  info->dwMinorVersion = version.minor;
  info->dwBuildNumber = version.build;
  info->dwPlatformId = version.platformId;
  // The field is cleared first so the bounded copy always ends in a terminator; a longer
  // service-pack string is cut short.
  std::memset(info->szCSDVersion, 0, sizeof info->szCSDVersion);
  std::strncpy(info->szCSDVersion, version.servicePack.c_str(), sizeof info->szCSDVersion - 1);
  if (info->dwOSVersionInfoSize == sizeof(OSVERSIONINFOEXA)) {
    // Extended fields that ReportedVersion does not carry are written as zero.
    auto* extended = static_cast<OSVERSIONINFOEXA*>(info);
    extended->wServicePackMajor = version.servicePackMajor;
    extended->wServicePackMinor = 0;
    extended->wSuiteMask = 0;
    extended->wProductType = version.productType;
    extended->wReserved = 0;
  }
  return TRUE;
}

namespace platform {

void SetReportedVersion(const ReportedVersion& version) {
  const platform::MutexLock guard(TheReported().lock);
  TheReported().version = version;
}

ReportedVersion GetReportedVersion() {
  const platform::MutexLock guard(TheReported().lock);
  return TheReported().version;
}

}  // namespace platform
