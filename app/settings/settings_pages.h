// The program's side of the host's settings pages (the resources TAB1 to TAB4): the
// settings a person may change there, each with its stored value, read and written
// through the settings object; the notices and the language packs to choose from;
// and the pages' texts in the program's language. The host's settings window hands
// every page request that is not the plug-in's to AnswerSettingsPage.
//
// Main thread only (the settings object is the main thread's).
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

// A request of the pages and its answer:
//   {"op": "read", "texts": [...]}  -> {"values": {key: text}, "texts": [...translated],
//                                       "notices": [{"key", "text"}], "languages": [...],
//                                       "language": index}
//   {"op": "write", "key", "value"} -> {"ok": bool, "changed": bool}
// A key the pages may not change, or a value out of its range, is refused and
// nothing is written.
nlohmann::json AnswerSettingsPage(const nlohmann::json& request);

// The shipped default of a numbered setting (resource CONFIG), else Fallback.
std::int32_t ShippedDefault(const std::u16string& key, std::int32_t fallback);

// The program as its own host: the plug-in's class served and listed with the host,
// the host installed with the pages' answers. Undone by RemoveSettingsHost.
void InstallSettingsHost();
void RemoveSettingsHost();
