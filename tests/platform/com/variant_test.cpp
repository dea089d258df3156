/*
 * Exercises the Variant wrapper and the VARIANT functions under it. Copies own their strings and
 * arrays, clearing an unknown type fails and leaves it unchanged, and VariantChangeType converts
 * to and from text with its overflow, rounding and mismatch results. Converted runs one conversion
 * into a fresh Variant and checks the HRESULT. Raw builds a Variant of any type by letting a
 * lambda fill the union member before it is copied. The table tests pair each source with its
 * expected text or number; for text they also check AsText against the flagless conversion.
 */
#include "platform/com/variant.h"

#include <gtest/gtest.h>

#include "platform/com/safearray.h"

namespace variant_test {

namespace {

using platform::com::Variant;

// The destination starts empty, so after a failing conversion the returned Variant shows what the
// call left there; FromText expects VT_EMPTY.
Variant Converted(const Variant& source, VARTYPE vt, HRESULT expected = S_OK, USHORT flags = 0) {
  Variant out;
  EXPECT_EQ(VariantChangeType(out.get(), &source.raw(), flags, vt), expected);
  return out;
}

TEST(Variant, CopyOwnsItsOwnText) {
  Variant a = Variant::Text(u"value");
  Variant b = a;
  // Different BSTR pointers show that the copy allocated its own string. Reassigning a afterwards
  // frees only a's string, and b's value survives.
  EXPECT_NE(a.raw().bstrVal, b.raw().bstrVal);
  a = Variant::Int(1);
  EXPECT_EQ(b.StringValue(), u"value");
}

TEST(Variant, ClearRefusesAnUnknownTypeAndLeavesIt) {
  VARIANT odd;
  VariantInit(&odd);
  // A type value that clear cannot handle. The check after the call shows the failure leaves vt as
  // it was instead of resetting it to empty.
  odd.vt = 0x0FFE;
  EXPECT_EQ(VariantClear(&odd), DISP_E_BADVARTYPE);
  EXPECT_EQ(odd.vt, 0x0FFE);
}

TEST(Variant, CopyToItselfKeepsTheValue) {
  Variant a = Variant::Text(u"same");
  // Source and destination are one object, so the string must survive; a copy that emptied the
  // destination before reading the source would lose it.
  EXPECT_EQ(VariantCopy(a.get(), a.get()), S_OK);
  EXPECT_EQ(a.StringValue(), u"same");
}

struct TextCase {
  Variant source;
  USHORT flags;
  std::u16string text;
};

template <typename Set>
Variant Raw(VARTYPE vt, Set set) {
  VARIANT raw;
  VariantInit(&raw);
  // vt is set before the lambda fills the matching union member. The types used here own nothing,
  // so raw needs no clear after CopyOf.
  raw.vt = vt;
  set(raw);
  return Variant::CopyOf(raw);
}

// AsText answers as the conversion without flags does.
TEST(VariantChangeType, ToText) {
  // Booleans give -1 and 0 as plain text, but "True" with VARIANT_ALPHABOOL. An empty Variant
  // gives an empty string, and 0.1 comes back as written.
  const TextCase cases[] = {
      {Variant::Int(-42), 0, u"-42"},
      {Variant::Byte(1), 0, u"1"},
      {Variant::UShort(65535), 0, u"65535"},
      {Raw(VT_I8, [](VARIANT& v) { v.llVal = INT64_MIN; }), 0, u"-9223372036854775808"},
      {Raw(VT_UI8, [](VARIANT& v) { v.ullVal = UINT64_MAX; }), 0, u"18446744073709551615"},
      {Raw(VT_I1, [](VARIANT& v) { v.cVal = -128; }), 0, u"-128"},
      {Raw(VT_R8, [](VARIANT& v) { v.dblVal = 0.1; }), 0, u"0.1"},
      {Raw(VT_R4, [](VARIANT& v) { v.fltVal = -2.5F; }), 0, u"-2.5"},
      {Variant::Text(u"text"), 0, u"text"},
      {Variant::Bool(true), 0, u"-1"},
      {Variant::Bool(false), 0, u"0"},
      {Variant::Bool(true), VARIANT_ALPHABOOL, u"True"},
      {Variant(), 0, u""},
  };
  for (const TextCase& each : cases) {
    EXPECT_EQ(Converted(each.source, VT_BSTR, S_OK, each.flags).StringValue(), each.text);
    // Only flagless cases are compared with AsText, which takes no flags.
    if (each.flags == 0) {
      EXPECT_EQ(each.source.AsText(), each.text);
    }
  }
  // VT_NULL does not convert to text, yet AsText answers it with an empty string; this is the one
  // case where the two differ.
  Converted(Variant::Null(), VT_BSTR, DISP_E_TYPEMISMATCH);
  EXPECT_EQ(Variant::Null().AsText(), u"");
}

struct NumberCase {
  std::u16string text;
  VARTYPE vt;
  HRESULT hr;
  long long value;
};

TEST(VariantChangeType, FromText) {
  // Surrounding spaces are accepted, but trailing letters and a hex prefix are not. 2147483648 is
  // one above the largest VT_I4. Any nonzero number, such as "5", becomes VARIANT_TRUE.
  const NumberCase cases[] = {
      {u" 12 ", VT_I4, S_OK, 12},
      {u"-7", VT_I4, S_OK, -7},
      {u"2147483648", VT_I4, DISP_E_OVERFLOW, 0},
      {u"255", VT_UI1, S_OK, 255},
      {u"256", VT_UI1, DISP_E_OVERFLOW, 0},
      {u"-1", VT_UI1, DISP_E_OVERFLOW, 0},
      {u"2.5", VT_I4, S_OK, 2},  // halves go to the even neighbour
      {u"3.5", VT_I4, S_OK, 4},
      {u"", VT_I4, DISP_E_TYPEMISMATCH, 0},
      {u"12abc", VT_I4, DISP_E_TYPEMISMATCH, 0},
      {u"0x10", VT_I4, DISP_E_TYPEMISMATCH, 0},
      {u"True", VT_BOOL, S_OK, VARIANT_TRUE},
      {u"false", VT_BOOL, S_OK, VARIANT_FALSE},
      {u"5", VT_BOOL, S_OK, VARIANT_TRUE},
  };
  for (const NumberCase& each : cases) {
    Variant out = Converted(Variant::Text(each.text), each.vt, each.hr);
    if (each.hr != S_OK) {
      EXPECT_EQ(out.type(), VT_EMPTY);
      continue;
    }
    ASSERT_EQ(out.type(), each.vt);
    // Reads the union member that matches the target type; boolVal holds VARIANT_TRUE as -1.
    long long got = each.vt == VT_I4    ? out.raw().lVal
                    : each.vt == VT_UI1 ? out.raw().bVal
                                        : out.raw().boolVal;
    EXPECT_EQ(got, each.value);
  }
}

TEST(VariantChangeType, FailureLeavesTheDestination) {
  Variant out = Variant::Int(9);
  Variant source = Variant::Text(u"nine");
  // The destination held 9 before; the failed conversion leaves it untouched instead of clearing
  // it.
  EXPECT_EQ(VariantChangeType(out.get(), &source.raw(), 0, VT_I4), DISP_E_TYPEMISMATCH);
  EXPECT_EQ(out.raw().lVal, 9);
}

TEST(VariantChangeType, InPlaceConversion) {
  Variant value = Variant::Text(u"17");
  // Converting in place replaces the string with the number in the same VARIANT.
  EXPECT_EQ(VariantChangeType(value.get(), value.get(), 0, VT_I4), S_OK);
  EXPECT_EQ(value.type(), VT_I4);
  EXPECT_EQ(value.raw().lVal, 17);
}

TEST(VariantChangeType, ReadsThroughReferences) {
  Variant inner = Variant::Text(u"http://example.test/");
  VARIANT reference;
  VariantInit(&reference);
  // A by-reference VARIANT pointing at inner; the conversion follows the pointer to reach the
  // string.
  reference.vt = VT_BYREF | VT_VARIANT;
  reference.pvarVal = inner.get();
  Variant out;
  ASSERT_EQ(VariantChangeType(out.get(), &reference, 0, VT_BSTR), S_OK);
  EXPECT_EQ(out.StringValue(), u"http://example.test/");
  // Clearing a by-reference VARIANT frees nothing it points to, so inner keeps its string.
  EXPECT_EQ(VariantClear(&reference), S_OK);  // owns nothing
  EXPECT_EQ(inner.StringValue(), u"http://example.test/");
}

TEST(Variant, ArrayOfVariantsIsCopiedDeep) {
  Variant list;
  list.raw().vt = VT_ARRAY | VT_VARIANT;
  // A vector of two VT_VARIANT elements with lower bound 0; only index 0 is filled.
  list.raw().parray = SafeArrayCreateVector(VT_VARIANT, 0, 2);
  Variant text = Variant::Text(u"first");
  LONG index = 0;
  ASSERT_EQ(SafeArrayPutElement(list.raw().parray, &index, text.get()), S_OK);
  Variant copy = list;
  // A different array pointer shows the array itself was copied. Replacing list then destroys the
  // original array, yet the element read from the copy still holds its string.
  ASSERT_NE(copy.raw().parray, list.raw().parray);
  list = Variant();
  Variant read;
  ASSERT_EQ(SafeArrayGetElement(copy.raw().parray, &index, read.get()), S_OK);
  EXPECT_EQ(read.StringValue(), u"first");
}

}  // namespace

}  // namespace variant_test
