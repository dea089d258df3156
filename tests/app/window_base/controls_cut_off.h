// Where a window's controls lie: a control that its parent's edge cuts off can be
// neither seen whole nor used.
#pragma once

#include <string>

#include "platform/classlib/controls.h"
#include "platform/classlib/forms.h"

namespace pellix_test {

// The visible controls under Parent that do not lie whole within their parent's
// client area ("name in parent" each, one a line); empty when all do. What a scroll
// box holds may lie beyond its edge: it scrolls.
inline std::string ControlsCutOff(const TWinControl& parent) {
  std::string found;
  const RECT area = parent.ClientRect();
  for (int i = 0; i < parent.ControlCount(); ++i) {
    const TControl& control = *parent.Controls(i);
    if (!control.Visible()) continue;
    const RECT bounds = control.BoundsRect();
    if (bounds.left < area.left || bounds.top < area.top || bounds.right > area.right ||
        bounds.bottom > area.bottom) {
      found += control.Name() + " in " + parent.Name() + "\n";
    }
    const auto* container = dynamic_cast<const TWinControl*>(&control);
    if (container != nullptr && dynamic_cast<const TScrollingWinControl*>(container) == nullptr) {
      found += ControlsCutOff(*container);
    }
  }
  return found;
}

}  // namespace pellix_test
