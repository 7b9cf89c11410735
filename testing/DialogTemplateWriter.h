#pragma once
// Writes dialog templates in their binary layout, standard or extended, as a resource compiler
// would, for the resource modules of tests. The standard form gets a menu named by a text and no
// class; the extended form a menu given by ordinal and a class named by a text, so that a reader
// meets every kind of field. Nothing follows the last control.

#include <cstdint>
#include <string>
#include <vector>

class DialogTemplateWriter {
 public:
  enum class Form { Standard, Extended };

  DialogTemplateWriter(Form form, bool withFont) : form_(form), withFont_(withFont) {}

  // A control whose title is a text. Standard templates hold 16-bit identifiers only: a larger one
  // throws std::invalid_argument.
  DialogTemplateWriter& Control(uint32_t id, const std::u16string& text,
                                const std::vector<unsigned char>& creationData = {});
  // A control whose title is the ordinal of a resource, such as an icon.
  DialogTemplateWriter& IconControl(uint32_t id, uint16_t iconId);

  std::vector<unsigned char> Bytes() const;

 private:
  struct Item {
    uint32_t id;
    bool titleIsOrdinal;
    std::u16string text;
    uint16_t ordinal;
    std::vector<unsigned char> creationData;
  };

  Form form_;
  bool withFont_;
  std::vector<Item> items_;
};
