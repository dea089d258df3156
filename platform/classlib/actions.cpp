/*
 * Lets components share commands through actions. Each action keeps a list of links, and a link
 * adds or removes itself whenever its action changes. A contained action also sits in an action
 * list, and it edits that list's actions_ vector directly. Execute asks the list first, then
 * Application, then the action's own handler, and last sends CM_ACTIONEXECUTE. Each property
 * setter of TCustomAction tells its links before it stores the value, then fires OnChange.
 */
#include "platform/classlib/actions.h"

#include <algorithm>

#include "platform/classlib/forms.h"

TBasicAction::~TBasicAction() {
  Destroying();
  while (!clients_.empty()) clients_.back()->SetAction(nullptr);
}

// Answers whether a handler ran; an empty OnExecute answers false.
bool TBasicAction::Execute() {
  if (!OnExecute) return false;
  OnExecute(this);
  return true;
}

bool TBasicAction::Update() {
  if (!OnUpdate) return false;
  OnUpdate(this);
  return true;
}

void TBasicAction::RegisterChanges(TBasicActionLink* link) { clients_.push_back(link); }

void TBasicAction::UnRegisterChanges(TBasicActionLink* link) {
  // Removes every occurrence of link; if link is absent, nothing changes.
  clients_.erase(std::remove(clients_.begin(), clients_.end(), link), clients_.end());
}

// Linked clients hear of each property through their link's setters, not here.
void TBasicAction::Change() {
  if (OnChange) OnChange(this);
}

TContainedAction::~TContainedAction() { SetActionList(nullptr); }

// Keeps both sides in step: this leaves the old list's actions_ and joins the new one. Passing the
// same list returns early, so no entry is added twice.
void TContainedAction::SetActionList(TCustomActionList* list) {
  if (list == actionList_) return;
  if (actionList_ != nullptr) {
    auto& actions = actionList_->actions_;
    actions.erase(std::remove(actions.begin(), actions.end(), this), actions.end());
  }
  actionList_ = list;
  if (list != nullptr) list->actions_.push_back(this);
}

bool TContainedAction::Update() {
  // The list's OnUpdate wins when it sets handled; otherwise the action's own OnUpdate runs.
  if (actionList_ != nullptr && actionList_->UpdateAction(this)) return true;
  return TBasicAction::Update();
}

bool TContainedAction::Execute() {
  if (actionList_ != nullptr && actionList_->ExecuteAction(this)) return true;
  if (Application != nullptr && Application->ExecuteAction(this)) return true;
  if (TBasicAction::Execute()) return true;
  // Last resort: only an answer of exactly 1 counts as handled.
  return Application != nullptr &&
         Application->SendAppMessage(CM_ACTIONEXECUTE, 0, reinterpret_cast<LPARAM>(this)) == 1;
}

TCustomAction::TCustomAction(TComponent* owner) : TContainedAction(owner) {}

void TCustomAction::Assign(const TPersistent* source) {
  // Copies through the setters, so links and OnChange hear each value that differs. AutoCheck and
  // the handlers are copied plainly.
  if (auto* action = dynamic_cast<const TCustomAction*>(source)) {
    SetCaption(action->caption_);
    SetHint(action->hint_);
    SetEnabled(action->enabled_);
    SetChecked(action->checked_);
    SetVisible(action->visible_);
    SetImageIndex(action->imageIndex_);
    SetShortCut(action->shortCut_);
    AutoCheck = action->AutoCheck;
    OnExecute = action->OnExecute;
    OnUpdate = action->OnUpdate;
    return;
  }
  TContainedAction::Assign(source);
}

bool TCustomAction::Execute() {
  // Update runs first so that OnUpdate can disable the action before it runs. With AutoCheck,
  // checked_ flips from false to true before the handler runs, so the handler sees the new state.
  Update();
  if (!enabled_) return false;
  if (AutoCheck) SetChecked(!checked_);
  return TContainedAction::Execute();
}

namespace {

// Tells every link of the action, before the action takes the value, so that a link
// can still compare its client with the old value.
template <typename Value>
void TellLinks(const std::vector<TBasicActionLink*>& clients, void (TActionLink::*setter)(Value),
               Value value) {
  // Walks a copy so that a link registering or unregistering from inside its setter cannot
  // invalidate the loop. Links that are not a TActionLink are skipped.
  auto copy = clients;
  for (TBasicActionLink* client : copy) {
    if (auto* link = dynamic_cast<TActionLink*>(client)) (link->*setter)(value);
  }
}

}  // namespace

void TCustomAction::SetCaption(const std::string& value) {
  // An equal value returns early, so neither the links nor OnChange are called.
  if (value == caption_) return;
  TellLinks<const std::string&>(Clients(), &TActionLink::SetCaption, value);
  caption_ = value;
  Change();
}

void TCustomAction::SetHint(const std::string& value) {
  if (value == hint_) return;
  TellLinks<const std::string&>(Clients(), &TActionLink::SetHint, value);
  hint_ = value;
  Change();
}

void TCustomAction::SetEnabled(bool value) {
  if (value == enabled_) return;
  TellLinks(Clients(), &TActionLink::SetEnabled, value);
  enabled_ = value;
  Change();
}

void TCustomAction::SetChecked(bool value) {
  if (value == checked_) return;
  TellLinks(Clients(), &TActionLink::SetChecked, value);
  checked_ = value;
  Change();
}

void TCustomAction::SetVisible(bool value) {
  if (value == visible_) return;
  TellLinks(Clients(), &TActionLink::SetVisible, value);
  visible_ = value;
  Change();
}

void TCustomAction::SetImageIndex(int value) {
  if (value == imageIndex_) return;
  TellLinks(Clients(), &TActionLink::SetImageIndex, value);
  imageIndex_ = value;
  Change();
}

void TCustomAction::SetShortCut(TShortCut value) {
  if (value == shortCut_) return;
  TellLinks(Clients(), &TActionLink::SetShortCut, value);
  shortCut_ = value;
  Change();
}

bool TCustomAction::DoHint(std::string& hint) {
  // Appends the shortcut only when the application asks for it, so "Open" becomes "Open (" + its
  // text + ")". This always answers true.
  if (Application != nullptr && Application->HintShortCuts && shortCut_ != scNone) {
    hint += " (" + ShortCutToText(shortCut_) + ")";
  }
  return true;
}

TCustomActionList::~TCustomActionList() {
  Destroying();
  // Walks a copy because SetActionList erases each action from actions_.
  for (TContainedAction* action : std::vector<TContainedAction*>(actions_)) action->SetActionList(nullptr);
}

bool TCustomActionList::ExecuteAction(TBasicAction* action) {
  // handled starts false, so a list with no handler leaves the action to its other paths.
  bool handled = false;
  if (OnExecute) OnExecute(action, handled);
  return handled;
}

bool TCustomActionList::UpdateAction(TBasicAction* action) {
  bool handled = false;
  if (OnUpdate) OnUpdate(action, handled);
  return handled;
}

void TCustomActionList::UpdateActions() {
  // Walks a copy so that an Update handler can move actions between lists.
  for (TContainedAction* action : std::vector<TContainedAction*>(actions_)) action->Update();
}

TBasicActionLink::~TBasicActionLink() {
  if (action_ != nullptr) action_->UnRegisterChanges(this);
}

void TBasicActionLink::SetAction(TBasicAction* action) {
  if (action == action_) return;
  if (action_ != nullptr) action_->UnRegisterChanges(this);
  action_ = action;
  if (action_ != nullptr) action_->RegisterChanges(this);
}

bool TBasicActionLink::Execute(TComponent* component) {
  if (action_ == nullptr) return false;
  action_->ActionComponent = component;
  bool handled = action_->Execute();
  // action_ is read again because the action's Execute may have unlinked this link.
  if (action_ != nullptr) action_->ActionComponent = nullptr;
  return handled;
}

bool TBasicActionLink::Update() { return action_ != nullptr && action_->Update(); }

// Each Is*Linked answers true exactly when CustomAction() is non-null.
bool TActionLink::IsCaptionLinked() const { return CustomAction() != nullptr; }
bool TActionLink::IsHintLinked() const { return CustomAction() != nullptr; }
bool TActionLink::IsEnabledLinked() const { return CustomAction() != nullptr; }
bool TActionLink::IsCheckedLinked() const { return CustomAction() != nullptr; }
bool TActionLink::IsVisibleLinked() const { return CustomAction() != nullptr; }
bool TActionLink::IsImageIndexLinked() const { return CustomAction() != nullptr; }
bool TActionLink::IsShortCutLinked() const { return CustomAction() != nullptr; }

bool TActionLink::DoShowHint(std::string& hint) {
  auto* action = CustomAction();
  // With no custom action, the hint is left as it is and true is answered.
  return action == nullptr || action->DoHint(hint);
}
