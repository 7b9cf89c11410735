#include "feedwell/ui/wxFittedText.h"

#include <algorithm>

#include "feedwell/ui/TextFitting.h"

namespace {

// A tooltip wraps long texts only at spaces; this room keeps it well inside any screen.
constexpr int kTipColumns = 80;
constexpr int kTipLines = 12;

}  // namespace

wxFittedText::wxFittedText(wxWindow* parent, const wxString& text, Shape shape, int lines, const wxString& widest,
                           long style)
    : wxStaticText(parent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, style | wxST_NO_AUTORESIZE),
      shape_(shape),
      lines_(shape == Shape::Name ? 1 : std::max(lines, 1)),
      widest_(widest) {
  Reserve();
  Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
    Refit();
    event.Skip();
  });
  SetLabel(text);
}

bool wxFittedText::SetFont(const wxFont& font) {
  const bool changed = wxStaticText::SetFont(font);
  Reserve();
  Refit();
  return changed;
}

void wxFittedText::Reserve() {
  // Measured as GTK lays the label out.
  wxString sample = "Xg";
  for (int line = 1; line < lines_; ++line) sample += "\nXg";
  wxStaticText::SetLabel(sample);
  InvalidateBestSize();
  const int height = GetBestSize().y;
  wxStaticText::SetLabel(EscapeMnemonics(widest_));
  InvalidateBestSize();
  const int width = std::max(widest_.empty() ? 0 : GetBestSize().x, Measure(L"\u2026"));
  wxStaticText::SetLabel(wxEmptyString);
  SetMinSize(wxSize(width, height));
}

void wxFittedText::SetLabel(const wxString& label) {
  // Fitting measures the text through the toolkit: a text set again as it was costs nothing.
  if (label == whole_) return;
  whole_ = label;
  Refit();
}

void wxFittedText::Refit() {
  const std::wstring text = GetLabelText(whole_).ToStdWstring();
  // Before the first layout the label has its minimum width.
  const int width = std::max(GetClientSize().x, GetMinSize().x);
  const TextWidth measure = [this](const std::wstring& part) { return Measure(part); };
  const FittedText fitted =
      shape_ == Shape::Name ? FitName(text, width, measure) : FitLines(text, width, lines_, measure);
  const wxString shown = EscapeMnemonics(fitted.text);
  if (shown != wxStaticText::GetLabel()) wxStaticText::SetLabel(shown);
  if (!fitted.cut) {
    UnsetToolTip();
    return;
  }
  const wxString tip = WholeTextTip(text);
  if (!GetToolTip() || GetToolTipText() != tip) SetToolTip(tip);
}

int wxFittedText::Measure(const std::wstring& text) const {
  // A static text asks one pixel more than its text takes, so that GTK never wraps it.
  return GetTextExtent(text).x + 1;
}

wxString WholeTextTip(const wxString& text) {
  return FitLines(text.ToStdWstring(), kTipColumns, kTipLines, CountCharacters).text;
}
