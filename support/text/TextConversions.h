#pragma once
// Conversions between UTF-8 narrow text, wide text (UTF-32 on Linux) and UTF-16.
// All of them are strict: invalid or truncated input gives an empty result, never a partial one.

#include <string>
#include <string_view>

std::wstring Utf8ToWide(const char* text);
std::wstring Utf8ToWide(std::string_view text);
std::string WideToUtf8(const wchar_t* text);
std::string WideToUtf8(std::wstring_view text);

// Narrow text of unknown origin: UTF-8 when it is valid UTF-8, else every byte as the character
// of its value (Latin-1), so that no text vanishes.
std::wstring Utf8OrLatin1ToWide(std::string_view text);
// Appends the same text to out as UTF-8: valid UTF-8 unchanged, anything else read as Latin-1.
void AppendUtf8OrLatin1AsUtf8(std::string_view text, std::string& out);

void Utf8ToWideInto(const char* text, std::wstring& out);
void WideToUtf8Into(const wchar_t* text, std::string& out);

// UTF-16 code units, with surrogate pairs beyond the BMP: the layout of every stored or
// transmitted form of wide text.
std::u16string WideToUtf16(std::wstring_view text);
std::wstring Utf16ToWide(std::u16string_view text);

// Bytes of the Windows-1252 code page, the narrow text of files written on Western systems. Every
// byte has a character: the five bytes the code page leaves undefined keep their own values.
std::wstring Windows1252ToWide(std::string_view bytes);
