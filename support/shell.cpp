/*
 * Opens files with their associated program, and writes or deletes shortcut files through the
 * system shell link object. Each shortcut call makes a fresh link object with MakeLink, fills it
 * with Describe and saves it through its IPersistFile with SaveLink. The special-folder variants
 * first turn a folder selector into a path with SelectorFolder. Only creating the link object
 * raises an exception; every later step answers false.
 */
#include "support/shell.h"

#include "platform/base/text.h"
#include "platform/classlib/exceptions.h"
#include "platform/fs/entries.h"
#include "platform/fs/files.h"
#include "platform/fs/special_folders.h"
#include "platform/shell/shell_execute.h"
#include "platform/shell/shell_link.h"

namespace {

using platform::com::ComPtr;

// Both interfaces point at one link object: shell sets its fields, and file saves it.
struct Link {
  ComPtr<IShellLinkA> shell;
  ComPtr<IPersistFile> file;
};

[[noreturn]] void RaiseOle(HRESULT result) {
  throw EOleSysError(SysErrorMessage(static_cast<DWORD>(result)), result);
}

Link MakeLink() {
  platform::RegisterShellLinkClass();
  Link link;
  // Either an in-process or a local server may supply the object; any failure raises with its
  // HRESULT.
  HRESULT result = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER,
                                    IID_IShellLinkA, link.shell.PutVoid());
  if (FAILED(result)) RaiseOle(result);
  // The persist interface is queried from the same object, and an object lacking it also raises.
  result = link.shell.As(link.file);
  if (FAILED(result)) RaiseOle(result);
  return link;
}

std::string WithBackslash(const std::string& folder) {
  // Either separator counts as a trailing one; an empty folder becomes a lone backslash.
  return !folder.empty() && (folder.back() == '\\' || folder.back() == '/') ? folder : folder + "\\";
}

// The folder part of a file name, with its trailing separator.
std::string FolderWithSeparator(const std::string& file) {
  std::size_t last = file.find_last_of("\\/");
  // C:\App\run.exe gives C:\App\, and a bare file name gives an empty working folder.
  return last == std::string::npos ? std::string() : file.substr(0, last + 1);
}

// Target, working folder, arguments and icon; false at the first step that fails.
bool Describe(const Link& link, const std::string& target, const std::string& arguments, int iconIndex,
              const std::string& iconFile) {
  // Steps run in order and stop at the first failed HRESULT, leaving later fields unset.
  if (FAILED(link.shell->SetPath(target.c_str()))) return false;
  if (FAILED(link.shell->SetWorkingDirectory(FolderWithSeparator(target).c_str()))) return false;
  // Empty arguments are not set at all.
  if (!arguments.empty() && FAILED(link.shell->SetArguments(arguments.c_str()))) return false;
  // Because 0 means no icon, the icon at position 0 of a file cannot be chosen.
  if (iconIndex != 0) {
    const std::string& icon = iconFile.empty() ? target : iconFile;
    if (FAILED(link.shell->SetIconLocation(icon.c_str(), iconIndex))) return false;
  }
  return true;
}

bool SaveLink(const Link& link, const std::string& fileName) {
  // IPersistFile takes a wide name, and FALSE saves without making the name the object's current
  // file. Only S_OK counts, so another success code answers false.
  return link.file->Save(platform::AnsiToWide(fileName).c_str(), FALSE) == S_OK;
}

// The folder of a selector with its trailing backslash and subfolder; false when the
// system does not give it.
bool SelectorFolder(BYTE selector, std::string& folder) {
  // Any selector other than kQuickLaunchFolder is passed on unchanged as a CSIDL.
  int csidl = selector == kQuickLaunchFolder ? CSIDL_APPDATA : selector;
  LPITEMIDLIST list = nullptr;
  if (FAILED(SHGetSpecialFolderLocation(0, csidl, &list))) return false;
  char path[MAX_PATH + 1] = {};
  BOOL found = SHGetPathFromIDListA(list, path);
  // The item list is freed before the result is checked, so it is released on both paths.
  ILFree(list);
  if (!found) return false;
  folder = WithBackslash(path);
  if (selector == kQuickLaunchFolder) folder += "Microsoft\\Internet Explorer\\Quick Launch\\";
  return true;
}

}  // namespace

bool ShellOpen(const std::string& file, const std::string& parameters, HWND ownerWnd,
               const std::string& directory) {
  return ShellExecuteA(ownerWnd, "open", file.c_str(), parameters.c_str(), directory.c_str(), SW_SHOW) > 32;
}

bool CreateShortcut(const std::string& target, const std::string& arguments, const std::string& folder,
                    int iconIndex, const std::string& iconFile, const std::string& name) {
  Link link = MakeLink();
  if (!Describe(link, target, arguments, iconIndex, iconFile)) return false;
  return SaveLink(link, WithBackslash(folder) + name + kShortcutExtension);
}

bool CreateQuickLaunchShortcut(const std::string& target, const std::string& arguments, BYTE folderSelector,
                               int iconIndex, const std::string& iconFile, const std::string& name) {
  // Describe runs before the folder is resolved, so an unknown selector fails only after the link
  // is built.
  Link link = MakeLink();
  if (!Describe(link, target, arguments, iconIndex, iconFile)) return false;
  std::string folder;
  if (!SelectorFolder(folderSelector, folder)) return false;
  return SaveLink(link, folder + name + kShortcutExtension);
}

bool RemoveQuickLaunchShortcut(const std::string& name, BYTE folderSelector) {
  std::string folder;
  if (!SelectorFolder(folderSelector, folder)) return false;
  std::string fileName = folder + name + kShortcutExtension;
  // A missing file answers false without a delete attempt.
  if (GetFileAttributesA(fileName.c_str()) == INVALID_FILE_ATTRIBUTES) return false;
  return DeleteFileA(fileName.c_str()) != FALSE;
}
