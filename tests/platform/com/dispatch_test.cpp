/*
 * Tests DispatchObject together with the InvokeByName and InvokeById helpers. Calculator builds an
 * object that also answers kEvents and has a single member, Subtract with id 7, which checks the
 * count and types of its arguments before subtracting. The tests cover name lookup without regard
 * to case, argument order, errors for unknown names, unknown ids and wrong argument counts, one
 * identity across interfaces, and IsSameObject with nulls.
 */
#include "platform/com/dispatch.h"

#include <gtest/gtest.h>

namespace dispatch_test {

namespace {

using platform::com::ComPtr;
using platform::com::DispatchObject;
using platform::com::MakeComObject;
using platform::com::Variant;

constexpr IID kEvents = {0x11111111, 0x2222, 0x3333, {1, 2, 3, 4, 5, 6, 7, 8}};

ComPtr<DispatchObject> Calculator() {
  ComPtr<DispatchObject> object = MakeComObject<DispatchObject>(std::initializer_list<IID>{kEvents});
  // Argument gives arguments in caller order, or null past the end. Requiring index 2 to be null
  // refuses a third argument, so exactly two are needed.
  object->AddMember(u"Subtract", 7, [](WORD, DISPPARAMS* params, VARIANT* result) -> HRESULT {
    VARIANT* first = platform::com::Argument(params, 0);
    VARIANT* second = platform::com::Argument(params, 1);
    if (!first || !second || platform::com::Argument(params, 2)) return DISP_E_BADPARAMCOUNT;
    if (first->vt != VT_I4 || second->vt != VT_I4) return DISP_E_TYPEMISMATCH;
    result->vt = VT_I4;
    result->lVal = first->lVal - second->lVal;
    return S_OK;
  });
  return object;
}

TEST(Dispatch, InvokeByNameKeepsArgumentOrderAndIgnoresCase) {
  ComPtr<DispatchObject> object = Calculator();
  Variant result;
  // 10 - 3 = 7 only if the first argument given stays first, so the result shows that caller order
  // is kept.
  ASSERT_EQ(platform::com::InvokeByName(object.get(), u"sUBTRACT", DISPATCH_METHOD,
                                        {Variant::Int(10), Variant::Int(3)}, &result),
            S_OK);
  EXPECT_EQ(result.raw().lVal, 7);
}

TEST(Dispatch, UnknownNamesAndMembersFail) {
  ComPtr<DispatchObject> object = Calculator();
  // An unknown name fails at lookup, before any member runs.
  EXPECT_EQ(platform::com::InvokeByName(object.get(), u"Add", DISPATCH_METHOD, {}, nullptr),
            DISP_E_UNKNOWNNAME);
  std::vector<Variant> none;
  // Id 8 was never added, so lookup by id fails.
  EXPECT_EQ(platform::com::InvokeById(object.get(), 8, DISPATCH_METHOD, none, nullptr),
            DISP_E_MEMBERNOTFOUND);
  // With one argument, Argument(params, 1) is null, so Subtract answers the count error itself.
  EXPECT_EQ(
      platform::com::InvokeByName(object.get(), u"Subtract", DISPATCH_METHOD, {Variant::Int(1)}, nullptr),
      DISP_E_BADPARAMCOUNT);
}

TEST(Dispatch, AnswersItsEventInterfaceWithOneIdentity) {
  ComPtr<DispatchObject> object = Calculator();
  ComPtr<IUnknown> asEvents;
  ASSERT_EQ(object->QueryInterface(kEvents, asEvents.PutVoid()), S_OK);
  // Asking for the event interface gives the same object identity.
  EXPECT_TRUE(platform::com::IsSameObject(asEvents.get(), object.get()));
  ComPtr<IUnknown> other;
  // Differs from kEvents only in the last byte; the refusal leaves the output pointer empty.
  constexpr IID kOther = {0x11111111, 0x2222, 0x3333, {1, 2, 3, 4, 5, 6, 7, 9}};
  EXPECT_EQ(object->QueryInterface(kOther, other.PutVoid()), E_NOINTERFACE);
  EXPECT_FALSE(other);
}

TEST(Dispatch, IsSameObjectOnNulls) {
  ComPtr<DispatchObject> object = Calculator();
  // Two nulls count as the same object; one null and one object do not.
  EXPECT_TRUE(platform::com::IsSameObject(nullptr, nullptr));
  EXPECT_FALSE(platform::com::IsSameObject(object.get(), nullptr));
}

}  // namespace

}  // namespace dispatch_test
