#pragma once
// Conversions between narrow text in the system's ANSI code page (UTF-8 here) and wide text,
// each into a buffer of its own thread: a result stays valid until the same thread's next call of
// the same function.

// Null for null; the fixed text "Invalid message (too long) passed to utChar_LPCTSTR" for a text
// of 64000 bytes or more; empty for text that is not UTF-8.
const wchar_t* utChar_LPCTSTR(const char* text);
// Null for null; empty when the UTF-8 form needs more than 63999 bytes or the text is not valid
// Unicode.
const char* utLPCTSTR_Char(const wchar_t* text);
