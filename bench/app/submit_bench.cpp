// A submitted form handled as the main window handles it (bookmark form declined: the
// site default, the password history and the form history each get a record) with 10
// and with 50,000 records in each list. The baseline adds, to the submission at 10
// records, one write of each list the submission changes at 50,000: what a submission
// cannot do without. The submission's records are taken out again between runs.
#include <memory>
#include <string>
#include <vector>

#include "app/main_window/main_form.h"
#include "app/main_window/page_results.h"
#include "app/window_base/dialog_launcher.h"
#include "bench/common/list_sample.h"
#include "bench/common/ratio_main.h"
#include "data/data_startup.h"
#include "data/form_items.h"
#include "data/menu_messages.h"

namespace {

constexpr int kSmall = 10;
constexpr int kLarge = 50000;

// Declines the bookmark form, as a person who only logs in does.
class TDecliningLauncher : public TDialogLauncher {
 public:
  bool ShowBookmarkDialog(HWND, const TMessageItem&, TBookmarkOffer, bool, const std::vector<std::u16string>&,
                          TBookmarkChoice& choice) override {
    choice = TBookmarkChoice{};
    return false;
  }
};

// The sample of Items records per list, with its lists loaded (one sample at a time).
bool UseSample(int items) {
  static std::unique_ptr<pellix_bench::ListSample> samples[2];
  static int loaded = 0;
  std::unique_ptr<pellix_bench::ListSample>& sample = samples[items == kLarge ? 1 : 0];
  if (!sample) {
    FinalizeData();
    loaded = 0;
    sample = std::make_unique<pellix_bench::ListSample>(true, true, items);
  }
  if (!sample->ready) return false;
  if (loaded != items) {
    FinalizeData();
    setenv("PELLIX_HOME", sample->root.c_str(), 1);
    InitData(true);
    loaded = items;
  }
  return HistoryList && HistoryList->Count() == items && BookmarkList->Count() == items &&
         PasswordList->Count() == items;
}

void FillLoginForm(TMessageItem& message, int number) {
  message.Caption = u"Log in";
  message.URL = u"https://new" + pellix_bench::Number(number) + u".example.com/login";
  message.FormName = u"login";
  TFormListItem user, password;
  user.Name = user.ID = u"user";
  user.Value = u"someone";
  password.Name = password.ID = u"pw";
  password.Value = u"secret" + pellix_bench::Number(number);
  message.Fields = {user, password};
  message.Passwords.Add(password.Value);
}

// Takes out the records inserted at the top since each list held Items records.
void TakeOutNewRecords(int items) {
  for (TDataItems* list :
       {static_cast<TDataItems*>(HistoryList.get()), static_cast<TDataItems*>(BookmarkList.get()),
        static_cast<TDataItems*>(PasswordList.get())}) {
    while (list->Count() > items) list->Delete(0);
  }
}

void BM_Submit(benchmark::State& state) {
  const int items = static_cast<int>(state.range(0));
  if (!UseSample(items)) state.SkipWithError("no sample");
  StandaloneMode = true;
  TDecliningLauncher launcher;
  TMainForm form(launcher);
  form.Settings.AutoAddIdent = false;
  form.Settings.ShowHistory = false;
  int number = 0;
  for (auto _ : state) {
    TMessageItem message;
    FillLoginForm(message, ++number);
    HandleFormSubmitted(form, message);
    state.PauseTiming();
    const bool recorded = HistoryList->Count() == items + 1 && PasswordList->Count() == items + 2;
    TakeOutNewRecords(items);
    state.ResumeTiming();
    if (!recorded) {
      state.SkipWithError("the submission was not recorded");
      break;
    }
  }
}

void BM_WriteChangedLists(benchmark::State& state) {
  const int items = static_cast<int>(state.range(0));
  if (!UseSample(items)) state.SkipWithError("no sample");
  for (auto _ : state) {
    if (!BookmarkList->SaveToFile() || !PasswordList->SaveToFile() || !HistoryList->SaveToFile())
      state.SkipWithError("a write failed");
  }
}

BENCHMARK(BM_Submit)->Arg(kSmall)->Arg(kLarge)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteChangedLists)->Arg(kLarge)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  const int result =
      pellix_bench::RunWithRatios(argc, argv,
                                  {{"BM_Submit/50000", "BM_Submit/10 + BM_WriteChangedLists/50000"},
                                   {"BM_Submit/50000", "BM_Submit/10"}});
  FinalizeData();
  return result;
}
