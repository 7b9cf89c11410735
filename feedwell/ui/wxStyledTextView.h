#pragma once
// A styled text view that looks up its default font and colours once, not for every paint: each
// paint's device context takes them from the window, and the toolkit's answer (a style look-up of
// a widget made for it) cost about a third of a paint of the console following a stream. They are
// looked up again when the system's colours change.

#include <optional>

#include <wx/stc/stc.h>

class wxStyledTextView : public wxStyledTextCtrl {
 public:
  wxStyledTextView(wxWindow* parent, wxWindowID id);

  wxVisualAttributes GetDefaultAttributes() const override;

 private:
  mutable std::optional<wxVisualAttributes> defaults_;
};
