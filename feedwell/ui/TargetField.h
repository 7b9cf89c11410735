#pragma once
// A drive-to target field: a spin control that takes what the user types as a decimal number
// (with the locale's decimal comma) and holds the nearest whole number, which it shows as soon as
// it reads the text (Enter, or the focus leaving it). GTK's own spin button would drop the decimal
// point of "12.5" and turn text that is no number into 0; here such text stays in the field, so
// that "Go" can refuse it by name.

class wxSpinCtrlDouble;

void MakeTargetField(wxSpinCtrlDouble* control);
// Puts the whole number nearest to value into the field, whatever text it holds.
void ShowTarget(wxSpinCtrlDouble* control, double value);
