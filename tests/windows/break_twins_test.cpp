// Ctrl+C and Ctrl+Break arrive as a key event, as the console's control event, or as both: each
// press is one key whatever the order, and presses of one kind never hide each other.
#include "windows/break_twins.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kx590 {
namespace {

struct Arrival {
    char as;  // 'k' a key event, 'e' the control event
    int ms;
};

struct Case {
    const char* why;
    std::vector<Arrival> arrivals;
    std::string handed_on;  // one letter an arrival: y handed on, n dropped as a twin
};

TEST(BreakTwins, EachPressIsOneKey) {
    const std::vector<Case> cases = {
        {"a key event alone", {{'k', 0}}, "y"},
        {"a control event alone", {{'e', 0}}, "y"},
        {"the event after its key", {{'k', 0}, {'e', 100}}, "yn"},
        {"the key after its event", {{'e', 0}, {'k', 100}}, "yn"},
        {"at the window's end the second is a press of its own", {{'k', 0}, {'e', 250}}, "yy"},
        {"just inside it, a twin", {{'e', 0}, {'k', 249}}, "yn"},
        {"two key presses in quick succession", {{'k', 0}, {'k', 50}, {'k', 100}}, "yyy"},
        {"two control events in quick succession", {{'e', 0}, {'e', 50}}, "yy"},
        {"a dropped twin opens no window of its own", {{'k', 0}, {'e', 200}, {'k', 300}}, "yny"},
        {"nor on the other side", {{'e', 0}, {'k', 200}, {'e', 300}}, "yny"},
        {"each press with its twin, twice", {{'k', 0}, {'e', 10}, {'e', 400}, {'k', 420}}, "ynyn"},
        {"the first ever, at the clock's start", {{'e', 0}, {'k', 0}}, "yn"},
    };
    for (const Case& c : cases) {
        BreakTwins twins;
        std::string got;
        for (const Arrival& a : c.arrivals) {
            const Microseconds t{a.ms * 1000LL};
            got += (a.as == 'k' ? twins.key(t) : twins.event(t)) ? 'y' : 'n';
        }
        EXPECT_EQ(got, c.handed_on) << c.why;
    }
}

}  // namespace
}  // namespace kx590
