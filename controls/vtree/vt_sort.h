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
  // Whether `node` must come after `other` (equal nodes need not). The compare event is
  // always asked about the earlier node first.
  bool Follows(PViewNode node, PViewNode other, TColumnIndex column, TSortDirection direction);
  // Sorts the gathered siblings: runs already in order (or strictly in the reverse
  // order) are found and merged, so a sorted list costs one comparison per node.
  void MergeSort(TColumnIndex column, TSortDirection direction);
  // The end of the run from `begin`: the longest in order (turned when it was in the
  // reverse order), lengthened by insertion to the shortest run worth merging.
  std::size_t TakeRun(PViewNode* nodes, std::size_t begin, std::size_t count, TColumnIndex column,
                      TSortDirection direction);
  // Sorts [begin, end) of `nodes` in place, [begin, sorted) being in order already.
  void InsertionSort(PViewNode* nodes, std::size_t begin, std::size_t sorted, std::size_t end,
                     TColumnIndex column, TSortDirection direction);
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
