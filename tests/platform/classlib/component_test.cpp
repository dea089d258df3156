/*
 * Tests how components own, find, free and move one another. Tracked writes its name to the shared
 * g_freed as it is destroyed, and notes each removal notice it gets. It also clears partner when
 * the partner it watches is freed. Tests that read g_freed clear it first, since it outlives each
 * test.
 */
#include "platform/classlib/component.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace component_test {

namespace {

std::vector<std::string> g_freed;

class Tracked : public TComponent {
 public:
  Tracked(TComponent* owner, const std::string& name) : TComponent(owner) { SetName(name); }
  // This runs before the base destructor frees the owned children, so an owner's name lands in
  // g_freed ahead of theirs.
  ~Tracked() override { g_freed.push_back(Name()); }
  std::vector<std::string> removed;
  TComponent* partner = nullptr;

 protected:
  void Notification(TComponent* component, TOperation operation) override {
    TComponent::Notification(component, operation);
    if (operation == TOperation::opRemove) {
      removed.push_back(component->Name());
      // Without this, the watcher would keep a pointer to the freed component.
      if (component == partner) partner = nullptr;
    }
  }
};

TEST(Component, OwnerFreesItsComponentsLastFirst) {
  g_freed.clear();
  auto* owner = new Tracked(nullptr, "Owner");
  new Tracked(owner, "A");
  auto* b = new Tracked(owner, "B");
  new Tracked(b, "B1");
  new Tracked(owner, "C");
  EXPECT_EQ(owner->ComponentCount(), 3);
  // The lookup ignores case, so "b" finds B.
  EXPECT_EQ(owner->FindComponent("b"), b);
  delete owner;
  // Children are freed last-added first, and B's own child follows B.
  EXPECT_EQ(g_freed, (std::vector<std::string>{"Owner", "C", "B", "B1", "A"}));
}

TEST(Component, FreedComponentLeavesItsOwnerAndTellsPartners) {
  g_freed.clear();
  Tracked owner(nullptr, "Owner");
  auto* watched = new Tracked(&owner, "Watched");
  Tracked watcher(nullptr, "Watcher");
  watcher.partner = watched;
  watched->FreeNotification(&watcher);
  delete watched;
  EXPECT_EQ(owner.ComponentCount(), 0);
  EXPECT_EQ(watcher.partner, nullptr);
  EXPECT_EQ(watcher.removed, std::vector<std::string>{"Watched"});
  // The partner going first leaves nothing dangling on the other side.
  auto* second = new Tracked(nullptr, "Second");
  {
    Tracked shortLived(nullptr, "Short");
    second->FreeNotification(&shortLived);
  }
  delete second;  // must not tell the freed "Short"
  SUCCEED();
}

TEST(Component, MovingToAnotherOwner) {
  Tracked first(nullptr, "First"), second(nullptr, "Second");
  auto* item = new Tracked(&first, "Item");
  // Inserting into a second owner also takes the item out of the first.
  second.InsertComponent(item);
  EXPECT_EQ(first.ComponentCount(), 0);
  EXPECT_EQ(item->Owner(), &second);
}

}  // namespace

}  // namespace component_test
