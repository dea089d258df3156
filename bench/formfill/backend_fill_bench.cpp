// Reading and filling an order form through the browser model, as the program does it
// (PrepareFormFields: each field's type, name, id and value read, whether a person
// sees it, the value written where the field is empty, the field marked and
// coloured), in a Chromium window against an in-process window, on forms of 10, 200
// and 2,000 fields. The Chromium run counts its document read and the round trip that
// makes sure the page has taken every change; the ratio to the in-process run says
// what the real browser costs.
//
// The in-process window does less than Chromium must (no page, no layout), so beside
// it a fair baseline runs the same reads and writes as one script in the Chromium
// page: each field's type, name, id and value read, whether it is seen (its box and
// the element in front of it), then the value written where empty, input and change
// sent, the field marked and coloured, in one call. The program reads the page once
// more after its writes (what it wrote back, not whether the fields are seen); a
// second such script reads each field's type, name, id and value again after them, and
// the ratio to it says what the program costs beyond that work.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>

#include "bench/common/order_form.h"
#include "bench/common/ratio_main.h"
#include "formfill/form_filling.h"
#include "formfill/prepared_values.h"
#include "platform/base/text.h"
#include "platform/browser/chromium_browser.h"
#include "platform/browser/in_process_browser.h"
#include "platform/com/class_table.h"

namespace {

using platform::browser::ChromiumBrowser;
using platform::browser::InProcessBrowser;
using platform::com::BString;
using platform::com::ComPtr;

constexpr int kSizes[] = {10, 200, 2000};
constexpr int kWarmUpFills = 3;
constexpr int kRepetitions = 5;
// Each run warms up for this many times the shortest run asked for (--benchmark_min_time,
// half a second unless given): 2 s as benchmarks run by default, briefly in a smoke test.
constexpr double kWarmUpPerMinTime = 4;
double g_warmUpSeconds = kWarmUpPerMinTime * 0.5;

std::u16string AddressOf(int fields) {
  return u"http://shop.test/order" + platform::AnsiToWide(std::to_string(fields));
}

const TFormFieldList& StoredForm(int fields) {
  static std::map<int, TFormFieldList> forms;
  auto [found, added] = forms.try_emplace(fields);
  if (added) found->second = pellix_bench::OrderForm(fields);
  return found->second;
}

// A window of the backend showing the order page of Fields fields, loaded.
ComPtr<IWebBrowser2> OrderWindow(bool chromium, int fields) {
  ComPtr<IWebBrowser2> window =
      chromium ? ChromiumBrowser::Instance().OpenWindow() : InProcessBrowser::Instance().OpenWindow();
  if (!window) return {};
  platform::com::Variant address = platform::com::Variant::Text(AddressOf(fields));
  window->Navigate2(address.get(), nullptr, nullptr, nullptr, nullptr);
  if (chromium) {
    ChromiumBrowser::Instance().WaitFor(window.get(), ChromiumBrowser::Counted::kLoads, 1);
  } else {
    platform::browser::WaitIdle(window.get());
  }
  return window;
}

void ReadAndFill(IWebBrowser2* window, int fields) {
  ComPtr<IDispatch> document;
  window->get_Document(document.Put());
  ComPtr<IHTMLElement> form;
  document.As<IHTMLDocument3>()->getElementById(BString(u"order").get(), form.Put());
  bool prepared = false, filled = false;
  formfill::PrepareFormFields(form.get(), &StoredForm(fields), nullptr, u"", u"", true, prepared, filled,
                              u"PXID_BE4C0000");
  formfill::PreparedValues::Instance().DropWindow(u"PXID_BE4C0000");
}

// The fair baseline's script: the program's reads and writes done in the page, and with
// ReadBack the fields read once more after the writes, as the program reads them back.
std::string ScriptFill(bool readBack) {
  return std::string(R"JS((() => {
  const marks = globalThis.benchMarks || (globalThis.benchMarks = new WeakMap());
  const readBack = () => Array.from(document.getElementById('order').elements, e => [e.type, e.name, e.id, e.value]);
  const readFields = () => Array.from(document.getElementById('order').elements, e => {
    const read = [e.type, e.name, e.id, e.value];
    const r = e.getBoundingClientRect();
    const front = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
    return {e, read, seen: r.width >= 4 && r.height >= 4 && (!front || front === e || e.contains(front))};
  });
  // All reads first, as the program reads the page before it writes.
  const fields = readFields();
  for (const {e, read, seen} of fields) {
    if (seen && e.localName === 'input' && read[3] === '') e.value = 'value ' + e.name.slice(1);
    if (seen && e.localName === 'select') e.selectedIndex = 2;
    e.dispatchEvent(new Event('input', {bubbles: true}));
    e.dispatchEvent(new Event('change', {bubbles: true}));
    e.style.background = '#CEFF84';
    marks.set(e, [['Pellix_Key', 'VALUE'], ['Pellix_Colored', 1]]);
  }
)JS") + (readBack ? "  return readBack().length;\n" : "  return fields.length;\n") +
         "})()";
}

enum class Filler { kProgram, kPageScript, kPageScriptReadingBack };

void Run(benchmark::State& state, bool chromium, Filler filler) {
  const int fields = static_cast<int>(state.range(0));
  ComPtr<IWebBrowser2> window = OrderWindow(chromium, fields);
  if (!window) {
    state.SkipWithError("no browser window");
    return;
  }
  const std::string script = ScriptFill(filler == Filler::kPageScriptReadingBack);
  const auto fill = [&] {
    if (filler != Filler::kProgram) {
      std::optional<platform::browser::Json> answer = ChromiumBrowser::Instance().Command(
          window.get(), "Runtime.evaluate", {{"expression", script}, {"returnByValue", true}});
      if (!answer || answer->contains("exceptionDetails")) state.SkipWithError("the page script failed");
      return;
    }
    ReadAndFill(window.get(), fields);
    // The next read waits for the page to have applied every change.
    ComPtr<IDispatch> settled;
    window->get_Document(settled.Put());
  };
  // Each run opens a fresh page, whose first fills cost several times a later one: the
  // first layout, and the page script compiled and then optimised as it runs while the
  // page's heap grows to its work. At 200 fields that takes a hundred or two fills (the
  // first fifty took twice as long as later ones), more than a run of half a second
  // makes: a run's time would depend on how many fills the run happened to make. Every
  // run, of each backend and baseline alike, first fills for the warm-up time.
  const auto warmEnd = std::chrono::steady_clock::now() + std::chrono::duration<double>(g_warmUpSeconds);
  for (int warmUp = 0; warmUp < kWarmUpFills || std::chrono::steady_clock::now() < warmEnd; ++warmUp) fill();
  for (auto _ : state) fill();
  window->Quit();
}

void InProcessReadAndFill(benchmark::State& state) { Run(state, false, Filler::kProgram); }
void ChromiumReadAndFill(benchmark::State& state) { Run(state, true, Filler::kProgram); }
void ChromiumPageScriptFill(benchmark::State& state) { Run(state, true, Filler::kPageScript); }
void ChromiumPageScriptFillAndReadBack(benchmark::State& state) {
  Run(state, true, Filler::kPageScriptReadingBack);
}

// Real time picks the number of runs too: the Chromium runs spend most of it waiting on
// the browser, and counting the benchmark thread's CPU time alone ran the program (whose
// own share is larger) several times fewer times than the page script.
BENCHMARK(InProcessReadAndFill)->Unit(benchmark::kMillisecond)->UseRealTime()->Arg(10)->Arg(200)->Arg(2000);
BENCHMARK(ChromiumReadAndFill)->Unit(benchmark::kMillisecond)->UseRealTime()->Arg(10)->Arg(200)->Arg(2000);
BENCHMARK(ChromiumPageScriptFill)->Unit(benchmark::kMillisecond)->UseRealTime()->Arg(10)->Arg(200)->Arg(2000);
BENCHMARK(ChromiumPageScriptFillAndReadBack)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Arg(10)
    ->Arg(200)
    ->Arg(2000);

}  // namespace

int main(int argc, char** argv) {
  constexpr std::string_view kMinTimeFlag = "--benchmark_min_time=";
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]).starts_with(kMinTimeFlag))
      g_warmUpSeconds = kWarmUpPerMinTime * std::atof(argv[i] + kMinTimeFlag.size());
  }
  // A state root of its own: the browser's profile goes there, not into the user's.
  char root[] = "/tmp/pellix-bench-XXXXXX";
  if (mkdtemp(root) == nullptr) return 1;
  setenv("PELLIX_HOME", root, 1);
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  InProcessBrowser::Instance().Install();
  auto pages = std::make_shared<platform::browser::PageMap>();
  for (int fields : kSizes) pages->Add(AddressOf(fields), pellix_bench::OrderPage(fields));
  InProcessBrowser::Instance().SetPages(pages);
  ChromiumBrowser::Instance().Configure(ChromiumBrowser::Options(false));
  ChromiumBrowser::Instance().SetPages(pages);
  std::vector<std::pair<std::string, std::string>> ratios;
  for (int fields : kSizes) {
    const std::string size = "/" + std::to_string(fields) + "/real_time";
    ratios.emplace_back("ChromiumReadAndFill" + size, "InProcessReadAndFill" + size);
    ratios.emplace_back("ChromiumReadAndFill" + size, "ChromiumPageScriptFill" + size);
    ratios.emplace_back("ChromiumReadAndFill" + size, "ChromiumPageScriptFillAndReadBack" + size);
  }
  // The Chromium runs wait on a browser whose speed changes with the machine's other
  // work from one second to the next: several runs of each, interleaved, give medians
  // that the noise moves far less than a single run.
  int result = pellix_bench::RunWithRatios(argc, argv, ratios, 1, kRepetitions);
  ChromiumBrowser::Instance().Shutdown();
  InProcessBrowser::Instance().CloseAll();
  std::filesystem::remove_all(root);
  return result;
}
