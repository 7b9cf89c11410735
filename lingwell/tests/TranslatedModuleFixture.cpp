// A translated resource module for the translation tests: strings and dialog templates of both
// forms, with the controls that the fixture's translation table and the library's own table name.

#include <memory>
#include <vector>

#include "platform/resources/LibraryResources.h"
#include "testing/DialogTemplateWriter.h"

namespace {

using Form = DialogTemplateWriter::Form;
using resources::kDialogKind;

std::vector<unsigned char> Truncated(std::vector<unsigned char> bytes) {
  bytes.resize(bytes.size() - 3);
  return bytes;
}

std::unique_ptr<resources::LibraryResources> TranslatedResources() {
  auto table = std::make_unique<resources::LibraryResources>(resources::kLanguageEnglishUs);
  table->AddStrings({{0, u"String zero"},
                     {14, u"\u00d6ffnen"},
                     {15, u"(leer)"},
                     {61445, u"Notiz \U0001F4DD speichern"}});
  table->Add(kDialogKind, 100,
             DialogTemplateWriter(Form::Standard, true)
                 .Control(1, u"OK")
                 .Control(2, u"Abbrechen")
                 .IconControl(3, 1)
                 .Control(4, u"Daten", {1, 2, 3})
                 .Control(5, u"Weiter")
                 .Bytes());
  table->Add(kDialogKind, 962,
             DialogTemplateWriter(Form::Extended, true).Control(1, u"OK").Control(35022, u"Nom :").Bytes());
  // The dialogs of the first and the last record of the library's own table.
  table->Add(kDialogKind, 347,
             DialogTemplateWriter(Form::Standard, false).Control(2538, u"Erster Eintrag").Bytes());
  table->Add(kDialogKind, 250,
             DialogTemplateWriter(Form::Extended, false).Control(1, u"Letzter Eintrag").Bytes());
  table->Add(kDialogKind, 700,
             Truncated(DialogTemplateWriter(Form::Standard, false).Control(1, u"Kaputt").Bytes()));
  return table;
}

}  // namespace

const resources::ResourceTable* GetResourceTable() {
  return resources::KeptTable<TranslatedResources>();
}
