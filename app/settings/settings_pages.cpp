/*
 * Answers the host settings pages' JSON requests. A "read" request returns the stored value of
 * each setting in a fixed list (extended with the notice keys), the requested texts translated,
 * the notices, and the language packs with the current index. A "write" request parses the value,
 * checks the key and its range, and writes it through the settings object; the language key goes
 * to the translator instead. ShippedDefault looks up "KEY=value" lines in the CONFIG resource.
 * InstallSettingsHost registers AnswerSettingsPage only after the plug-in factory, its listing and
 * the host install all succeed.
 */
#include "app/settings/settings_pages.h"

#include <charconv>
#include <vector>

#include "app/notices/notice_windows.h"
#include "app/start/install_actions.h"
#include "data/data_startup.h"
#include "formfill/pellix_obj.h"
#include "platform/base/text.h"
#include "platform/host/host_settings_window.h"
#include "platform/host/host_stand_in.h"
#include "support/debug_log.h"
#include "support/translator.h"

namespace {

using Json = nlohmann::json;

// This key is not in PageSettings; Write checks for it first and sends it to the translator, not
// to the settings object.
constexpr char kLanguageKey[] = "LANGUAGE";

// A setting the pages show: on/off (0 or 1), or a number within its range.
struct TPageSetting {
  const char* Key;
  std::int32_t Fallback;
  std::int32_t Low = 0;
  std::int32_t High = 1;
};

// The list is rebuilt on each call: sixteen fixed settings, then one on/off entry with fallback 1
// for each notice key.
std::vector<TPageSetting> PageSettings() {
  std::vector<TPageSetting> settings = {
      {"RUN_STARTUP", 1},    {"SHOW_TRAY", 1},      {"HIDE_FLOATING", 0},     {"SHOW_PELLIX_BUTTON", 3, 0, 3},
      {"AUTOFILL", 1},       {"AUTO_ADD_IDENT", 1}, {"FILL_ACTION", 1, 0, 2}, {"SHOW_CLOSE_DIALOG", 1},
      {"PWD_LEN", 8, 1, 99}, {"PWD_LOWER", 1},      {"PWD_UPPER", 1},         {"PWD_NUM", 1},
      {"PWD_SYMB", 0},       {"PWD_AVOID", 0},      {"SHOW_HISTORY", 1},      {"HISTORY", 30, 0, 9999},
  };
  // The vector is static so its strings outlive every returned vector; the Key pointers taken with
  // c_str() below point into it.
  static const std::vector<std::string> notices = [] {
    std::vector<std::string> keys;
    for (const TNoticeSetting& notice : NoticeSettings()) keys.push_back(platform::WideToAnsi(notice.Key));
    return keys;
  }();
  for (const std::string& key : notices) settings.push_back({key.c_str(), 1});
  return settings;
}

// Only a range of exactly 0 to 1 counts as on/off, so "HISTORY" (0 to 9999) is handled as a
// number.
bool IsOnOff(const TPageSetting& setting) { return setting.Low == 0 && setting.High == 1; }

// The whole text must be a number: "12x" fails because end stops at 'x', "" fails, and a value
// outside int32 gives an error; on failure value is left untouched.
bool ParseNumber(const std::string& text, std::int32_t& value) {
  std::int32_t parsed = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return false;
  value = parsed;
  return true;
}

// A missing or non-string entry gives "", so a request with "value": 5 as a JSON number is refused
// by ParseNumber.
std::string TextOf(const Json& request, const char* key) {
  auto found = request.find(key);
  return found != request.end() && found->is_string() ? found->get<std::string>() : std::string();
}

std::u16string Key(const char* key) { return platform::AnsiToWide(key); }

// Starts from the shipped default and lets the settings object, when there is one, read the stored
// value over it. The answer is text: "1"/"0" for on/off, decimal otherwise. Example: PWD_LEN with
// no CONFIG line and nothing stored gives "8".
std::string StoredValue(const TPageSetting& setting) {
  const std::u16string key = Key(setting.Key);
  std::int32_t value = ShippedDefault(key, setting.Fallback);
  if (IsOnOff(setting)) {
    bool on = value != 0;
    if (Config) Config->ReadBool(key, on);
    return on ? "1" : "0";
  }
  if (Config) Config->ReadIntDef(key, value);
  return std::to_string(value);
}

Json Read(const Json& request) {
  Json values = Json::object();
  for (const TPageSetting& setting : PageSettings()) values[setting.Key] = StoredValue(setting);
  Json texts = Json::array();
  // Each entry is translated in order, so answer index i matches request index i; a non-string
  // entry is kept in place as a translated "". Translate takes ANSI, hence the UTF-8 to wide to
  // ANSI chain and back.
  if (auto wanted = request.find("texts"); wanted != request.end() && wanted->is_array()) {
    for (const Json& text : *wanted) {
      const std::string english = text.is_string() ? text.get<std::string>() : std::string();
      texts.push_back(platform::WideToUtf8(Translate(platform::WideToAnsi(platform::Utf8ToWide(english)))));
    }
  }
  Json notices = Json::array();
  for (const TNoticeSetting& notice : NoticeSettings()) {
    notices.push_back(
        {{"key", platform::WideToUtf8(notice.Key)}, {"text", platform::WideToUtf8(Translate(notice.Text))}});
  }
  Json languages = Json::array();
  TTranslator2& translator = Translator();
  for (const TLangInfo& language : translator.Languages)
    languages.push_back(platform::WideToUtf8(platform::AnsiToWide(language.LongName)));
  return {{"values", values},
          {"texts", texts},
          {"notices", notices},
          {"languages", languages},
          {"language", translator.LangIndex}};
}

Json Refused() { return {{"ok", false}, {"changed", false}}; }

Json WriteLanguage(std::int32_t index) {
  TTranslator2& translator = Translator();
  // Out of range is refused; choosing the current language succeeds with nothing changed;
  // otherwise both flags follow SetLangID.
  if (index < 0 || index >= static_cast<std::int32_t>(translator.Languages.size())) return Refused();
  if (index == translator.LangIndex) return {{"ok", true}, {"changed", false}};
  const bool ok = translator.SetLangID(index);
  return {{"ok", ok}, {"changed", ok}};
}

Json Write(const Json& request) {
  const std::string key = TextOf(request, "key");
  std::int32_t value = 0;
  // The value is parsed before the key is looked up, so a bad value is refused whatever the key.
  if (!ParseNumber(TextOf(request, "value"), value)) return Refused();
  if (key == kLanguageKey) return WriteLanguage(value);
  for (const TPageSetting& setting : PageSettings()) {
    if (key != setting.Key) continue;
    // Example: PWD_LEN 0 or 100 and FILL_ACTION 3 are refused; without a settings object every key
    // is refused.
    if (value < setting.Low || value > setting.High || !Config) return Refused();
    const bool ok = IsOnOff(setting) ? Config->WriteBool(Key(setting.Key), value != 0)
                                     : Config->WriteInteger(Key(setting.Key), value);
    if (!ok) LogError("settings: " + key + " not saved");
    // The start at log-on follows the setting at once.
    if (ok && key == "RUN_STARTUP") CreateShortcuts(value != 0, kShortcutRunEntry);
    return {{"ok", ok}, {"changed", ok}};
  }
  return Refused();
}

}  // namespace

Json AnswerSettingsPage(const Json& request) {
  // A non-object request or an unknown op gets the same refusal as a bad write.
  if (!request.is_object()) return Refused();
  const std::string op = TextOf(request, "op");
  if (op == "read") return Read(request);
  if (op == "write") return Write(request);
  return Refused();
}

std::int32_t ShippedDefault(const std::u16string& key, std::int32_t fallback) {
  const std::optional<std::string> config = ReadDataResource("CONFIG");
  if (!config) return fallback;
  // The trailing "=" keeps "PWD" from matching a "PWD_LEN=" line.
  const std::string name = platform::WideToAnsi(key) + "=";
  std::size_t at = 0;
  while (at < config->size()) {
    std::size_t end = config->find('\n', at);
    if (end == std::string::npos) end = config->size();
    std::string line = config->substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // rfind at position 0 is a prefix test, and the first matching line wins. Example:
    // "PWD_LEN=12\r" gives 12 once the CR is stripped; "PWD_LEN=" gives the fallback because
    // ParseNumber leaves value alone.
    if (line.rfind(name, 0) == 0) {
      std::int32_t value = fallback;
      ParseNumber(line.substr(name.size()), value);
      return value;
    }
    at = end + 1;
  }
  return fallback;
}

void InstallSettingsHost() {
  // The steps short-circuit in order, and the page handler is set only when all three succeed.
  if (CreatePluginFactory() == nullptr || !ListPluginWithHost() || !platform::host::InstallHost()) {
    LogError("the host's settings window cannot be offered: the plug-in or the host could not be installed");
    return;
  }
  platform::host::SetSettingsPageHandler(AnswerSettingsPage);
}

void RemoveSettingsHost() {
  // The handler is cleared before the host is uninstalled.
  platform::host::SetSettingsPageHandler({});
  platform::host::UninstallHost();
}
