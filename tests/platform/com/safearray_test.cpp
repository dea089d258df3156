/*
 * Tests the SAFEARRAY functions: bounds and index checks, locking through AccessData, element
 * layout in two dimensions, copying of BSTR and IUnknown elements, and refusal of unsupported
 * types and oversized arrays. Counted raises a caller's counter when built and lowers it when
 * destroyed. That lets a test see exactly when the last reference to an object went, whether held
 * by a test pointer, an array or a copy of one.
 */
#include "platform/com/safearray.h"

#include <gtest/gtest.h>

#include "platform/com/dispatch.h"

namespace safearray_test {

namespace {

using platform::com::ComObject;
using platform::com::ComPtr;
using platform::com::MakeComObject;

// Counts its live references, so that tests see leaks and double releases.
class Counted : public ComObject<IUnknown> {
 public:
  // alive must outlive every Counted that refers to it.
  explicit Counted(int& alive) : alive_(alive) { ++alive_; }
  ~Counted() override { --alive_; }

 private:
  int& alive_;
};

TEST(SafeArray, BoundsAndIndexChecks) {
  // Three elements from lower bound 5 give indices 5 to 7. So 4 and 8 lie just outside, and a
  // vector has no second dimension.
  SAFEARRAY* array = SafeArrayCreateVector(VT_I4, 5, 3);
  ASSERT_NE(array, nullptr);
  LONG low = 0, high = 0;
  EXPECT_EQ(SafeArrayGetLBound(array, 1, &low), S_OK);
  EXPECT_EQ(SafeArrayGetUBound(array, 1, &high), S_OK);
  EXPECT_EQ(low, 5);
  EXPECT_EQ(high, 7);
  EXPECT_EQ(SafeArrayGetLBound(array, 2, &low), DISP_E_BADINDEX);
  LONG value = 99;
  for (LONG index : {4, 8, -1}) {
    EXPECT_EQ(SafeArrayPutElement(array, &index, &value), DISP_E_BADINDEX);
    EXPECT_EQ(SafeArrayGetElement(array, &index, &value), DISP_E_BADINDEX);
  }
  LONG index = 7;
  EXPECT_EQ(SafeArrayPutElement(array, &index, &value), S_OK);
  LONG read = 0;
  EXPECT_EQ(SafeArrayGetElement(array, &index, &read), S_OK);
  EXPECT_EQ(read, 99);
  EXPECT_EQ(SafeArrayDestroy(array), S_OK);
}

TEST(SafeArray, LockedArrayIsNotDestroyed) {
  SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, 4);
  void* data = nullptr;
  // Access locks the array, so destroy is refused until it is unlocked; a second unlock finds no
  // lock. The byte written through the raw pointer is the element GetElement reads.
  ASSERT_EQ(SafeArrayAccessData(array, &data), S_OK);
  static_cast<BYTE*>(data)[2] = 7;
  EXPECT_EQ(SafeArrayDestroy(array), DISP_E_ARRAYISLOCKED);
  EXPECT_EQ(SafeArrayUnaccessData(array), S_OK);
  EXPECT_EQ(SafeArrayUnaccessData(array), E_UNEXPECTED);
  BYTE read = 0;
  LONG index = 2;
  EXPECT_EQ(SafeArrayGetElement(array, &index, &read), S_OK);
  EXPECT_EQ(read, 7);
  EXPECT_EQ(SafeArrayDestroy(array), S_OK);
}

TEST(SafeArray, TwoDimensionsFirstIndexFastest) {
  // Each bound is {count, lower bound}: the first dimension has 2 elements from 0, the second 3
  // from 1.
  SAFEARRAYBOUND bounds[2] = {{2, 0}, {3, 1}};
  SAFEARRAY* array = SafeArrayCreate(VT_I2, 2, bounds);
  ASSERT_NE(array, nullptr);
  EXPECT_EQ(SafeArrayGetDim(array), 2u);
  LONG indices[2] = {1, 2};
  SHORT value = 5;
  ASSERT_EQ(SafeArrayPutElement(array, indices, &value), S_OK);
  // The first index varies fastest: (1 - 0) + (2 - 1) * 2 = 3 elements in, written as 1 + 2 * 1.
  EXPECT_EQ(static_cast<SHORT*>(array->pvData)[1 + 2 * 1], 5);
  LONG outside[2] = {0, 0};
  // 0 is below the second dimension's lower bound of 1.
  EXPECT_EQ(SafeArrayPutElement(array, outside, &value), DISP_E_BADINDEX);
  SafeArrayDestroy(array);
}

TEST(SafeArray, OwnsTextsAndReferences) {
  int alive = 0;
  {
    ComPtr<Counted> object = MakeComObject<Counted>(alive);
    SAFEARRAY* objects = SafeArrayCreateVector(VT_UNKNOWN, 0, 2);
    LONG index = 0;
    // Putting the same object into the same slot twice leaves one reference in the array, because
    // the old element is released as the new one is stored.
    ASSERT_EQ(SafeArrayPutElement(objects, &index, static_cast<IUnknown*>(object.get())), S_OK);
    ASSERT_EQ(SafeArrayPutElement(objects, &index, static_cast<IUnknown*>(object.get())), S_OK);
    SAFEARRAY* copy = nullptr;
    // The copy takes its own references, so it keeps the object alive after the original array and
    // the test's pointer let go.
    ASSERT_EQ(SafeArrayCopy(objects, &copy), S_OK);
    EXPECT_EQ(SafeArrayDestroy(objects), S_OK);
    object.Reset();
    EXPECT_EQ(alive, 1);  // the copy still holds it
    EXPECT_EQ(SafeArrayDestroy(copy), S_OK);
  }
  EXPECT_EQ(alive, 0);

  SAFEARRAY* texts = SafeArrayCreateVector(VT_BSTR, 0, 1);
  platform::com::BString text(u"kept");
  LONG index = 0;
  // Put stores its own copy of the text, so replacing BString afterwards leaves the element alone.
  // Get returns another copy, which the caller frees.
  ASSERT_EQ(SafeArrayPutElement(texts, &index, text.get()), S_OK);
  text = platform::com::BString(u"changed");
  BSTR read = nullptr;
  ASSERT_EQ(SafeArrayGetElement(texts, &index, &read), S_OK);
  EXPECT_EQ(platform::com::ToText(read), u"kept");
  SysFreeString(read);
  SafeArrayDestroy(texts);
}

TEST(SafeArray, RefusesUnknownTypesAndHugeSizes) {
  // Both requests are expected to fail: VT_DECIMAL as an element type, and 0xFFFFFFFF elements.
  EXPECT_EQ(SafeArrayCreateVector(VT_DECIMAL, 0, 1), nullptr);
  EXPECT_EQ(SafeArrayCreateVector(VT_VARIANT, 0, 0xFFFFFFFF), nullptr);
  // 0x10000 * 0x10000 is 2^32 elements of 8 bytes each, and creation is expected to refuse it.
  SAFEARRAYBOUND big[2] = {{0x10000, 0}, {0x10000, 0}};
  EXPECT_EQ(SafeArrayCreate(VT_R8, 2, big), nullptr);
  SAFEARRAY* empty = SafeArrayCreateVector(VT_I4, 0, 0);
  ASSERT_NE(empty, nullptr);
  LONG high = 0;
  EXPECT_EQ(SafeArrayGetUBound(empty, 1, &high), S_OK);
  // An empty vector from 0 reports an upper bound of lower + count - 1 = -1.
  EXPECT_EQ(high, -1);
  SafeArrayDestroy(empty);
}

}  // namespace

}  // namespace safearray_test
