// Bytes the renderer sends for the menu: the first frame, one label's attribute change, and
// the bar moved by one arrow key, against the floor (the changed cells, with one absolute move
// and one attribute change each). Also the time of a frame with nothing new and of a bar move.
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/menu_screen.hpp"
#include "terminal/renderer.hpp"
#include "terminal/utf8.hpp"
#include "tests/support/screen_picture.hpp"

namespace {

using namespace kx590;

using test::MenuScreen;

// One label in a new attribute at the least: an absolute move, one attribute change, its glyphs.
// A monochrome terminal's attribute change is reverse on or all off.
std::size_t label_floor(const MenuEntry& e, TerminalCaps caps, bool highlighted) {
    const std::string move =
        "\x1b[" + std::to_string(static_cast<int>(e.row)) + ";" + std::to_string(static_cast<int>(e.column)) + "H";
    const std::string sgr = caps.monochrome      ? (highlighted ? "\x1b[0;7m" : "\x1b[0m")
                            : caps.direct_colour ? (highlighted ? "\x1b[38;2;0;0;0;48;2;170;170;170m" : "\x1b[38;2;170;170;170;48;2;0;0;0m")
                                                 : (highlighted ? "\x1b[30;47m" : "\x1b[37;40m");
    return move.size() + sgr.size() + cp866_to_utf8(e.label, true).size();
}

template <typename F>
double nanoseconds_per_call(int calls, F&& f) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < calls; ++i) f(i);
    const auto end = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::nano>(end - start).count() / calls;
}

void report(const char* mode, TerminalCaps caps) {
    MenuScreen menu;
    TextScreen& screen = menu.draw(1);
    Renderer renderer(caps);
    const std::size_t first = renderer.frame(screen, {80, 25}).size();

    // One label alone changes attribute (the bar drawn over entry 2 as well, then taken off).
    menu.draw(2);
    renderer.frame(screen, {80, 25});
    std::size_t moves = 0, total = 0, total_floor = 0, worst = 0, worst_floor = 0;
    double worst_ratio = 0;
    // Down the whole menu and up again: 22 arrow keys.
    std::vector<int> path;
    for (int i = 3; i <= 12; ++i) path.push_back(i);
    for (int i = 11; i >= 1; --i) path.push_back(i);
    int from = 2;
    for (const int to : path) {
        menu.draw(to);
        const std::size_t bytes = renderer.frame(screen, {80, 25}).size();
        const std::size_t floor =
            label_floor(menu.entry(from), caps, false) + label_floor(menu.entry(to), caps, true);
        total += bytes, total_floor += floor, ++moves;
        const double ratio = static_cast<double>(bytes) / static_cast<double>(floor);
        if (ratio > worst_ratio) worst_ratio = ratio, worst = bytes, worst_floor = floor;
        from = to;
    }
    std::printf("%-14s first frame %5zu bytes; arrow key: mean %.1f bytes (floor %.1f), worst %zu (floor %zu, %+.1f%%)\n",
                mode, first, static_cast<double>(total) / static_cast<double>(moves),
                static_cast<double>(total_floor) / static_cast<double>(moves), worst, worst_floor, (worst_ratio - 1) * 100);

    // One label's attribute alone: entry 12 highlighted with the bar still on entry 1.
    MenuScreen one_menu;
    TextScreen& one = one_menu.draw(1);
    Renderer r2(caps);
    r2.frame(one, {80, 25});
    one.set_color(0, 7);
    const MenuEntry& last = one_menu.entry(12);
    one.locate(static_cast<int>(last.row), static_cast<int>(last.column));
    one.print_text(last.label);
    std::printf("%-14s one label 07h->70h: %zu bytes (floor %zu)\n", mode, r2.frame(one, {80, 25}).size(),
                label_floor(last, caps, true));

    std::string out;
    out.reserve(4096);
    const double idle = nanoseconds_per_call(1'000'000, [&](int) {
        out.clear();
        renderer.frame(screen, {80, 25}, out);
    });
    // Two screens with the bar on entries 1 and 2, shown in turn: every frame is a bar move.
    MenuScreen other_menu;
    const TextScreen& other = other_menu.draw(2);
    menu.draw(1);
    const double arrow = nanoseconds_per_call(200'000, [&](int i) {
        out.clear();
        renderer.frame(i % 2 ? other : screen, {80, 25}, out);
    });
    std::printf("%-14s frame with nothing new %.1f ns; frame of a bar move %.0f ns\n", mode, idle, arrow);
}

}  // namespace

int main() {
    report("16 colours", TerminalCaps{});
    report("direct colour", TerminalCaps{.direct_colour = true});
    report("16 col + sync", TerminalCaps{.synchronized_output = true});
    report("monochrome", TerminalCaps{.monochrome = true});
}
