// A wait for any of several events, as the thread that watches for outside stop
// requests needs.
#pragma once

#include "platform/base/types.h"
#include "platform/kernel/waits.h"

inline constexpr DWORD MAXIMUM_WAIT_OBJECTS = 64;

// Waits until one of the events is signalled (a manual-reset one stays set, an
// auto-reset one is taken): WAIT_OBJECT_0 + its index (the lowest when several are),
// WAIT_TIMEOUT, or WAIT_FAILED with the last error set. The thread sleeps until one of
// them changes. Only a wait for any of several events is built: waiting for all, or on
// another kind of object, fails with ERROR_NOT_SUPPORTED, as it does on a system without
// the vectored futex wait (Linux before 5.16).
DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds);
