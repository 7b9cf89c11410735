/*
 * Settles the port list's selection; an index outside the list counts as absent.
 */
#include "feedwell/ui/PortChoice.h"

int ChoosePort(int rememberedIndex, int count, bool portRemembered) {
  if (rememberedIndex >= 0 && rememberedIndex < count) return rememberedIndex;
  return count == 1 && !portRemembered ? 0 : -1;
}
