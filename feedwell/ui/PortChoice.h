#pragma once
// Which entry of a rebuilt "Connect to:" list is selected, and whether the window connects to it.
//
// The remembered port is selected and connected wherever it is listed. With no port remembered,
// the only port listed is chosen and connected, and so becomes the remembered one. While the
// remembered port is absent, the only other port listed is selected to be seen but neither
// connected nor remembered: the computer's own serial port must not take the place of a machine
// that is not plugged in yet, and the machine is connected once its port appears.

struct PortChoice {
  int Selection = -1;  // -1: nothing selected
  bool Connect = false;
};

// rememberedIndex: where the remembered port is in the list (-1 when absent); count: the entries;
// portRemembered: the settings name a port.
PortChoice ChoosePort(int rememberedIndex, int count, bool portRemembered);
