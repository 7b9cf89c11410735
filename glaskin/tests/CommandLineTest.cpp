/*
 * Checks how command-line text becomes a port number and a CommandLine, including the fallback
 * port and the least number of arguments.
 */
#include "glaskin/CommandLine.h"

#include <gtest/gtest.h>

namespace {

// Text without a leading number, or with one outside 1 to 65535, gives 443. 4294967297 is 2^32 +
// 1, which would pass as port 1 if it were cut to 32 bits.
TEST(CommandLine, PortTable) {
  const std::pair<const char*, std::uint32_t> cases[] = {
      {"8443", 8443}, {"  8443", 8443}, {"+8443", 8443}, {"8443abc", 8443}, {"1", 1}, {"65535", 65535},
      {"0", 443},     {"65536", 443},   {"-1", 443},     {"abc", 443},      {"", 443}, {"99999999999", 443},
      {" ", 443},     {"4294967297", 443},
  };
  for (const auto& [text, port] : cases) EXPECT_EQ(ParsePort(text), port) << '"' << text << '"';
}

TEST(CommandLine, FiveArgumentsAtLeast) {
  const char* four[] = {"glaskin", "product", "host", "443", "/path"};
  // The count includes the program name, so 5 means four arguments.
  EXPECT_FALSE(ParseCommandLine(5, four));
  const char* five[] = {"glaskin", "product", "host", "8443", "path", "/var/log/glaskin"};
  const std::optional<CommandLine> line = ParseCommandLine(6, five);
  ASSERT_TRUE(line);
  EXPECT_EQ(line->productType, "product");
  EXPECT_EQ(line->host, "host");
  EXPECT_EQ(line->port, 8443u);
  EXPECT_EQ(line->path, "path");
  EXPECT_EQ(line->logFolder.ToUtf8(), "/var/log/glaskin");
  EXPECT_FALSE(line->extra);
  const char* seven[] = {"glaskin", "p", "h", "1", "/", "/tmp", "{\"a\":1}", "ignored"};
  EXPECT_EQ(ParseCommandLine(8, seven)->extra, std::string("{\"a\":1}"));
}

}  // namespace
