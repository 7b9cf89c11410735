#pragma once
// The file and folder dialogs of a request: built, shown modally, and the choice taken out.
// A save dialog, and a dialog of an unknown mode, choose one file whatever multiSelect says.

#include <memory>
#include <string>
#include <vector>

#include "quillet/protocol/DialogOptions.h"

class wxDialog;

// The dialog for the request, not yet shown; empty when none could be made.
std::unique_ptr<wxDialog> BuildDialog(const DialogOptions& options);

// True when the user confirmed; path then holds the chosen path. Throws std::runtime_error when
// the chosen path has no UTF-8 form.
bool RunSingleSelection(std::wstring& path, const DialogOptions& options);
// True when the user confirmed; the chosen paths are appended in the order the dialog gives.
// Throws std::runtime_error when a chosen path has no UTF-8 form.
bool RunMultiSelection(std::vector<std::wstring>& paths, const DialogOptions& options);
