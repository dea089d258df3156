/*
 * Tests the in-process class table through CoInitializeEx, CoRegisterClassObject, CoCreateInstance
 * and CoRevokeClassObject: counting of initialisation per thread and per threading model, creation
 * in matching contexts, single-use and revoked registrations, and planned failures. SetUp puts
 * every test in a multithreaded apartment. Register installs a ClassFactory whose creator bumps
 * made_, so a test can tell whether the factory actually ran. TearDown revokes any registration
 * still held in cookie_, uninitialises, and clears planned faults so none reach the next test. A
 * test that revokes the registration itself sets cookie_ to 0 so TearDown does not revoke it
 * again.
 */
#include "platform/com/class_table.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/base/errors.h"
#include "platform/base/faults.h"

namespace class_table_test {

namespace {

using platform::com::ClassFactory;
using platform::com::ComPtr;
using platform::com::DispatchObject;
using platform::com::MakeComObject;

// Used only as the key under which the factory is registered and looked up.
constexpr CLSID kClass = {0xAAAAAAAA, 0x1, 0x2, {1, 1, 1, 1, 1, 1, 1, 1}};

class ClassTableTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))); }
  void TearDown() override {
    if (cookie_) CoRevokeClassObject(cookie_);
    CoUninitialize();
    platform::faults::ClearAll();
  }
  // Resets made_ so each registration counts from zero. The registration is in-process only, which
  // is why a request for a local server alone does not find it.
  void Register(DWORD flags) {
    made_ = 0;
    auto factory = MakeComObject<ClassFactory>([this] {
      ++made_;
      return ComPtr<IUnknown>(MakeComObject<DispatchObject>());
    });
    ASSERT_EQ(CoRegisterClassObject(kClass, factory.get(), CLSCTX_INPROC_SERVER, flags, &cookie_), S_OK);
  }
  DWORD cookie_ = 0;
  int made_ = 0;
};

TEST_F(ClassTableTest, InitialisationIsCountedPerThreadAndModel) {
  // SetUp already initialised this thread. The same model again answers S_FALSE and adds a count,
  // while another model is refused without one, so after one CoUninitialize the thread is still
  // initialised.
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_FALSE);
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), RPC_E_CHANGED_MODE);
  CoUninitialize();
  EXPECT_TRUE(platform::com::IsComInitialized());
  // Initialisation is per thread: a new thread starts uninitialised, creation there fails with
  // CO_E_NOTINITIALIZED, and its own first CoInitialize answers S_OK.
  std::thread other([] {
    EXPECT_FALSE(platform::com::IsComInitialized());
    ComPtr<IDispatch> object;
    EXPECT_EQ(CoCreateInstance(kClass, nullptr, CLSCTX_ALL, IID_IDispatch, object.PutVoid()),
              CO_E_NOTINITIALIZED);
    EXPECT_EQ(CoInitialize(nullptr), S_OK);
    CoUninitialize();
  });
  other.join();
}

TEST_F(ClassTableTest, CreatesRegisteredClassesInMatchingContexts) {
  ComPtr<IDispatch> object;
  EXPECT_EQ(CoCreateInstance(kClass, nullptr, CLSCTX_ALL, IID_IDispatch, object.PutVoid()),
            REGDB_E_CLASSNOTREG);
  Register(REGCLS_MULTIPLEUSE);
  // The requested context must overlap the registered one: local server alone misses, and any mask
  // that includes in-process finds the class.
  EXPECT_EQ(CoCreateInstance(kClass, nullptr, CLSCTX_LOCAL_SERVER, IID_IDispatch, object.PutVoid()),
            REGDB_E_CLASSNOTREG);
  EXPECT_EQ(CoCreateInstance(kClass, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER, IID_IDispatch,
                             object.PutVoid()),
            S_OK);
  EXPECT_TRUE(object);
  ComPtr<IDispatch> second;
  EXPECT_EQ(CoCreateInstance(kClass, nullptr, CLSCTX_ALL, IID_IDispatch, second.PutVoid()), S_OK);
  // Each creation asks the factory anew, so the two objects differ and the creator has run twice.
  EXPECT_FALSE(platform::com::IsSameObject(object.get(), second.get()));
  EXPECT_EQ(made_, 2);
  ComPtr<IUnknown> aggregate;
  // A non-null outer object asks for aggregation, which this factory refuses.
  EXPECT_EQ(CoCreateInstance(kClass, object.get(), CLSCTX_ALL, IID_IUnknown, aggregate.PutVoid()),
            CLASS_E_NOAGGREGATION);
}

TEST_F(ClassTableTest, SingleUseServesOnce) {
  Register(REGCLS_SINGLEUSE);
  ComPtr<IDispatch> object;
  // A single-use registration is consumed by its first creation. The second request finds no
  // class, the cookie is already invalid, and cookie_ is cleared so TearDown skips it.
  EXPECT_EQ(CoCreateInstance(kClass, nullptr, CLSCTX_ALL, IID_IDispatch, object.PutVoid()), S_OK);
  EXPECT_EQ(CoCreateInstance(kClass, nullptr, CLSCTX_ALL, IID_IDispatch, object.PutVoid()),
            REGDB_E_CLASSNOTREG);
  EXPECT_EQ(CoRevokeClassObject(cookie_), E_INVALIDARG);
  cookie_ = 0;
}

TEST_F(ClassTableTest, RevokedClassIsGoneAndPlannedFailuresAnswerTheirError) {
  Register(REGCLS_MULTIPLEUSE);
  // Plans one failure with a Win32 code. It is expected to come back as E_OUTOFMEMORY before the
  // factory is reached, since made_ stays 0, and the very next call succeeds.
  platform::faults::FailNext("CoCreateInstance", 1, ERROR_OUTOFMEMORY);
  ComPtr<IDispatch> object;
  EXPECT_EQ(CoCreateInstance(kClass, nullptr, CLSCTX_ALL, IID_IDispatch, object.PutVoid()), E_OUTOFMEMORY);
  EXPECT_EQ(made_, 0);
  EXPECT_EQ(CoCreateInstance(kClass, nullptr, CLSCTX_ALL, IID_IDispatch, object.PutVoid()), S_OK);
  EXPECT_EQ(CoRevokeClassObject(cookie_), S_OK);
  cookie_ = 0;
  // object held the instance from the successful call above. The failed call is expected to leave
  // it empty.
  EXPECT_EQ(CoCreateInstance(kClass, nullptr, CLSCTX_ALL, IID_IDispatch, object.PutVoid()),
            REGDB_E_CLASSNOTREG);
  EXPECT_FALSE(object);
}

}  // namespace

}  // namespace class_table_test
