#pragma once
// The request's file-type filter: description and pattern items in pairs, separated by '|',
// several patterns of one pair separated by ';', and an empty item ("||") ending the list.

#include <cstdint>
#include <string>

// The filter in the form the toolkit takes: the same pairs without the ending, each "*.*"
// written "*" (on this system "*.*" would leave out names without a dot), a description
// without its pattern dropped. Empty when the filter holds no pair.
std::wstring ToWildcard(const std::wstring& filter);

// The 1-based number of the first pair one of whose patterns is exactly "*." followed by the
// extension (case matters), or 0 when none is.
std::uint32_t ComputeFilterIndex(const std::wstring& filter, const std::wstring& defaultExtension);
