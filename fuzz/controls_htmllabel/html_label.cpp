// The label's caption on any bytes: the tree is built (DYNAMIC tags get the caption
// itself as their source), laid out and painted into a small picture with the fixed
// font at a width taken from the first byte, and a few points are hit-tested;
// nothing may crash, hang or read out of bounds. A parse here makes at most
// kFuzzNodes nodes: DYNAMIC tags reach the label's bound on almost every input, and
// a smaller bound reaches the same code with a hundredth of the layout.
#include <cstddef>
#include <cstdint>
#include <string>

#include "controls/htmllabel/mk_html_renderer.h"
#include "platform/gdi/device_context.h"

namespace {

constexpr int kFuzzNodes = 100;

class SelfSource : public IDynamicNodeHandler {
 public:
  void GetDynamicSource(TDynamicNode&, std::string& source) override { source = *text; }
  const std::string* text = nullptr;
};

// A small picture to paint into, with its device context.
struct Picture {
  Picture() : dc(CreateCompatibleDC(0)), bitmap(CreateCompatibleBitmap(dc, 64, 64)) {
    SelectObject(dc, bitmap);
  }
  HDC dc;
  HBITMAP bitmap;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const int width = data[0];
  const std::string caption(reinterpret_cast<const char*>(data + 1), size - 1);
  // One parser for every input: it sets up its parsers once, and no parse may depend
  // on the ones before it.
  static SelfSource source;
  static TDefaultParser parser(&source, kFuzzNodes);
  source.text = &caption;
  auto tree = parser.Parse(caption);
  // One picture for every input: making one is none of the label's work, and each
  // input finds the device context's state as the first one did.
  static const Picture picture;
  const HDC dc = picture.dc;
  const int saved = SaveDC(dc);
  {
    TCanvas canvas;
    canvas.SetHandle(dc);
    canvas.Font().SetName("Pellix Test Fixed");
    canvas.Font().SetHeight(-8);
    TMkHtmlRenderer renderer;
    renderer.Render(canvas, RECT{0, 0, width, 64}, *tree);
    for (int y = 0; y < 64; y += 7) {
      TAreaNode* link = tree->FindNodeAt(POINT{y, y}, &IsNodeOf<TLinkNode>);
      if (link != nullptr) renderer.RenderArea(canvas, RECT{0, 0, width, 64}, *link);
    }
    canvas.SetHandle(0);
  }
  RestoreDC(dc, saved);
  return 0;
}
