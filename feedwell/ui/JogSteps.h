#pragma once
// The jog-step choice: its entries and the step each gives.

#include <array>

constexpr std::array<const wchar_t*, 7> kJogStepEntries = {L"0.05", L"0.1", L"1", L"5", L"10", L"15", L"20"};

// The step of the selected entry; 1.0 when nothing (or something unknown) is selected.
inline float JogStepForIndex(int index) {
  constexpr float steps[] = {0.05f, 0.1f, 1.0f, 5.0f, 10.0f, 15.0f, 20.0f};
  return index >= 0 && index < 7 ? steps[index] : 1.0f;
}
