#include "formfill/toolbar_menu.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "data/app_services.h"
#include "data/data_startup.h"
#include "formfill/app_menus.h"
#include "formfill/refresh_runner.h"
#include "platform/base/thread_annotations.h"
#include "platform/com/bstr.h"
#include "platform/com/class_table.h"
#include "platform/host/host_toolbar.h"
#include "support/translator.h"

namespace {

// The text the host was last given or asked for, whether it was built unlocked, and the
// generation of the cache: a clear starts a new one, so a text built before the clear
// is never kept after it. A text of the other lock state counts as no text, so that
// logoff, lock and unlock clear the cache even when nobody tells it.
platform::Mutex cacheLock;
std::u16string cachedText GUARDED_BY(cacheLock);
bool cachedUnlocked GUARDED_BY(cacheLock) = false;
std::uint64_t cacheGeneration GUARDED_BY(cacheLock) = 0;

std::uint64_t CacheGeneration() {
  const platform::MutexLock hold(cacheLock);
  return cacheGeneration;
}

void CacheIfCurrent(const std::u16string& text, bool unlocked, std::uint64_t generation) {
  const platform::MutexLock hold(cacheLock);
  if (generation != cacheGeneration) return;
  cachedText = text;
  cachedUnlocked = unlocked;
}

// The menu, or the login line while locked.
std::u16string MenuOrLogin(bool unlocked) { return unlocked ? SerializeMenu() : LoginMenuText(); }

// One line of the menu text with an item's caption: its parts, the caption escaped, go
// straight into the text, which has tens of thousands of lines.
void WriteCaptionLine(std::u16string& text, std::u16string_view mark, std::u16string_view caption,
                      std::initializer_list<std::u16string_view> after = {}) {
  text += mark;
  AppendEscapedMenuCaption(text, caption);
  for (std::u16string_view part : after) text += part;
  text += u"\r\n";
}

void WriteItems(TMenuItem& parent, TToolbarMenuEvents& events, std::u16string& text) {
  for (int i = 0; i < parent.Count(); ++i) {
    TMenuItem* item = parent.Items(i);
    const std::u16string caption = MenuItemCaption(item);
    if (caption == u"-") {
      text += u"-\r\n";
    } else if (item->Count() > 0) {
      WriteCaptionLine(text, u"+", caption);
      WriteItems(*item, events, text);
      text += u"<\r\n";
    } else if (item->Enabled()) {
      events.Command = u"null";
      if (item->OnClick) item->OnClick(item);
      WriteCaptionLine(text, u"", caption, {u"=", events.Command});
      events.Command.clear();
    } else {
      WriteCaptionLine(text, u"{", caption, {u"=null"});
    }
  }
}

void SendMenuText() {
  const std::uint64_t generation = CacheGeneration();
  const bool wizard = !FirstRunCompleted.load();
  const bool unlocked = IsUnlocked();
  const std::u16string text = wizard ? WizardMenuText() : MenuOrLogin(unlocked);
  if (!wizard) CacheIfCurrent(text, unlocked, generation);
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  platform::com::ComPtr<IQuindleToolbar> toolbar;
  // Without the host there is nobody to tell.
  if (platform::host::CreateHostToolbar(toolbar)) {
    platform::com::BString id(kHostPluginId);
    platform::com::BString menu(text);
    toolbar->SetMenu(id.get(), 0, id.get(), menu.get());
  }
  toolbar = nullptr;
  CoUninitialize();
}

TRefreshRunner menuRefresh(SendMenuText);

}  // namespace

void AppendEscapedMenuCaption(std::u16string& text, std::u16string_view caption) {
  const auto escaped = [](char16_t c) { return c == u'=' ? u'-' : c == u'\r' || c == u'\n' ? u' ' : c; };
  if (caption.size() == 1 && escaped(caption[0]) == u'-') {
    text += u" --";
    return;
  }
  // The escaping changes none of the marks, nor a colon.
  const bool marked = !caption.empty() &&
                      (caption[0] == u'+' || caption[0] == u'<' || caption[0] == u'{' || caption[0] == u'$');
  if (marked || caption.find(u':', 1) != std::u16string_view::npos) text += u':';
  const std::size_t start = text.size();
  text += caption;
  for (std::size_t i = start; i < text.size(); ++i) text[i] = escaped(text[i]);
}

std::u16string SerializeMenu() {
  // A wide item of no menu: nothing native is made, and no popup menu is listed from
  // the refresh thread.
  TUniMenuItem root(nullptr);
  TToolbarMenuEvents events;
  BuildMainMenu(events, root, true);
  // The text of a large store runs to millions of characters and changes little from
  // one request to the next: room for the last one's length and a little more spares
  // copying it into ever larger memory as it grows.
  static std::atomic<std::size_t> lastLength{0};
  std::u16string text;
  const std::size_t expected = lastLength.load(std::memory_order_relaxed);
  text.reserve(expected + expected / 16);
  text = u"$\r\n";
  WriteItems(root, events, text);
  lastLength.store(text.size(), std::memory_order_relaxed);
  return text;
}

std::u16string LoginMenuText() { return Translate("Login") + u"=Login"; }

std::u16string WizardMenuText() { return Translate("Start After Install Wizard") + u"=AfterInstall"; }

std::u16string ToolbarMenuText() {
  return FirstRunCompleted.load() ? MenuOrLogin(IsUnlocked()) : WizardMenuText();
}

std::u16string CachedToolbarMenuText() {
  if (!HasIdentities.load()) return WizardMenuText();
  const std::uint64_t generation = CacheGeneration();
  const bool unlocked = IsUnlocked();
  {
    const platform::MutexLock hold(cacheLock);
    if (!cachedText.empty() && cachedUnlocked == unlocked) return cachedText;
  }
  std::u16string text = MenuOrLogin(unlocked);
  CacheIfCurrent(text, unlocked, generation);
  return text;
}

void ClearToolbarMenuCache() {
  const platform::MutexLock hold(cacheLock);
  cachedText.clear();
  ++cacheGeneration;
}

void StartToolbarMenuRefresh() {
  if (StandaloneMode.load() || InprocHostMode.load()) return;
  menuRefresh.Request();
}

bool ToolbarMenuRefreshRunning() { return menuRefresh.Running(); }

bool WaitToolbarMenuRefresh(DWORD timeout) { return menuRefresh.Wait(timeout); }
