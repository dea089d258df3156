#include "platform/base/first_in_place.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace first_in_place_test {

namespace {

using List = platform::FirstInPlaceList<std::string>;

std::vector<std::string> Contents(const List& list) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < list.size(); ++i) out.push_back(list[i]);
  return out;
}

// Each step is done to the list and to a vector: they hold the same after every step,
// whether the element moved is the one kept in place or one of the others.
TEST(FirstInPlaceListTest, HoldsWhatAVectorHoldsAfterEachChange) {
  enum class Op { kInsert, kErase, kGrow, kSet, kClear };
  struct Step {
    Op op;
    std::size_t index;
    const char* value;
  };
  const Step steps[] = {
      {Op::kInsert, 0, "b"}, {Op::kInsert, 0, "a"}, {Op::kInsert, 2, "d"}, {Op::kInsert, 2, "c"},
      {Op::kErase, 0, ""},   {Op::kErase, 1, ""},   {Op::kSet, 0, "x"},    {Op::kGrow, 4, ""},
      {Op::kSet, 3, "z"},    {Op::kGrow, 2, ""},    {Op::kErase, 0, ""},   {Op::kErase, 0, ""},
      {Op::kErase, 0, ""},   {Op::kErase, 0, ""},   {Op::kInsert, 0, "e"}, {Op::kErase, 0, ""},
      {Op::kInsert, 0, "f"}, {Op::kInsert, 1, "g"}, {Op::kClear, 0, ""},   {Op::kGrow, 1, ""},
      {Op::kInsert, 0, "h"},
  };
  List list;
  std::vector<std::string> model;
  for (std::size_t n = 0; n < std::size(steps); ++n) {
    const Step& step = steps[n];
    auto at = model.begin() + static_cast<std::ptrdiff_t>(step.index);
    switch (step.op) {
      case Op::kInsert:
        list.insert(step.index, step.value);
        model.insert(at, step.value);
        break;
      case Op::kErase:
        list.erase(step.index);
        model.erase(at);
        break;
      case Op::kGrow:
        list.grow(step.index);
        if (model.size() < step.index) model.resize(step.index);
        break;
      case Op::kSet:
        list[step.index] = step.value;
        model[step.index] = step.value;
        break;
      case Op::kClear:
        list.clear();
        model.clear();
        break;
    }
    ASSERT_EQ(Contents(list), model) << "after step " << n;
    ASSERT_EQ(list.empty(), model.empty());
  }
}

// An element erased or cleared away leaves nothing of itself behind in the first place.
TEST(FirstInPlaceListTest, TheFirstPlaceHoldsNothingOnceEmptied) {
  List list;
  list.insert(0, "gone");
  list.erase(0);
  list.grow(1);
  EXPECT_EQ(list[0], "");
  list[0] = "again";
  list.clear();
  list.grow(1);
  EXPECT_EQ(list[0], "");
}

}  // namespace

}  // namespace first_in_place_test
