// The program in the terminals people have: any size, monochrome, dumb, slow links, and
// settings that are wrong.
#include <signal.h>
#include <sys/stat.h>

#include <regex>
#include <thread>

#include "tests/e2e/e2e.hpp"
#include "tests/support/temp_files.hpp"

namespace kx590::test {
namespace {

// The first `n` characters of a UTF-8 text.
std::string first_columns(std::string_view utf8, int n) {
    std::string out;
    int seen = 0;
    for (const char c : utf8) {
        // Bytes of the form 10xxxxxx continue a character, so only lead bytes are counted. The
        // loop breaks at lead byte n + 1 and not right after number n, which keeps the last
        // character whole: with n = 1, "йa" gives both bytes of й and stops at the a. An n of 0
        // gives an empty text; a negative n never matches and gives the whole text.
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80 && seen++ == n) break;
        out += c;
    }
    return out;
}

// Whether a text placed at `column` shows its visible part on a terminal of `width` columns.
bool shows_part(PtyTerminal& terminal, int row, int column, std::string_view text) {
    // Columns count from 1 and the last one is usable, hence the + 1: width 40 and column 10 leave
    // 31 cells.
    const int room = terminal.size().width - column + 1;
    return terminal.wait_for_text(row, column, first_columns(text, std::min(room, columns(text))));
}

// Every parameter of every SGR sequence in the bytes.
std::vector<int> sgr_parameters(const std::string& bytes) {
    // Only digits and semicolons may stand between the bracket and the m, so private sequences
    // such as ESC [ ? 25 h are passed over.
    static const std::regex sgr("\x1b\\[([0-9;]*)m");
    std::vector<int> found;
    for (auto it = std::sregex_iterator(bytes.begin(), bytes.end(), sgr); it != std::sregex_iterator(); ++it) {
        const std::string list = (*it)[1];
        std::size_t at = 0;
        // The <= lets an empty list run once and a trailing semicolon add one more round: "" gives
        // {0}, and "1;" gives {1, 0}.
        while (at <= list.size()) {
            // With no further semicolon find returns npos, which min cuts down to the end of the
            // list.
            const std::size_t end = std::min(list.find(';', at), list.size());
            // An omitted parameter counts as 0 in SGR. It also has to be caught here because
            // std::stoi throws on an empty string.
            found.push_back(end == at ? 0 : std::stoi(list.substr(at, end - at)));
            at = end + 1;
        }
    }
    return found;
}

TEST(Manners, NarrowTerminalsKeepTheEightyColumnScreenAndConvert) {
    // Both sizes have the 24 rows the notice asks for and fail on width alone, one by a single
    // column and the other by half the screen.
    for (const ScreenSize size : {ScreenSize{79, 24}, ScreenSize{40, 25}}) {
        SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height));
        ProgramOptions options = program();
        options.size = size;
        PtyTerminal terminal(options);
        ASSERT_TRUE(shows_part(terminal, 7, 4, shown::about_1)) << terminal.picture();
        // The bottom row tells what the screen needs.
        EXPECT_TRUE(terminal.wait_until([&] { return terminal.row_text(size.height).find("80 x 24") != std::string::npos; }))
            << terminal.picture();
        EXPECT_TRUE(terminal.cell(size.height, 1).reverse);
        terminal.settle(20ms);
        terminal.type("x");
        ASSERT_TRUE(shows_part(terminal, 5, 10, shown::entry_1)) << terminal.picture();
        terminal.key(VTERM_KEY_DOWN);
        ASSERT_TRUE(bar_on(terminal, 2)) << terminal.picture();
        terminal.key(VTERM_KEY_ENTER);
        ASSERT_TRUE(shows_part(terminal, 2, 1, shown::prompt(Scale::celsius))) << terminal.picture();
        terminal.settle(20ms);
        enter_value(terminal, "36.6");
        ASSERT_TRUE(shows_part(terminal, 5, 1, shown::label(Scale::fahrenheit))) << terminal.picture();
        // Grown to 80 x 25, the whole result is there, and the notice has gone.
        terminal.resize({80, 25});
        // 36.6 x 9 / 5 + 32 = 97.88. Before the resize only as much of the label as fits is
        // checked; here the label and number must both be there in full.
        EXPECT_TRUE(terminal.wait_for_text(5, 1, std::string(shown::label(Scale::fahrenheit)) + " 97.88")) << terminal.picture();
        // Looks at the row where the notice stood, which after growing from 79 x 24 is no longer
        // the bottom row.
        EXPECT_TRUE(terminal.wait_until([&] { return terminal.row_text(size.height).find("80 x 24") == std::string::npos; }))
            << terminal.picture();
        terminal.settle(20ms);
        terminal.type("q");
        EXPECT_EQ(terminal.wait_exit(), ExitStatus::exited(0));
        expect_terminal_restored(terminal);
    }
}

TEST(Manners, TinyTerminalShowsTheNoticeAndGrownShowsTheExactMenu) {
    ProgramOptions options = program();
    options.size = {30, 10};
    PtyTerminal terminal(options);
    // A position of 0 means that the notice starts in column 1. Its 25 characters fit the 30
    // columns uncut.
    ASSERT_TRUE(terminal.wait_until([&] { return terminal.row_text(10).find("Needs 80 x 24, is 30 x 10") == 0; }))
        << terminal.picture();
    // The notice's text ends at column 25, so this also requires the reverse bar to run on to the
    // right edge.
    for (int column = 1; column <= 30; ++column) EXPECT_TRUE(terminal.cell(10, column).reverse) << column;
    terminal.settle(20ms);
    terminal.type("x");
    ASSERT_TRUE(shows_part(terminal, 5, 10, shown::entry_1)) << terminal.picture();
    terminal.resize({80, 25});
    ASSERT_TRUE(terminal.wait_for_text(19, 27, shown::menu_hint)) << terminal.picture();
    // The hint on row 19 has already been waited for, so the entry is looked for with no further
    // wait.
    EXPECT_TRUE(terminal.wait_for_text(5, 10, shown::entry_1, 0ms)) << terminal.picture();
    EXPECT_TRUE(bar_on(terminal, 1, 0ms));
    // The hint is the menu's lowest text. Anything below it would be left over from the small
    // screen.
    for (int row = 20; row <= 25; ++row) EXPECT_EQ(terminal.row_text(row), "") << row;
    // Row 10 was the bottom row and held the reverse notice; in the menu it is an ordinary row
    // again.
    EXPECT_FALSE(terminal.cell(10, 1).reverse);
    terminal.type("q");
    EXPECT_EQ(terminal.wait_exit(), ExitStatus::exited(0));
}

// In line entry the cursor stands after the typed text; the shell's message must not join it.
TEST(Manners, SignalEndsLeaveTheCursorAtTheStartOfAFreshLine) {
    for (const int sig : {SIGTERM, SIGHUP, SIGQUIT}) {
        SCOPED_TRACE(strsignal(sig));
        PtyTerminal terminal(program());
        reach_menu(terminal);
        start_conversion(terminal, 1, 1);
        terminal.type("12");
        // For a prompt of n columns the two digits stand at n + 1 and n + 2, and the cursor waits
        // at n + 3.
        const int after_text = columns(shown::prompt(Scale::celsius)) + 3;
        // The signal must find the digits already echoed, or the cursor would not be standing
        // after typed text when the end comes.
        ASSERT_TRUE(terminal.wait_until([&] { return terminal.cursor().column == after_text; })) << terminal.picture();
        terminal.process().signal(sig);
        // The program has to die of the signal itself, as its parent sees it, and not turn it into
        // an exit status.
        EXPECT_EQ(terminal.wait_exit(), ExitStatus::killed_by(sig));
        expect_terminal_restored(terminal);
        // The prompt and the digits are on row 2, so the fresh line is row 3.
        EXPECT_EQ(terminal.cursor().row, 3);
        EXPECT_EQ(terminal.cursor().column, 1);
    }
}

TEST(Manners, MonochromeSendsNoColourAndShowsTheBarInReverse) {
    const struct {
        const char* name;
        const char* value;
    } cases[] = {{"NO_COLOR", "1"}, {"TERM", "vt100"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + "=" + c.value);
        PtyTerminal terminal(program().set(c.name, c.value));
        reach_menu(terminal);
        // The allowed values are reset (0), bold (1), underline (4), blink (5), reverse (7) and
        // blink off (25). Colours use 30 to 49 and 90 to 107, so one colour parameter anywhere
        // since the start fails the test.
        for (const int p : sgr_parameters(terminal.transcript()))
            EXPECT_TRUE(p == 0 || p == 1 || p == 4 || p == 5 || p == 7 || p == 25) << "SGR parameter " << p;
        EXPECT_EQ(terminal.transcript().find("\x1b[38;"), std::string::npos);
        EXPECT_TRUE(terminal.cell(5, 10).reverse);
        EXPECT_FALSE(terminal.cell(6, 10).reverse);
        EXPECT_FALSE(terminal.cell(4, 10).reverse);
        terminal.key(VTERM_KEY_DOWN);
        // Both cells are tested in one condition, because the new row may be lit before the old
        // one is cleared.
        EXPECT_TRUE(terminal.wait_until([&] { return terminal.cell(6, 10).reverse && !terminal.cell(5, 10).reverse; }))
            << terminal.picture();
        terminal.type("q");
        EXPECT_EQ(terminal.wait_exit(), ExitStatus::exited(0));
        expect_terminal_restored(terminal);
    }
    // An empty NO_COLOR is not set.
    PtyTerminal terminal(program().set("NO_COLOR", ""));
    reach_menu(terminal);
    EXPECT_NE(terminal.transcript().find("\x1b[37;40m"), std::string::npos);
}

TEST(Manners, DumbTerminalSaysWhyAndDrawsNothing) {
    PtyTerminal terminal(program().set("TERM", "dumb"));
    EXPECT_EQ(terminal.wait_exit(), ExitStatus::exited(2));
    EXPECT_EQ(terminal.transcript().find('\x1b'), std::string::npos) << terminal.transcript();
    EXPECT_NE(terminal.transcript().find("TERM=dumb"), std::string::npos) << terminal.transcript();
    // Equal settings show that the refusal leaves the terminal's modes as they were before the
    // start.
    EXPECT_EQ(stty_settings(terminal.process().modes()), stty_settings(terminal.process().initial_modes()));

    // Redirected output works whatever TERM says.
    const PipedRun run = run_without_terminal(program().set("TERM", "dumb"), "x\r50\rq");
    EXPECT_EQ(run.status, ExitStatus::exited(0));
    // The keys are x to leave the splash, Enter on the first entry, the value 50 with Enter, and
    // q. The spaces around the number keep it from matching inside a longer one.
    EXPECT_NE(run.output.find(" 323.16 "), std::string::npos) << run.output;
}

TEST(Manners, WrongSoundSettingsSayWhyBeforeAnythingIsDrawn) {
    // Covers an unknown kind, an empty path, a missing directory, a target that is no regular
    // file, an unknown ALSA name and an empty one.
    for (const char* setting : {"foo", "wav:", "wav:/nonexistent/x.wav", "wav:/dev/full", "alsa:nosuch", "alsa:"}) {
        SCOPED_TRACE(setting);
        PtyTerminal terminal(program().set("KX590_AUDIO", setting));
        EXPECT_EQ(terminal.wait_exit(), ExitStatus::exited(2));
        const std::string& said = terminal.transcript();
        EXPECT_EQ(said.find('\x1b'), std::string::npos) << said;
        // This also demands that something is said at all: for an empty transcript, find and
        // size() - 1 both give npos, and the one-line check below would pass.
        EXPECT_NE(said.find("KX590_AUDIO"), std::string::npos) << said;
        // One line.
        EXPECT_EQ(said.find('\n'), said.size() - 1) << said;
        EXPECT_EQ(stty_settings(terminal.process().modes()), stty_settings(terminal.process().initial_modes()));
        if (std::string_view(setting) == "wav:/dev/full") {
            // The CR comes from the terminal, which is still in its normal modes and turns the
            // line feed into CR LF.
            EXPECT_EQ(said, "kx590: KX590_AUDIO=wav:/dev/full: not a regular file\r\n");
        }
    }
}

// A line for the shell's `read` on a FIFO, once it is there to read it.
bool let_go(const std::filesystem::path& fifo) {
    // 3000 tries 10 ms apart give the shell about 30 seconds to reach its read.
    for (int tries = 0; tries < 3000; ++tries) {
        // With O_NONBLOCK, opening a FIFO for writing fails at once while nobody has it open for
        // reading, so the loop can give up in the end; a plain open would block.
        const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
            const bool written = ::write(fd, "\n", 1) == 1;
            ::close(fd);
            return written;
        }
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

// kx590 </dev/tty & kx590: the second copy refuses before it touches the terminal; once the
// first has ended, a new copy starts.
TEST(Manners, OneCopyPerTerminal) {
    TempDir dir;
    const auto fifo = dir.path / "go";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ProgramOptions options = program();
    // After -c the script's $0 is the program and $1 the FIFO. The background copy needs </dev/tty
    // because a shell without job control gives background commands /dev/null as input. The last
    // copy is started with exec, so it takes over the shell's process and its exit status is the
    // one the test waits for.
    options.arguments = {"-c", R"("$0" </dev/tty & read go <"$1"; "$0"; echo "second: $?"; wait $!; read go <"$1"; exec "$0")",
                         options.binary, fifo.string()};
    // Must follow the arguments, which still take the program's own path from this field.
    options.binary = "/bin/sh";
    PtyTerminal terminal(options);
    // The first copy must hold the terminal before the FIFO lets the second one start; otherwise
    // either could win.
    reach_splash(terminal);
    ASSERT_TRUE(let_go(fifo));
    ASSERT_TRUE(terminal.wait_until([&] { return terminal.transcript().find("second: ") != std::string::npos; }))
        << terminal.transcript();
    const std::string& said = terminal.transcript();
    EXPECT_NE(said.find("kx590: this terminal (/dev/pts/"), std::string::npos) << said;
    // No CR is expected before the line feed: the first copy keeps the terminal in raw mode, where
    // line ends are not translated.
    EXPECT_NE(said.find(") is in use by another copy of kx590\n"), std::string::npos) << said;
    EXPECT_NE(said.find("second: 2"), std::string::npos) << said;
    // The first copy goes on as before, and gives back the modes the shell had.
    terminal.type("x");
    ASSERT_TRUE(terminal.wait_for_text(19, 27, shown::menu_hint)) << terminal.picture();
    terminal.type("q");
    // The shell lives on after the first copy, so there is no exit to wait for; the end of raw
    // mode shows that the copy has left.
    ASSERT_TRUE(terminal.wait_until([&] { return !raw_mode(terminal.process()); }));
    terminal.settle(50ms);
    EXPECT_EQ(stty_settings(terminal.process().modes()), stty_settings(terminal.process().initial_modes()));

    terminal.blank();
    // The script reaches its second read only after `wait $!`, so this line cannot start the last
    // copy while the first is running.
    ASSERT_TRUE(let_go(fifo));
    reach_splash(terminal);
    terminal.type("x");
    terminal.type("q");
    EXPECT_EQ(terminal.wait_exit(), ExitStatus::exited(0));
    expect_terminal_restored(terminal);
}

// Esc and then "[D" 200 ms later: one Left key when ESCDELAY waits 500 ms; with the default
// 50 ms, Esc (which empties the entry) and two typed characters.
TEST(Manners, EscdelaySetsTheLoneEscapeWait) {
    // The entry holds "12" when the bytes arrive. Taken as Left, they keep the text and put the
    // cursor on the 2, one column after the start. Taken apart, Esc empties the entry and "[D" is
    // typed, which leaves the cursor two columns after it. "0" and "junk" must behave like the
    // unset variable here.
    const struct {
        const char* escdelay;
        std::string_view text_after;
        int cursor_after;  // columns after the prompt
    } cases[] = {{"500", "12", 1}, {nullptr, "[D", 2}, {"0", "[D", 2}, {"junk", "[D", 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.escdelay ? c.escdelay : "(unset)");
        ProgramOptions options = program();
        if (c.escdelay) options.set("ESCDELAY", c.escdelay);
        PtyTerminal terminal(options);
        reach_menu(terminal);
        start_conversion(terminal, 1, 1);
        const int typed_from = columns(shown::prompt(Scale::celsius)) + 1;
        terminal.type("12");
        ASSERT_TRUE(terminal.wait_until([&] { return terminal.cursor().column == typed_from + 2; })) << terminal.picture();
        terminal.send("\x1b");
        // The pause has to lie between the two waits, longer than 50 ms and shorter than 500 ms,
        // for the cases to differ.
        terminal.settle(200ms);
        terminal.send("[D");
        EXPECT_TRUE(terminal.wait_until([&] {
            return terminal.text(2, typed_from, 2) == c.text_after && terminal.cursor().column == typed_from + c.cursor_after;
        })) << terminal.picture();
        terminal.process().signal(SIGTERM);
        EXPECT_EQ(terminal.wait_exit(), ExitStatus::killed_by(SIGTERM));
    }
}

// A terminal that never answers the device attributes query is not waited for at the end:
// q gives it back at once, completely.
TEST(Manners, NoAnswerToTheStartUpQueriesStillEndsCleanly) {
    PtyTerminal terminal(program());
    terminal.answer_device_attributes(false);
    reach_menu(terminal);
    // Without this the test would also pass for a program that asks nothing and so has no answer
    // to miss.
    ASSERT_NE(terminal.transcript().find("\x1b[c"), std::string::npos) << "the query was sent";
    terminal.type("q");
    EXPECT_EQ(terminal.wait_exit(), ExitStatus::exited(0));
    expect_terminal_restored(terminal);
    // Showing the cursor is the very last thing sent; no query or other sequence may follow it.
    EXPECT_TRUE(terminal.transcript().ends_with("\x1b[?25h"));
}

// Synchronized output learnt from the terminal's answer: the frames after it are the same
// bytes as without it, wrapped; the screen is not painted again.
TEST(Manners, SynchronizedOutputWrapsTheSameFrames) {
    // Indexed by the bool of the loop: [0] holds the plain bytes, [1] those with synchronized
    // output.
    std::string menu[2], arrow[2];
    for (const bool synchronized : {false, true}) {
        SCOPED_TRACE(synchronized ? "mode 2026 known" : "mode 2026 unknown");
        PtyTerminal terminal(program());
        terminal.report_synchronized_output(synchronized);
        reach_splash(terminal);
        // Marks the end of what was sent so far, so that the substr below holds the menu's frame
        // without the splash and the start-up queries.
        std::size_t from = terminal.transcript().size();
        terminal.type("x");
        ASSERT_TRUE(terminal.wait_for_text(19, 27, shown::menu_hint)) << terminal.picture();
        // The hint can be on the screen before the frame's last bytes are read, above all the
        // closing ESC [ ? 2026 l. Cutting the transcript at once could lose them.
        terminal.settle(50ms);
        menu[synchronized] = terminal.transcript().substr(from);
        from = terminal.transcript().size();
        terminal.key(VTERM_KEY_DOWN);
        ASSERT_TRUE(bar_on(terminal, 2)) << terminal.picture();
        terminal.settle(50ms);
        arrow[synchronized] = terminal.transcript().substr(from);
        terminal.type("q");
        EXPECT_EQ(terminal.wait_exit(), ExitStatus::exited(0));
        expect_terminal_restored(terminal);
    }
    const auto wrapped = [](const std::string& frame) { return "\x1b[?2026h" + frame + "\x1b[?2026l"; };
    // PrintToString escapes the control bytes, so a failure prints sequences that can be read and
    // does not act on the developer's terminal. Equality also means a single pair of marks around
    // the whole frame.
    EXPECT_EQ(testing::PrintToString(menu[1]), testing::PrintToString(wrapped(menu[0])));
    EXPECT_EQ(testing::PrintToString(arrow[1]), testing::PrintToString(wrapped(arrow[0])));
    EXPECT_EQ(menu[0].find("\x1b[2J"), std::string::npos) << "the menu is no repaint";
}

}  // namespace
}  // namespace kx590::test
