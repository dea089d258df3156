/*
 * Forwards the tree's paint, node-width and hint hooks to the application's callbacks, and each
 * hook does nothing beyond its default when its callback is unset. ClearEvents unbinds these
 * callbacks after the base tree's events.
 */
#include "controls/vtree/vt_draw_tree.h"

const TTreeClass CustomViewDrawTreeClass{"TCustomViewDrawTree", &BaseViewTreeClass};

void TCustomViewDrawTree::DoPaintNode(TVTPaintInfo& info) {
  if (OnDrawNode) OnDrawNode(this, info);
}

int TCustomViewDrawTree::DoGetNodeWidth(PViewNode node, TColumnIndex column, TCanvas* canvas) {
  // This is the default width before the callback may change it; for example, a TextMargin of 4
  // gives 8.
  int width = 2 * TextMargin();
  if (OnGetNodeWidth) OnGetNodeWidth(this, canvas != nullptr ? *canvas : Canvas(), node, column, width);
  return width;
}

void TCustomViewDrawTree::DoGetHintSize(PViewNode node, TColumnIndex column, RECT& r) {
  if (OnGetHintSize) OnGetHintSize(this, node, column, r);
}

void TCustomViewDrawTree::DoDrawHint(TCanvas& canvas, PViewNode node, const RECT& r, TColumnIndex column) {
  if (OnDrawHint) OnDrawHint(this, canvas, node, r, column);
}

void TCustomViewDrawTree::ClearEvents() {
  TBaseViewTree::ClearEvents();
  OnDrawNode = nullptr;
  OnGetNodeWidth = nullptr;
  OnGetHintSize = nullptr;
  OnDrawHint = nullptr;
}
