// Sorting: the children of one node, or every level of the tree, by one column and
// one direction. The tree holds no keys; every comparison asks OnCompareNodes. The
// siblings are sorted as an array of their pointers by a stable natural merge sort and then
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
  // Sorts the gathered siblings, stably: the compare event is always asked about the
  // earlier node first.
  void MergeSort(TColumnIndex column, TSortDirection direction);
  // Links the sorted siblings of `node` in their new order and numbers them.
  void RelinkSorted(PViewNode node, const std::vector<PViewNode>& sorted);

  // The siblings being sorted and the array they are merged through; a whole-tree
  // sort keeps them across its levels and frees them when it ends.
  std::vector<PViewNode> sortNodes_;
  std::vector<PViewNode> sortScratch_;
  bool sortingTree_ = false;
};
