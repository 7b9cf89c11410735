/*
 * Checks the digest in two ways: published vectors through the one-call methods, then the same
 * 1000 bytes fed through Init, Update and Final in pieces of several sizes. One object serves all
 * the vectors, so each digest must also start from a fresh state.
 */
#include "glaskin/utMD5.h"

#include <string>

#include <gtest/gtest.h>

namespace {

TEST(utMD5, Rfc1321Vectors) {
  const std::pair<const char*, const char*> cases[] = {
      {"", "D41D8CD98F00B204E9800998ECF8427E"},
      {"a", "0CC175B9C0F1B6A831C399E269772661"},
      {"abc", "900150983CD24FB0D6963F7D28E17F72"},
      {"message digest", "F96B697D7CB7938D525A2F31AAF161D0"},
      {"abcdefghijklmnopqrstuvwxyz", "C3FCD3D76192E4007DFB496CCA67E13B"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "D174AB98D277D9F5A5611C2C9F419D9F"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57EDF4A22BE3C955AC49DA2E2107B67A"},
  };
  utMD5 md5;
  for (const auto& [text, digest] : cases) {
    EXPECT_STREQ(md5.DigestString(text), digest) << text;
    EXPECT_STREQ(md5.DigestMemory(text, std::char_traits<char>::length(text)), digest) << text;
  }
  EXPECT_STREQ(md5.DigestString(nullptr), "D41D8CD98F00B204E9800998ECF8427E");
}

TEST(utMD5, PiecesAcrossBlockBoundariesGiveTheWholeDigest) {
  std::string text;
  // Since 7 and 256 share no factor, every 256 steps produce each byte value once, zero included.
  // The text therefore has to go through DigestMemory, as DigestString would stop at the first
  // zero.
  for (int i = 0; i < 1000; ++i) text += static_cast<char>(i * 7);
  utMD5 whole;
  const std::string expected = whole.DigestMemory(text.data(), text.size());
  // The sizes lie around 64, the block length, and around 56, where the padding's 8-byte length
  // field begins. Piece 127 ends with a short one: seven pieces make 889 bytes, leaving 111.
  for (const std::size_t piece : {1u, 55u, 56u, 63u, 64u, 65u, 127u}) {
    utMD5 md5;
    md5.Init();
    for (std::size_t at = 0; at < text.size(); at += piece) {
      md5.Update(text.data() + at, std::min(piece, text.size() - at));
    }
    std::uint8_t digest[16];
    md5.Final(digest);
    char hex[33];
    // Each call writes two digits and a NUL that the next call overwrites; the last NUL lands in
    // hex[32].
    for (int i = 0; i < 16; ++i) std::snprintf(hex + 2 * i, 3, "%02X", digest[i]);
    EXPECT_EQ(hex, expected) << piece;
  }
}

}  // namespace
