#pragma once
// The main window's lines on the "Main" log channel.

#include <string>

void LogControllerStateChanged(int state, const wchar_t* confirmed);
void LogDeviceChangeDetected(unsigned code);
// format is "Device added ({:x})" or "Device removed ({:x})".
void LogDeviceEvent(const char* format, unsigned value);
