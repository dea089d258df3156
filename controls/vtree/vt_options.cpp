/*
 * Stores a tree's five base option sets, plus a sixth set for string trees, and applies each
 * change to the owning tree. Each setter returns early on an equal value, finds the changed bits
 * with XOR and reacts only to those: it may repaint, clear the selection, reset the focused column
 * or recreate the window. ReadLegacyOptions maps old "vo" names onto bits of the five sets.
 * AssignTo copies sets through the same setters, so the target tree reacts as if each set had been
 * assigned by hand.
 */
#include "controls/vtree/vt_options.h"

#include <array>
#include <string_view>

#include "controls/vtree/vt_object.h"

namespace {

// Member names of the five base sets, in bit order.
constexpr std::array<std::string_view, 1> kAnimationNames{"toAnimatedToggle"};
constexpr std::array<std::string_view, 14> kAutoNames{"toAutoDropExpand",
                                                      "toAutoExpand",
                                                      "toAutoScroll",
                                                      "toAutoScrollOnExpand",
                                                      "toAutoSort",
                                                      "toAutoSpanColumns",
                                                      "toAutoTristateTracking",
                                                      "toAutoHideButtons",
                                                      "toAutoDeleteMovedNodes",
                                                      "toDisableAutoscrollOnFocus",
                                                      "toAutoChangeScale",
                                                      "toAutoFreeOnCollapse",
                                                      "toDisableAutoscrollOnEdit",
                                                      "toAutoBidiColumnOrdering"};
constexpr std::array<std::string_view, 10> kSelectionNames{
    "toDisableDrawSelection", "toExtendedFocus",      "toFullRowSelect",    "toLevelSelectConstraint",
    "toMiddleClickSelect",    "toMultiSelect",        "toRightClickSelect", "toSiblingSelectConstraint",
    "toCenterScrollIntoView", "toSimpleDrawSelection"};
constexpr std::array<std::string_view, 12> kMiscNames{
    "toAcceptOLEDrop",  "toCheckSupport", "toEditable",           "toFullRepaintOnResize",
    "toGridExtensions", "toInitOnSave",   "toReportMode",         "toToggleOnDblClick",
    "toWheelPanning",   "toReadOnly",     "toVariableNodeHeight", "toFullRowDrag"};
constexpr std::array<std::string_view, 18> kPaintNames{
    "toHideFocusRect",       "toHideSelection",       "toHotTrack",
    "toPopupMode",           "toShowBackground",      "toShowButtons",
    "toShowDropmark",        "toShowHorzGridLines",   "toShowRoot",
    "toShowTreeLines",       "toShowVertGridLines",   "toThemeAware",
    "toUseBlendedImages",    "toGhostedIfUnfocused",  "toFullVertGridLines",
    "toAlwaysHideSelection", "toUseBlendedSelection", "toStaticBackground"};

// The bit of the name in the set, or 0.
template <std::size_t N>
std::uint32_t BitOf(const std::array<std::string_view, N>& names, std::string_view name) {
  // Linear search by position. For example, BitOf(kSelectionNames, "toFullRowSelect") finds index
  // 2 and returns 4. An unknown name returns 0, so OR-ing it into a set adds nothing.
  for (std::size_t i = 0; i < N; ++i) {
    if (names[i] == name) return 1u << i;
  }
  return 0;
}

}  // namespace

void TCustomViewTreeOptions::SetAutoOptions(TVTAutoOptions value) {
  if (auto_ == value) return;
  // XOR keeps only the bits that differ. For example, old 0b0101 and new 0b0011 give changed
  // 0b0110.
  const TVTAutoOptions changed = auto_ ^ value;
  auto_ = value;
  // Only a change to toAutoSpanColumns repaints, and only while the owner is live. Other bits are
  // just stored.
  if ((changed & toAutoSpanColumns) != 0 && owner_.IsLive()) owner_.InvalidateTree();
}

void TCustomViewTreeOptions::SetSelectionOptions(TVTSelectionOptions value) {
  if (selection_ == value) return;
  const TVTSelectionOptions changed = selection_ ^ value;
  // These are the bits that were off and are now on. For example, changed 0b0110 with value 0b0011
  // gives 0b0010.
  const TVTSelectionOptions switchedOn = changed & value;
  selection_ = value;
  // Toggling multi-select in either direction, or switching a level or sibling constraint on,
  // clears the current selection. Switching a constraint off keeps it.
  if ((changed & toMultiSelect) != 0 ||
      (switchedOn & (toLevelSelectConstraint | toSiblingSelectConstraint)) != 0) {
    owner_.ClearSelection();
  }
  // While extended focus is on, the focused column is left where it is.
  if ((value & toExtendedFocus) != 0) return;
  if ((changed & toExtendedFocus) != 0 && owner_.focusedColumn_ > 0 && owner_.HandleAllocated()) {
    owner_.focusedColumn_ = owner_.Header().MainColumn();
    owner_.InvalidateTree();
  }
  // Any selection-option change made while extended focus is off moves the focused column back to
  // the header's main column.
  owner_.focusedColumn_ = owner_.Header().MainColumn();
}

void TCustomViewTreeOptions::SetMiscOptions(TVTMiscOptions value) {
  if (misc_ == value) return;
  const TVTMiscOptions changed = misc_ ^ value;
  misc_ = value;
  // Bits are stored even when the owner is not live; the reactions below are skipped until later
  // changes.
  if (!owner_.IsLive()) return;
  if ((changed & toCheckSupport) != 0) owner_.InvalidateTree();
  // At design time only the check-support repaint above applies. The window is not recreated and
  // OLE drop acceptance is not updated.
  if ((owner_.ComponentState() & csDesigning) != 0) return;
  // The window's class style depends on full repaints.
  if ((changed & toFullRepaintOnResize) != 0) owner_.RecreateWnd();
  if ((changed & toAcceptOLEDrop) != 0) owner_.AcceptOLEDropChanged();
}

void TCustomViewTreeOptions::SetPaintOptions(TVTPaintOptions value) {
  if (paint_ == value) return;
  const TVTPaintOptions changed = paint_ ^ value;
  paint_ = value;
  if (!owner_.IsLive()) return;
  // Visual themes do not exist on this desktop, so a tree never draws themed.
  if ((changed & toThemeAware) != 0) owner_.DoStateChange(0, tsUseThemes);
  // Every paint-option change repaints the whole tree.
  owner_.InvalidateTree();
}

// Builds all five sets from scratch, so any bit whose name is absent ends up cleared. For example,
// "voEditable" becomes "toEditable", which is index 2 in kMiscNames, so misc gets 4. Names found
// in no table contribute nothing.
void TCustomViewTreeOptions::ReadLegacyOptions(const std::vector<std::string>& names) {
  std::uint32_t animation = 0, autoSet = 0, selection = 0, misc = 0, paint = 0;
  for (const auto& name : names) {
    // rfind at position 0 is a prefix test; names without the "vo" prefix are skipped.
    if (name.rfind("vo", 0) != 0) continue;
    const std::string option = "to" + name.substr(2);
    animation |= BitOf(kAnimationNames, option);
    autoSet |= BitOf(kAutoNames, option);
    selection |= BitOf(kSelectionNames, option);
    misc |= BitOf(kMiscNames, option);
    paint |= BitOf(kPaintNames, option);
  }
  // Each setter compares with the stored set, so only sets that actually differ trigger their
  // reactions.
  SetAnimationOptions(static_cast<TVTAnimationOptions>(animation));
  SetAutoOptions(static_cast<TVTAutoOptions>(autoSet));
  SetSelectionOptions(static_cast<TVTSelectionOptions>(selection));
  SetMiscOptions(static_cast<TVTMiscOptions>(misc));
  SetPaintOptions(paint);
}

// A destination that is not a tree-options object falls back to the base class. Otherwise the
// paint set goes first and the remaining four follow through their setters.
void TCustomViewTreeOptions::AssignTo(TPersistent* destination) const {
  auto* target = dynamic_cast<TCustomViewTreeOptions*>(destination);
  if (target == nullptr) {
    TPersistent::AssignTo(destination);
    return;
  }
  target->SetPaintOptions(paint_);
  target->SetAnimationOptions(animation_);
  target->SetAutoOptions(auto_);
  target->SetSelectionOptions(selection_);
  target->SetMiscOptions(misc_);
}

void TCustomStringTreeOptions::SetStringOptions(TVTStringOptions value) {
  if (string_ == value) return;
  const TVTStringOptions changed = string_ ^ value;
  string_ = value;
  if ((changed & toShowStaticText) != 0 && Owner().IsLive()) Owner().InvalidateTree();
}

void TCustomStringTreeOptions::AssignTo(TPersistent* destination) const {
  // The string set is copied before the base sets. Any other destination still passes through the
  // base AssignTo, which handles both kinds.
  if (auto* target = dynamic_cast<TCustomStringTreeOptions*>(destination)) target->SetStringOptions(string_);
  TCustomViewTreeOptions::AssignTo(destination);
}
