/*
 * Implements TConfig's two stores and the helpers that reach the host. Open fixes Mode and holds
 * either the ini object or the two COM objects. Each typed read or write wraps a host lambda and
 * an ini lambda and hands both to InStore. InStore asks UsesServer which store applies, then runs
 * the host lambda through WithServer, which retries and reconnects. WithServer may re-Open into
 * the ini store, and then the ini lambda runs instead. Server2 is the object every host call uses,
 * and its absence is what the code treats as no connection.
 */
#include "data/config.h"

#include <charconv>
#include <cstdlib>

#include "platform/base/text.h"
#include "platform/classlib/inifiles.h"
#include "platform/com/bstr.h"
#include "support/files_folders.h"
#include "support/locks.h"
#include "support/program_paths.h"
#include "support/registry_access.h"

std::u16string DefaultSection = u"PELLIX";
std::string HostPluginKey = "Software\\Quindle\\PlugIns\\PELLIX\\";
std::string HostKey = "Software\\Quindle\\";
std::string ConfigFileName = "pxcfg.ini";

namespace {

using platform::com::BString;

// Attempts per host operation in WithServer; a failed call drops the connection, so each later
// attempt reconnects first.
constexpr int kServerAttempts = 3;
// With kReadyWait, ConnectServer sleeps at most 51 times 100 ms, about 5.1 s; polls whose
// get_Ready call fails do not sleep.
constexpr int kReadyPolls = 51;
constexpr DWORD kReadyWait = 100;
// Stands in for an empty section name in both IniRead and IniWrite, so a value written under "" is
// read back under "".
constexpr std::u16string_view kIniEmptySection = u"APP";

BString HostText(std::u16string_view text) { return BString(ToHostText(text)); }

VARIANT_BOOL HostBool(bool value) { return value ? VARIANT_TRUE : VARIANT_FALSE; }

// A whole decimal (or "$"/"0x" hexadecimal) 32-bit number.
bool ParseInteger(std::u16string_view text, std::int32_t& value) {
  // Value is left as it was when the text is not a whole number; ReadIntDef relies on that to keep
  // the caller's default.
  std::int32_t parsed = 0;
  if (!TryStrToInt(platform::WideToAnsi(text), parsed)) return false;
  value = parsed;
  return true;
}

// A number with "." or "," as the decimal mark, nothing else around it.
bool ParseFloat(std::u16string_view text, double& value) {
  // from_chars accepts only '.', so a ',' mark becomes one: "3,5" parses as 3.5, while "1,234.5"
  // becomes "1.234.5" and fails the end check. from_chars takes no leading '+' or blanks.
  std::string ascii = platform::WideToAnsi(text);
  for (char& ch : ascii) {
    if (ch == ',') ch = '.';
  }
  double parsed = 0;
  auto [end, error] = std::from_chars(ascii.data(), ascii.data() + ascii.size(), parsed);
  if (ascii.empty() || error != std::errc() || end != ascii.data() + ascii.size()) return false;
  value = parsed;
  return true;
}

std::u16string FloatText(double value) {
  char buffer[64];
  // to_chars gives the shortest text that reads back to the same double, always with '.' as the
  // mark; on failure the text is "0".
  auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
  return error == std::errc() ? platform::AnsiToWide(std::string(buffer, end)) : u"0";
}

// The file a server key's default value names: the text inside leading quotes, else
// the longest part before a blank that names an existing file.
bool NamesExistingFile(std::string command) {
  // Quoted: "\"C:\\a b\\x.dll\" /s" checks C:\a b\x.dll, and an unclosed quote is false. Unquoted:
  // "C:\a b\x.exe /s" tries the whole text, then "C:\a b\x.exe", then "C:\a", cutting at the last
  // blank each time.
  if (!command.empty() && command.front() == '"') {
    auto close = command.find('"', 1);
    return close != std::string::npos && IsExistingFile(command.substr(1, close - 1));
  }
  while (!command.empty()) {
    if (IsExistingFile(command)) return true;
    auto blank = command.rfind(' ');
    if (blank == std::string::npos) return false;
    command.resize(blank);
  }
  return false;
}

}  // namespace

std::u16string ToHostText(std::u16string_view text) {
  return platform::AnsiToWide(platform::WideToUtf8(text));
}

std::u16string FromHostText(std::u16string_view text) {
  return platform::Utf8ToWide(platform::WideToAnsi(text));
}

bool IsSettingsServerRegistered() {
  // 40 code units hold the braced GUID text, 38 characters plus the terminator.
  char16_t guid[40];
  StringFromGUID2(CLSID_QuindleSettingsServer, guid, 40);
  const std::string key = "CLSID\\" + platform::WideToAnsi(guid) + "\\";
  // Either server kind counts; the first whose default value names an existing file answers true.
  for (const char* server : {"InProcServer32", "LocalServer32"}) {
    std::string path;
    if (RegReadString(HKEY_CLASSES_ROOT, key + server, "", path) && NamesExistingFile(path)) return true;
  }
  return false;
}

bool CreateComObject(REFCLSID classId, REFIID interfaceId, void** ref) {
  *ref = nullptr;
  platform::com::ComPtr<IUnknown> object;
  HRESULT hr = CoCreateInstance(classId, nullptr, kHostClassContext, IID_IUnknown, object.PutVoid());
  // A failed create is tried once more with the same arguments. The wanted interface is then
  // queried from the IUnknown, and Ref stays null when either step fails.
  if (FAILED(hr)) hr = CoCreateInstance(classId, nullptr, kHostClassContext, IID_IUnknown, object.PutVoid());
  return SUCCEEDED(hr) && SUCCEEDED(object->QueryInterface(interfaceId, ref));
}

TConfig::TConfig(std::uint8_t mode, const std::string& fileName) { Open(mode, fileName); }

TConfig::~TConfig() { Disconnect(); }

void TConfig::Open(std::uint8_t mode, const std::string& fileName) {
  FileName = fileName.empty() ? StandAloneFolder() + ConfigFileName : fileName;
  // In auto mode an existing ini file wins even when the server is registered.
  if (mode == kConfigAuto) {
    if (IsExistingFile(FileName)) {
      mode = kConfigIni;
    } else {
      mode = IsSettingsServerRegistered() ? kConfigServer : kConfigIni;
    }
  }
  Mode = mode;
  if (Mode == kConfigServer) {
    // Only one store is held at a time: the ini object is dropped on the server path, the host
    // objects on the ini path.
    IniFile.reset();
    ConnectServer();
  } else {
    Disconnect();
    IniFile = std::make_unique<TIniFileW>(FileName);
  }
}

void TConfig::ConnectServer() {
  // A half connection, with one object missing, is dropped and rebuilt whole.
  if (Server && Server2) return;
  Disconnect();
  // Both objects are needed; if either cannot be made, neither is kept, which the callers read as
  // no connection.
  if (!CreateComObject(CLSID_QuindleSettingsServer, IID_IQuindleSettingsServer, Server.PutVoid()) ||
      !CreateComObject(CLSID_QuindleToolbar, IID_IQuindleToolbar, Server2.PutVoid())) {
    Disconnect();
    return;
  }
  for (int poll = 0; poll < kReadyPolls; ++poll) {
    VARIANT_BOOL ready = VARIANT_FALSE;
    HRESULT hr = Server->get_Ready(&ready);
    // A failed poll is retried at once without waiting, and still counts among the 51.
    if (FAILED(hr)) continue;
    if (ready != VARIANT_FALSE) break;
    support::Delay(kReadyWait);
  }
}

void TConfig::Disconnect() {
  Server.Reset();
  Server2.Reset();
}

bool TConfig::UsesServer() {
  // Re-opening may switch Mode to the ini store: for example, once the ini file exists, this call
  // and later ones use it.
  if (Mode == kConfigServer && !Server2) Open(kConfigAuto, FileName);
  return Mode == kConfigServer;
}

template <typename ServerCall, typename IniCall>
bool TConfig::InStore(ServerCall server, IniCall ini) {
  if (!UsesServer()) return ini();
  // If WithServer re-opened into mode 2, the ini lambda runs so the operation still happens. If
  // the object is still in mode 1, a host that failed three times makes the result false.
  if (WithServer(server, false)) return true;
  // The store was decided again on the way: the ini file takes the operation.
  return Mode != kConfigServer && ini();
}

template <typename Call>
bool TConfig::WithServer(Call call, bool anyMode) {
  // As a store operation this runs only in mode 1; ShowSettings passes AnyMode to reach the host
  // even with an ini store.
  if (!anyMode && Mode != kConfigServer) return false;
  for (int attempt = 0; attempt < kServerAttempts; ++attempt) {
    // AnyMode only reconnects the host and keeps Mode, and a failed connect uses up one attempt.
    // Otherwise the store is decided again, and if that yields no host the call fails at once
    // without further attempts.
    if (!Server2 && anyMode) {
      ConnectServer();
      if (!Server2) continue;
    } else if (!Server2) {
      Open(kConfigAuto, FileName);
      if (!Server2) return false;
    }
    // A failed call drops both objects, so the next attempt connects afresh.
    if (SUCCEEDED(call(Server2.get()))) return true;
    Disconnect();
  }
  return false;
}

bool TConfig::IniRead(std::u16string_view section, std::u16string_view key, std::u16string& value) {
  // Emptied first, so a read without an ini object leaves Value empty.
  value.clear();
  if (!IniFile) return false;
  // A missing key reads as empty text and still answers true.
  value = IniFile->ReadString(std::u16string(section.empty() ? kIniEmptySection : section),
                              std::u16string(key), u"");
  return true;
}

bool TConfig::IniWrite(std::u16string_view section, std::u16string_view key, const std::u16string& value) {
  if (!IniFile) return false;
  // A write error from the ini class becomes false instead of an exception.
  try {
    IniFile->WriteString(std::u16string(section.empty() ? kIniEmptySection : section), std::u16string(key),
                         value);
  } catch (const EIniFileException&) {
    return false;
  }
  return true;
}

bool TConfig::ReadSectionString(std::u16string_view section, std::u16string_view key, SHORT hostFlag,
                                std::u16string& value) {
  value.clear();
  if (key.empty()) return false;
  return InStore(
      [&](IQuindleToolbar* host) {
        BString text;
        HRESULT hr = host->ReadString(HostText(section).get(), HostText(key).get(), hostFlag, text.Put());
        // A failed host read empties Value and passes the HRESULT on, so WithServer retries.
        value = SUCCEEDED(hr) ? FromHostText(text.Text()) : std::u16string();
        return hr;
      },
      [&] { return IniRead(section, key, value); });
}

template <typename T, typename HostRead>
bool TConfig::ReadSectionNumber(std::u16string_view section, std::u16string_view key, SHORT hostFlag,
                                T& value, bool (*parse)(std::u16string_view, T&), HostRead hostRead) {
  value = 0;
  if (key.empty()) return false;
  return InStore(
      [&](IQuindleToolbar* host) {
        T number = 0;
        HRESULT hr = hostRead(host, HostText(section).get(), HostText(key).get(), hostFlag, &number);
        // A failed host read gives 0 and returns the HRESULT for WithServer to retry.
        value = SUCCEEDED(hr) ? number : 0;
        return hr;
      },
      [&] {
        std::u16string text;
        if (!IniRead(section, key, text)) return false;
        // The read still answers true: the caller gets 0, not a failure, for bad ini text.
        if (!parse(text, value)) value = 0;
        return true;
      });
}

bool TConfig::ReadSectionInteger(std::u16string_view section, std::u16string_view key, SHORT hostFlag,
                                 std::int32_t& value) {
  return ReadSectionNumber(section, key, hostFlag, value, ParseInteger,
                           [](IQuindleToolbar* host, BSTR s, BSTR k, SHORT flag, std::int32_t* out) {
                             return host->ReadInteger(s, k, flag, out);
                           });
}

bool TConfig::ReadSectionFloat(std::u16string_view section, std::u16string_view key, SHORT hostFlag,
                               double& value) {
  return ReadSectionNumber(section, key, hostFlag, value, ParseFloat,
                           [](IQuindleToolbar* host, BSTR s, BSTR k, SHORT flag, double* out) {
                             return host->ReadFloat(s, k, flag, out);
                           });
}

bool TConfig::ReadString(std::u16string_view key, std::u16string& value, SHORT hostFlag) {
  return ReadSectionString(DefaultSection, key, hostFlag, value);
}

bool TConfig::ReadInteger(std::u16string_view key, std::int32_t& value, SHORT hostFlag) {
  return ReadSectionInteger(DefaultSection, key, hostFlag, value);
}

bool TConfig::ReadFloat(std::u16string_view key, double& value, SHORT hostFlag) {
  return ReadSectionFloat(DefaultSection, key, hostFlag, value);
}

bool TConfig::ReadBool(std::u16string_view key, bool& value) {
  // The current Value is passed as the default. With text "abc", ReadIntDef leaves 1 and Value
  // stays true; text "2" gives false, as only 1 counts.
  std::int32_t number = value ? 1 : 0;
  if (!ReadIntDef(key, number)) return false;
  value = number == 1;
  return true;
}

bool TConfig::ReadIntDef(std::u16string_view key, std::int32_t& value) {
  std::u16string text;
  // Read as text, not through ReadInteger, so an absent or non-numeric value keeps the caller's
  // default instead of becoming 0.
  if (!ReadString(key, text)) return false;
  ParseInteger(text, value);
  return true;
}

bool TConfig::WriteSectionBool(std::u16string_view section, std::u16string_view key, bool hostFlag,
                               bool value) {
  if (key.empty()) return false;
  // The ini file keeps a bool as "1" or "0", the form ReadBool reads back as 1.
  return InStore(
      [&](IQuindleToolbar* host) {
        return host->WriteBool(HostText(section).get(), HostText(key).get(), HostBool(value),
                               HostBool(hostFlag));
      },
      [&] { return IniWrite(section, key, value ? u"1" : u"0"); });
}

bool TConfig::WriteSectionInteger(std::u16string_view section, std::u16string_view key, bool hostFlag,
                                  std::int32_t value) {
  if (key.empty()) return false;
  // In the ini file the number is written as decimal text via to_string.
  return InStore(
      [&](IQuindleToolbar* host) {
        return host->WriteInteger(HostText(section).get(), HostText(key).get(), value, HostBool(hostFlag));
      },
      [&] { return IniWrite(section, key, platform::AnsiToWide(std::to_string(value))); });
}

bool TConfig::WriteSectionString(std::u16string_view section, std::u16string_view key, bool hostFlag,
                                 std::u16string_view value) {
  if (key.empty()) return false;
  return InStore(
      [&](IQuindleToolbar* host) {
        return host->WriteString(HostText(section).get(), HostText(key).get(), HostText(value).get(),
                                 HostBool(hostFlag));
      },
      [&] { return IniWrite(section, key, std::u16string(value)); });
}

bool TConfig::WriteSectionFloat(std::u16string_view section, std::u16string_view key, bool hostFlag,
                                double value) {
  if (key.empty()) return false;
  return InStore(
      [&](IQuindleToolbar* host) {
        return host->WriteFloat(HostText(section).get(), HostText(key).get(), value, HostBool(hostFlag));
      },
      [&] { return IniWrite(section, key, FloatText(value)); });
}

// The Section writers take the host flag before the value, the reverse of these wrappers.
bool TConfig::WriteBool(std::u16string_view key, bool value, bool hostFlag) {
  return WriteSectionBool(DefaultSection, key, hostFlag, value);
}

bool TConfig::WriteInteger(std::u16string_view key, std::int32_t value, bool hostFlag) {
  return WriteSectionInteger(DefaultSection, key, hostFlag, value);
}

bool TConfig::WriteString(std::u16string_view key, std::u16string_view value, bool hostFlag) {
  return WriteSectionString(DefaultSection, key, hostFlag, value);
}

bool TConfig::WriteFloat(std::u16string_view key, double value, bool hostFlag) {
  return WriteSectionFloat(DefaultSection, key, hostFlag, value);
}

bool TConfig::ShowSettings(std::int32_t arg) {
  return WithServer(
      [&](IQuindleToolbar* host) {
        LONG result = 0;
        // The result out-parameter is not read; success is the HRESULT alone.
        return host->ShowSettings(HostText(DefaultSection).get(), 0, 0, 0, 0, 0, 0, arg, &result);
      },
      true);
}
