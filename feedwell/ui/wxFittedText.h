#pragma once
// A static text whose size never follows its text. Its room is what the layout gives it, at least
// the widest text it is made for, and so many lines high; a text that does not fit is wrapped into
// those lines and cut where it still does not fit (TextFitting), and the whole text is then the
// label's tooltip. Every SetLabel goes through the fitting, so whatever text a label is given keeps
// the window's layout as it was; GetLabel gives the whole text, as it was set.

#include <wx/stattext.h>

class wxFittedText : public wxStaticText {
 public:
  enum class Shape {
    Message,  // wrapped, its end cut
    Name,     // one line, its middle cut
  };

  // widest: the text whose width the label keeps at least (empty: none, the layout gives it room);
  // style: a static text's alignment.
  wxFittedText(wxWindow* parent, const wxString& text, Shape shape, int lines = 1,
               const wxString& widest = wxEmptyString, long style = 0);

  void SetLabel(const wxString& label) override;
  wxString GetLabel() const override { return whole_; }
  // The room is measured in the label's font.
  bool SetFont(const wxFont& font) override;

 private:
  void Reserve();
  void Refit();
  // The width the label takes for the text.
  int Measure(const std::wstring& text) const;

  Shape shape_;
  int lines_;
  wxString widest_;
  wxString whole_;
};

// The tooltip for a text that was cut where it is shown: all of it, within a room of its own.
wxString WholeTextTip(const wxString& text);
