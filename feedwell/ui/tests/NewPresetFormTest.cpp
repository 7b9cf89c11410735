#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/textctrl.h>

#include "feedwell/ui/wxNewPresetForm.h"
#include "testing/wx/WxTestHelpers.h"

namespace {
class NewPresetProbe : public wxNewPresetForm {
 public:
  using wxNewPresetForm::wxNewPresetForm;
  wxTextCtrl* Entry() const { return m_nameEntry; }
  wxButton* Ok() const { return m_okButton; }
};
}  // namespace

TEST(NewPresetForm, OkEndsTheModalRunWithTheTypedName) {
  NewPresetProbe form(nullptr);
  EXPECT_EQ("New Preset Name", form.GetTitle());
  EXPECT_EQ(form.Ok(), form.GetDefaultItem());
  form.CallAfter([&form] {
    SettleWindow(&form);
    for (const std::string& problem : FindLayoutProblems(&form)) ADD_FAILURE() << problem;
    form.Entry()->SetValue("Corner");
    wxCommandEvent click(wxEVT_BUTTON, form.Ok()->GetId());
    click.SetEventObject(form.Ok());
    form.Ok()->GetEventHandler()->ProcessEvent(click);
  });
  EXPECT_EQ(wxID_OK, form.ShowModal());
  EXPECT_EQ("Corner", form.GetName());
}
