/*
 * Builds the licences dialog: an image beside a caption and a text view, with "OK" below. The view
 * is left empty and is handed to the derived dialog through m_textView, which loads the text and
 * sets its wrapping.
 */
#include "feedwell/ui/wxLicenceBaseDlg.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/stc/stc.h>

#include "feedwell/ui/FeedwellImages.h"
#include "feedwell/ui/StyledTextSetup.h"
#include "feedwell/ui/WindowSizing.h"
#include "feedwell/ui/wxStyledTextView.h"

wxLicenceBaseDlg::wxLicenceBaseDlg(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                                   const wxSize& size, long style)
    : wxDialog(parent, id, title, pos, size, style) {
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  row->Add(new wxStaticBitmap(this, wxID_ANY, GetDialogImage()), 0, wxALL, 10);
  auto* column = new wxBoxSizer(wxVERTICAL);
  auto* caption = new wxStaticText(this, wxID_ANY, "Feedwell makes use of the following excellent projects:");
  caption->Wrap(-1);
  column->Add(caption, 0, wxALL, 5);
  m_textView = new wxStyledTextView(this, wxID_ANY);
  SetUpStyledTextView(m_textView, false, false, false);
  // Proportion 1 with wxEXPAND gives the view all the spare room, while the caption and the button
  // keep their own height.
  column->Add(m_textView, 1, wxEXPAND | wxALL, 5);
  row->Add(column, 1, wxEXPAND, 0);
  sizer->Add(row, 1, wxEXPAND, 0);
  // A local pointer is enough: the dialog owns the button, and wxDialog handles wxID_OK without a
  // binding.
  auto* ok = new wxButton(this, wxID_OK, "OK");
  ok->SetDefault();
  sizer->Add(ok, 0, wxALIGN_RIGHT | wxALL, 5);

  SetSizer(sizer);
  Layout();
  LimitWindowSize(this, wxSize(100, 100), wxSize(800, 480));
  Centre(wxBOTH);
}
