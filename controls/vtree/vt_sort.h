// Sorting: the children of one node, or every level of the tree, by one column and
// one direction. The tree holds no keys; every comparison asks OnCompareNodes. The
// siblings are sorted as an array of their pointers by a stable merge sort and then
// relinked, so nodes, their data and their subtrees stay where they are.
#pragma once

#include <cstddef>
#include <vector>

#include "controls/vtree/vt_navigation.h"

class TViewTreeSorting : public TViewTreeNavigation {
 public:
  using TViewTreeNavigation::TViewTreeNavigation;

  void Sort(PViewNode node, TColumnIndex column, TSortDirection direction, bool doInit = true) override;
  void SortTree(TColumnIndex column, TSortDirection direction, bool doInit = true) override;

 private:
  // Sorts [begin, end) of `from` into `to`, which holds the same nodes on entry; each
  // level's halves are sorted into the other array, so nothing is copied back.
  void MergeSort(PViewNode* from, PViewNode* to, std::size_t begin, std::size_t end, TColumnIndex column,
                 TSortDirection direction);
  // Sorts [begin, end) of `nodes` in place (short runs).
  void InsertionSort(PViewNode* nodes, std::size_t begin, std::size_t end, TColumnIndex column,
                     TSortDirection direction);
  // Merges the sorted runs [begin, middle) and [middle, end) of `from` into `to`.
  void Merge(const PViewNode* from, PViewNode* to, std::size_t begin, std::size_t middle, std::size_t end,
             TColumnIndex column, TSortDirection direction);
  // Links the sorted siblings of `node` in their new order and numbers them.
  void RelinkSorted(PViewNode node, const std::vector<PViewNode>& sorted);

  // The siblings being sorted and the array they are merged through; a whole-tree
  // sort keeps them across its levels and frees them when it ends.
  std::vector<PViewNode> sortNodes_;
  std::vector<PViewNode> sortScratch_;
  bool sortingTree_ = false;
};
