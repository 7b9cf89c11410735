#include "feedwell/ui/PortChoice.h"

PortChoice ChoosePort(int rememberedIndex, int count, bool portRemembered) {
  if (rememberedIndex >= 0 && rememberedIndex < count) return {rememberedIndex, true};
  if (count == 1) return {0, !portRemembered};
  return {};
}
