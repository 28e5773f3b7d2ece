// The console host's command line: /? answers as --help, and the usage fits an 80-column
// console without a wrap.
#include "windows/command_line.hpp"

#include <gtest/gtest.h>

#include <string_view>

namespace kx590 {
namespace {

TEST(ConsoleCommandLine, SlashQuestionMarkIsHelpAndEveryLineFits) {
    const char* slash[] = {"/?"};
    const char* dashes[] = {"--help"};
    const auto answer = answer_command_line(slash, console_usage);
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->status, 0);
    EXPECT_EQ(answer->out, answer_command_line(dashes, console_usage)->out);
    EXPECT_EQ(answer->out.rfind("Usage: kx590 [/? | -h | --help | -V | --version]\n", 0), 0u) << answer->out;
    const std::string_view text = answer->out;
    for (std::size_t at = 0, end; (end = text.find('\n', at)) != std::string_view::npos; at = end + 1)
        EXPECT_LE(end - at, 79u) << text.substr(at, end - at);
    // After "--" it is a word like any other.
    const char* after[] = {"--", "/?"};
    EXPECT_EQ(answer_command_line(after, console_usage)->status, 2);
}

}  // namespace
}  // namespace kx590
