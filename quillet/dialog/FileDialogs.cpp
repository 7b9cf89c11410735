#include "quillet/dialog/FileDialogs.h"

#include <stdexcept>

#include <wx/dirdlg.h>
#include <wx/filedlg.h>

#include "platform/windowing/TransientParent.h"
#include "quillet/dialog/DialogFilter.h"
#include "quillet/dialog/ReplaceQuestion.h"
#include "quillet/dialog/wxLegacyFileDialog.h"
#include "support/path/FilePath.h"
#include "support/text/TextConversions.h"

namespace {

// Every mode but opening and folders shows a saving dialog.
bool SavesFile(const DialogOptions& options) {
  return options.mode != DialogMode::Open && options.mode != DialogMode::Folder;
}

// Save dialogs choose one name; only opening and folder dialogs take several.
bool ChoosesSeveral(const DialogOptions& options) {
  return options.multiSelect && (options.mode == DialogMode::Open || options.mode == DialogMode::Folder);
}

long FileStyle(const DialogOptions& options) {
  switch (options.mode) {
    case DialogMode::Open:
      return wxFD_OPEN | wxFD_FILE_MUST_EXIST | (ChoosesSeveral(options) ? wxFD_MULTIPLE : 0);
    case DialogMode::Save:
      return wxFD_SAVE | wxFD_OVERWRITE_PROMPT;
    default:
      return wxFD_SAVE;
  }
}

// Where the dialog opens and the name it proposes: a proposed name with a folder part opens
// the dialog in that folder.
struct StartPlace {
  wxString folder;
  wxString name;
};

StartPlace StartPlaceOf(const DialogOptions& options) {
  if (options.fileName.find(L'/') == std::wstring::npos) return {options.initialDirectory, options.fileName};
  const FilePath proposed(options.fileName);
  return {proposed.GetParentW(), proposed.GetFileNameW()};
}

wxString TitleOf(const DialogOptions& options) {
  if (!options.title.empty()) return options.title;
  return options.mode == DialogMode::Folder ? wxDirSelectorPromptStr : wxFileSelectorPromptStr;
}

std::unique_ptr<wxDialog> BuildFolderDialog(const DialogOptions& options) {
  const wxString title = TitleOf(options);
  const wxString start = options.fileName.empty() ? options.initialDirectory : options.fileName;
  const long style = wxDD_DEFAULT_STYLE | (ChoosesSeveral(options) ? wxDD_MULTIPLE : 0);
  return std::make_unique<wxDirDialog>(nullptr, title, start, style);
}

std::unique_ptr<wxDialog> BuildFileDialog(const DialogOptions& options) {
  const wxString title = TitleOf(options);
  const std::wstring wildcard = ToWildcard(options.filter);
  const StartPlace start = StartPlaceOf(options);
  std::unique_ptr<wxFileDialogBase> dialog;
  const wxString toolkitWildcard = wildcard.empty() ? wxString(wxFileSelectorDefaultWildcardStr) : wxString(wildcard);
  if (options.legacyStyle)
    dialog = std::make_unique<wxLegacyFileDialog>(title, start.folder, start.name, toolkitWildcard, FileStyle(options));
  else
    dialog = std::make_unique<wxFileDialog>(nullptr, title, start.folder, start.name, toolkitWildcard, FileStyle(options));
  if (!options.defaultExtension.empty() && !wildcard.empty()) {
    const std::uint32_t index = ComputeFilterIndex(options.filter, options.defaultExtension);
    if (index > 0) dialog->SetFilterIndex(static_cast<int>(index - 1));
  }
  return dialog;
}

std::wstring CheckedPath(const wxString& chosen) {
  std::wstring path = chosen.ToStdWstring();
  if (path.empty() || WideToUtf8(path).empty())
    throw std::runtime_error("the chosen path cannot be written as UTF-8");
  return path;
}

std::vector<std::wstring> ChosenPaths(const wxDialog& dialog, bool several) {
  wxArrayString chosen;
  if (const auto* files = dynamic_cast<const wxFileDialogBase*>(&dialog)) {
    if (several)
      files->GetPaths(chosen);
    else
      chosen.Add(files->GetPath());
  } else if (const auto* folders = dynamic_cast<const wxDirDialogBase*>(&dialog)) {
    if (several)
      folders->GetPaths(chosen);
    else
      chosen.Add(folders->GetPath());
  }
  std::vector<std::wstring> paths;
  for (const wxString& path : chosen) paths.push_back(CheckedPath(path));
  return paths;
}

// The name with the default extension when it has none ("job." keeps its empty one).
std::wstring WithDefaultExtension(const std::wstring& path, const std::wstring& extension) {
  if (extension.empty() || !FilePath(path).GetExtension().IsEmpty()) return path;
  return path + L"." + extension;
}

// The toolkit's dialog asked before replacing the name as typed; the name with the default
// extension, which it never saw, must pass the same question.
bool MayReplace(const std::wstring& typed, const std::wstring& named, const DialogOptions& options) {
  return named == typed || options.mode != DialogMode::Save || !FilePath(named).Exists() ||
         ConfirmsReplace(nullptr, named, TitleOf(options), options.parentWindow);
}

// Shows the dialog; true with its choice when the user confirmed. A saving dialog is shown
// again when the user declines to replace the file its name with the default extension names.
bool Run(const DialogOptions& options, std::vector<std::wstring>& paths) {
  const std::unique_ptr<wxDialog> dialog = BuildDialog(options);
  if (!dialog) return false;
  for (;;) {
    if (dialog->ShowModal() != wxID_OK) return false;
    paths = ChosenPaths(*dialog, ChoosesSeveral(options));
    if (paths.empty()) return false;
    if (!SavesFile(options)) return true;
    const std::wstring typed = paths.front();
    paths.front() = WithDefaultExtension(typed, options.defaultExtension);
    if (MayReplace(typed, paths.front(), options)) return true;
    static_cast<wxFileDialogBase&>(*dialog).SetPath(paths.front());
  }
}

}  // namespace

std::unique_ptr<wxDialog> BuildDialog(const DialogOptions& options) {
  std::unique_ptr<wxDialog> dialog =
      options.mode == DialogMode::Folder ? BuildFolderDialog(options) : BuildFileDialog(options);
  // An id that names no window leaves the dialog without a parent.
  MakeTransientFor(*dialog, options.parentWindow);
  return dialog;
}

bool RunSingleSelection(std::wstring& path, const DialogOptions& options) {
  std::vector<std::wstring> paths;
  if (!Run(options, paths)) return false;
  path = paths.front();
  return true;
}

bool RunMultiSelection(std::vector<std::wstring>& paths, const DialogOptions& options) {
  std::vector<std::wstring> chosen;
  if (!Run(options, chosen)) return false;
  paths.insert(paths.end(), chosen.begin(), chosen.end());
  return true;
}
