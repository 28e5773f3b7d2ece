// Conversions from the command line: the scales by name, the menu entry of each pair, a value
// refused unless it is one number, and results that are the result screen's text, bit for bit.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "converter/command_conversion.hpp"
#include "runtime/arithmetic.hpp"
#include "tests/support/program_run.hpp"

namespace kx590 {
namespace {

using namespace test;
using std::chrono::milliseconds;

// The interactive program's own answer for `value` in menu entry `entry`: the number on the
// result screen, or "Overflow" (or another report) when the run ends with an error instead.
std::string shown_result(int entry, std::string_view value, bool software) {
    ProgramRun run;
    if (software) run.environment.no87 = "";
    run.fp.type("x");
    for (int i = 1; i < entry; ++i) run.fp.press(keys::down);
    run.fp.press(keys::enter).type(cp866_of(value)).press(keys::enter);
    run.go();
    const std::string row = run.row(5);
    const std::string label_end = "равна ";
    const auto at = row.rfind(label_end);
    if (at != std::string::npos) return row.substr(at + label_end.size());
    for (int r = 1; r <= 25; ++r) {
        const std::string report = run.row(r);
        if (const auto in = report.find(" in module "); in != std::string::npos) return report.substr(0, in);
    }
    return "(nothing shown)";
}

// Values in the prompt's syntax, picked to reach rounding, exponent form, the smallest and the
// largest singles, and the stores between the steps.
constexpr std::string_view values[] = {
    "36.6", "-40", "0", "98.6", "212", "-273.16", "373.16", "80", "0.1", "1e-10",
    "1.4E-45",      // the smallest subnormal single
    "3.4e38",       // near the top: some entries overflow
    "-3.4D38",
    "123456789", "-459.67", "2 7 3 . 1 6", "&H7FFF", "&O777", "100!", "37#", "5%", "1@",
    "  0.000001  ", "\"98.6\"", "1e", "9999999", "-1E+7", "6.02E23",
};

TEST(CommandConversion, EveryPairGivesTheResultScreensNumberOnBothEngines) {
    const bool engines[] = {true, false};
    for (const bool software : engines) {
        if (!software && !hardware_arithmetic_available()) continue;
        const Arithmetic& arithmetic = arithmetic_engine(software);
        for (const ConversionSpec& entry : conversion_table) {
            for (const std::string_view value : values) {
                SCOPED_TRACE(std::string(arithmetic.name()) + " entry " + std::to_string(entry.number) + " '" +
                             std::string(value) + "'");
                const CommandResult result = convert_value(arithmetic, entry.number, value);
                const std::string shown = shown_result(entry.number, value, software);
                if (result.fault == ValueFault::blanks_inside) {
                    // The prompt reads past the blanks; a filter takes them for two fields.
                    EXPECT_NE(shown.find_first_of("0123456789"), std::string::npos) << shown;
                } else if (result.fault == ValueFault::none) {
                    EXPECT_EQ(result.text, shown);
                } else {
                    // What the command refuses as too large ends the interactive run with the overflow.
                    EXPECT_TRUE(result.fault == ValueFault::result_overflow || result.fault == ValueFault::input_overflow)
                        << fault_reason(result.fault);
                    EXPECT_EQ(shown, "Overflow");
                }
            }
        }
    }
}

TEST(CommandConversion, ScaleNamesAndTheEntryOfEachPair) {
    struct Case {
        std::string_view from, to;
        int entry;  // 0: refused
    };
    const Case cases[] = {
        {"C", "K", 1}, {"c", "f", 2}, {"celsius", "reaumur", 3}, {"K", "C", 4}, {"Kelvin", "F", 5},
        {"k", "r", 6}, {"FAHRENHEIT", "c", 7}, {"F", "K", 8}, {"f", "Réaumur", 9}, {"R", "C", 10},
        {"réaumur", "K", 11}, {"ReAuMuR", "F", 12},
        {"C", "C", 0}, {"celsius", "c", 0},  // a scale to itself is no entry
        {"RÉAUMUR", "C", 10}, {"rÉaumur", "k", 11}, {"REAUMUR", "F", 12},  // every letter folds
        {"R\xC3\x97" "AUMUR", "C", 0},      // × is no capital of ÷
        {"Cel", "K", 0}, {"", "K", 0}, {"C ", "K", 0}, {"kelvins", "C", 0}, {"°C", "K", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.from) + " " + std::string(c.to));
        const std::string_view scales[] = {c.from, c.to};
        const ConversionRequest request = read_conversion_request(scales);
        EXPECT_EQ(request.number, c.entry);
        EXPECT_EQ(request.fault == ConversionRequest::Fault::none, c.entry != 0);
    }
    const std::string_view one[] = {"C"};
    EXPECT_EQ(read_conversion_request(one).fault, ConversionRequest::Fault::missing_scale);
    const std::string_view wrong_second[] = {"C", "X"};
    EXPECT_EQ(read_conversion_request(wrong_second).culprit, 1u);
}

TEST(CommandConversion, AValueIsTakenOnlyWhenAllOfItIsOneNumber) {
    struct Case {
        std::string_view value;
        ValueFault fault;
        std::string_view text;  // for those taken, entry 2 (Celsius to Fahrenheit)
    };
    const Case cases[] = {
        {"36.6", ValueFault::none, "97.88"},
        {" \t36.6  ", ValueFault::none, "97.88"},       // blanks around
        {"36.6\r\n", ValueFault::none, "97.88"},        // a line end after it is a blank around
        {"3 6 . 6", ValueFault::blanks_inside, ""},      // the prompt reads 36.6; a filter sees fields
        {"10 20", ValueFault::blanks_inside, ""},
        {"2024\t21.5", ValueFault::blanks_inside, ""},
        {"-3 2", ValueFault::blanks_inside, ""},
        {"10\r20", ValueFault::blanks_inside, ""},       // a CR alone between characters
        {"10\r\n20", ValueFault::blanks_inside, ""},
        {"\"3 6\"", ValueFault::blanks_inside, ""},      // quoted or not
        {"100 !", ValueFault::blanks_inside, ""},
        {"-40", ValueFault::none, "-40"},
        {"+100", ValueFault::none, "212"},
        {"1D2", ValueFault::none, "212"},
        {"&H64", ValueFault::none, "212"},
        {"\"100\"", ValueFault::none, "212"},            // a quoted item is the prompt's too
        {"", ValueFault::no_number, ""},                 // the prompt reads 0 for each of these
        {"abc", ValueFault::no_number, ""},
        {"-", ValueFault::no_number, ""},
        {".", ValueFault::no_number, ""},
        {"E5", ValueFault::no_number, ""},
        {"&H", ValueFault::no_number, ""},
        {"36abc", ValueFault::left_over, ""},            // the prompt reads 36
        {"36.6.1", ValueFault::left_over, ""},
        {"36!!", ValueFault::left_over, ""},
        {"&H1 0", ValueFault::blanks_inside, ""},
        {"36\xC2\xB0", ValueFault::left_over, ""},       // 36°
        {"1,2", ValueFault::more_items, ""},             // the prompt says "Redo from start"
        {"36,", ValueFault::more_items, ""},
        {"\"36\",5", ValueFault::more_items, ""},
        {"\"36\" 5", ValueFault::blanks_inside, ""},
        {"\"36\"5", ValueFault::after_quote, ""},        // no comma there to name
        {"\"36\"!", ValueFault::after_quote, ""},
        {"40000%", ValueFault::type_mismatch, ""},
        {"1.5%", ValueFault::type_mismatch, ""},
        {"1e39", ValueFault::input_overflow, ""},        // beyond the single range
        {"1e400", ValueFault::input_overflow, ""},       // beyond the double's
        {"2e38", ValueFault::result_overflow, ""},       // in range, but not times 9/5
        {std::string_view("1\0", 2), ValueFault::left_over, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("'" + std::string(c.value) + "'");
        const CommandResult result = convert_value(arithmetic_engine(true), 2, c.value);
        EXPECT_EQ(result.fault, c.fault) << fault_reason(result.fault);
        EXPECT_EQ(result.text, c.text);
        EXPECT_EQ(fault_reason(c.fault).empty(), c.fault == ValueFault::none);
    }
    EXPECT_EQ(convert_value(arithmetic_engine(true), 2, std::string(255, '1')).fault, ValueFault::input_overflow);
    EXPECT_EQ(convert_value(arithmetic_engine(true), 2, std::string(256, '1')).fault, ValueFault::too_long);
}

}  // namespace
}  // namespace kx590
