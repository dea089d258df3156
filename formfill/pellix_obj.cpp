/*
 * Implements the plugin object the host toolbar creates through a local COM server, with its class
 * factory and registration. Host queries for names, button data, settings pages and configuration
 * are answered from plugin data loaded once from resources and from a settings copy guarded by
 * settingsLock. Host commands and menu choices become TObjMenuMessage objects posted to the main
 * window and are never carried out here. The button's state is pushed to the host by a refresh
 * runner, and registration writes the server keys, lists the plugin under the host's key and
 * narrows the keys' access lists.
 */
#include "formfill/pellix_obj.h"

#include <memory>
#include <mutex>

#include "data/app_services.h"
#include "data/data_startup.h"
#include "data/identities.h"
#include "data/menu_messages.h"
#include "formfill/app_menus.h"
#include "formfill/browser_access.h"
#include "formfill/refresh_runner.h"
#include "formfill/toolbar_menu.h"
#include "platform/base/errors.h"
#include "platform/base/text.h"
#include "platform/classlib/controls.h"
#include "platform/classlib/exceptions.h"
#include "platform/classlib/inifiles.h"
#include "platform/com/bstr.h"
#include "platform/kernel/registry.h"
#include "support/alpha_bitmaps.h"
#include "support/debug_log.h"
#include "support/help_pages.h"
#include "support/program_paths.h"
#include "support/registry_access.h"
#include "support/translator.h"

using platform::com::BString;
using platform::com::ComPtr;

namespace {

constexpr char16_t kDisplayName[] = u"Pellix";
constexpr char16_t kSettingsClient[] = u"SETTINGS";

HRESULT PutText(BSTR* out, std::u16string_view text) {
  // A null out pointer gives E_POINTER and nothing is allocated.
  if (out == nullptr) return E_POINTER;
  *out = platform::com::AllocText(text);
  return S_OK;
}

HRESULT PutLong(LONG* out, LONG value) {
  if (out == nullptr) return E_POINTER;
  *out = value;
  return S_OK;
}

// The button bytes as a variant holding a new array; empty when there are none.
void PutButtonBytes(VARIANT* out, bool wanted) {
  // The variant is initialised first, so every early return leaves it empty rather than undefined.
  VariantInit(out);
  const TPluginData& data = PluginData();
  if (!wanted || !data.HasButtonBytes) return;
  // When no array can be made the variant stays empty.
  if (SAFEARRAY* array = BytesToSafeArray(data.ButtonBytes)) {
    out->vt = VT_ARRAY | VT_UI1;
    out->parray = array;
  }
}

// Shared by the host's calls and the main thread; every access below takes settingsLock, and
// PluginSettings hands out copies.
platform::Mutex settingsLock;
TPluginSettings settings GUARDED_BY(settingsLock);

void SetShowPellixButton(std::int32_t mode) {
  const platform::MutexLock hold(settingsLock);
  settings.ShowPellixButton = mode;
}

std::u16string AboutUrl() {
  const platform::MutexLock hold(settingsLock);
  // The program's own About page is its page about its features.
  if (settings.AboutUrl.empty()) settings.AboutUrl = AboutPageAddress();
  return settings.AboutUrl;
}

// Hands the message to the main window; a message that is not posted is freed.
void PostMenuMessage(std::unique_ptr<TObjMenuMessage> message) {
  PostObjectToMainWindow(kCmdMenuCommand, std::move(message));
}

void PostCommand(TMenuCommand command, const std::u16string& text2 = {}) {
  auto message = std::make_unique<TObjMenuMessage>();
  message->Command = command;
  message->Text2 = text2;
  PostMenuMessage(std::move(message));
}

// The commands of the settings pages by name.
std::uint8_t SettingsPageCommand(const std::string& name) {
  // A name not in the table gives 0, which OnCommand takes as no command.
  static const std::pair<const char*, TMenuCommand> kNames[] = {
      {"SECURITY_LEVEL", mcSettingsSecurity},  {"MASTER_PASSWORD", mcSettingsMasterPwd},
      {"BROWSE_BOOKMARKS", mcBookmarksManage}, {"BROWSE_HISTORY", mcHistoryManage},
      {"BROWSE_IGNORELIST", mcIgnoreList},     {"CLEAR_FORM_HISTORY", mcHistoryClear}};
  for (const auto& [known, command] : kNames)
    if (name == known) return command;
  return 0;
}

// Whether a menu item id from the host still names an item of the lists.
bool MenuItemListed(std::int32_t id) {
  // FindMenuItem runs under DataLock, the lock of the data lists.
  std::scoped_lock hold(DataLock);
  return FindMenuItem(id) != nullptr;
}

std::u16string IdentityList() {
  std::scoped_lock hold(DataLock);
  std::u16string text;
  // Lines of the form file number|name|flag, the flag 1 for the active identity and 0 otherwise,
  // joined by newlines with none at the end; no identities give empty text, and two with the
  // second active give a|Home|0 and b|Work|1 on two lines.
  const int count = Identities ? Identities->Lines.Count() : 0;
  for (int i = 0; i < count; ++i) {
    const std::u16string fileNo = Identities->FileNo(i);
    if (i > 0) text += u'\n';
    text += fileNo + u"|" + Identities->Lines.Names(i) + u"|" + (fileNo == ActiveIdentityNo ? u"1" : u"0");
  }
  return text;
}

std::u16string ShortProgram() { return platform::AnsiToWide(ShortProgramFile()); }

std::u16string SettingsDetail() {
  const TPluginSettings values = PluginSettings();
  // Key=value lines separated by CRLF; MORE_INFO_URL takes the About address and ICON the settings
  // icon as hex text.
  return u"FILENAME=" + platform::AnsiToWide(ProgramFile()) + u"\r\nLONGNAME=" + kDisplayName +
         u"\r\nCAPTION=" + kDisplayName + u"\r\nHINT=" + Translate("General overview") +
         u"\r\nINSTALL_PAGE=res://" + ShortProgram() + u"/INSTTBR\r\nMORE_INFO_URL=" + AboutUrl() +
         u"\r\nCFG_ID=" + values.CfgId + u"\r\nICON=" + PluginData().SettingsHex;
}

TBitmap* LoadBitmap(const char* name) { return LoadRCDataBitmap(HInstance, name); }

TPluginData LoadPluginData() {
  // The bitmaps are freed on return; MakePluginData keeps only their hex text and bytes.
  std::unique_ptr<TBitmap> button(LoadBitmap("TBR_FF_EN"));
  std::unique_ptr<TBitmap> settingsIcon(LoadBitmap("TBR_SETTINGS"));
  // A missing CONFIG resource gives empty configuration text.
  return MakePluginData(DataResourceReader("CONFIG").value_or(std::string()), button.get(),
                        settingsIcon.get());
}

// The button's caption, pictures and visibility for the host.
void PushButton(IQuindleToolbar& host, const TPluginSettings& values, const TPluginData& data) {
  BString id(kHostPluginId);
  BString setBitmap(u"SET_BMP");
  BString setChevron(u"SET_CHEVRONBMP");
  platform::com::Variant nothing;
  // With the plugin turned off the button is hidden and its caption and pictures are cleared with
  // empty variants.
  if (!values.PellixAll) {
    host.ShowButton(id.get(), 0, id.get(), 0);
    host.SetButtonCaption(id.get(), 0, id.get(), nothing.raw());
    host.ButtonCommand(id.get(), 0, setBitmap.get(), id.get(), nothing.raw());
    host.ButtonCommand(id.get(), 0, setChevron.get(), id.get(), nothing.raw());
    return;
  }
  // The mode chooses caption and picture through ButtonShowsCaption and ButtonShowsBitmap; 0 or
  // less hides the button.
  const std::int32_t mode = values.ShowPellixButton;
  platform::com::Variant caption =
      ButtonShowsCaption(mode) ? platform::com::Variant::Text(kDisplayName) : nothing;
  host.SetButtonCaption(id.get(), 0, id.get(), caption.raw());
  platform::com::Variant bitmap =
      ButtonShowsBitmap(mode) ? platform::com::Variant::Text(data.ButtonHex) : nothing;
  // The host may refuse a picture; the button still gets its visibility.
  host.ButtonCommand(id.get(), 0, setBitmap.get(), id.get(), bitmap.raw());
  host.ButtonCommand(id.get(), 0, setChevron.get(), id.get(), bitmap.raw());
  host.ShowButton(id.get(), 0, id.get(), mode > 0 ? 1 : 0);
}

void RefreshToolbarButton() {
  // It enters an apartment of its own and releases the host connection before leaving it, so it
  // does not rely on the calling thread's COM state.
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  ComPtr<IQuindleToolbar> host;
  if (platform::host::CreateHostToolbar(host)) PushButton(*host, PluginSettings(), PluginData());
  host = nullptr;
  CoUninitialize();
}

// A static runner for RefreshToolbarButton; StartToolbarButtonRefresh and WaitToolbarButtonRefresh
// below drive it.
TRefreshRunner buttonRefresh(RefreshToolbarButton);

std::string LastErrorText() { return SysErrorMessage(GetLastError()); }

// Sets the key's access list to the user's own: registration never opens a key to
// others, and a key that was opened wider before is narrowed again.
bool KeepKeyToUser(HKEY root, const std::string& keyPath) {
  HKEY key = 0;
  // A key that cannot be opened is left as it was.
  LSTATUS status = RegOpenKeyExA(root, keyPath.c_str(), 0, KEY_ALL_ACCESS, &key);
  if (status == ERROR_SUCCESS) {
    std::vector<BYTE> userOnly = platform::DefaultSecurity(KEY_ALL_ACCESS);
    status = RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, userOnly.data());
    RegCloseKey(key);
  }
  // The status becomes the last error even on success, so LastErrorText right after a false result
  // reports why.
  SetLastError(static_cast<DWORD>(status));
  return status == ERROR_SUCCESS;
}

}  // namespace

bool ListPluginWithHost() {
  // The writes stop at the first failure, leaving the later values unwritten.
  return RegWriteString(HKEY_LOCAL_MACHINE, kPluginRegistryKey, "ZQW7_SUPPORT", "1") &&
         RegWriteString(HKEY_LOCAL_MACHINE, kPluginRegistryKey, "CLSID",
                        platform::com::GuidKeyText(CLSID_PellixObj)) &&
         RegWriteString(HKEY_LOCAL_MACHINE, kPluginRegistryKey, "LONGNAME", "Pellix");
}

namespace {

void AddKeys() {
  const std::string clsid = platform::com::GuidKeyText(CLSID_PellixObj);
  const std::string classKey = "CLSID\\" + clsid;
  LogMessage("TPellixFactory.AddKeys");
  // Each step logs its outcome and carries on, so a failure in one does not stop the others.
  if (KeepKeyToUser(HKEY_CLASSES_ROOT, classKey))
    LogMessage("TPellixFactory.AddKeys KeepKeyToUser: " + classKey);
  else
    LogMessage("TPellixFactory.AddKeys register: " + LastErrorText());
  if (RegWriteString(HKEY_CLASSES_ROOT, classKey, "PluginName", "PELLIX"))
    LogMessage("TPellixFactory.AddKeys PluginName:PELLIX");
  else
    LogMessage("TPellixFactory.AddKeys register: " + LastErrorText());

  LogMessage(std::string("TPellixFactory.AddKeys sRegKey:") + kPluginRegistryKey);
  // The plugin key is narrowed only after all three values were written.
  if (ListPluginWithHost() && KeepKeyToUser(HKEY_LOCAL_MACHINE, kPluginRegistryKey)) {
    LogMessage("TPellixFactory.AddKeys done");
  } else {
    LogMessage("TPellixFactory.AddKeys plugin: " + LastErrorText());
  }

  if (!KeepKeyToUser(HKEY_CLASSES_ROOT, kPellixProgId))
    LogMessage("TPellixFactory.AddKeys ProgID: " + LastErrorText());
}

}  // namespace

std::u16string StreamToHex(TStream& stream) {
  static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
  std::u16string text;
  BYTE block[1024];
  // Reads 1024-byte blocks until Read gives 0 or less; each byte becomes two uppercase digits,
  // high half first, so byte 0x3C gives 3C and the text is twice the stream's length.
  for (std::int32_t read; (read = stream.Read(block, sizeof block)) > 0;) {
    for (std::int32_t i = 0; i < read; ++i) {
      text += kDigits[block[i] >> 4];
      text += kDigits[block[i] & 0x0F];
    }
  }
  return text;
}

SAFEARRAY* BytesToSafeArray(const std::vector<BYTE>& bytes) {
  // A one-dimensional byte array with lower bound 0; an empty vector gives an empty array, not
  // null.
  SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(bytes.size()));
  if (array == nullptr || bytes.empty()) return array;
  void* data = nullptr;
  // When the data cannot be locked the array is destroyed and null returned, so no partly filled
  // array is handed out.
  if (FAILED(SafeArrayAccessData(array, &data))) {
    SafeArrayDestroy(array);
    return nullptr;
  }
  std::copy(bytes.begin(), bytes.end(), static_cast<BYTE*>(data));
  SafeArrayUnaccessData(array);
  return array;
}

TPluginData MakePluginData(const std::string& configText, TBitmap* button, TBitmap* settingsIcon) {
  TPluginData data;
  data.ConfigText = platform::AnsiToWide(configText);
  if (button != nullptr) {
    TMemoryStream stream;
    button->SaveToStream(stream);
    // Rewound after saving so StreamToHex reads the bitmap from its first byte.
    stream.Seek(0, TSeekOrigin::soBeginning);
    data.ButtonHex = StreamToHex(stream);
    // Raw bytes are kept only for a bitmap no wider and no higher than kMaxButtonBytesSide; a
    // larger one is offered only as hex text.
    data.HasButtonBytes = button->Width() <= kMaxButtonBytesSide && button->Height() <= kMaxButtonBytesSide;
    if (data.HasButtonBytes) data.ButtonBytes = stream.Memory();
  }
  if (settingsIcon != nullptr) {
    TMemoryStream stream;
    settingsIcon->SaveToStream(stream);
    stream.Seek(0, TSeekOrigin::soBeginning);
    data.SettingsHex = StreamToHex(stream);
  }
  return data;
}

const TPluginData& PluginData() {
  // Loaded once on first call and shared read-only afterwards; the TPellixObj constructor calls
  // this so the load is done before the host's first request.
  static const TPluginData data = LoadPluginData();
  return data;
}

TPluginSettings PluginSettings() {
  const platform::MutexLock hold(settingsLock);
  return settings;
}

void SetPluginSettings(const TPluginSettings& values) {
  const platform::MutexLock hold(settingsLock);
  settings = values;
}

// Odd positive modes show the picture and modes from 2 up the caption: 1 picture only, 2 caption
// only, 3 both, 4 caption only; 0 or less shows neither.
bool ButtonShowsBitmap(std::int32_t mode) { return mode > 0 && mode % 2 == 1; }

bool ButtonShowsCaption(std::int32_t mode) { return mode >= 2; }

// TPellixObj

TPellixObj::TPellixObj() { PluginData(); }

TPellixObj::~TPellixObj() = default;

HRESULT TPellixObj::GetTypeInfoCount(UINT* count) {
  if (count == nullptr) return E_POINTER;
  *count = 0;
  return S_OK;
}

HRESULT TPellixObj::GetTypeInfo(UINT, LCID, ITypeInfo**) { return E_NOTIMPL; }

// The dispatch part answers nothing: no type information, no names and no members.
HRESULT TPellixObj::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) { return DISP_E_UNKNOWNNAME; }

HRESULT TPellixObj::Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) {
  return DISP_E_MEMBERNOTFOUND;
}

HRESULT TPellixObj::GetDisplayName(BSTR* name) { return PutText(name, kDisplayName); }

HRESULT TPellixObj::SetClientId(BSTR clientId) {
  const platform::MutexLock hold(lock_);
  // Stored under lock_, which ClientId and ButtonMode take as well.
  clientId_ = platform::com::ToText(clientId);
  return S_OK;
}

HRESULT TPellixObj::GetInterfaceVersion(LONG* version) { return PutLong(version, 1); }

HRESULT TPellixObj::GetButtonInfo(LONG, LONG* width, LONG* style, BSTR* settingName, BSTR* caption,
                                  BSTR* hint, VARIANT* image, BSTR* menuText, BSTR* longName,
                                  VARIANT* pageImage, LONG* visible) {
  if (width == nullptr || style == nullptr || settingName == nullptr || caption == nullptr ||
      hint == nullptr || image == nullptr || menuText == nullptr || longName == nullptr ||
      pageImage == nullptr || visible == nullptr)
    return E_POINTER;
  // One reading of the mode, possibly refreshed from the host, decides caption, picture and
  // visibility below.
  const std::int32_t mode = ButtonMode();
  *width = 150;
  *style = 1;
  // The setting name is the host plugin id followed by :SHOW_PELLIX_BUTTON, the section and key
  // ButtonMode reads.
  PutText(settingName, std::u16string(kHostPluginId) + u":SHOW_PELLIX_BUTTON");
  PutText(caption, ButtonShowsCaption(mode) ? kDisplayName : u"");
  PutText(hint, Translate("The easy way to fill in web forms and store your passwords."));
  PutButtonBytes(image, ButtonShowsBitmap(mode));
  PutText(menuText, CachedToolbarMenuText());
  PutText(longName, kDisplayName);
  // The page picture is offered whatever the mode.
  PutButtonBytes(pageImage, true);
  *visible = mode > 0 ? 1 : 0;
  return S_OK;
}

HRESULT TPellixObj::GetSettingsPages(BSTR* pages, SAFEARRAY** image) {
  if (pages == nullptr || image == nullptr) return E_POINTER;
  const std::u16string address = u"=res://" + ShortProgram() + u"/TAB";
  PutText(pages, kDisplayName + address + u"1\r\n" + Translate("Filling Forms") + address + u"2\r\n" +
                     Translate("Bookmarks && History") + address + u"3\r\n" + Translate("Identity") +
                     address + u"4\r\n");
  const TPluginData& data = PluginData();
  *image = data.HasButtonBytes ? BytesToSafeArray(data.ButtonBytes) : nullptr;
  return S_OK;
}

std::u16string TPellixObj::PluginInfo(const std::u16string& key, const std::u16string& argument) {
  // These three keys are echoed as key/argument: FILL_FORMS with x answers FILL_FORMS/x.
  if (key == u"FILL_FORMS" || key == u"PASS_GEN" || key == u"ADD_BOOK") return key + u"/" + argument;
  if (key == u"REFRESH_CONFIG") {
    // The reload happens on the main window; the host gets an empty answer at once.
    PostToMainWindow(kCmdReloadSettings, 0);
    return {};
  }
  if (key == u"ICON") return PluginData().ButtonHex;
  if (key == u"LONGNAME") return kDisplayName;
  // Exit is refused while the tray icon is shown or any dialog is open.
  if (key == u"ALLOW_EXIT") return TrayIconShown.load() || AnyDialogOpen() ? u"NO" : u"YES";
  if (key == u"SETTINGS_DETAIL") return SettingsDetail();
  if (key == u"IDENTITY_LIST") return IdentityList();
  // The identity commands are posted to the main window and answer empty, as does any unknown key.
  if (key == u"IDENTITY_ADD") PostCommand(mcHostIdentityAdd);
  if (key == u"IDENTITY_EDIT") PostCommand(mcHostIdentityEdit, argument);
  if (key == u"IDENTITY_ACTIVATE") PostCommand(mcHostIdentityActivate, argument);
  if (key == u"IDENTITY_DELETE") PostCommand(mcHostIdentityDelete, argument);
  return {};
}

HRESULT TPellixObj::GetPluginInfo(BSTR key, BSTR argument, BSTR* answer) {
  if (answer == nullptr) return E_POINTER;
  *answer = nullptr;
  return PutText(answer, PluginInfo(platform::com::ToText(key), platform::com::ToText(argument)));
}

HRESULT TPellixObj::OnHostEvent(BSTR, LONG, VARIANT) { return S_OK; }

HRESULT TPellixObj::GetButtonFlags(LONG* flags) { return PutLong(flags, 0); }

HRESULT TPellixObj::GetMenuFlags(LONG* flags) { return PutLong(flags, 0); }

HRESULT TPellixObj::GetPageFlags(LONG* flags) { return PutLong(flags, 0); }

HRESULT TPellixObj::OnCommand(BSTR command) {
  // Compared in upper case and only up to the first colon, so the plugin id followed by :anything
  // matches the id.
  std::string name = platform::AnsiUpperCase(platform::WideToAnsi(platform::com::ToText(command)));
  name = name.substr(0, name.find(':'));
  auto message = std::make_unique<TObjMenuMessage>();
  if (name == platform::WideToAnsi(kHostPluginId)) {
    // The button's command depends on state: mcAfterInstall without identities, mcLogin while not
    // unlocked, otherwise mcFillOpenForm.
    message->Command = !HasIdentities.load() ? mcAfterInstall : !IsUnlocked() ? mcLogin : mcFillOpenForm;
    message->ClientID = ClientId();
    message->BrowserWindow = FindClientBrowser();
  } else {
    // Any other name is a settings page; an unknown one gives 0 and nothing is posted.
    message->Command = SettingsPageCommand(name);
  }
  if (message->Command != 0) PostMenuMessage(std::move(message));
  return S_OK;
}

HRESULT TPellixObj::OnMenuCommand(LONG, BSTR command) {
  const std::u16string text = platform::com::ToText(command);
  // The host sends name_tag: the part before the first underscore names the command and the rest,
  // when numeric, is the Tag, so a name followed by _42 gives Param 42 and a name alone gives
  // Param 0.
  const std::size_t split = text.find(u'_');
  const int number = CommandIdFromName(text.substr(0, split));
  // An unknown command name is answered S_OK and ignored.
  if (number == 0) return S_OK;
  std::int32_t tag = 0;
  const bool isNumber =
      split != std::u16string::npos && TryStrToInt(platform::WideToAnsi(text.substr(split + 1)), tag);
  if (!isNumber) tag = 0;
  // An item reference is an id of the menu the host was given: one that no longer
  // names an item of the lists (or never did) runs nothing.
  if (CommandTakesItem(number) && !MenuItemListed(tag)) return S_OK;
  auto message = std::make_unique<TObjMenuMessage>();
  message->Command = static_cast<std::uint8_t>(number);
  message->Param = tag;
  message->ClientID = ClientId();
  message->BrowserWindow = FindClientBrowser();
  PostMenuMessage(std::move(message));
  return S_OK;
}

HRESULT TPellixObj::GetWantsNavigation(VARIANT_BOOL* wants) {
  if (wants == nullptr) return E_POINTER;
  *wants = VARIANT_FALSE;
  return S_OK;
}

HRESULT TPellixObj::GetConfigText(BSTR* text) { return PutText(text, PluginData().ConfigText); }

HRESULT TPellixObj::OnHostStart() { return S_OK; }

HRESULT TPellixObj::OnHostClose() { return S_OK; }

HRESULT TPellixObj::OnHostIdle() { return S_OK; }

HRESULT TPellixObj::RefreshConfig() {
  PostToMainWindow(kCmdReloadSettings, 0);
  return S_OK;
}

HWND TPellixObj::FindClientBrowser() {
  const std::u16string id = ClientId();
  // 0 when no client id was set or no browser answers to it.
  if (id.empty()) return 0;
  ComPtr<IWebBrowser2> browser;
  formfill::FindBrowserByClientId(id, u"", browser);
  return browser ? formfill::GetBrowserWindowHandle(browser.get()) : 0;
}

std::u16string TPellixObj::ClientId() {
  const platform::MutexLock hold(lock_);
  return clientId_;
}

std::int32_t TPellixObj::ButtonMode() {
  if (!PluginSettings().PellixAll) return 0;
  // The settings client always gets mode 3, caption and picture.
  if (ClientId() == kSettingsClient) return 3;
  ComPtr<IQuindleToolbar> host;
  {
    const platform::MutexLock hold(lock_);
    // The host connection is made once and reused under lock_; the call to the host below runs
    // outside the lock.
    if (!host_) platform::host::CreateHostToolbar(host_);
    host = host_;
  }
  if (host) {
    BString section(kHostPluginId);
    BString key(u"SHOW_PELLIX_BUTTON");
    LONG mode = 0;
    // A successful read replaces the stored mode with the host's value; after a failed read the
    // last stored mode is answered.
    if (SUCCEEDED(host->ReadInteger(section.get(), key.get(), -1, &mode))) {
      SetShowPellixButton(mode);
    } else {
      // A host that restarted is made again on the next need.
      const platform::MutexLock hold(lock_);
      // Cleared only when no other call has replaced the connection meanwhile.
      if (host_ == host) host_ = nullptr;
    }
  }
  return PluginSettings().ShowPellixButton;
}

// TPellixFactory

TPellixFactory::TPellixFactory()
    : ClassFactory([] { return ComPtr<IUnknown>(platform::com::MakeComObject<TPellixObj>()); }) {}

platform::com::LocalServerClass TPellixFactory::ServerClass() {
  platform::com::LocalServerClass server;
  server.Clsid = CLSID_PellixObj;
  server.ProgId = kPellixProgId;
  server.Description = "PellixObj Object";
  server.ServerFile = ProgramFile();
  server.LibId = LIBID_Pellix;
  server.LibraryDescription = "Pellix Library";
  server.DefaultInterface = IID_IQuindlePlugin;
  server.InterfaceName = "IQuindlePlugin";
  return server;
}

void TPellixFactory::UpdateRegistry(bool doRegister) {
  const platform::com::LocalServerClass server = ServerClass();
  if (!doRegister) {
    if (!platform::com::UnregisterLocalServer(server))
      LogMessage("TPellixFactory.RemoveKeys: " + LastErrorText());
    return;
  }
  // AddKeys runs even when the server registration failed; every failure is logged and no step
  // stops the next.
  if (!platform::com::RegisterLocalServer(server))
    LogMessage("TPellixFactory.UpdateRegistry: " + LastErrorText());
  AddKeys();
}

TPellixFactory* CreatePluginFactory() {
  // Made and registered with COM on the first call; later calls get the same factory, or null when
  // registration failed.
  static const ComPtr<TPellixFactory> factory = [] {
    ComPtr<TPellixFactory> made = platform::com::MakeComObject<TPellixFactory>();
    DWORD cookie = 0;
    if (FAILED(CoRegisterClassObject(CLSID_PellixObj, made.get(), CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE,
                                     &cookie)))
      made = nullptr;
    return made;
  }();
  return factory.get();
}

void StartToolbarButtonRefresh() { buttonRefresh.Request(); }

bool WaitToolbarButtonRefresh(DWORD timeout) { return buttonRefresh.Wait(timeout); }
