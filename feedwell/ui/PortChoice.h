#pragma once
// Which entry of a rebuilt "Connect to:" list is selected and connected, if any.
//
// The remembered port, wherever it is listed. With no port remembered, the only port listed, which
// so becomes the remembered one. While the remembered port is absent, none: the computer's own
// serial port must not take the place of a machine that is not plugged in yet, which is connected
// once its port appears. Any port listed stays the user's to pick; one selected without being
// connected could not be, since the toolkit's choice reports no pick of the entry already selected.

// rememberedIndex: where the remembered port is in the list (-1 when absent); count: the entries;
// portRemembered: the settings name a port. -1: nothing.
int ChoosePort(int rememberedIndex, int count, bool portRemembered);
