// The settings read at start: what each value gives, which values are the user's mistake and
// what the program then says, and the terminal's colours.
#include "host/settings.hpp"
#include "terminal/utf8.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/support/settings_cases.hpp"
#include "tests/support/temp_files.hpp"

namespace kx590 {
namespace {

// The whole text has to be a decimal number from 1 to 10000. Both limits are tried from each side:
// 1 and 10000 pass, 0 and 10001 give nothing. A sign, a unit or a leading space spoils the value,
// so 50ms is not read as 50.
TEST(Settings, Escdelay) {
    struct Case { const char* value; std::optional<int> ms; };
    const Case cases[] = {
        {nullptr, std::nullopt}, {"", std::nullopt}, {"500", 500}, {"1", 1}, {"10000", 10000},
        {"0", std::nullopt}, {"10001", std::nullopt}, {"-5", std::nullopt}, {"50ms", std::nullopt}, {" 50", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(escdelay_ms(c.value), c.ms) << (c.value ? c.value : "(unset)");
}

Settings with_columns(const char* columns) {
    SettingValues values;
    values.kx590_columns = columns;
    return read_settings(values);
}

TEST(Settings, EveryVariableReachesItsValue) {
    const Settings unset = read_settings({});
    EXPECT_EQ(unset.columns, 80);
    EXPECT_FALSE(unset.lone_escape_ms);
    EXPECT_FALSE(unset.no_color);
    EXPECT_FALSE(unset.no87);
    ASSERT_TRUE(unset.audio);
    EXPECT_EQ(unset.audio->kind, AudioChoice::Kind::alsa);
    EXPECT_EQ(unset.audio->name, "default");
    EXPECT_FALSE(unset.error);

    SettingValues values;
    values.term = "linux";
    values.colorterm = "truecolor";
    values.no_color = "1";
    values.no87 = "";
    values.kx590_audio = "wav:t.wav";
    values.kx590_columns = "40";
    values.escdelay = "300";
    values.terminfo = "/own";
    values.home = "/home/u";
    values.terminfo_dirs = "/a::/b";
    const Settings s = read_settings(values);
    EXPECT_EQ(s.term, "linux");
    EXPECT_EQ(s.colorterm, "truecolor");
    EXPECT_TRUE(s.no_color);
    EXPECT_EQ(s.no87, "") << "set, though empty";
    ASSERT_TRUE(s.audio);
    EXPECT_EQ(s.audio->kind, AudioChoice::Kind::wav);
    EXPECT_EQ(s.audio->name, "t.wav");
    EXPECT_EQ(s.columns, 40);
    EXPECT_EQ(s.lone_escape_ms, 300);
    // $TERMINFO comes first, then .terminfo under the home folder, then the members of
    // TERMINFO_DIRS in order. "/a::/b" splits into /a, an empty member and /b; the empty one opens
    // out in its place into four folders, so /b ends up last.
    const std::vector<std::string> folders = {"/own", "/home/u/.terminfo", "/a", "/etc/terminfo", "/lib/terminfo",
                                              "/usr/share/terminfo", "/usr/lib/terminfo", "/b"};
    EXPECT_EQ(s.terminfo_folders, folders) << "an empty member of TERMINFO_DIRS is the system's folders";
    // With nothing set the four system folders remain: begin() + 3 skips /own, /home/u/.terminfo
    // and /a, and end() - 1 drops /b.
    EXPECT_EQ(unset.terminfo_folders, std::vector<std::string>(folders.begin() + 3, folders.end() - 1));
}

TEST(Settings, ColumnsAndNoColor) {
    EXPECT_EQ(with_columns("80").columns, 80);
    EXPECT_FALSE(with_columns("").error);
    // 60 is a number but not an accepted width, and 40x25 is not cut down to its leading 40.
    // ASSERT_TRUE leaves the test when there is no error, so *s.error is never read from an empty
    // optional.
    for (const char* wrong : {"60", "forty", "40x25", "-40"}) {
        const Settings s = with_columns(wrong);
        ASSERT_TRUE(s.error) << wrong;
        EXPECT_EQ(s.error->find("KX590_COLUMNS="), 0u) << *s.error;
    }
    // An empty NO_COLOR counts as unset, while an empty NO87 in the test above is kept as a set
    // value.
    SettingValues empty_no_color;
    empty_no_color.no_color = "";
    EXPECT_FALSE(read_settings(empty_no_color).no_color);
}

TEST(Settings, RussianUnlessEnglishIsAskedFor) {
    const auto with_lang = [](const char* lang) {
        SettingValues values;
        values.kx590_lang = lang;
        return read_settings(values);
    };
    // The cast gives the list one element type; with a bare nullptr beside string literals the
    // loop's initializer_list could not be deduced.
    for (const char* russian : {static_cast<const char*>(nullptr), "", "ru"}) {
        const Settings s = with_lang(russian);
        EXPECT_FALSE(s.english);
        EXPECT_FALSE(s.error);
    }
    EXPECT_TRUE(with_lang("en").english);
    EXPECT_FALSE(with_lang("en").error);
    // Matching is exact: another letter case, a longer name, a locale or a leading space is
    // refused, and the language stays Russian.
    for (const char* wrong : {"EN", "english", "en_GB.UTF-8", "de", " en"}) {
        const Settings s = with_lang(wrong);
        EXPECT_FALSE(s.english) << wrong;
        EXPECT_EQ(refusal(s, true), "KX590_LANG=" + std::string(wrong) + ": the screens are in en (English) or ru (Russian)");
    }
    // One line for the first wrong setting.
    SettingValues both;
    both.kx590_columns = "60";
    both.kx590_lang = "de";
    EXPECT_EQ(refusal(read_settings(both), true), "KX590_COLUMNS=60: the screen is 40 or 80 columns wide");
    // Echoed harmless, as every value.
    EXPECT_EQ(refusal(with_lang("e\x1b[2Jn"), true), "KX590_LANG=e\\x1B[2Jn: the screens are in en (English) or ru (Russian)");
}

// The second argument says whether the program is going to draw. One set of values gathers faults
// to show the order: the bad sound setting is reported until drawing makes TERM=dumb count, and
// wrong columns then come before both.
TEST(Settings, RefusalsComeInOrderWithTheirTexts) {
    SettingValues values;
    values.term = "dumb";
    values.kx590_audio = "speaker\x1b";
    EXPECT_EQ(refusal(read_settings(values), false),
              "KX590_AUDIO=speaker\\x1B: not a sound setting; use default, alsa:NAME, wav:PATH or none")
        << "TERM=dumb matters only when drawing; the value is echoed harmless";
    EXPECT_EQ(refusal(read_settings(values), true),
              "this terminal (TERM=dumb) cannot show a full screen; use a terminal emulator, or redirect standard output");
    values.kx590_columns = "60";
    EXPECT_EQ(refusal(read_settings(values), true), "KX590_COLUMNS=60: the screen is 40 or 80 columns wide");
    values = {};
    // The spelling is right this time, so the refusal comes from the path: its folder does not
    // exist, and the system's error text ends the line.
    values.kx590_audio = "wav:/nonexistent/x.wav";
    EXPECT_EQ(refusal(read_settings(values), true),
              "KX590_AUDIO=wav:/nonexistent/x.wav: the file cannot be created: No such file or directory");
    values.kx590_audio = "none";
    values.term = "xterm";
    EXPECT_FALSE(refusal(read_settings(values), true));
}

TEST(Settings, EveryEchoedValueIsEscapedAndCutShort) {
    const std::string huge(100'000, '7');
    struct Case {
        std::string value;
        std::string shown;
    };
    // The second literal is split because a hex escape takes in every hex digit after it, and the
    // 3 and 1 would join \x9b. That lone byte is not valid UTF-8 and is escaped, while whole
    // Cyrillic letters pass. In the last case 79 bytes and a two-byte letter make 81, and the
    // letter is dropped whole.
    const Case cases[] = {
        {"4\x1b[2J0", "4\\x1B[2J0"},
        {"\x9b" "31m\x07", "\\x9B31m\\x07"},
        {"шесть", "шесть"},
        {huge, std::string(echoed_value_limit, '7') + "..."},
        // A character is never cut in two.
        {std::string(79, 'x') + "ж", std::string(79, 'x') + "..."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        SettingValues values;
        values.kx590_columns = c.value.c_str();
        EXPECT_EQ(refusal(read_settings(values), true), "KX590_COLUMNS=" + c.shown + ": the screen is 40 or 80 columns wide");
        values = {};
        // The string needs a name because kx590_audio is given a pointer into it, which must stay
        // valid until refusal has run. "bad:" uses up four bytes of the limit, so the line is
        // checked for a raw escape and its length, not against c.shown.
        const std::string audio = "bad:" + c.value;
        values.kx590_audio = audio.c_str();
        const auto line = refusal(read_settings(values), true);
        ASSERT_TRUE(line);
        EXPECT_EQ(line->find('\x1b'), std::string::npos);
        EXPECT_LT(line->size(), 200u);
    }
}

TEST(Settings, TheSharedRefusalTableInThisHostsForms) {
    for (const test::SettingsRefusalCase& c : test::settings_refusal_cases()) {
        SCOPED_TRACE(c.why);
        SettingValues values;
        values.term = "xterm";
        if (!c.columns.empty()) values.kx590_columns = c.columns.c_str();
        if (!c.lang.empty()) values.kx590_lang = c.lang.c_str();
        if (!c.audio.empty()) values.kx590_audio = c.audio.c_str();
        // A missing refusal becomes empty text, so one comparison serves whether or not a line is
        // expected.
        EXPECT_EQ(refusal(read_settings(values), true).value_or(""),
                  test::refusal_for(c, "default, alsa:NAME, wav:PATH or none"));
    }
}

Settings terminal(const char* term, const char* colorterm, bool no_color) {
    SettingValues values;
    values.term = term;
    values.colorterm = colorterm;
    values.no_color = no_color ? "1" : nullptr;
    return read_settings(values);
}

TEST(Settings, ColoursFromNoColorTerminfoAndTheName) {
    // NO_COLOR outranks both the 256-colour name and COLORTERM=truecolor, and direct colour goes
    // off with it.
    EXPECT_TRUE(terminal_caps_for(terminal("xterm-256color", "truecolor", true)).monochrome);
    EXPECT_FALSE(terminal_caps_for(terminal("xterm-256color", "truecolor", true)).direct_colour);
    EXPECT_FALSE(terminal_caps_for(terminal("xterm-256color", nullptr, false)).monochrome);
    // No entry to be found: the name decides.
    EXPECT_TRUE(terminal_caps_for(terminal("vt220", nullptr, false)).monochrome);
    EXPECT_FALSE(terminal_caps_for(terminal("no-such-terminal-here", nullptr, false)).monochrome);
    EXPECT_FALSE(terminal_caps_for(terminal(nullptr, nullptr, false)).monochrome);
}

TEST(Settings, TerminfoIsLookedUpByPlainNamesOnly) {
    test::TempDir dir;
    // A colourless entry under $TERMINFO: the header, the name, no numbers.
    const std::string entry("\x1a\x01\x02\x00\x00\x00\x00\x00\x00\x00\x00\x00x\x00", 14);
    std::filesystem::create_directories(dir.path / "x");
    // The stream is a temporary, flushed and closed at the end of this statement, before the entry
    // is read back.
    std::ofstream(dir.path / "x" / "xtest", std::ios::binary) << entry;
    SettingValues values;
    values.term = "xtest";
    values.terminfo = dir.path.c_str();
    const Settings settings = read_settings(values);
    EXPECT_TRUE(read_terminfo("xtest", settings.terminfo_folders));
    // An unknown name counts as colour, as no-such-terminal-here does above, so monochrome shows
    // that the entry itself was read.
    EXPECT_TRUE(terminal_caps_for(settings).monochrome);
    // xtest was just found in these same folders, so each failure here is down to the name: a
    // slash, a leading dot or no letters.
    for (const char* name : {"../x/xtest", "x/xtest", ".xtest", ""})
        EXPECT_FALSE(read_terminfo(name, settings.terminfo_folders)) << name;
}

}  // namespace
}  // namespace kx590
