#include "feedwell/ui/StyledTextSetup.h"

#include <wx/settings.h>
#include <wx/stc/stc.h>

void SetUpStyledTextView(wxStyledTextCtrl* view, bool useTabs, bool tabIndents, bool indentationGuides) {
  // The view wraps and styles what it does not show in idle time, also where the program sends
  // idle events only to the windows that ask for them.
  view->SetExtraStyle(view->GetExtraStyle() | wxWS_EX_PROCESS_IDLE);
  view->SetUseTabs(useTabs);
  view->SetTabWidth(4);
  view->SetIndent(4);
  view->SetTabIndents(tabIndents);
  view->SetBackSpaceUnIndents(tabIndents);
  view->SetViewEOL(false);
  view->SetViewWhiteSpace(false);
  view->SetMarginWidth(2, 0);
  view->SetIndentationGuides(indentationGuides);
  view->SetMarginWidth(1, 0);
  view->SetMarginWidth(0, 0);
  view->MarkerDefine(wxSTC_MARKNUM_FOLDER, wxSTC_MARK_BOXPLUS);
  view->MarkerSetBackground(wxSTC_MARKNUM_FOLDER, wxColour(wxT("BLACK")));
  view->MarkerSetForeground(wxSTC_MARKNUM_FOLDER, wxColour(wxT("WHITE")));
  view->MarkerDefine(wxSTC_MARKNUM_FOLDEROPEN, wxSTC_MARK_BOXMINUS);
  view->MarkerSetBackground(wxSTC_MARKNUM_FOLDEROPEN, wxColour(wxT("BLACK")));
  view->MarkerSetForeground(wxSTC_MARKNUM_FOLDEROPEN, wxColour(wxT("WHITE")));
  view->MarkerDefine(wxSTC_MARKNUM_FOLDERSUB, wxSTC_MARK_EMPTY);
  view->MarkerDefine(wxSTC_MARKNUM_FOLDEREND, wxSTC_MARK_BOXPLUS);
  view->MarkerSetBackground(wxSTC_MARKNUM_FOLDEREND, wxColour(wxT("BLACK")));
  view->MarkerSetForeground(wxSTC_MARKNUM_FOLDEREND, wxColour(wxT("WHITE")));
  view->MarkerDefine(wxSTC_MARKNUM_FOLDEROPENMID, wxSTC_MARK_BOXMINUS);
  view->MarkerSetBackground(wxSTC_MARKNUM_FOLDEROPENMID, wxColour(wxT("BLACK")));
  view->MarkerSetForeground(wxSTC_MARKNUM_FOLDEROPENMID, wxColour(wxT("WHITE")));
  view->MarkerDefine(wxSTC_MARKNUM_FOLDERMIDTAIL, wxSTC_MARK_EMPTY);
  view->MarkerDefine(wxSTC_MARKNUM_FOLDERTAIL, wxSTC_MARK_EMPTY);
  view->SetSelBackground(true, wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT));
  view->SetSelForeground(true, wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHTTEXT));
}
