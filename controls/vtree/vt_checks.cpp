/*
 * Applies check states to nodes and keeps related nodes in step. SetCheckState asks DoChecking and
 * then goes through DoCheckClick to SetCheckStateCore, the one writer. For a tracked tri-state
 * box, that writer pushes the state down to its box children and derives its own state back from
 * them. It then lets CheckParentCheckState recompute the parent, which climbs further through the
 * same path. The vsChecking flag on the node being changed stops that recursion from coming back
 * into it. GetCheckImage maps type and state to the image indexes the check image lists are built
 * in.
 */
#include "controls/vtree/vt_checks.h"

#include "platform/base/scope_exit.h"

namespace {

// Pressed and normal checked states both count as checked; the mixed states do not.
bool IsChecked(TCheckState state) { return state == csCheckedNormal || state == csCheckedPressed; }

}  // namespace

void TViewTreeChecks::SetCheckState(PViewNode node, TCheckState value) {
  // Disabled nodes, the root and unchanged values end here before DoChecking is asked.
  if (node == nullptr || node == root_ || node->CheckState == value || node->Has(vsDisabled)) return;
  if (DoChecking(node, value)) DoCheckClick(node, value);
}

void TViewTreeChecks::SetCheckType(PViewNode node, TCheckType value) {
  if (node == nullptr || node == root_ || node->CheckType == value) return;
  node->CheckType = value;
  InvalidateNode(node);
}

TCheckState TViewTreeChecks::NextCheckState(TCheckType checkType, TCheckState checkState) const {
  switch (checkType) {
    case ctTriStateCheckBox:
    case ctCheckBox:
      // Any state other than checked-normal, including mixed and the pressed states, goes to
      // checked-normal.
      return checkState == csCheckedNormal ? csUncheckedNormal : csCheckedNormal;
    case ctRadioButton:
      return csCheckedNormal;
    case ctButton:
      return csUncheckedNormal;
    case ctNone:
      break;
  }
  return checkState;
}

void TViewTreeChecks::DoCheckClick(PViewNode node, TCheckState newState) {
  if (SetCheckStateCore(node, newState)) DoChecked(node);
}

bool TViewTreeChecks::ParentTakesPart(PViewNode node) const {
  PViewNode parent = node->Parent;
  return Tracking() && IsBox(node) && parent != root_ && !parent->Has(vsChecking | vsDisabled) &&
         parent->CheckType == ctTriStateCheckBox;
}

bool TViewTreeChecks::SetCheckStateCore(PViewNode node, TCheckState value) {
  // A node already being changed refuses re-entry, so a child's update climbing back to this node
  // stops here.
  if (node->Has(vsChecking)) return false;
  node->Include(vsChecking);
  EnsureInitialized(node);
  // Only the outermost of nested changes sets tsCheckPropagation, and the matching outermost exit
  // below clears it.
  if (checkPropagationCount_++ == 0) DoStateChange(tsCheckPropagation);
  const TCheckState old = node->CheckState;
  {
    // The scope guard clears the flag and the count even if an event handler raises.
    const platform::ScopeExit leaveChecking([&] {
      node->Exclude(vsChecking);
      if (--checkPropagationCount_ == 0) DoStateChange(0, tsCheckPropagation);
    });
    // Each child goes through SetCheckState, so disabled children and ones DoChecking refuses keep
    // their state. The parent's result is then derived from what the children really hold.
    if (node->CheckType == ctTriStateCheckBox && Tracking() &&
        (value == csCheckedNormal || value == csUncheckedNormal) && node->ChildCount > 0) {
      bool anyChecked = false, anyUnchecked = false, anyMixed = false;
      for (PViewNode child = node->FirstChild; child != nullptr; child = child->NextSibling) {
        if (!IsBox(child)) continue;
        SetCheckState(child, value);
        anyMixed |= child->CheckState == csMixedNormal;
        anyChecked |= IsChecked(child->CheckState);
        anyUnchecked |= !IsChecked(child->CheckState) && child->CheckState != csMixedNormal;
      }
      // For example, three box children where two became checked and a disabled one stayed
      // unchecked give mixed. When no box child ends up checked or mixed, the requested value
      // stands.
      if (anyMixed || (anyChecked && anyUnchecked)) {
        value = csMixedNormal;
      } else if (anyChecked) {
        value = csCheckedNormal;
      }
    }
    if (node->CheckType == ctRadioButton && value == csCheckedNormal) {
      // Every radio sibling, this node included, is unchecked before this node is set. The whole
      // tree is repainted because any of them may have changed.
      for (PViewNode sibling = node->Parent->FirstChild; sibling != nullptr; sibling = sibling->NextSibling) {
        if (sibling->CheckType == ctRadioButton) sibling->CheckState = csUncheckedNormal;
      }
      InvalidateTree();
    }
    node->CheckState = value;
    // The parent must be initialised before ParentTakesPart reads its state and type.
    EnsureInitialized(node->Parent);
    // The parent follows once; a parent that refuses leaves this node changed all the same.
    if (ParentTakesPart(node)) CheckParentCheckState(node, value);
    InvalidateNode(node);
  }
  return node->CheckState != old;
}

bool TViewTreeChecks::CheckParentCheckState(PViewNode node, TCheckState newState) {
  PViewNode parent = node->Parent;
  std::uint32_t count = 0, checked = 0;
  bool mixed = false;
  // Only box children count. For example, 1 of 3 checked gives mixed, 0 with none mixed gives
  // unchecked, and 3 of 3 gives checked.
  for (PViewNode child = parent->FirstChild; child != nullptr; child = child->NextSibling) {
    if (!IsBox(child)) continue;
    const TCheckState state = child == node ? newState : child->CheckState;
    ++count;
    if (IsChecked(state)) ++checked;
    mixed |= state == csMixedNormal;
  }
  TCheckState state = checked == 0 && !mixed ? csUncheckedNormal
                      : checked < count      ? csMixedNormal
                                             : csCheckedNormal;
  // An unchanged parent changes nothing above it either.
  if (state == parent->CheckState) return true;
  if (!DoChecking(parent, state)) return false;
  DoCheckClick(parent, state);
  return true;
}

int TViewTreeChecks::GetCheckImage(PViewNode node) const {
  if (node == nullptr || node->CheckType == ctNone) return -1;
  const bool enabled = !node->Has(vsDisabled) && Enabled();
  const bool hot = node == currentHotNode_;
  const TCheckState state = node->CheckState;
  // A disabled node or a disabled tree shows the disabled image even when pressed, and a pressed
  // state outranks hot.
  const bool pressed = state == csUncheckedPressed || state == csCheckedPressed || state == csMixedPressed;
  // Columns: disabled, enabled, enabled and hot (pressed states show the pressed image).
  auto pick = [&](int disabled, int normal, int hotImage, int pressedImage) {
    if (!enabled) return disabled;
    if (pressed) return pressedImage;
    return hot ? hotImage : normal;
  };
  // Mixed states use images 17 to 20 whatever the check type.
  if (state == csMixedNormal || state == csMixedPressed) return pick(20, 17, 18, 19);
  const bool checked = IsChecked(state);
  switch (node->CheckType) {
    case ctRadioButton:
      // For example, an enabled hot checked radio button gets 6, and an unchecked check box that
      // is disabled gets 12.
      return checked ? pick(8, 5, 6, 7) : pick(4, 1, 2, 3);
    case ctButton:
      return pick(24, 21, 22, 23);
    default:
      return checked ? pick(16, 13, 14, 15) : pick(12, 9, 10, 11);
  }
}
