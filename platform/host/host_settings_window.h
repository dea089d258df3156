// The host's settings window: what ShowSettings (slot 48) opens. The host makes the
// plug-in object serving its settings window (client id "SETTINGS"), asks it for its
// settings pages (GetSettingsPages: caption=res://<program>/<resource> lines), writes
// each page, an HTML resource of the program, into the folder "settings" under the
// state root, and shows them in a Chromium window of their own (an app window with a
// profile of its own, so the program's watcher never sees them).
//
// The host's scripting object is bound into the page's main world as a DevTools
// binding; the host's script gives the page `setup`:
//   setup.ButtonClick(plugin, id)   the plug-in's OnCommand (slot 17) with the id
//   setup.GetPluginInfo(key, arg)   the plug-in's GetPluginInfo (slot 12), its answer
//   setup.Pages()                   the pages: caption, address, whether it is shown
//   setup.Request(request)          the program's own settings (SetSettingsPageHandler)
// each answering a promise. A call counts only when it comes from the default world
// of the window's top frame while that frame shows one of the pages written here: a
// web page shown there (or any frame in it) reaches nothing.
//
// While the host's dialogs run (the program finds the window by the handle it keeps
// as "SettingsAdvHandle" under HKEY_CURRENT_USER "Software\Quindle\" and disables it),
// calls are refused; when it is enabled again the page hears "hostdialogended".
//
// Threads: opened and served on the thread that called ShowSettings (the program's
// main thread), whose message loop carries the page's calls.
#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace platform::host {

// The program's answer to a page's Request; Changed in the answer ("changed": true)
// makes the host tell the plug-in that its settings changed (RefreshConfig, slot 24).
using SettingsPageHandler = std::function<nlohmann::json(const nlohmann::json& request)>;
void SetSettingsPageHandler(SettingsPageHandler handler);

// Opens the settings window on Page (0-based; another number shows the first), or
// shows that page in the open one. False when it cannot be shown (no Chromium, no
// plug-in, no page).
bool OpenSettingsWindow(int page);
void CloseSettingsWindow();
bool SettingsWindowOpen();

// As a person using the window (tests): evaluates Expression in the page's main world
// (promises awaited) and answers its value; nothing when no page answers.
std::optional<nlohmann::json> EvaluateInSettingsWindow(const std::string& expression);
// The address shown in the window's top frame (empty when none).
std::string SettingsWindowAddress();

}  // namespace platform::host
