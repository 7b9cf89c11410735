#pragma once
// The common set-up of the styled text views (console log, licences text): no visible margins,
// the standard fold markers, the system's selection colours.

class wxStyledTextCtrl;

void SetUpStyledTextView(wxStyledTextCtrl* view, bool useTabs, bool tabIndents, bool indentationGuides);
