#include <gtest/gtest.h>

#include "run/end_sequence.hpp"
#include "runtime/fatal_error.hpp"
#include "tests/support/program_run.hpp"

namespace kx590 {
namespace {

using namespace test;
using std::chrono::milliseconds;

TEST(ErrorReport, BytesOfTheReport) {
    EXPECT_EQ(error_report(error::overflow, {0x0590, 0x0078}),
              "\r\nOverflow in module KX590    at address 0590:0078\r\n");
    EXPECT_EQ(error_report(error::type_mismatch, {0x0590, 0x0070}),
              "\r\nType mismatch in module KX590    at address 0590:0070\r\n");
    // A number without a text of its own.
    EXPECT_EQ(error_report(77, {0xABCD, 0x0001}),
              "\r\nUnprintable error in module KX590    at address ABCD:0001\r\n");
}

// A display left in a 40-column mode: the splash screen's locate to column 63 fails.
HostFacts narrow(bool stdin_console = true, bool stdout_console = true) {
    return HostFacts{{40, 25}, stdin_console, stdout_console, true};
}

TEST(EndSequence, ErrorOnTheConsoleEndsWithTheEndPrompt) {
    ProgramRun run(narrow());
    run.go();
    ASSERT_TRUE(run.waiting);  // at the end prompt's key
    const auto rows = picture(run.screen());
    ASSERT_GE(rows.size(), 4u);
    // 40 columns: the report wraps; the prompt starts with its own line end.
    EXPECT_EQ(std::vector<std::string>(rows.end() - 4, rows.end()),
              (std::vector<std::string>{"Illegal function call in module KX590", " at address 0590:0020", "",
                                        "Hit any key to return to system"}));
    // The tune is silenced before the prompt.
    EXPECT_FALSE(run.player.running());
}

TEST(EndSequence, KeysBeforeThePromptAndDuringItsPauseAreDiscarded) {
    ProgramRun run(narrow());
    run.fp.type("ab").after(milliseconds(50)).press(keys::f1).after(milliseconds(200)).type("k");
    run.go();
    EXPECT_EQ(run.status, 255);
    EXPECT_EQ(run.fp.now(), milliseconds(250));  // the F1 in the pause did not end it: k did
    EXPECT_TRUE(run.fp.script_done());

    // A special key counts as one key: nothing of it is left over.
    ProgramRun special(narrow());
    special.fp.after(milliseconds(300)).press(keys::down).after(milliseconds(10)).type("z");
    special.go();
    EXPECT_EQ(special.status, 255);
    EXPECT_EQ(special.fp.now(), milliseconds(300));
    const auto rows = picture(special.screen());
    EXPECT_EQ(rows.back(), "Hit any key to return to system");
    EXPECT_EQ(special.screen().cursor_column(), 1);  // the closing line end
}

TEST(EndSequence, NoEndPromptUnlessInputAndOutputAreTheConsole) {
    ProgramRun piped_in(narrow(false, true));
    piped_in.go();
    EXPECT_EQ(piped_in.status, 255);
    EXPECT_EQ(picture(piped_in.screen()).back(), " at address 0590:0020");

    ProgramRun piped_out(narrow(true, false));
    piped_out.go();
    EXPECT_EQ(piped_out.status, 255);
    const std::string& out = piped_out.fp.stdout_bytes();
    EXPECT_NE(out.find("\r\nIllegal function call in module KX590    at address 0590:0020\r\n"), std::string::npos)
        << out;
    EXPECT_EQ(out.find("Hit any key"), std::string::npos);
}

TEST(EndSequence, No87ValueIsEchoedWithoutLeadingBlanksOrNotAtAll) {
    ProgramRun run(HostFacts{{80, 25}, true, false, true});
    run.environment.no87 = "   ";
    run.fp.type("xq");
    run.go();
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.fp.stdout_bytes().substr(0, 2), "Qu");  // the exit screen's title comes first

    ProgramRun named(HostFacts{{80, 25}, true, false, true});
    named.environment.no87 = "  soft";
    named.fp.type("xq");
    named.go();
    EXPECT_EQ(named.fp.stdout_bytes().substr(0, 6), "soft\r\n");
}

}  // namespace
}  // namespace kx590
