#include "platform/win/control_registry.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>

namespace control_registry_test {

namespace {

struct NoDrawing {};
using Registry = platform::win::ControlRegistry<int, NoDrawing>;

constexpr HWND kWindow = 0x00020002;

// A thread's look at a state answers again only while no state came or went, on any
// thread, and only for the registry and window it was taken of.
TEST(ControlRegistryTest, LooksFollowStatesAttachedAndDetached) {
  Registry registry;
  auto first = std::make_shared<int>(1);
  registry.Attach(kWindow, first);
  EXPECT_EQ(registry.Of(kWindow), first);
  EXPECT_EQ(registry.Of(kWindow), first);  // again, from the look
  EXPECT_EQ(registry.Of(kWindow + 1), nullptr);

  registry.Detach(kWindow);
  EXPECT_EQ(registry.Of(kWindow), nullptr);
  auto second = std::make_shared<int>(2);
  registry.Attach(kWindow, second);
  EXPECT_EQ(registry.Of(kWindow), second);

  Registry other;
  other.Attach(kWindow, std::make_shared<int>(3));
  EXPECT_EQ(*other.Of(kWindow), 3);
  EXPECT_EQ(registry.Of(kWindow), second);

  std::thread([&] {
    EXPECT_EQ(registry.Of(kWindow), second);
    registry.Detach(kWindow);
  }).join();
  EXPECT_EQ(registry.Of(kWindow), nullptr);
}

TEST(ControlRegistryTest, ALookKeepsNoStateAlive) {
  Registry registry;
  auto state = std::make_shared<int>(1);
  std::weak_ptr<int> watch = state;
  registry.Attach(kWindow, std::move(state));
  EXPECT_NE(registry.Of(kWindow), nullptr);
  registry.Detach(kWindow);
  EXPECT_TRUE(watch.expired());
}

}  // namespace

}  // namespace control_registry_test
