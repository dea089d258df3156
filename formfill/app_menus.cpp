/*
 * Builds the main menu (form bookmarks, form history, identities, passwords and the foot commands)
 * and the password field's context menu from the data lists, and maps menu items back to data
 * items. Each build first frees the root's items while menu changes are ignored, then fills the
 * tree through TMenuBuilder, then restores the root's flag and updates the native menu once. A
 * data item gets a numeric id the first time a menu shows it; the id is kept in two maps under
 * idMutex and carried in the menu item's Tag. FindMenuItem answers an item only while a list still
 * holds it, and each main-menu build drops the ids of items that have left the lists.
 * SlotOfCommand and CommandOfSlot map command numbers to handler slots both ways, and
 * TToolbarMenuEvents uses them to turn a click into a command name followed by the item's tag.
 */
#include "formfill/app_menus.h"

#include <array>
#include <cmath>
#include <map>
#include <mutex>
#include <typeinfo>
#include <unordered_map>
#include <unordered_set>

#include "controls/unicode/uni_sysutils.h"
#include "data/app_services.h"
#include "data/data_startup.h"
#include "data/form_items.h"
#include "data/identities.h"
#include "platform/base/clock.h"
#include "platform/base/text.h"
#include "platform/base/thread_annotations.h"
#include "platform/classlib/date_text.h"
#include "support/translator.h"

// Read by AddHistory, which uses HistoryDays as the window for history entries and ClearHistory as
// the earliest date a bookmark may have to be listed.
TMenuSettings MenuSettings;

namespace {

// The commands from mcFormFill to mcPasswordsClear have the first handler slots, in
// number order; the commands of the menu's foot have the slots after them.
constexpr int kLowerSlots = mcPasswordsClear - mcFormFill + 1;
// The order here gives the slots from kLowerSlots on: mcSettings gets slot kLowerSlots and mcExit
// gets slot kLowerSlots + 6.
constexpr TMenuCommand kUpperSlotCommands[] = {mcSettings, mcHelp,     mcAbout, mcLogoff,
                                               mcShowTray, mcHideTray, mcExit};
// Makes the slot table and TMenuEvents::kCount agree, so every handler slot has exactly one
// command and the two mappings invert each other.
static_assert(kLowerSlots + std::ssize(kUpperSlotCommands) == TMenuEvents::kCount);

// -1 for a command without a slot.
int SlotOfCommand(int command) {
  // The lower range is contiguous: command mcFormFill + 3 lands in slot 3.
  if (command >= mcFormFill && command <= mcPasswordsClear) return command - mcFormFill;
  for (int i = 0; i < std::ssize(kUpperSlotCommands); ++i)
    if (kUpperSlotCommands[i] == command) return kLowerSlots + i;
  return -1;
}

std::u16string Tr(const char* text) { return Translate(text); }

// The whole-day part of a date value: 45000.75 gives day 45000. Floor rather than truncation keeps
// a negative date on the earlier day.
int DayOf(double date) { return static_cast<int>(std::floor(date)); }

// Menu item ids: handed out once per data item, never reused; an id whose item has
// left the lists answers nothing.
platform::Mutex idMutex;
// The two maps are kept in step, so every entry in one has its mirror in the other. Ids start at
// 1, and lastId only grows, so no id is handed out twice in a run.
std::map<const TDataItem*, std::int32_t> idsOfItems GUARDED_BY(idMutex);
std::map<std::int32_t, const TDataItem*> itemsOfIds GUARDED_BY(idMutex);
std::int32_t lastId GUARDED_BY(idMutex) = 0;

// Absent lists appear as null pointers, and every caller skips them.
std::array<TDataItems*, 3> MenuLists() { return {BookmarkList.get(), HistoryList.get(), PasswordList.get()}; }

// The item as one of the lists holds it; null when none does. Never dereferences Item,
// which may be gone.
TDataItem* HeldByLists(const TDataItem* item) {
  for (TDataItems* list : MenuLists()) {
    const int index = list != nullptr ? list->IndexOf(item) : -1;
    if (index >= 0) return list->Item(index);
  }
  return nullptr;
}

// Drops the ids of items that have left the lists, so that a later item at the same
// address gets an id of its own. The caller holds DataLock.
void PruneMenuItemIds() {
  // The set of addresses held right now is built before idMutex is taken, so the mutex is held
  // only for the erase pass.
  std::unordered_set<const TDataItem*> held;
  for (TDataItems* list : MenuLists())
    for (int i = 0; list != nullptr && i < list->Count(); ++i) held.insert(list->Item(i));
  const platform::MutexLock guard(idMutex);
  for (auto it = itemsOfIds.begin(); it != itemsOfIds.end();) {
    if (held.count(it->second) != 0) {
      ++it;
    } else {
      idsOfItems.erase(it->second);
      it = itemsOfIds.erase(it);
    }
  }
}

// A wide item that frees its sub-items itself: a tree of thousands of items would
// otherwise be owned through component lists, whose every insert and removal tells
// each sibling.
class TAppMenuItem final : public TUniMenuItem {
 public:
  using TUniMenuItem::TUniMenuItem;
  // Ignoring changes before the deletions spares the menu one notice per child. Deleting from the
  // last child keeps each removal at the end of the list.
  ~TAppMenuItem() override {
    IgnoreMenuChanged = true;
    while (Count() > 0) delete Items(Count() - 1);
  }
};

// The wide item an item is, if any. Menus hold mostly items of ours, which are told by
// their exact type: a cast through the class tree for each of thousands costs.
TUniMenuItem* WideItem(TMenuItem* item) {
  // A fast path for our own exact type. Other wide subclasses fall through to dynamic_cast, and an
  // item that is not wide gives null.
  if (typeid(*item) == typeid(TAppMenuItem)) return static_cast<TAppMenuItem*>(item);
  return dynamic_cast<TUniMenuItem*>(item);
}

// A new wide item at the end of Parent, which frees it (an item of ours directly, any
// other root as its owner). Items being built ignore their changes; FinishBuilding
// updates the menu once at the end.
TMenuItem* AddItem(TMenuItem& parent, const std::u16string& caption) {
  // A child of one of our items gets no owner, since TAppMenuItem's destructor frees it. Under any
  // other parent, that parent is its owner.
  auto* item = new TAppMenuItem(typeid(parent) == typeid(TAppMenuItem) ? nullptr : &parent);
  // The flag stays set until StopIgnoring clears it over the finished tree.
  item->IgnoreMenuChanged = true;
  item->SetCaption(caption);
  parent.Add(item);
  return item;
}

// Frees Root's items; answers whether Root ignored its changes before.
bool StartBuilding(TMenuItem& root) {
  auto* wide = WideItem(&root);
  // Records the root's earlier state so that FinishBuilding can restore it instead of forcing
  // false.
  const bool ignored = wide != nullptr && wide->IgnoreMenuChanged;
  if (wide != nullptr) wide->IgnoreMenuChanged = true;
  while (root.Count() > 0) delete root.Items(root.Count() - 1);
  return ignored;
}

// Depth first over the whole subtree, so nested submenus are cleared as well.
void StopIgnoring(TMenuItem& parent) {
  for (int i = 0; i < parent.Count(); ++i) {
    if (auto* wide = WideItem(parent.Items(i))) wide->IgnoreMenuChanged = false;
    StopIgnoring(*parent.Items(i));
  }
}

// One update of the native menu for the whole tree, instead of one per item.
void FinishBuilding(TMenuItem& root, bool ignored) {
  StopIgnoring(root);
  // Restoring the earlier flag keeps a root that ignored its changes before still ignoring them.
  // The native update is sent only when the root belongs to a menu.
  if (auto* wide = WideItem(&root)) wide->IgnoreMenuChanged = ignored;
  if (TMenu* menu = root.GetParentMenu()) menu->ItemsChanged(nullptr);
}

class TMenuBuilder {
 public:
  // PageCommands decides whether commands that act on the current page appear, such as creating a
  // bookmark or filling forms on the current page.
  TMenuBuilder(const TMenuEvents& events, bool pageCommands) : events_(events), page_(pageCommands) {}

  void Build(TMenuItem& root);

 private:
  // Each entry repeats the same few commands: each is translated once per menu.
  const std::u16string& Translated(const char* text) {
    // The cache is keyed on the literal's address, not on its text, so a hit needs the same
    // pointer.
    auto found = translated_.find(text);
    if (found == translated_.end()) found = translated_.emplace(text, Tr(text)).first;
    return found->second;
  }
  TMenuItem* Command(TMenuItem& parent, const char* caption, TMenuCommand command, std::int32_t tag = 0) {
    TMenuItem* item = AddItem(parent, Translated(caption));
    // The Tag carries a data item's menu id, or 0 for a command tied to no item.
    item->OnClick = events_.Handlers[SlotOfCommand(command)];
    item->Tag = tag;
    return item;
  }
  static TMenuItem* Disabled(TMenuItem& parent, const std::u16string& caption) {
    TMenuItem* item = AddItem(parent, caption);
    item->SetEnabled(false);
    return item;
  }
  // A caption of "-" makes the item a separator, the same convention BuildPasswordFieldMenu relies
  // on.
  static void Separator(TMenuItem& parent) { AddItem(parent, u"-"); }

  void AddBookmarks(TMenuItem& parent);
  void AddBookmark(TMenuItem& parent, const TDataItem& bookmark);
  void AddHistory(TMenuItem& parent);
  void AddHistoryEntry(TMenuItem& parent, const TDataItem& entry);
  void AddIdentities(TMenuItem& parent);
  void AddPasswords(TMenuItem& parent);

  const TMenuEvents& events_;
  bool page_;
  std::unordered_map<const char*, std::u16string> translated_;
};

void TMenuBuilder::Build(TMenuItem& root) {
  AddBookmarks(*AddItem(root, Tr("Form Bookmarks")));
  AddHistory(*AddItem(root, Tr("Form History")));
  AddIdentities(*AddItem(root, Tr("Identity")));
  AddPasswords(*AddItem(root, Tr("Passwords")));
  Separator(root);
  Command(root, "Settings...", mcSettings);
  Command(root, "Help", mcHelp);
  Command(root, "About", mcAbout);
  Separator(root);
  Command(root, "Logout", mcLogoff);
  if (TrayIconShown.load())
    Command(root, "Hide Tray Icon", mcHideTray);
  else
    Command(root, "Show Tray Icon", mcShowTray);
  // Exit is offered only in standalone or in-process host mode.
  if (StandaloneMode.load() || InprocHostMode.load()) {
    Separator(root);
    Command(root, "Exit", mcExit);
  }
}

void TMenuBuilder::AddBookmark(TMenuItem& parent, const TDataItem& bookmark) {
  TMenuItem* item = AddItem(parent, CutCaption(bookmark.Caption()));
  // Image 0 marks a bookmark in the vault and image 1 one outside it.
  item->SetImageIndex(bookmark.VaultID != 0 ? 0 : 1);
  std::int32_t tag = MenuItemId(&bookmark);
  Command(*item, "Open without Submit", mcFormFill, tag);
  Command(*item, "Open with Submit", mcFormFillSubmit, tag);
  Command(*item, "Open without Filling", mcFormNoFill, tag);
  Separator(*item);
  if (bookmark.VaultID != 0)
    Command(*item, "Remove Bookmark from Vault...", mcBookmarkUnvault, tag)->SetEnabled(false);
  else
    Command(*item, "Lock Bookmark to Vault...", mcBookmarkVault, tag)->SetEnabled(false);
  Command(*item, "Delete Bookmark", mcBookmarkDelete, tag);
  Command(*item, "Edit Bookmark...", mcBookmarkEdit, tag);
}

void TMenuBuilder::AddBookmarks(TMenuItem& parent) {
  // Site defaults are never listed as bookmarks.
  if (!BookmarkList) return;
  std::vector<const TDataItem*> listed;
  for (int i = 0; i < BookmarkList->Count(); ++i)
    if (!BookmarkList->Item(i)->SiteDefault) listed.push_back(BookmarkList->Item(i));
  if (listed.empty()) {
    Disabled(parent, Tr("No Form Bookmarked Yet"));
    if (page_) {
      Separator(parent);
      Command(parent, "Create New Bookmark...", mcBookmarkCreate);
    }
    return;
  }
  const TUniStringList& folders = BookmarkList->Strings;
  const int folderCount = folders.GetCount();
  // The folder submenus are added first to the fresh parent, so folder f is the parent's item f.
  for (int f = 0; f < folderCount; ++f) AddItem(parent, folders.Get(f));
  for (const TDataItem* bookmark : listed) {
    // A folder index out of range, such as -1, puts the bookmark at the parent's top level, after
    // the folders.
    const int folder = bookmark->IntValue;
    AddBookmark(folder >= 0 && folder < folderCount ? *parent.Items(folder) : parent, *bookmark);
  }
  Separator(parent);
  if (page_) Command(parent, "Create New Bookmark...", mcBookmarkCreate);
  Command(parent, "Browse Bookmarks...", mcBookmarksManage);
  // Empty folders are removed from the last one back, so the lower folder indices stay valid while
  // deleting.
  for (int f = folderCount - 1; f >= 0; --f)
    if (parent.Items(f)->Count() == 0) delete parent.Items(f);
}

void TMenuBuilder::AddHistoryEntry(TMenuItem& parent, const TDataItem& entry) {
  // A history entry that belongs to the bookmark list gets the full bookmark submenu instead of
  // the unsaved one.
  if (entry.Owner == BookmarkList.get()) {
    AddBookmark(parent, entry);
    return;
  }
  TMenuItem* item = AddItem(parent, CutCaption(entry.Caption()) + u" " + Translated("(Not Saved)"));
  item->SetDefault(true);
  std::int32_t tag = MenuItemId(&entry);
  Command(*item, "Open without Submit", mcFormFill, tag);
  Command(*item, "Open with Submit", mcFormFillSubmit, tag);
  Command(*item, "Open without Filling", mcFormNoFill, tag);
  Separator(*item);
  Command(*item, "Save as Bookmark", mcHistAsBookmark, tag);
  Command(*item, "Remove from History", mcHistDelete, tag);
  Command(*item, "Edit History Record...", mcHistEdit, tag)->SetEnabled(false);
}

void TMenuBuilder::AddHistory(TMenuItem& parent) {
  const int today = DayOf(platform::Now());
  std::vector<const TDataItem*> entries;
  if (HistoryList) {
    for (int i = 0; i < HistoryList->Count(); ++i) {
      const TDataItem* entry = HistoryList->Item(i);
      // With HistoryDays 30 and today at day 45000, entries from day 44970 on are kept.
      if (!entry->SiteDefault && DayOf(entry->Date) >= today - MenuSettings.HistoryDays)
        entries.push_back(entry);
    }
  }
  if (BookmarkList) {
    for (int i = 0; i < BookmarkList->Count(); ++i) {
      const TDataItem* bookmark = BookmarkList->Item(i);
      // Each bookmark goes before the first entry older than it, after any entries of the same
      // date. A newest-first list stays newest first.
      if (bookmark->SiteDefault || bookmark->Date < MenuSettings.ClearHistory) continue;
      auto at = entries.begin();
      while (at != entries.end() && (*at)->Date >= bookmark->Date) ++at;
      entries.insert(at, bookmark);
    }
  }
  if (entries.empty()) {
    Disabled(parent, Tr("Form History is Empty"));
    Separator(parent);
    Command(parent, "Ignore List...", mcIgnoreList);
    return;
  }
  const int weekAgo = today - 7;
  int groupDay = 0;
  bool inToday = false;
  TMenuItem* group = nullptr;
  for (const TDataItem* entry : entries) {
    const int day = DayOf(entry->Date);
    // Today's entries go straight into the parent, and the first later entry puts a separator
    // after them.
    if (day == today) {
      AddHistoryEntry(parent, *entry);
      inToday = true;
      continue;
    }
    if (inToday) {
      Separator(parent);
      inToday = false;
    }
    // A first entry whose day happens to equal the starting GroupDay still gets a group.
    if (group == nullptr || (day != groupDay && (day >= weekAgo || groupDay != 1))) {
      if (day == today - 1)
        group = AddItem(parent, Tr("Yesterday"));
      else if (day >= weekAgo)
        group = AddItem(parent, HistoryDateText(day));
      else
        group = AddItem(parent, Tr("Older"));
      groupDay = day >= weekAgo ? day : 1;
    }
    AddHistoryEntry(*group, *entry);
  }
  Separator(parent);
  Command(parent, "Clear Form History", mcHistoryClear);
  Command(parent, "Ignore List...", mcIgnoreList);
  Command(parent, "Browse Form History...", mcHistoryManage);
}

void TMenuBuilder::AddIdentities(TMenuItem& parent) {
  // Without Identities, count is 0 and active is -1. The empty name then shows as the "(empty)"
  // caption.
  const int count = Identities ? Identities->Lines.GetCount() : 0;
  const int active = Identities ? Identities->IndexOfFile(ActiveIdentityNo) : -1;
  const std::u16string activeName = active >= 0 ? Identities->GetName(active) : std::u16string();
  Disabled(parent, WideStringReplace(Tr("Active Identity: %IDENTITYNAME%"), u"%IDENTITYNAME%",
                                     CutCaption(activeName), false, rfReplaceAll | rfIgnoreCase));
  Separator(parent);
  if (page_) Command(parent, "Fill Forms on Current Page Using This Identity Data", mcFillOpenForm);
  Command(parent, "Edit Identity...", mcIdentityEdit);
  Command(parent, "Identity Settings...", mcIdentitySettings);
  Separator(parent);
  // With at most one identity, only creating a new one is offered.
  if (count <= 1) {
    Command(parent, "Create New Identity...", mcIdentityCreate);
    return;
  }
  TMenuItem* more = AddItem(parent, Tr("More Identities"));
  const std::u16string switchTo = Tr("Switch to \"%IDENTITYNAME%\"");
  for (int i = 0; i < count; ++i) {
    TMenuItem* item =
        AddItem(*more, WideStringReplace(switchTo, u"%IDENTITYNAME%", CutCaption(Identities->GetName(i)),
                                         false, rfReplaceAll | rfIgnoreCase));
    item->OnClick = events_.Handlers[SlotOfCommand(mcIdentityActivate)];
    // This Tag is the identity's index, not a menu item id. The active identity is shown disabled.
    item->Tag = i;
    item->SetEnabled(i != active);
  }
  Separator(*more);
  Command(*more, "Create New Identity...", mcIdentityCreate);
}

void TMenuBuilder::AddPasswords(TMenuItem& parent) {
  Command(parent, "Generate a Password...", mcPasswordsGenerate);
  TMenuItem* recent = AddItem(parent, Tr("Recent Passwords"));
  if (PasswordList) {
    int shown = 0;
    // At most five recent passwords are shown. Site defaults are skipped and do not count toward
    // the five.
    for (int i = 0; i < PasswordList->Count() && shown < 5; ++i) {
      const TDataItem* entry = PasswordList->Item(i);
      if (entry->SiteDefault) continue;
      TMenuItem* item = AddItem(*recent, CutCaption(entry->Caption()));
      item->OnClick = events_.Handlers[SlotOfCommand(mcPasswordsEdit)];
      item->Tag = MenuItemId(entry);
      ++shown;
    }
    if (shown == 0) {
      Disabled(*recent, Tr("No Password Used Yet"));
    } else {
      Separator(*recent);
      Disabled(*recent, Tr("Clear Password History"));
    }
  }
  Separator(parent);
  Command(parent, "Browse Password History...", mcPasswordsBrowse);
}

}  // namespace

int CommandOfSlot(int slot) {
  if (slot >= 0 && slot < kLowerSlots) return mcFormFill + slot;
  // Any slot outside the table answers 0.
  if (slot >= kLowerSlots && slot < TMenuEvents::kCount) return kUpperSlotCommands[slot - kLowerSlots];
  return 0;
}

TToolbarMenuEvents::TToolbarMenuEvents() {
  for (int slot = 0; slot < kCount; ++slot) {
    const int number = CommandOfSlot(slot);
    // Each handler captures this, so it is valid only while the events object lives.
    Handlers[slot] = [this, number](TObject* sender) {
      SetCommand(number, dynamic_cast<TMenuItem*>(sender));
    };
  }
}

void TToolbarMenuEvents::SetCommand(int number, const TMenuItem* item) {
  // A number outside CommandNames gives an empty name. A clicked item with Tag 12 then appends
  // "_12".
  Command = std::u16string(number >= 0 && number < kCommandCount ? CommandNames[number] : u"");
  if (item != nullptr) Command += u"_" + platform::AnsiToWide(std::to_string(item->Tag));
}

std::u16string CutCaption(std::u16string_view text) {
  // An empty caption or one of only spaces shows as a translated "(empty)".
  if (text.find_first_not_of(u' ') == std::u16string_view::npos) return u" " + Tr("(empty)");
  // Captions up to 42 characters stay whole. A 50-character caption becomes its first 40
  // characters plus "...".
  if (text.size() > 42) return std::u16string(text.substr(0, 40)) + u"...";
  return std::u16string(text);
}

std::u16string HistoryDateText(double day) { return FormatDateTimeText("%x, %a", day); }

void BuildMainMenu(const TMenuEvents& events, TMenuItem& root, bool pageCommands) {
  // Items are freed before DataLock is taken. The lock then spans both pruning and building, so
  // the lists cannot change while addresses are read and ids are handed out.
  const bool ignored = StartBuilding(root);
  {
    std::scoped_lock hold(DataLock);
    PruneMenuItemIds();
    TMenuBuilder(events, pageCommands).Build(root);
  }
  FinishBuilding(root, ignored);
}

void BuildMainMenu(const TMenuEvents& events, TPopupMenu& menu, bool pageCommands) {
  BuildMainMenu(events, *menu.Items(), pageCommands);
}

// Empties the menu with the same save and restore of the flag, and a single native update.
void ClearMenu(TMenuItem& root) { FinishBuilding(root, StartBuilding(root)); }

void BuildPasswordFieldMenu(const TContextMenuEvents& events, TPopupMenu& menu, int mode, std::int32_t tag) {
  struct Line {
    const char* caption;
    int slot;
  };
  // The numbers index events.Handlers, and -1 marks a separator.
  static const std::vector<Line> kModes[3] = {
      {{"Generate New Password", 0}, {"Open Password Generator...", 3}},
      {{"Fill Password", 1}, {"Generate New Password", 0}, {"Open Password Generator...", 3}},
      {{"Show Password...", 2}, {"Edit Password...", 3}}};
  TMenuItem& root = *menu.Items();
  const bool ignored = StartBuilding(root);
  // A mode outside 0 to 2 gets only the common tail of Paste, a separator and Password History.
  std::vector<Line> lines = mode >= 0 && mode <= 2 ? kModes[mode] : std::vector<Line>();
  lines.insert(lines.end(), {{"Paste", 4}, {"-", -1}, {"Password History...", 5}});
  for (const Line& line : lines) {
    TMenuItem* item = AddItem(root, line.slot < 0 ? u"-" : Tr(line.caption));
    // Every line gets the tag, separators included.
    item->Tag = tag;
    if (line.slot >= 0) item->OnClick = events.Handlers[line.slot];
  }
  FinishBuilding(root, ignored);
}

std::u16string MenuItemCaption(TMenuItem* item) {
  if (auto* wide = WideItem(item)) return wide->Caption();
  // An item that is not wide has an ANSI caption, which is converted here.
  return platform::AnsiToWide(item->Caption());
}

std::int32_t MenuItemId(const TDataItem* item) {
  const platform::MutexLock guard(idMutex);
  // The same address keeps the same id until pruning drops it.
  auto found = idsOfItems.find(item);
  if (found != idsOfItems.end()) return found->second;
  const std::int32_t id = ++lastId;
  idsOfItems[item] = id;
  itemsOfIds[id] = item;
  return id;
}

TDataItem* FindMenuItem(std::int32_t id) {
  // The map is read under idMutex, and the lists are checked after it is released. The result is
  // null for an unknown id, or when no list holds the item any more.
  const TDataItem* item = nullptr;
  {
    const platform::MutexLock guard(idMutex);
    auto found = itemsOfIds.find(id);
    if (found == itemsOfIds.end()) return nullptr;
    item = found->second;
  }
  return HeldByLists(item);
}
