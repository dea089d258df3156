/*
 * Converts the text carried by window messages when a window procedure's character set differs
 * from its caller's. CallInOtherCharSet picks the two unit types from `callerUnicode` and hands
 * ConvertMessage two callables: one forwards a message to the procedure, the other asks it for
 * CB_GETLBTEXTLEN. Text going in is converted into a temporary string that lives until the call
 * returns. Text coming out is written by the callee into a temporary buffer of its own units, then
 * converted and copied into the caller's buffer. Single characters and create structures get their
 * own conversions, and any other message passes through unchanged.
 */
#include "platform/win/message_conversion.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/base/text.h"
#include "platform/win/atoms.h"
#include "platform/win/std_controls.h"

namespace {

// A null source gives an empty string, and the direction follows the source's unit size alone:
// char text goes through AnsiToWide and char16_t text through WideToAnsi.
template <typename From, typename To>
std::basic_string<To> Convert(const From* text) {
  if (text == nullptr) return {};
  if constexpr (sizeof(From) == 1) {
    return platform::AnsiToWide(text);
  } else {
    return platform::WideToAnsi(text);
  }
}

// Callees are taken as they are (not as std::function): a message converted on every
// call should not allocate.
template <typename From, typename To, typename CreateFrom, typename CreateTo, typename Callee>
LRESULT ConvertCreate(LPARAM lParam, const Callee& call) {
  auto* source = reinterpret_cast<const CreateFrom*>(lParam);
  if (source == nullptr) return call(0, 0);
  CreateTo target{};
  std::memcpy(&target, source, sizeof(target));  // same layout apart from the text types
  // A null name still converts to an empty string, but the target then gets nullptr, so the callee
  // sees the name as absent.
  auto name = Convert<From, To>(source->lpszName);
  target.lpszName = source->lpszName ? name.c_str() : nullptr;
  std::basic_string<To> className;
  // A class given as an integer atom is not a pointer to text, so it is passed on unchanged
  // instead of being read.
  if (IS_INTRESOURCE(source->lpszClass)) {
    target.lpszClass = reinterpret_cast<const To*>(source->lpszClass);
  } else {
    className = Convert<From, To>(source->lpszClass);
    target.lpszClass = className.c_str();
  }
  // `target` points into `name` and `className`, which must stay alive until the callee returns.
  return call(0, reinterpret_cast<LPARAM>(&target));
}

// One character of a message parameter in the other character set.
template <typename From>
WPARAM ConvertChar(WPARAM value) {
  if constexpr (sizeof(From) == 1) {
    // Only the low byte or unit of the parameter counts; for example, From=char with 0x141
    // converts the byte 0x41, and the result is the first unit of the converted text.
    char byte = static_cast<char>(value & 0xFF);
    return platform::AnsiToWide(std::string_view(&byte, 1))[0];
  } else {
    char16_t unit = static_cast<char16_t>(value & 0xFFFF);
    return static_cast<unsigned char>(platform::WideToAnsi(std::u16string_view(&unit, 1))[0]);
  }
}

// Text the callee wrote into `temp` (its own units), copied out to the caller's buffer.
template <typename From, typename To>
LRESULT CopyConverted(const std::vector<To>& temp, std::size_t count, From* buffer, std::size_t size) {
  // Taking at most `temp.size()` units keeps a count from the callee that is larger than the
  // buffer from reading past it.
  std::basic_string<To> got(temp.data(), std::min(count, temp.size()));
  std::u16string wide;
  if constexpr (sizeof(To) == 1) {
    wide = platform::AnsiToWide(got);
  } else {
    wide = got;
  }
  return static_cast<LRESULT>(platform::win::CopyTextOut(wide, buffer, size));
}

// Calls `call` with the message's parameters in the callee's character set;
// `lengthOf` asks the callee for an item's text length (CB_GETLBTEXTLEN).
template <typename From, typename To, typename Callee, typename LengthOf>
LRESULT ConvertMessage(UINT message, WPARAM wParam, LPARAM lParam, const Callee& call,
                       const LengthOf& lengthOf) {
  switch (message) {
    case EM_REPLACESEL:
    case CB_ADDSTRING:
    case CB_INSERTSTRING:
    case CB_FINDSTRING:
    case CB_FINDSTRINGEXACT:
    case CB_SELECTSTRING: {
      if (lParam == 0) return call(wParam, 0);
      auto text = Convert<From, To>(reinterpret_cast<const From*>(lParam));
      return call(wParam, reinterpret_cast<LPARAM>(text.c_str()));
    }
    case CB_GETLBTEXT: {
      // No size travels with the buffer: the callee's own length sizes the copy.
      LRESULT length = lengthOf(wParam, 0);
      // A negative length is the callee's error and is returned unchanged; a null buffer gives 0.
      if (length < 0 || lParam == 0) return length < 0 ? length : 0;
      std::vector<To> temp(static_cast<std::size_t>(length) + 1, 0);
      LRESULT got = call(wParam, reinterpret_cast<LPARAM>(temp.data()));
      if (got < 0) return got;
      auto* buffer = reinterpret_cast<From*>(lParam);
      // Each callee unit is given room for two caller units plus a terminator; for example, got=5
      // makes 12 slots. The copy of `copied + 1` units brings the terminator from the zeroed
      // `out`.
      std::vector<From> out(static_cast<std::size_t>(got) * 2 + 2, 0);
      LRESULT copied = CopyConverted<From, To>(temp, static_cast<std::size_t>(got), out.data(), out.size());
      std::copy_n(out.data(), copied + 1, buffer);
      return copied;
    }
    case EM_GETLINE: {
      auto* buffer = reinterpret_cast<From*>(lParam);
      if (buffer == nullptr) return 0;
      WORD size;
      // The caller's buffer begins with a WORD holding its size in units. It is copied to the
      // start of `temp`, which holds at least a WORD's worth of units so the copy also fits when
      // the units are chars.
      std::memcpy(&size, buffer, sizeof size);
      std::vector<To> temp(std::max<std::size_t>(size, sizeof(WORD)) + 1, 0);
      std::memcpy(temp.data(), &size, sizeof size);
      LRESULT got = call(wParam, reinterpret_cast<LPARAM>(temp.data()));
      // The line is not terminated: copy the converted units without the terminator.
      std::vector<From> out(static_cast<std::size_t>(std::max<LRESULT>(got, 0)) * 2 + 1, 0);
      auto count = static_cast<std::size_t>(CopyConverted<From, To>(
          temp, static_cast<std::size_t>(std::max<LRESULT>(got, 0)), out.data(), out.size()));
      // The result is capped at the caller's stated size so the uncapped converted text cannot
      // overrun its buffer.
      count = std::min<std::size_t>(count, size);
      std::copy_n(out.data(), count, buffer);
      return static_cast<LRESULT>(count);
    }
    case EM_SETPASSWORDCHAR:
      // A zero character is passed on as zero, not converted.
      return call(wParam == 0 ? 0 : ConvertChar<From>(wParam), lParam);
    case EM_GETPASSWORDCHAR: {
      LRESULT got = call(wParam, lParam);
      return got == 0 ? 0 : static_cast<LRESULT>(ConvertChar<To>(static_cast<WPARAM>(got)));
    }
    case WM_SETTEXT: {
      if (lParam == 0) return call(wParam, 0);
      auto text = Convert<From, To>(reinterpret_cast<const From*>(lParam));
      return call(wParam, reinterpret_cast<LPARAM>(text.c_str()));
    }
    case WM_GETTEXT: {
      auto* buffer = reinterpret_cast<From*>(lParam);
      if (buffer == nullptr || wParam == 0) return 0;
      // The callee's buffer is twice the caller's size plus one unit, and the callee is told that
      // whole size.
      std::vector<To> temp(wParam * 2 + 1, 0);
      LRESULT got = call(temp.size(), reinterpret_cast<LPARAM>(temp.data()));
      // Clamping forces a terminator inside the buffer; a negative result such as -1 puts it at
      // index 0, giving empty text.
      temp[std::clamp<LRESULT>(got, 0, temp.size() - 1)] = 0;
      std::u16string wide;
      if constexpr (sizeof(To) == 1) {
        wide = platform::AnsiToWide(temp.data());
      } else {
        wide = temp.data();
      }
      return static_cast<LRESULT>(platform::win::CopyTextOut(wide, buffer, wParam));
    }
    case WM_CHAR:
    case WM_SYSCHAR:
      return call(ConvertChar<From>(wParam), lParam);
    case WM_NCCREATE:
    case WM_CREATE:
      // The create structure types follow the caller's unit type.
      if constexpr (sizeof(From) == 1) {
        return ConvertCreate<char, char16_t, CREATESTRUCTA, CREATESTRUCTW>(
            lParam, [&](WPARAM, LPARAM converted) { return call(wParam, converted); });
      } else {
        return ConvertCreate<char16_t, char, CREATESTRUCTW, CREATESTRUCTA>(
            lParam, [&](WPARAM, LPARAM converted) { return call(wParam, converted); });
      }
    default:
      return call(wParam, lParam);
  }
}

}  // namespace

LRESULT platform::win::detail::CallInOtherCharSet(WNDPROC proc, const WindowProcStub::Function* stub,
                                                  bool callerUnicode, HWND window, UINT message,
                                                  WPARAM wParam, LPARAM lParam) {
  // Both lambdas capture the arguments by reference and are only called before this function
  // returns.
  auto call = [&](WPARAM w, LPARAM l) { return CallProc(proc, stub, window, message, w, l); };
  auto lengthOf = [&](WPARAM w, LPARAM l) { return CallProc(proc, stub, window, CB_GETLBTEXTLEN, w, l); };
  if (callerUnicode) return ConvertMessage<char16_t, char>(message, wParam, lParam, call, lengthOf);
  return ConvertMessage<char, char16_t>(message, wParam, lParam, call, lengthOf);
}
