/*
 * Implements the VARIANT calls and the owning Variant class. VariantChangeType first reads a
 * by-reference source through ReadThrough into a borrowed plain view. Convert then picks a target
 * branch: text, interface, or number. Numbers travel as long double through NumberOf or
 * ParseNumber, and StoreNumber checks the target's range. Each result is built in a separate
 * VARIANT and moved into the destination only after clearing it succeeds. Variant keeps one
 * VARIANT and routes every release and copy through VariantClear and VariantCopy.
 */
#include "platform/com/variant.h"

#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <utility>

#include "platform/base/text.h"
#include "platform/com/dispatch.h"
#include "platform/com/safearray.h"

namespace {

bool IsInteger(VARTYPE vt) {
  switch (vt) {
    case VT_I1:
    case VT_UI1:
    case VT_I2:
    case VT_UI2:
    case VT_I4:
    case VT_UI4:
    case VT_I8:
    case VT_UI8:
    case VT_INT:
    case VT_UINT:
      return true;
    default:
      return false;
  }
}

bool IsNumber(VARTYPE vt) { return IsInteger(vt) || vt == VT_R4 || vt == VT_R8; }

// Types that hold nothing to free, so Clear and Copy treat them as plain bits; other unlisted tags
// answer DISP_E_BADVARTYPE.
bool IsScalar(VARTYPE vt) {
  return IsNumber(vt) || vt == VT_EMPTY || vt == VT_NULL || vt == VT_BOOL || vt == VT_ERROR ||
         vt == VT_DATE || vt == VT_CY;
}

// The value of a numeric or Boolean variant.
long double NumberOf(const VARIANT& v) {
  switch (v.vt) {
    case VT_I1:
      return v.cVal;
    case VT_UI1:
      return v.bVal;
    case VT_I2:
      return v.iVal;
    case VT_UI2:
      return v.uiVal;
    case VT_I4:
      return v.lVal;
    case VT_INT:
      return v.intVal;
    case VT_UI4:
      return v.ulVal;
    case VT_UINT:
      return v.uintVal;
    case VT_I8:
      return v.llVal;
    case VT_UI8:
      return v.ullVal;
    case VT_R4:
      return v.fltVal;
    case VT_R8:
      return v.dblVal;
    case VT_BOOL:
      // True counts as -1, the value of VARIANT_TRUE.
      return v.boolVal ? -1 : 0;
    default:
      return 0;
  }
}

// Stores a number in a variant of type Vt; DISP_E_OVERFLOW when it does not fit.
// Integers take the nearest value, halves going to the even neighbour.
HRESULT StoreNumber(long double value, VARTYPE vt, VARIANT& out) {
  // NaN would slip past the fabs checks below and read as true for VT_BOOL, so it is refused
  // first.
  if (std::isnan(value)) return DISP_E_OVERFLOW;
  if (vt == VT_R8) {
    // Infinity and long double values beyond double's range fail here.
    if (std::fabs(value) > DBL_MAX) return DISP_E_OVERFLOW;
    out.dblVal = static_cast<double>(value);
  } else if (vt == VT_R4) {
    if (std::fabs(value) > FLT_MAX) return DISP_E_OVERFLOW;
    out.fltVal = static_cast<float>(value);
  } else if (vt == VT_BOOL) {
    out.boolVal = value != 0 ? VARIANT_TRUE : VARIANT_FALSE;
  } else {
    // Rounds in the current rounding mode, to nearest-even by default: 2.5 becomes 2, 3.5 becomes
    // 4. The range check sees the rounded value, so 127.4 fits VT_I1 but 127.5 rounds to 128 and
    // overflows.
    long double whole = std::nearbyint(value);
    auto fits = [whole](long double low, long double high) { return whole >= low && whole <= high; };
    switch (vt) {
      case VT_I1:
        if (!fits(-128, 127)) return DISP_E_OVERFLOW;
        out.cVal = static_cast<CHAR>(whole);
        break;
      case VT_UI1:
        if (!fits(0, 255)) return DISP_E_OVERFLOW;
        out.bVal = static_cast<BYTE>(whole);
        break;
      case VT_I2:
        if (!fits(-32768, 32767)) return DISP_E_OVERFLOW;
        out.iVal = static_cast<SHORT>(whole);
        break;
      case VT_UI2:
        if (!fits(0, 65535)) return DISP_E_OVERFLOW;
        out.uiVal = static_cast<USHORT>(whole);
        break;
      case VT_I4:
      case VT_INT:
        if (!fits(std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max())) {
          return DISP_E_OVERFLOW;
        }
        out.lVal = static_cast<LONG>(whole);
        break;
      case VT_UI4:
      case VT_UINT:
        if (!fits(0, std::numeric_limits<std::uint32_t>::max())) return DISP_E_OVERFLOW;
        out.ulVal = static_cast<ULONG>(whole);
        break;
      case VT_I8:
        if (!fits(std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max())) {
          return DISP_E_OVERFLOW;
        }
        out.llVal = static_cast<LONGLONG>(whole);
        break;
      case VT_UI8:
        if (!fits(0, std::numeric_limits<std::uint64_t>::max())) return DISP_E_OVERFLOW;
        out.ullVal = static_cast<ULONGLONG>(whole);
        break;
      default:
        return DISP_E_TYPEMISMATCH;
    }
  }
  // The tag is set only after a value is stored, so a failure leaves Out's tag as it was.
  out.vt = vt;
  return S_OK;
}

// Only spaces and tabs are stripped: "  12\t" becomes "12".
std::u16string Trimmed(std::u16string_view text) {
  std::size_t first = 0;
  std::size_t last = text.size();
  while (first < last && (text[first] == u' ' || text[first] == u'\t')) ++first;
  while (last > first && (text[last - 1] == u' ' || text[last - 1] == u'\t')) --last;
  return std::u16string(text.substr(first, last - first));
}

// A decimal number with optional sign, fraction and exponent, and nothing else.
bool ParseNumber(std::u16string_view text, long double& value) {
  std::u16string trimmed = Trimmed(text);
  // Longer text is refused outright rather than parsed.
  if (trimmed.empty() || trimmed.size() > 400) return false;
  std::string ascii;
  for (char16_t c : trimmed) {
    // This filter keeps out forms strtold would accept, such as "0x1A", "inf", "nan" or inner
    // blanks, so they fail as type mismatches.
    bool allowed = (c >= u'0' && c <= u'9') || c == u'+' || c == u'-' || c == u'.' || c == u'e' || c == u'E';
    if (!allowed) return false;
    ascii += static_cast<char>(c);
  }
  char* end = nullptr;
  value = std::strtold(ascii.c_str(), &end);
  // The parse must consume everything: "1.5e3" gives 1500, but "1.5.3" stops at the second '.' and
  // "1e" after the "1".
  return end == ascii.c_str() + ascii.size();
}

std::u16string NumberText(const VARIANT& v) {
  char buffer[64];
  char* end = buffer;
  // %.15g prints 0.1 as "0.1" and 1e20 as "1e+20"; VT_R4 uses 7 digits.
  if (v.vt == VT_R8) {
    end += std::snprintf(buffer, sizeof buffer, "%.15g", v.dblVal);
  } else if (v.vt == VT_R4) {
    end += std::snprintf(buffer, sizeof buffer, "%.7g", static_cast<double>(v.fltVal));
  } else {
    // Whole numbers without printf, whose format and locale machinery cost several
    // times the digits: a fill reads each field's numbered marks as text.
    end = v.vt == VT_UI8
              ? std::to_chars(buffer, buffer + sizeof buffer, v.ullVal).ptr
              : std::to_chars(buffer, buffer + sizeof buffer, static_cast<long long>(NumberOf(v))).ptr;
  }
  return std::u16string(buffer, end);  // ASCII
}

// Reads a by-reference variant into a plain (unowned) view of its value.
bool ReadThrough(const VARIANT& source, VARIANT& plain) {
  // Plain borrows Source's string or pointer and must never be cleared.
  VariantInit(&plain);
  if (!(source.vt & VT_BYREF)) {
    plain = source;
    return true;
  }
  // A null reference fails, which the caller reports as DISP_E_TYPEMISMATCH.
  if (source.byref == nullptr) return false;
  VARTYPE base = source.vt & ~VT_BYREF;
  if (base == VT_VARIANT) {
    // Only one level is followed; a referenced variant that is itself by-reference is refused.
    plain = *source.pvarVal;
    return !(plain.vt & VT_BYREF);
  }
  // Only these seven base types can be read through; any other, such as VT_R8|VT_BYREF, fails.
  switch (base) {
    case VT_UI1:
      plain.bVal = *source.pbVal;
      break;
    case VT_I2:
      plain.iVal = *source.piVal;
      break;
    case VT_I4:
      plain.lVal = *source.plVal;
      break;
    case VT_BOOL:
      plain.boolVal = *source.pboolVal;
      break;
    case VT_BSTR:
      plain.bstrVal = *source.pbstrVal;
      break;
    case VT_UNKNOWN:
      plain.punkVal = *source.ppunkVal;
      break;
    case VT_DISPATCH:
      plain.pdispVal = *source.ppdispVal;
      break;
    default:
      return false;
  }
  plain.vt = base;
  return true;
}

// Converts the plain value Source into the fresh Out.
HRESULT Convert(const VARIANT& source, USHORT flags, VARTYPE vt, VARIANT& out) {
  // Starting empty means every failure leaves Out with nothing to free.
  VariantInit(&out);
  // A same-type request is a deep copy, so Out owns its own string, reference or array.
  if (source.vt == vt) return VariantCopy(&out, &source);
  // VT_NULL converts only to itself, which the line above handles; nothing converts into VT_NULL
  // or VT_EMPTY.
  if (source.vt == VT_NULL || vt == VT_NULL || vt == VT_EMPTY) return DISP_E_TYPEMISMATCH;
  if (vt == VT_BSTR) {
    std::u16string text;
    if (source.vt == VT_EMPTY) {
      text.clear();
    } else if (source.vt == VT_BOOL) {
      if (flags & VARIANT_ALPHABOOL) {
        text = source.boolVal ? u"True" : u"False";
      } else {
        text = source.boolVal ? u"-1" : u"0";
      }
    } else if (IsNumber(source.vt)) {
      // For example, VT_I4 42 becomes "42".
      text = NumberText(source);
    } else {
      return DISP_E_TYPEMISMATCH;
    }
    out.bstrVal = platform::com::AllocText(text);
    // On failure Out stays VT_EMPTY with a null string.
    if (out.bstrVal == nullptr) return E_OUTOFMEMORY;
    out.vt = VT_BSTR;
    return S_OK;
  }
  if (vt == VT_UNKNOWN || vt == VT_DISPATCH) {
    if (source.vt != VT_UNKNOWN && source.vt != VT_DISPATCH) return DISP_E_TYPEMISMATCH;
    // punkVal shares the union slot with pdispVal, so both source kinds are read the same way.
    IUnknown* object = source.punkVal;
    void* converted = nullptr;
    // A null object converts to a null of the target type with S_OK.
    if (object) {
      // The reference QueryInterface adds becomes the one Out owns.
      HRESULT hr = object->QueryInterface(vt == VT_DISPATCH ? IID_IDispatch : IID_IUnknown, &converted);
      if (FAILED(hr)) return DISP_E_TYPEMISMATCH;
    }
    out.punkVal = static_cast<IUnknown*>(converted);
    out.vt = vt;
    return S_OK;
  }
  if (!IsNumber(vt) && vt != VT_BOOL) return DISP_E_TYPEMISMATCH;
  long double number = 0;
  if (source.vt == VT_EMPTY) {
    number = 0;
  } else if (source.vt == VT_BSTR) {
    // For example, "  12.5 " as VT_I4 parses to 12.5 and rounds to 12; "TRUE" in any case reads as
    // -1.
    std::u16string text = Trimmed(platform::com::ToText(source.bstrVal));
    std::u16string lower = platform::LowerCase(text);
    if (lower == u"true") {
      number = -1;
    } else if (lower == u"false") {
      number = 0;
    } else if (!ParseNumber(text, number)) {
      return DISP_E_TYPEMISMATCH;
    }
  } else if (IsNumber(source.vt) || source.vt == VT_BOOL) {
    number = NumberOf(source);
  } else {
    return DISP_E_TYPEMISMATCH;
  }
  return StoreNumber(number, vt, out);
}

}  // namespace

void VariantInit(VARIANT* value) {
  // A null pointer is ignored.
  if (value == nullptr) return;
  value->vt = VT_EMPTY;
  value->wReserved1 = value->wReserved2 = value->wReserved3 = 0;
  value->llVal = 0;
}

HRESULT VariantClear(VARIANT* value) {
  if (value == nullptr) return E_INVALIDARG;
  VARTYPE vt = value->vt;
  // BYREF is tested first because it can combine with the array or BSTR tags, and then nothing is
  // owned.
  if (vt & VT_BYREF) {
    // A reference owns nothing.
  } else if (vt & VT_ARRAY) {
    HRESULT hr = SafeArrayDestroy(value->parray);
    // A failed destroy returns before the reset, so the variant keeps its array.
    if (FAILED(hr)) return hr;
  } else if (vt == VT_BSTR) {
    SysFreeString(value->bstrVal);
  } else if (vt == VT_UNKNOWN || vt == VT_DISPATCH) {
    if (value->punkVal) value->punkVal->Release();
  } else if (!IsScalar(vt)) {
    return DISP_E_BADVARTYPE;
  }
  // Resetting to VT_EMPTY makes a second clear harmless.
  VariantInit(value);
  return S_OK;
}

HRESULT VariantCopy(VARIANT* destination, const VARIANT* source) {
  if (destination == nullptr || source == nullptr) return E_INVALIDARG;
  // Copying a variant onto itself keeps its value unchanged.
  if (destination == source) return S_OK;
  // The copy is completed before Destination is touched, so an allocation failure leaves
  // Destination's old value in place.
  VARIANT copy = *source;
  VARTYPE vt = source->vt;
  if (vt & VT_BYREF) {
    // References are copied as references.
  } else if (vt & VT_ARRAY) {
    HRESULT hr = SafeArrayCopy(source->parray, &copy.parray);
    if (FAILED(hr)) return hr;
  } else if (vt == VT_BSTR) {
    if (source->bstrVal != nullptr) {
      // A length-based copy keeps embedded nulls; a null BSTR stays null.
      copy.bstrVal = SysAllocStringLen(source->bstrVal, SysStringLen(source->bstrVal));
      if (copy.bstrVal == nullptr) return E_OUTOFMEMORY;
    }
  } else if (vt == VT_UNKNOWN || vt == VT_DISPATCH) {
    if (copy.punkVal) copy.punkVal->AddRef();
  } else if (!IsScalar(vt)) {
    return DISP_E_BADVARTYPE;
  }
  HRESULT hr = VariantClear(destination);
  if (FAILED(hr)) {
    // When Destination cannot be cleared, the new copy is released so nothing leaks.
    VariantClear(&copy);
    return hr;
  }
  *destination = copy;
  return S_OK;
}

HRESULT VariantChangeType(VARIANT* destination, const VARIANT* source, USHORT flags, VARTYPE vt) {
  if (destination == nullptr || source == nullptr) return E_INVALIDARG;
  VARIANT plain;
  if (!ReadThrough(*source, plain)) return DISP_E_TYPEMISMATCH;
  // An array passes only when the target is its own type, which Convert then copies whole.
  if ((plain.vt & VT_ARRAY) && plain.vt != vt) return DISP_E_TYPEMISMATCH;
  VARIANT converted;
  HRESULT hr = Convert(plain, flags, vt, converted);
  if (FAILED(hr)) return hr;
  // Destination is cleared only after Convert made an owned result. This lets Destination be
  // Source, even though Plain borrows Source's contents.
  hr = VariantClear(destination);
  if (FAILED(hr)) {
    VariantClear(&converted);
    return hr;
  }
  *destination = converted;
  return S_OK;
}

namespace platform::com {

Variant::Variant(const Variant& other) {
  // VariantCopy clears its destination first and reads its tag, so v_ must be initialized before
  // the copy.
  VariantInit(&v_);
  VariantCopy(&v_, &other.v_);
}

// The source is left VT_EMPTY, so its destructor frees nothing now owned here.
Variant::Variant(Variant&& other) noexcept : v_(other.v_) { VariantInit(&other.v_); }

Variant& Variant::operator=(const Variant& other) {
  // A failed copy leaves this variant's old value in place.
  VariantCopy(&v_, &other.v_);
  return *this;
}

Variant& Variant::operator=(Variant&& other) noexcept {
  // Swapping hands the old value to Other, whose destructor clears it.
  std::swap(v_, other.v_);
  return *this;
}

Variant Variant::CopyOf(const VARIANT& raw) {
  Variant out;
  // A failed copy yields an empty Variant.
  VariantCopy(&out.v_, &raw);
  return out;
}

namespace {
// Writes the value and then the tag; used only for kinds that hold no resource.
template <typename Set>
Variant Scalar(VARTYPE vt, Set set) {
  Variant out;
  set(out.raw());
  out.raw().vt = vt;
  return out;
}
}  // namespace

Variant Variant::Int(LONG value) {
  return Scalar(VT_I4, [value](VARIANT& v) { v.lVal = value; });
}

Variant Variant::Byte(BYTE value) {
  return Scalar(VT_UI1, [value](VARIANT& v) { v.bVal = value; });
}

Variant Variant::UShort(USHORT value) {
  return Scalar(VT_UI2, [value](VARIANT& v) { v.uiVal = value; });
}

Variant Variant::Bool(bool value) {
  return Scalar(VT_BOOL, [value](VARIANT& v) { v.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE; });
}

Variant Variant::Null() {
  return Scalar(VT_NULL, [](VARIANT&) {});
}

Variant Variant::Text(std::u16string_view text) {
  Variant out;
  out.v_.bstrVal = AllocText(text);
  // Out of memory leaves an empty variant rather than a null string.
  if (out.v_.bstrVal != nullptr) out.v_.vt = VT_BSTR;
  return out;
}

Variant Variant::Dispatch(IDispatch* object) {
  Variant out;
  // A null object still gives VT_DISPATCH with a null pointer, not VT_EMPTY.
  out.v_.vt = VT_DISPATCH;
  out.v_.pdispVal = object;
  if (object) object->AddRef();
  return out;
}

Variant Variant::Unknown(IUnknown* object) {
  Variant out;
  out.v_.vt = VT_UNKNOWN;
  out.v_.punkVal = object;
  if (object) object->AddRef();
  return out;
}

VARIANT* Variant::Put() {
  // Clearing first keeps the callee's write from leaking the old value.
  VariantClear(&v_);
  return &v_;
}

VARIANT Variant::Detach() {
  // The caller now owns the value and must release it with VariantClear.
  VARIANT out = v_;
  VariantInit(&v_);
  return out;
}

std::u16string Variant::StringValue() const {
  return v_.vt == VT_BSTR ? ToText(v_.bstrVal) : std::u16string();
}

std::u16string Variant::AsText() const {
  // Texts and numbers straight, without the converted copy the general path makes.
  if (v_.vt == VT_BSTR) return StringValue();
  if (IsNumber(v_.vt)) return NumberText(v_);
  Variant text;
  // Flags of zero mean a Boolean reads as "-1" or "0", and VT_EMPTY as "".
  if (FAILED(VariantChangeType(text.get(), &v_, 0, VT_BSTR))) return {};
  return text.StringValue();
}

}  // namespace platform::com
