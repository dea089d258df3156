// What the program keeps on and learns of a page's elements beyond the page's object
// model (no browser of the original platform offers it; every element of both
// backends answers it). Pages are hostile: a page reads and writes its own attributes
// at will, so the program's marks on an element are kept apart from them, where no
// page reads or forges them (the in-process tree's own store; on Chromium the
// program's isolated world, which follows the element through any change the page
// makes around it).
#pragma once

#include "platform/com/variant.h"

inline constexpr IID IID_IProgramElement = {
    0x7A41C2E3, 0x52B0, 0x4D8E, {0x8B, 0x1F, 0x36, 0xC9, 0x0E, 0x5D, 0xA2, 0x74}};

struct IProgramElement : IUnknown {
  using Base = IUnknown;
  static constexpr const IID& kIid = IID_IProgramElement;
  // A mark by its name (ASCII case ignored), with the type it was written with;
  // VT_NULL when the element has none. An attribute of the page of the same name is
  // never read here.
  virtual HRESULT GetMark(BSTR name, VARIANT* value) = 0;
  // Sets a mark (the first spelling of its name kept); the page never sees it.
  virtual HRESULT SetMark(BSTR name, VARIANT value) = 0;
  // Whether a person can see the element where the page shows it now: not when it or
  // an element around it is hidden by style or attribute (aria-hidden too), when it
  // has no size, or is clipped away, off the page or covered by another element
  // (Chromium's live layout; the in-process browser tells what its tree can,
  // html_rules.h).
  virtual HRESULT get_seen(VARIANT_BOOL* seen) = 0;

 protected:
  ~IProgramElement() = default;
};
