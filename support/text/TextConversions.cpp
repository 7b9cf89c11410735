/*
 * Converts text between UTF-8, wide characters that hold one code point each, UTF-16 and two
 * single-byte encodings. DecodeUtf8 and EncodeUtf8 handle one character at a time and report
 * failure; the strict conversions loop over them and drop what they have gathered at the first
 * failure. The Latin-1 fallbacks build on that: they try the whole text as UTF-8 first and reread
 * it byte by byte only when that fails.
 */
#include "support/text/TextConversions.h"

namespace {

constexpr char32_t kMaxCodePoint = 0x10FFFF;

bool IsSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Decodes one sequence starting at text[pos]; returns false for malformed input.
bool DecodeUtf8(std::string_view text, size_t& pos, char32_t& out) {
  const auto lead = static_cast<unsigned char>(text[pos]);
  size_t length;
  char32_t value;
  char32_t minimum;
  if (lead < 0x80) {
    out = lead;
    ++pos;
    return true;
  } else if ((lead & 0xE0) == 0xC0) {
    length = 2; value = lead & 0x1F; minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3; value = lead & 0x0F; minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4; value = lead & 0x07; minimum = 0x10000;
  } else {
    return false;
  }
  // Checked before the loop, so a truncated sequence is never read past the end of the text.
  if (text.size() - pos < length) return false;
  for (size_t i = 1; i < length; ++i) {
    const auto byte = static_cast<unsigned char>(text[pos + i]);
    if (!IsContinuation(byte)) return false;
    value = (value << 6) | (byte & 0x3F);
  }
  // The minimum rejects overlong forms: C0 AF would give 0x2F, which belongs in one byte.
  if (value < minimum || value > kMaxCodePoint || IsSurrogate(value)) return false;
  out = value;
  pos += length;
  return true;
}

// Appends one to four bytes, or nothing at all when it returns false.
bool EncodeUtf8(char32_t c, std::string& out) {
  if (c > kMaxCodePoint || IsSurrogate(c)) return false;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return true;
}

}  // namespace

std::wstring Utf8ToWide(std::string_view text) {
  std::wstring result;
  // A character takes at least one byte, so the byte count is enough room.
  result.reserve(text.size());
  size_t pos = 0;
  while (pos < text.size()) {
    char32_t c;
    if (!DecodeUtf8(text, pos, c)) return {};
    result += static_cast<wchar_t>(c);
  }
  return result;
}

// Reads up to the first NUL, whereas the view form also converts embedded NULs.
std::wstring Utf8ToWide(const char* text) {
  return text ? Utf8ToWide(std::string_view(text)) : std::wstring();
}

std::string WideToUtf8(std::wstring_view text) {
  std::string result;
  result.reserve(text.size());
  for (wchar_t c : text) {
    if (!EncodeUtf8(static_cast<char32_t>(c), result)) return {};
  }
  return result;
}

std::string WideToUtf8(const wchar_t* text) {
  return text ? WideToUtf8(std::wstring_view(text)) : std::string();
}

std::wstring Utf8OrLatin1ToWide(std::string_view text) {
  std::wstring result = Utf8ToWide(text);
  // Valid non-empty text yields at least one character, so an empty result here can only mean
  // invalid UTF-8.
  if (!result.empty() || text.empty()) return result;
  // Going through unsigned char keeps byte E9 at 0xE9; a signed char would be sign-extended to a
  // negative value.
  for (char c : text) result += static_cast<wchar_t>(static_cast<unsigned char>(c));
  return result;
}

void AppendUtf8OrLatin1AsUtf8(std::string_view text, std::string& out) {
  bool valid = true;
  char32_t ignored;
  // Validates the whole text before out is touched, so the two readings never mix within one call.
  for (size_t pos = 0; valid && pos < text.size();) valid = DecodeUtf8(text, pos, ignored);
  if (valid) {
    out.append(text);
    return;
  }
  // The result can be ignored, since values up to 0xFF always encode: E9 becomes C3 A9.
  for (char c : text) EncodeUtf8(static_cast<unsigned char>(c), out);
}

void Utf8ToWideInto(const char* text, std::wstring& out) { out = Utf8ToWide(text); }

void WideToUtf8Into(const wchar_t* text, std::string& out) { out = WideToUtf8(text); }

std::u16string WideToUtf16(std::wstring_view text) {
  std::u16string result;
  result.reserve(text.size());
  for (wchar_t wc : text) {
    const auto c = static_cast<char32_t>(wc);
    if (c > kMaxCodePoint || IsSurrogate(c)) return {};
    if (c < 0x10000) {
      result += static_cast<char16_t>(c);
    } else {
      // The 20 bits of the offset are split in two halves: U+1F600 gives 0xF600, hence 0xD800 +
      // 0x3D and 0xDC00 + 0x200, the pair D83D DE00.
      const char32_t offset = c - 0x10000;
      result += static_cast<char16_t>(0xD800 + (offset >> 10));
      result += static_cast<char16_t>(0xDC00 + (offset & 0x3FF));
    }
  }
  return result;
}

std::wstring Utf16ToWide(std::u16string_view text) {
  std::wstring result;
  result.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i];
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      // The bounds test must come first, as a high surrogate may be the last unit.
      if (i + 1 >= text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) return {};
      const char32_t high = unit - 0xD800;
      // The increment consumes the low half, so the loop does not meet it again as a lone
      // surrogate.
      const char32_t low = text[++i] - 0xDC00;
      result += static_cast<wchar_t>(0x10000 + (high << 10) + low);
    } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
      return {};
    } else {
      result += static_cast<wchar_t>(unit);
    }
  }
  return result;
}

// Cannot fail, unlike the UTF-8 readers. Only 0x80 to 0x9F go through the table: 0x80 takes entry
// 0 and becomes U+20AC, while 0xE9 stays U+00E9.
std::wstring Windows1252ToWide(std::string_view bytes) {
  // 0x80 to 0x9F; the rest of the code page is Latin-1.
  static constexpr char16_t kHighControls[32] = {
      0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
      0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
  std::wstring result;
  result.reserve(bytes.size());
  for (char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    result += static_cast<wchar_t>(byte >= 0x80 && byte < 0xA0 ? kHighControls[byte - 0x80] : byte);
  }
  return result;
}
