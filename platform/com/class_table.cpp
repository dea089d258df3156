/*
 * COM start-up is counted per thread in thread-local state, while class objects live in one
 * process-wide table guarded by a mutex. CoRegisterClassObject adds an entry under a fresh cookie
 * and CoRevokeClassObject removes it. CoGetClassObject and CoCreateInstance find entries through
 * FindClassObject and need the calling thread to be initialised; only CoCreateInstance withdraws a
 * single-use registration. Creation asks the found class object for IClassFactory, and
 * ClassFactory is such an object, built from a function that makes each instance.
 */
#include "platform/com/class_table.h"

#include <vector>

#include "platform/base/errors.h"
#include "platform/base/faults.h"
#include "platform/base/thread_annotations.h"

namespace {

struct ThreadState {
  // Successful initialisations not yet ended, and the model the first one chose.
  int initialisations = 0;
  DWORD model = 0;
};

thread_local ThreadState tls_com;

struct Registration {
  DWORD cookie;
  CLSID clsid;
  platform::com::ComPtr<IUnknown> classObject;
  DWORD context;
  DWORD flags;
};

struct ClassTable {
  platform::Mutex lock;
  std::vector<Registration> entries GUARDED_BY(lock);
  DWORD nextCookie GUARDED_BY(lock) = 1;
};

ClassTable& TheTable() {
  // Built on first use; callers reach the table only through this function.
  static ClassTable table;
  return table;
}

// Only the apartment bit decides the model, so 0x2 | COINIT_DISABLE_OLE1DDE counts as the same
// model as CoInitialize's 0x2.
DWORD ModelOf(DWORD flags) { return flags & COINIT_APARTMENTTHREADED; }

// The class object registered for the class in one of the contexts; a single-use
// registration is withdrawn when Take is set.
platform::com::ComPtr<IUnknown> FindClassObject(REFCLSID clsid, DWORD context, bool take) {
  ClassTable& table = TheTable();
  const platform::MutexLock guard(table.lock);
  for (auto it = table.entries.begin(); it != table.entries.end(); ++it) {
    // The first entry for the class whose context shares any bit with the asked contexts wins.
    if (it->clsid == clsid && (it->context & context) != 0) {
      // The reference is copied before the erase, so the class object outlives its withdrawn
      // entry.
      platform::com::ComPtr<IUnknown> found = it->classObject;
      if (take && it->flags == REGCLS_SINGLEUSE) table.entries.erase(it);
      return found;
    }
  }
  return {};
}

}  // namespace

HRESULT CoInitializeEx(void*, DWORD flags) {
  ThreadState& state = tls_com;
  if (state.initialisations > 0) {
    // A different model is refused and not counted.
    if (state.model != ModelOf(flags)) return RPC_E_CHANGED_MODE;
    ++state.initialisations;
    return S_FALSE;
  }
  state.model = ModelOf(flags);
  state.initialisations = 1;
  return S_OK;
}

HRESULT CoInitialize(void* reserved) { return CoInitializeEx(reserved, COINIT_APARTMENTTHREADED); }

void CoUninitialize() {
  // Calls beyond the successful initialisations are ignored.
  if (tls_com.initialisations > 0) --tls_com.initialisations;
}

HRESULT CoRegisterClassObject(REFCLSID clsid, IUnknown* classObject, DWORD context, DWORD flags,
                              DWORD* cookie) {
  if (classObject == nullptr || cookie == nullptr) return E_INVALIDARG;
  *cookie = 0;
  // Only the two known flags are accepted.
  if (flags != REGCLS_SINGLEUSE && flags != REGCLS_MULTIPLEUSE) return E_INVALIDARG;
  ClassTable& table = TheTable();
  const platform::MutexLock guard(table.lock);
  // Cookies are handed out from 1 upward, so the 0 written above marks a failed call.
  DWORD assigned = table.nextCookie++;
  table.entries.push_back({assigned, clsid, platform::com::ComPtr<IUnknown>(classObject), context, flags});
  *cookie = assigned;
  return S_OK;
}

HRESULT CoRevokeClassObject(DWORD cookie) {
  platform::com::ComPtr<IUnknown> released;  // released after the lock is left
  ClassTable& table = TheTable();
  const platform::MutexLock guard(table.lock);
  for (auto it = table.entries.begin(); it != table.entries.end(); ++it) {
    if (it->cookie == cookie) {
      released = std::move(it->classObject);
      // An unknown cookie finds nothing and answers E_INVALIDARG.
      table.entries.erase(it);
      return S_OK;
    }
  }
  return E_INVALIDARG;
}

HRESULT CoGetClassObject(REFCLSID clsid, DWORD context, void*, REFIID iid, void** object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  if (!platform::com::IsComInitialized()) return CO_E_NOTINITIALIZED;
  // Take is false here, so a single-use registration stays for a later CoCreateInstance.
  platform::com::ComPtr<IUnknown> classObject = FindClassObject(clsid, context, false);
  if (!classObject) return REGDB_E_CLASSNOTREG;
  return classObject->QueryInterface(iid, object);
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, void** object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  // The planned failure is checked before anything else, even the initialisation check.
  if (platform::faults::ShouldFail("CoCreateInstance")) return HRESULT_FROM_WIN32(GetLastError());
  if (!platform::com::IsComInitialized()) return CO_E_NOTINITIALIZED;
  // A single-use registration is withdrawn here, before the IClassFactory check.
  platform::com::ComPtr<IUnknown> classObject = FindClassObject(clsid, context, true);
  if (!classObject) return REGDB_E_CLASSNOTREG;
  platform::com::ComPtr<IClassFactory> factory;
  if (FAILED(classObject.As(factory))) return CLASS_E_CLASSNOTAVAILABLE;
  return factory->CreateInstance(outer, iid, object);
}

HRESULT CLSIDFromString(LPCOLESTR text, CLSID* clsid) {
  if (text == nullptr || clsid == nullptr) return E_INVALIDARG;
  // The two parsers differ only in their failure code: CO_E_CLASSSTRING here, E_INVALIDARG for
  // IIDFromString.
  return platform::com::TextToGuid(text, *clsid) ? S_OK : CO_E_CLASSSTRING;
}

HRESULT IIDFromString(LPCOLESTR text, IID* iid) {
  if (text == nullptr || iid == nullptr) return E_INVALIDARG;
  return platform::com::TextToGuid(text, *iid) ? S_OK : E_INVALIDARG;
}

namespace platform::com {

HRESULT ClassFactory::CreateInstance(IUnknown* outer, REFIID iid, void** object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  // Aggregation is refused outright.
  if (outer != nullptr) return CLASS_E_NOAGGREGATION;
  ComPtr<IUnknown> made = make_();
  // A null result from the maker answers E_OUTOFMEMORY; otherwise the caller's interface comes
  // from QueryInterface on the new object.
  if (!made) return E_OUTOFMEMORY;
  return made->QueryInterface(iid, object);
}

// Lock requests are accepted and ignored.
HRESULT ClassFactory::LockServer(BOOL) { return S_OK; }

bool IsComInitialized() { return tls_com.initialisations > 0; }

}  // namespace platform::com
