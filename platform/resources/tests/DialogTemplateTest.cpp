// Dialog templates of both forms: the control texts they give, and no reading past their end.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/resources/DialogTemplate.h"
#include "testing/DialogTemplateWriter.h"

namespace {

using resources::DialogTemplate;
using Form = DialogTemplateWriter::Form;

struct TemplateCase {
  const char* what;
  Form form;
  bool withFont;
};

const TemplateCase kForms[] = {
    {"standard", Form::Standard, false},
    {"standard with a font", Form::Standard, true},
    {"extended", Form::Extended, false},
    {"extended with a font", Form::Extended, true},
};

std::vector<unsigned char> Sample(const TemplateCase& c) {
  return DialogTemplateWriter(c.form, c.withFont)
      .Control(1, u"OK")
      .IconControl(2, 300)
      .Control(3, u"Odd data", {1, 2, 3})
      .Control(35022, u"N\u00e4chste \U0001F4DD")
      .Control(3, u"second with the same identifier")
      .Control(4, u"")
      .Bytes();
}

std::optional<DialogTemplate> Parse(const std::vector<unsigned char>& bytes, size_t size) {
  return DialogTemplate::Parse({bytes.data(), size});
}

std::wstring Text(const DialogTemplate& dialog, uint32_t id, int32_t capacity, int32_t& count) {
  std::wstring buffer(32, L'#');
  count = dialog.ControlText(id, buffer.data(), capacity);
  return buffer;
}

TEST(DialogTemplate, GivesTheTitleOfEachControlInEveryForm) {
  for (const TemplateCase& form : kForms) {
    SCOPED_TRACE(form.what);
    const std::vector<unsigned char> bytes = Sample(form);
    const std::optional<DialogTemplate> dialog = Parse(bytes, bytes.size());
    ASSERT_TRUE(dialog);
    const struct {
      uint32_t id;
      int32_t capacity;
      int32_t count;
      std::wstring buffer;  // its start; the rest stays as it was
    } cases[] = {
        {1, 32, 2, std::wstring(L"OK") + L'\0'},
        {3, 32, 8, std::wstring(L"Odd data") + L'\0'},
        {35022, 32, 9, std::wstring(L"N\u00e4chste \U0001F4DD") + L'\0'},
        {35022, 9, 8, std::wstring(L"N\u00e4chste ") + L'\0'},
        {1, 1, 0, std::wstring(1, L'\0')},
        {2, 32, 0, std::wstring(1, L'\0')},  // the title is an icon's ordinal, no text
        {4, 32, 0, std::wstring(1, L'\0')},
        {5, 32, 0, L""},  // no such control
        {1, 0, 0, L""},
        {1, -1, 0, L""},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << "control " << c.id << ", capacity " << c.capacity);
      int32_t count = -1;
      const std::wstring buffer = Text(*dialog, c.id, c.capacity, count);
      EXPECT_EQ(c.count, count);
      EXPECT_EQ(c.buffer, buffer.substr(0, c.buffer.size()));
      EXPECT_EQ(std::wstring(32 - c.buffer.size(), L'#'), buffer.substr(c.buffer.size()));
    }
  }
}

TEST(DialogTemplate, FirstControlOfAnIdentifierAnswers) {
  const std::vector<unsigned char> bytes = Sample(kForms[0]);
  int32_t count = 0;
  EXPECT_EQ(L"Odd data", Text(*Parse(bytes, bytes.size()), 3, 32, count).substr(0, 8));
}

TEST(DialogTemplate, RefusesEveryTruncatedTemplate) {
  for (const TemplateCase& form : kForms) {
    SCOPED_TRACE(form.what);
    const std::vector<unsigned char> bytes = Sample(form);
    for (size_t size = 0; size < bytes.size(); ++size) {
      // A copy of exactly that size, so that a read past it is caught by the sanitizers too.
      const std::vector<unsigned char> prefix(bytes.begin(), bytes.begin() + size);
      EXPECT_FALSE(Parse(prefix, prefix.size())) << size << " of " << bytes.size() << " bytes";
    }
  }
}

TEST(DialogTemplate, RefusesMalformedTemplates) {
  std::vector<unsigned char> bytes = DialogTemplateWriter(Form::Standard, false).Control(1, u"OK").Bytes();
  ASSERT_TRUE(Parse(bytes, bytes.size()));

  std::vector<unsigned char> moreItems = bytes;
  moreItems[8] = 2;  // the header counts a second control that is not there
  EXPECT_FALSE(Parse(moreItems, moreItems.size()));

  // A title whose terminator is missing: every unit after the header made non-zero.
  std::vector<unsigned char> unterminated = bytes;
  for (size_t i = 18; i < unterminated.size(); ++i) unterminated[i] = 'x';
  EXPECT_FALSE(Parse(unterminated, unterminated.size()));

  // Creation data that claims more bytes than follow.
  std::vector<unsigned char> longData = bytes;
  longData[longData.size() - 2] = 9;
  EXPECT_FALSE(Parse(longData, longData.size()));

  EXPECT_FALSE(DialogTemplate::Parse({nullptr, 0}));
}

TEST(DialogTemplate, AllowsPaddingAfterTheLastControl) {
  std::vector<unsigned char> bytes = DialogTemplateWriter(Form::Extended, true).Control(9, u"Go").Bytes();
  bytes.resize(bytes.size() + 3, 0);
  const std::optional<DialogTemplate> dialog = Parse(bytes, bytes.size());
  ASSERT_TRUE(dialog);
  int32_t count = 0;
  Text(*dialog, 9, 32, count);
  EXPECT_EQ(2, count);
}

}  // namespace
