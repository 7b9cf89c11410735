/*
 * Keeps the default attributes in defaults_, filled by the first query and emptied by a change of
 * the system's colours.
 */
#include "feedwell/ui/wxStyledTextView.h"

wxStyledTextView::wxStyledTextView(wxWindow* parent, wxWindowID id) : wxStyledTextCtrl(parent, id) {
  Bind(wxEVT_SYS_COLOUR_CHANGED, [this](wxSysColourChangedEvent& event) {
    defaults_.reset();
    // Lets the control's own handling of the colour change run as well.
    event.Skip();
  });
}

wxVisualAttributes wxStyledTextView::GetDefaultAttributes() const {
  if (!defaults_) defaults_ = wxStyledTextCtrl::GetDefaultAttributes();
  return *defaults_;
}
