/*
 * Tests the object registry, which gives shared objects numeric ids. A registered object is held
 * weakly, so its id finds it only while another owner keeps it alive. A handed-over object is held
 * strongly until TakeObject removes it once or ForgetObject drops it. Lookups check the stored
 * type, and ids stay unique and nonzero when several threads register at once.
 */
#include "platform/base/object_registry.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

namespace object_registry_test {

namespace {

struct Payload {
  int value = 0;
};
struct Other {};

TEST(ObjectRegistry, RegisteredObjectIsFoundWhileAliveOnly) {
  auto object = std::make_shared<Payload>(Payload{7});
  platform::ObjectId id = platform::RegisterObject(object);
  // The id must be nonzero; the lookup of 0 below expects nothing.
  ASSERT_NE(id, 0u);
  ASSERT_TRUE(platform::LookupObject<Payload>(id));
  EXPECT_EQ(platform::LookupObject<Payload>(id)->value, 7);
  object.reset();
  // Once the only outside owner lets go the lookup fails, because the registry's hold does not
  // keep the object alive.
  EXPECT_FALSE(platform::LookupObject<Payload>(id));
}

TEST(ObjectRegistry, UnknownIdsAndOtherTypesAnswerNothing) {
  auto object = std::make_shared<Payload>();
  platform::ObjectId id = platform::RegisterObject(object);
  // The id exists but holds a Payload, so asking for Other gives nothing.
  EXPECT_FALSE(platform::LookupObject<Other>(id));
  EXPECT_FALSE(platform::LookupObject<Payload>(0));
  // An id far past any registered in these tests is expected to find nothing.
  EXPECT_FALSE(platform::LookupObject<Payload>(id + 100000));
  platform::ForgetObject(id);
  EXPECT_FALSE(platform::LookupObject<Payload>(id));
}

TEST(ObjectRegistry, HandedOverObjectIsTakenOnce) {
  std::weak_ptr<Payload> watch;
  platform::ObjectId id;
  {
    auto object = std::make_shared<Payload>(Payload{3});
    watch = object;
    id = platform::HandOverObject(std::move(object));
  }
  EXPECT_FALSE(watch.expired());  // the registry keeps it alive in transit
  auto taken = platform::TakeObject<Payload>(id);
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->value, 3);
  // A second take finds nothing, because taking removes the entry.
  EXPECT_FALSE(platform::TakeObject<Payload>(id));
  taken.reset();
  // After the take, the caller's pointer is the last owner.
  EXPECT_TRUE(watch.expired());
}

TEST(ObjectRegistry, ForgettingAHandedOverObjectFreesIt) {
  auto object = std::make_shared<Payload>();
  std::weak_ptr<Payload> watch = object;
  platform::ObjectId id = platform::HandOverObject(std::move(object));
  platform::ForgetObject(id);
  // Forgetting drops the registry's strong hold, the only one left, so the object is destroyed at
  // once.
  EXPECT_TRUE(watch.expired());
}

TEST(ObjectRegistry, IdsAreUniqueAcrossThreads) {
  constexpr int kThreads = 4, kPerThread = 500;
  std::vector<std::vector<platform::ObjectId>> ids(kThreads);
  std::vector<std::shared_ptr<Payload>> keep(kThreads * kPerThread);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kPerThread; ++i) {
        // Each thread writes only its own slice of keep and its own list in ids, so neither vector
        // needs a lock. keep holds every object alive, so each id stays findable until the check.
        auto& object = keep[t * kPerThread + i] = std::make_shared<Payload>(Payload{i});
        ids[t].push_back(platform::RegisterObject(object));
      }
    });
  }
  for (auto& thread : threads) thread.join();
  std::set<platform::ObjectId> all;
  for (auto& list : ids) all.insert(list.begin(), list.end());
  // 4 × 500 = 2000 distinct ids in the set means no two registrations got the same id.
  EXPECT_EQ(all.size(), static_cast<std::size_t>(kThreads * kPerThread));
  EXPECT_EQ(all.count(0), 0u);
  // Removes these entries before later tests run.
  for (auto id : all) platform::ForgetObject(id);
}

}  // namespace

}  // namespace object_registry_test
