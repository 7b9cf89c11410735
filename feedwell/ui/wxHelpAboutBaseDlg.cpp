/*
 * Builds the About dialog as an image beside a column that holds the product line, two facts and
 * the buttons. The version and build texts are placeholders, which the derived dialog replaces
 * through the protected members. Only "More Info..." is bound to a virtual handler, because
 * wxDialog answers "OK" by its id.
 */
#include "feedwell/ui/wxHelpAboutBaseDlg.h"

#include <wx/button.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/statline.h>
#include <wx/stattext.h>

#include "feedwell/ui/FeedwellImages.h"
#include "feedwell/ui/WindowSizing.h"

wxHelpAboutBaseDlg::wxHelpAboutBaseDlg(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                                       const wxSize& size, long style)
    : wxDialog(parent, id, title, pos, size, style) {
  auto* sizer = new wxBoxSizer(wxHORIZONTAL);
  sizer->Add(new wxStaticBitmap(this, wxID_ANY, GetDialogImage()), 0, wxALL, 10);

  auto* column = new wxBoxSizer(wxVERTICAL);
  m_productLine = new wxStaticText(this, wxID_ANY, "Dorvane Feedwell");
  m_productLine->Wrap(-1);
  // The system font is copied and the copy made bold, so the line keeps the desktop's face and
  // size.
  wxFont bold = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
  bold.MakeBold();
  m_productLine->SetFont(bold);
  column->Add(m_productLine, 0, wxALL, 5);

  auto* facts = new wxBoxSizer(wxHORIZONTAL);
  auto* captions = new wxBoxSizer(wxVERTICAL);
  auto* values = new wxBoxSizer(wxVERTICAL);
  // Wrap(-1) turns wrapping off, so each text stays on one line.
  auto text = [this](const wxString& label) {
    auto* made = new wxStaticText(this, wxID_ANY, label);
    made->Wrap(-1);
    return made;
  };
  captions->Add(text("Version:"), 0, wxALL, 5);
  captions->Add(text("Built:"), 0, wxALL, 5);
  m_versionValue = text("0.0 (Build 0.0.0)");
  values->Add(m_versionValue, 0, wxEXPAND | wxALL, 5);
  m_buildValue = text("Jan 1 2000");
  values->Add(m_buildValue, 0, wxEXPAND | wxALL, 5);
  // Captions and values share the width as 1 to 4: of 500 pixels, 100 go to the captions and 400
  // to the values, as long as the texts fit.
  facts->Add(captions, 1, 0, 0);
  facts->Add(values, 4, 0, 0);
  column->Add(facts, 1, wxEXPAND, 0);
  column->AddStretchSpacer(1);

  auto* moreRow = new wxBoxSizer(wxHORIZONTAL);
  moreRow->AddStretchSpacer(3);
  m_moreInfoButton = new wxButton(this, wxID_ANY, "More Info...");
  moreRow->Add(m_moreInfoButton, 1, wxALL, 5);
  column->Add(moreRow, 1, wxEXPAND, 0);
  column->Add(new wxStaticLine(this, wxID_ANY), 0, wxEXPAND | wxALL, 5);
  m_okButton = new wxButton(this, wxID_OK, "OK");
  m_okButton->SetDefault();
  column->Add(m_okButton, 0, wxALIGN_RIGHT | wxALL, 5);
  sizer->Add(column, 1, wxEXPAND, 0);

  SetSizer(sizer);
  Layout();
  LimitWindowSize(this, wxSize(400, 240), wxSize(800, 480));
  Centre(wxBOTH);
  m_moreInfoButton->Bind(wxEVT_BUTTON, &wxHelpAboutBaseDlg::OnMoreInfo, this);
}

// The button still exists here, since child windows are destroyed by the base class after this
// body has run.
wxHelpAboutBaseDlg::~wxHelpAboutBaseDlg() {
  m_moreInfoButton->Unbind(wxEVT_BUTTON, &wxHelpAboutBaseDlg::OnMoreInfo, this);
}
