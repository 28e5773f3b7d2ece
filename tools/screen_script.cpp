// Runs the program in a pseudo-terminal from a script of keys and waits, and saves what it has
// written at each named point, for screen_replay to make a picture of; scripts/pictures.sh
// makes the README's pictures with it.
//     screen_script build/kx590 DIR < script
// The script, one command a line (blank lines and lines starting with # are skipped):
//     start [NAME=VALUE...]   start the program again, with these environment variables too
//     see TEXT                wait until TEXT stands anywhere on the screen
//     attribute ROW COL HEX   wait until the cell has this PC attribute (70 for the menu's bar)
//     type TEXT               type the rest of the line
//     key NAME                enter, up, down, left, right, esc, tab, backspace, home, end, ins, del
//     sleep MS                let the program be for MS milliseconds, taking what it writes
//     save NAME               once the program is quiet, its output so far goes to DIR/NAME.vt
//     exit STATUS             wait for the program to end with this exit status
// Every wait gives up after 10 s, and the tool then fails with a picture of the screen.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>

#include "tests/support/pty_terminal.hpp"

namespace {

using namespace kx590::test;
using namespace std::chrono_literals;

constexpr auto patience = 10s;

struct KeyName {
    std::string_view name;
    VTermKey key;
};
constexpr KeyName key_names[] = {
    {"enter", VTERM_KEY_ENTER}, {"up", VTERM_KEY_UP},       {"down", VTERM_KEY_DOWN},
    {"left", VTERM_KEY_LEFT},   {"right", VTERM_KEY_RIGHT}, {"esc", VTERM_KEY_ESCAPE},
    {"tab", VTERM_KEY_TAB},     {"backspace", VTERM_KEY_BACKSPACE}, {"home", VTERM_KEY_HOME},
    {"end", VTERM_KEY_END},     {"ins", VTERM_KEY_INS},     {"del", VTERM_KEY_DEL},
};

bool on_screen(const PtyTerminal& terminal, std::string_view text) {
    for (int row = 1; row <= terminal.size().height; ++row)
        if (terminal.row_text(row).find(text) != std::string::npos) return true;
    return false;
}

int pc_attribute(const ScreenCell& cell) {
    const int fg = cell.foreground < 0 ? 7 : cell.foreground, bg = cell.background < 0 ? 0 : cell.background;
    return (cell.blink ? 0x80 : 0) | (bg & 7) << 4 | (fg & 15);
}

class Script {
public:
    Script(std::string program, std::string dir) : program_(std::move(program)), dir_(std::move(dir)) {}

    // False, with the reason on standard error, when the command failed.
    bool run(int line_number, const std::string& line) {
        std::istringstream words(line);
        std::string command;
        words >> command;
        std::string rest;
        std::getline(words >> std::ws, rest);
        if (command == "start") return start(rest);
        if (!terminal_) return fail(line_number, "no program started");
        if (command == "see") return check(line_number, terminal_->wait_until([&] { return on_screen(*terminal_, rest); }, patience), "not seen: " + rest);
        if (command == "attribute") {
            int row = 0, column = 0;
            unsigned attribute = 0;
            if (std::sscanf(rest.c_str(), "%d %d %x", &row, &column, &attribute) != 3) return fail(line_number, "attribute ROW COLUMN HEX");
            return check(line_number, terminal_->wait_until([&] { return pc_attribute(terminal_->cell(row, column)) == static_cast<int>(attribute); }, patience),
                         "attribute not seen: " + rest);
        }
        if (command == "type") {
            terminal_->type(rest);
            return true;
        }
        if (command == "key") {
            for (const KeyName& k : key_names)
                if (k.name == rest) {
                    terminal_->key(k.key);
                    return true;
                }
            return fail(line_number, "no such key: " + rest);
        }
        if (command == "sleep") {
            const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::stoi(rest));
            terminal_->wait_until([&] { return std::chrono::steady_clock::now() >= until; }, patience);
            return true;
        }
        if (command == "save") {
            terminal_->settle(100ms);
            std::ofstream out(dir_ + "/" + rest + ".vt", std::ios::binary);
            out << terminal_->transcript();
            return check(line_number, static_cast<bool>(out.flush()), "cannot write " + dir_ + "/" + rest + ".vt");
        }
        if (command == "exit") {
            const auto status = terminal_->wait_exit(patience);
            const ExitStatus expected = ExitStatus::exited(std::stoi(rest));
            return check(line_number, status == expected, "ended with " + (status ? to_string(*status) : std::string("no end")) + ", not " + to_string(expected));
        }
        return fail(line_number, "no such command: " + command);
    }

private:
    bool start(const std::string& settings) {
        ProgramOptions options;
        options.binary = program_;
        std::istringstream words(settings);
        for (std::string s; words >> s;) {
            const auto equals = s.find('=');
            options.set(s.substr(0, equals), equals == std::string::npos ? "" : s.substr(equals + 1));
        }
        terminal_.reset();
        terminal_ = std::make_unique<PtyTerminal>(options);
        return true;
    }

    bool check(int line_number, bool ok, const std::string& why) { return ok || fail(line_number, why); }

    bool fail(int line_number, const std::string& why) {
        std::cerr << "screen_script: line " << line_number << ": " << why << "\n";
        if (terminal_) std::cerr << terminal_->picture();
        return false;
    }

    std::string program_;
    std::string dir_;
    std::unique_ptr<PtyTerminal> terminal_;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: screen_script PROGRAM DIR < script\n";
        return 2;
    }
    Script script(argv[1], argv[2]);
    int number = 0;
    for (std::string line; std::getline(std::cin, line);) {
        ++number;
        if (line.empty() || line[0] == '#') continue;
        try {
            if (!script.run(number, line)) return 1;
        } catch (const std::exception& e) {
            std::cerr << "screen_script: line " << number << ": " << e.what() << "\n";
            return 1;
        }
    }
    return 0;
}
