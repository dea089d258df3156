/*
 * Maintains two kinds of links between components: an ownership tree and a two-way list of removal
 * partners. An owner keeps its owned components in `components_`, tells each of them about every
 * insertion and removal, and deletes whatever it still owns when it is destroyed. Two partners
 * registered through `FreeNotification` each hold the other in `freeNotifies_`. When either is
 * destroyed, the other hears `opRemove`. The destructor runs in a fixed order: mark destroying,
 * tell partners, delete owned components, then leave its own owner.
 */
#include "platform/classlib/component.h"

#include <algorithm>

#include "platform/base/text.h"

namespace {

// Removes every occurrence of `item`, not just the first.
void Erase(std::vector<TComponent*>& list, TComponent* item) {
  list.erase(std::remove(list.begin(), list.end(), item), list.end());
}

}  // namespace

TComponent::TComponent(TComponent* owner) {
  // `InsertComponent` sets `owner_`, so a component made without an owner stays unowned until one
  // adopts it.
  if (owner != nullptr) owner->InsertComponent(this);
}

TComponent::~TComponent() {
  Destroying();
  // Tell the partners, then forget them (a partner may free others as it hears).
  while (!freeNotifies_.empty()) {
    TComponent* partner = freeNotifies_.back();
    freeNotifies_.pop_back();
    // The pair is unlinked on the partner's side before it hears, so its handler sees this
    // component already gone from its list.
    Erase(partner->freeNotifies_, this);
    partner->Notification(this, TOperation::opRemove);
  }
  // Owned components are deleted before this one leaves its own owner, so each of them still finds
  // this object intact.
  DestroyComponents();
  if (owner_ != nullptr) owner_->RemoveComponent(this);
}

TComponent* TComponent::FindComponent(const std::string& name) const {
  // An empty name never matches, not even a component whose name is empty.
  if (name.empty()) return nullptr;
  for (TComponent* component : components_) {
    // The comparison ignores case, and the first match in insertion order wins. For example,
    // "Button1" finds a component named "BUTTON1".
    if (platform::AnsiUpperCase(component->name_) == platform::AnsiUpperCase(name)) return component;
  }
  return nullptr;
}

void TComponent::SetName(const std::string& name) { name_ = name; }

void TComponent::InsertComponent(TComponent* component) {
  // Leaving the previous owner first keeps a component in at most one owner's list.
  if (component->owner_ != nullptr) component->owner_->RemoveComponent(component);
  components_.push_back(component);
  component->owner_ = this;
  // Every owned component hears the insertion, including the new one.
  for (TComponent* other : components_) other->Notification(component, TOperation::opInsert);
}

void TComponent::RemoveComponent(TComponent* component) {
  // A component owned by someone else is ignored.
  if (component->owner_ != this) return;
  for (TComponent* other : components_) other->Notification(component, TOperation::opRemove);
  // Once the owner is being destroyed only its own part can hear, as is meant: a class that
  // must hear its components go destroys them in its own destructor.
  // NOLINTNEXTLINE(clang-analyzer-optin.cplusplus.VirtualCall): the base part is meant then
  Notification(component, TOperation::opRemove);
  // The notices go out while the component is still listed, so it hears of its own removal too.
  Erase(components_, component);
  component->owner_ = nullptr;
}

void TComponent::DestroyComponents() {
  while (!components_.empty()) {
    // Deleting from the back destroys components in the reverse order of insertion.
    TComponent* last = components_.back();
    RemoveComponent(last);
    delete last;
  }
}

void TComponent::FreeNotification(TComponent* component) {
  if (component == nullptr || component == this) return;
  // A pair is recorded once on both sides; repeated calls add nothing, and null or self is
  // ignored.
  if (std::find(freeNotifies_.begin(), freeNotifies_.end(), component) == freeNotifies_.end()) {
    freeNotifies_.push_back(component);
    component->freeNotifies_.push_back(this);
  }
}

void TComponent::RemoveFreeNotification(TComponent* component) {
  if (component == nullptr) return;
  Erase(freeNotifies_, component);
  Erase(component->freeNotifies_, this);
}

void TComponent::BeginLoading() { state_ |= csLoading; }

void TComponent::EndLoading() {
  state_ &= ~csLoading;
  // The loading flag is already cleared when `Loaded` runs.
  Loaded();
}

void TComponent::Notification(TComponent*, TOperation) {}

void TComponent::Loaded() {}

void TComponent::Destroying() { state_ |= csDestroying; }
