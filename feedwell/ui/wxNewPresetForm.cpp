/*
 * A modal prompt for one line of text: OK ends it with wxID_OK, and GetName reads the entry's text
 * as it stands at the call.
 */
#include "feedwell/ui/wxNewPresetForm.h"

#include <wx/textctrl.h>

#include "feedwell/ui/FeedwellImages.h"

wxNewPresetForm::wxNewPresetForm(wxWindow* parent)
    : wxFormBuilderNewPresetForm(parent, wxID_ANY, "New Preset Name", wxDefaultPosition, wxSize(243, 176)) {
  SetIcons(GetAppIcons());
}

wxString wxNewPresetForm::GetName() const { return m_nameEntry->GetValue(); }

void wxNewPresetForm::OnOK(wxCommandEvent&) { EndModal(wxID_OK); }
