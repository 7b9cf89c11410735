#pragma once
// Asks for the name of a new position preset.

#include <string>

#include "feedwell/ui/wxFormBuilderNewPresetForm.h"

class wxNewPresetForm : public wxFormBuilderNewPresetForm {
 public:
  explicit wxNewPresetForm(wxWindow* parent);

  // The typed name (in place of the window's own name getter).
  wxString GetName() const override;

 protected:
  void OnOK(wxCommandEvent& event) override;
};
