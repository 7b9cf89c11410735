// The request and reply bytes as both ends of the pipe see them.
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "quillet/protocol/DialogStream.h"
#include "testing/DecimalCommaLocale.h"

namespace {

using namespace std::string_literals;

// The expected marker with both its line ends, written out so that the output of WriteMarker is
// compared with fixed bytes.
const std::string kMarkerLine = "\n<<<#?:***/\\/>>>\n";
// Five empty strings, as a parent writes them.
const std::string kEmptyStrings = "0\n\n0\n\n0\n\n0\n\n0\n\n";

// readable says whether ReadOptions must succeed. The name becomes part of the test's name, so it
// has to be unique and made of letters, digits and underscores.
struct RequestCase {
  const char* name;
  std::string bytes;
  bool readable;
};

// Lets googletest print the case's name instead of the raw bytes of the object.
std::ostream& operator<<(std::ostream& out, const RequestCase& c) { return out << c.name; }

class RequestBytes : public ::testing::TestWithParam<RequestCase> {};

// The stream's state is the result: reaching the end while reading the last number sets only
// eofbit, which still counts as success.
TEST_P(RequestBytes, AreReadableOrFailTheStream) {
  std::istringstream in(GetParam().bytes);
  DialogOptions options;
  EXPECT_EQ(GetParam().readable, static_cast<bool>(ReadOptions(in, options)));
}

// The limits are met from both sides: 65536 bytes pass and 65537 fail, while 2147483648 and
// 4294967296 are one more than their fields can hold. Two to the sixty-three fits the 64-bit count
// and is stopped by the cap; 18446744073709551616 already fails as a number. In
// PayloadOnTheLineOfItsCount "Title" is dropped with its line, the title swallows the five bytes
// "0\n\n0\n" of the next two strings, and the request runs out at defaultExtension.
INSTANTIATE_TEST_SUITE_P(
    Requests, RequestBytes,
    ::testing::Values(
        RequestCase{"AllStringsEmpty", "0 0 0 " + kEmptyStrings + "0 ", true},
        RequestCase{"ParentClosesRightAfterTheLastNumber", "0 0 0 " + kEmptyStrings + "0", true},
        RequestCase{"NumbersOnLinesOfTheirOwn", "1\n1\n2\n" + kEmptyStrings + "7\n", true},
        RequestCase{"CrLfLineEnds", "0 0 1 5\r\nTitle\r\n0\r\n\r\n0\r\n\r\n0\r\n\r\n0\r\n\r\n9\r\n", true},
        RequestCase{"EmptyInput", "", false},
        RequestCase{"FlagTwo", "2 0 0 " + kEmptyStrings + "0 ", false},
        RequestCase{"FlagAsWord", "true 0 0 " + kEmptyStrings + "0 ", false},
        RequestCase{"ModeAsWord", "0 0 open " + kEmptyStrings + "0 ", false},
        RequestCase{"ModeBeyond32Bits", "0 0 2147483648 " + kEmptyStrings + "0 ", false},
        RequestCase{"ParentBeyond32Bits", "0 0 0 " + kEmptyStrings + "4294967296 ", false},
        RequestCase{"MissingParent", "0 0 0 " + kEmptyStrings, false},
        RequestCase{"MissingString", "0 0 0 0\n\n0\n\n0\n\n0\n\n", false},
        RequestCase{"CountLargerThanTheBytesThatFollow", "0 0 0 9\nshort\n", false},
        RequestCase{"PayloadOnTheLineOfItsCount", "0 0 0 5 Title\n0\n\n0\n\n0\n\n0\n\n0 ", false},
        RequestCase{"CountAboveTheCap", "0 0 0 65537\n" + std::string(65537, 'x') + "\n" + kEmptyStrings + "0 ", false},
        RequestCase{"CountOfTwoToTheSixtyThree", "0 0 0 9223372036854775808\n" + kEmptyStrings + "0 ", false},
        RequestCase{"CountBeyond64Bits", "0 0 0 18446744073709551616\n" + kEmptyStrings + "0 ", false},
        RequestCase{"CountAtTheCap", "0 0 0 65536\n" + std::string(65536, 'x') + "\n" + kEmptyStrings + "0 ", true}),
    [](const auto& info) { return std::string(info.param.name); });

// The two flags differ and so do the five strings, so fields read in a swapped order would show.
// The counts are of bytes: "Text|*.txt||" has 12.
TEST(RequestFields, ReadInWireOrder) {
  std::istringstream in("0 1 0 5\nTitle\n12\nText|*.txt||\n4\n/tmp\n7\njob.txt\n3\ntxt\n123 ");
  DialogOptions options;
  ASSERT_TRUE(ReadOptions(in, options));
  EXPECT_FALSE(options.legacyStyle);
  EXPECT_TRUE(options.multiSelect);
  EXPECT_EQ(DialogMode::Open, options.mode);
  EXPECT_EQ(L"Title", options.title);
  EXPECT_EQ(L"Text|*.txt||", options.filter);
  EXPECT_EQ(L"/tmp", options.initialDirectory);
  EXPECT_EQ(L"job.txt", options.fileName);
  EXPECT_EQ(L"txt", options.defaultExtension);
  EXPECT_EQ(123u, options.parentWindow);
}

// 3 lies beyond Folder and -1 before Open. The enumeration has a fixed 32-bit type, so the cast
// keeps such numbers unchanged and reading succeeds.
TEST(RequestFields, OtherModesAreKeptAsTheyCame) {
  for (const int mode : {3, -1}) {
    std::istringstream in("0 0 " + std::to_string(mode) + " " + kEmptyStrings + "0 ");
    DialogOptions options;
    ASSERT_TRUE(ReadOptions(in, options));
    EXPECT_EQ(mode, static_cast<int>(options.mode));
  }
}

// text is the expected decoded result; each case must be read successfully, even where the text
// comes out shortened or empty.
struct StringCase {
  const char* name;
  std::string bytes;
  std::wstring text;
};

std::ostream& operator<<(std::ostream& out, const StringCase& c) { return out << c.name; }

class StringBytes : public ::testing::TestWithParam<StringCase> {};

// Starting from "previous" shows that an empty result is really assigned: the Empty and
// InvalidUtf8GivesAnEmptyText cases would otherwise keep the old text.
TEST_P(StringBytes, ReadAsText) {
  std::istringstream in(GetParam().bytes);
  std::wstring text = L"previous";
  ASSERT_TRUE(ReadLengthPrefixedString(in, text));
  EXPECT_EQ(GetParam().text, text);
}

// ZeroByteEndsTheText announces five bytes and keeps the two before the zero; its s suffix is
// needed, since a plain literal would itself be cut at the zero. In LineEndsInsideTheText the
// count of 3 takes a, the line end and b, because the count and not the line end closes a string.
INSTANTIATE_TEST_SUITE_P(
    Strings, StringBytes,
    ::testing::Values(StringCase{"Empty", "0\n\n", L""},
                      StringCase{"TextAfterTheCountIsIgnored", "5 ignored\nhello\n", L"hello"},
                      StringCase{"ZeroByteEndsTheText", "5\nab\0cd\n"s, L"ab"},
                      StringCase{"InvalidUtf8GivesAnEmptyText", "2\n\xff\xfe\n", L""},
                      StringCase{"Utf8", "11\n/tmp/d\xc3\xa9j\xc3\xa0\n", L"/tmp/d\u00e9j\u00e0"},
                      StringCase{"BeyondTheBasicPlane", "4\n\xf0\x9f\x93\x81\n", L"\U0001F4C1"},
                      StringCase{"LineEndsInsideTheText", "3\na\nb\n", L"a\nb"}),
    [](const auto& info) { return std::string(info.param.name); });

// The first text grows from nine characters to 11 bytes, the second stops at its zero character
// after three, and the third holds a lone surrogate, so it goes out as a count of 0 with an empty
// line.
TEST(StringWriting, CountLineBytesLine) {
  std::ostringstream out;
  WriteLengthPrefixedString(out, L"/tmp/d\u00e9j\u00e0");
  WriteLengthPrefixedString(out, L"cut\0here"s);
  WriteLengthPrefixedString(out, L"bad \xD800 surrogate");
  EXPECT_EQ("11\n/tmp/d\xc3\xa9j\xc3\xa0\n3\ncut\n0\n\n", out.str());
}

// Fixes the request byte for byte. multiSelect keeps its default and gives the 0 between the two
// ones; the blank after the mode is followed directly by the title's count, 8, and parentWindow
// ends the request with a blank and no line end.
TEST(Request, WrittenBytes) {
  DialogOptions options;
  options.legacyStyle = true;
  options.mode = DialogMode::Save;
  options.title = L"Save job";
  options.filter = L"G-code|*.nc||";
  options.initialDirectory = L"/home/u";
  options.fileName = L"part";
  options.defaultExtension = L"nc";
  options.parentWindow = 4194311;
  std::ostringstream out;
  WriteOptions(out, options);
  EXPECT_EQ("1 0 1 8\nSave job\n13\nG-code|*.nc||\n7\n/home/u\n4\npart\n2\nnc\n4194311 ", out.str());
}

TEST(Request, NumbersIgnoreTheStreamsLocale) {
  // New streams take the global locale, which groups digits as "1.234".
  DecimalCommaLocale locale;
  std::ostringstream out;
  DialogOptions options;
  options.title = std::wstring(1234, L'x');
  options.parentWindow = 1234567;
  WriteOptions(out, options);
  // With grouping the count would read "1.234" and this prefix would not be found.
  EXPECT_EQ(0u, out.str().find("0 0 0 1234\n"));
  // "1234567 " is eight characters long, so finding it eight before the end shows both that it is
  // ungrouped and that nothing follows it.
  EXPECT_EQ(out.str().size() - 8, out.str().rfind("1234567 "));

  // This stream is also created while the grouping locale is the global one, so reading has to
  // switch locales as well.
  std::istringstream in(out.str());
  DialogOptions read;
  ASSERT_TRUE(ReadOptions(in, read));
  EXPECT_EQ(options.title, read.title);
  EXPECT_EQ(options.parentWindow, read.parentWindow);
  EXPECT_EQ(std::locale().name(), in.getloc().name()) << "the caller's locale is given back";
}

// The two passes swap the flags and cover the ends of the ranges: mode -1 and Folder, parentWindow
// 4294967295 and 0, a filled and an empty extension. The line end inside fileName survives because
// strings are read by count.
TEST(Request, RoundTrip) {
  for (const bool flag : {false, true}) {
    DialogOptions options;
    options.legacyStyle = flag;
    options.multiSelect = !flag;
    options.mode = flag ? DialogMode::Folder : static_cast<DialogMode>(-1);
    options.title = L"Ch\u00f6ose \U0001F4C1";
    options.filter = L"All|*.*|Text (*.txt)|*.txt;*.text||";
    options.initialDirectory = L"/home/\u00fcser/My Jobs";
    options.fileName = L"line one\nline two";
    options.defaultExtension = flag ? L"" : L"txt";
    options.parentWindow = flag ? 0u : 4294967295u;
    std::stringstream pipe;
    WriteOptions(pipe, options);
    DialogOptions read;
    ASSERT_TRUE(ReadOptions(pipe, read));
    EXPECT_EQ(options.legacyStyle, read.legacyStyle);
    EXPECT_EQ(options.multiSelect, read.multiSelect);
    EXPECT_EQ(options.mode, read.mode);
    EXPECT_EQ(options.title, read.title);
    EXPECT_EQ(options.filter, read.filter);
    EXPECT_EQ(options.initialDirectory, read.initialDirectory);
    EXPECT_EQ(options.fileName, read.fileName);
    EXPECT_EQ(options.defaultExtension, read.defaultExtension);
    EXPECT_EQ(options.parentWindow, read.parentWindow);
  }
}

TEST(Reply, Bytes) {
  std::ostringstream cancelled;
  WriteValue(WriteMarker(cancelled), DialogStatus::Cancelled);
  EXPECT_EQ(kMarkerLine + "1 ", cancelled.str());
  // The same 19 bytes as numbers: a line end, the 15 characters of the marker, a line end, the
  // digit 1 and a blank. 0x0a fixes the line ends as LF.
  EXPECT_EQ("\x0a\x3c\x3c\x3c\x23\x3f\x3a\x2a\x2a\x2a\x2f\x5c\x2f\x3e\x3e\x3e\x0a\x31\x20", cancelled.str());

  std::ostringstream single;
  WriteValue(WriteMarker(single), DialogStatus::Ok);
  WriteLengthPrefixedString(single, L"/tmp/a.b");
  EXPECT_EQ(kMarkerLine + "0 8\n/tmp/a.b\n", single.str());

  // Unlike the single reply, this one has a count between the status and the first path: "0 3 "
  // and then the 4 of "/j/a".
  std::ostringstream multiple;
  WriteValue(WriteValue(WriteMarker(multiple), DialogStatus::Ok), std::uint64_t{3});
  for (const wchar_t* path : {L"/j/a", L"/j/b", L"/j/c"}) WriteLengthPrefixedString(multiple, path);
  EXPECT_EQ(kMarkerLine + "0 3 4\n/j/a\n4\n/j/b\n4\n/j/c\n", multiple.str());

  std::ostringstream fault;
  // 0xC0000005 is above the signed 32-bit maximum; the unsigned overload writes it as 3221225477
  // instead of a negative number.
  WriteValue(WriteValue(WriteMarker(fault), DialogStatus::StructuredException), std::uint32_t{0xC0000005});
  EXPECT_EQ(kMarkerLine + "3 3221225477 ", fault.str());
}

// The type of each variable picks the overload, and all calls share one stream, so their order
// must match the text. The failing read comes last because the stream stays failed after it.
TEST(Values, ReadersAndTheirDestinations) {
  std::istringstream in("-17 4294967295 1 0 18446744073709551615 word");
  std::int32_t signedValue = 0;
  std::uint32_t unsignedValue = 0;
  bool flag = false;
  std::uint64_t count = 0;
  EXPECT_TRUE(ReadValue(in, signedValue));
  EXPECT_EQ(-17, signedValue);
  EXPECT_TRUE(ReadValue(in, unsignedValue));
  EXPECT_EQ(4294967295u, unsignedValue);
  EXPECT_TRUE(ReadValue(in, flag));
  EXPECT_TRUE(flag);
  EXPECT_TRUE(ReadValue(in, flag));
  EXPECT_FALSE(flag);
  EXPECT_TRUE(ReadValue(in, count));
  EXPECT_EQ(18446744073709551615u, count);
  // "word" is no number. The failed extraction leaves its 0 in the reader's local, so 42 must
  // still be here.
  signedValue = 42;
  EXPECT_FALSE(ReadValue(in, signedValue));
  EXPECT_EQ(42, signedValue) << "the int reader assigns only on success";
}

// The marker counts in the middle of a line too. The rest of that line, " more", is consumed with
// it, so the next number read is the 1 on the following line.
TEST(SkipToMarker, FindsTheMarkerLineAfterJunk) {
  std::istringstream in("Gtk-WARNING: something\n\npartial output <<<#?:***/\\/>>> more\n1 ");
  ASSERT_TRUE(SkipToMarker(in));
  std::int32_t status = -1;
  ASSERT_TRUE(ReadValue(in, status));
  EXPECT_EQ(1, status);
}

// The third text is one character short of the marker. The last has no line end: getline still
// delivers it as a line, and the call after that ends the search.
TEST(SkipToMarker, FalseAtTheEndOfAStreamWithoutMarker) {
  for (const char* bytes : {"", "junk\nmore junk\n", "<<<#?:***/\\/>> almost\n", "no line end"}) {
    std::istringstream in(bytes);
    EXPECT_FALSE(SkipToMarker(in)) << bytes;
  }
}

}  // namespace
