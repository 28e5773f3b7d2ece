// The number text of a single: the worked examples, a second exact method over a sample of all
// bit patterns (all of them with KX590_LONG_TESTS=1), and print_number's fit rule.
#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "console/console.hpp"
#include "console/number_format.hpp"
#include "console/text_screen.hpp"
#include "music/tone_player.hpp"
#include "tests/support/fake_platform.hpp"

namespace kx590 {
namespace {

struct FormatCase {
    std::uint32_t bits;
    std::string_view text;
};

constexpr FormatCase format_cases[] = {
    {0x00000000, " 0"},
    {0x80000000, " 0"},             // negative zero has no sign
    {0x3F800000, " 1"},
    {0xBF800000, "-1"},
    {0x3F000000, " .5"},            // no leading zero
    {0xBF000000, "-.5"},
    {0x4388947B, " 273.16"},
    {0x43BA947B, " 373.16"},
    {0xC388947B, "-273.16"},
    {0xC2200000, "-40"},
    {0x43540000, " 212"},
    {0x4353FFFF, " 212"},           // seven digits remove the binary error
    {0x4353FFF9, " 211.9999"},
    {0x42C53333, " 98.6"},
    {0x3EAAAAAB, " .3333333"},
    {0x3F2AAAAB, " .6666667"},
    {0x3DCCCCCD, " .1"},
    {0x3A83126F, " .001"},
    {0x38D1B717, " .0001"},         // stored as 0.0000999999975
    {0xB8D1B717, "-.0001"},
    {0x33D6BF95, " .0000001"},
    {0x3400D959, " 1.2E-07"},       // last digit would stand 8 places after the point
    {0x35A10FB0, " .0000012"},
    {0x3C4A457E, " 1.234567E-02"},
    {0x3DFCD6DE, " .1234567"},
    {0x42F6E9E0, " 123.4568"},
    {0x4640E6B6, " 12345.68"},
    {0x49742400, " 1000000"},
    {0x4996B438, " 1234567"},
    {0x4996B444, " 1234569"},       // an exact half rounds away from zero
    {0x4B18967F, " 9999999"},
    {0x4B189680, " 1E+07"},         // eight digits before the point
    {0x4B3C614E, " 1.234568E+07"},
    {0x4B800000, " 1.677722E+07"},
    {0x2EDBE6FF, " 1E-10"},
    {0x7F7FC99E, " 3.4E+38"},
    {0x7F7FFFFF, " 3.402823E+38"},  // largest single
    {0x00000001, " 1.401298E-45"},  // smallest single
    {0xC3E5D5C3, "-459.67"},
    // The results of the conversions' worked examples.
    {0x42C3C28F, " 97.88"},         // entry 2 with 36.6: 97.87999725
    {0xC21FFFFF, "-40"},            // entry 2 with -40: -39.999996
    {0xC3E5D810, "-459.688"},       // entry 5 with 0
    {0x42A00001, " 80.00001"},      // entry 9 with 212
    {0x42C80001, " 100"},           // entry 7 with 212: 100.00000762939453
    {0xC3E5D800, "-459.6875"},
    {0x43535FF9, " 211.3749"},
    {0x461C3FFF, " 9999.999"},      // 9999.9990234375
    {0x3F7FFFFF, " .9999999"},      // 0.99999994: no carry
    {0x3DCCCCCC, " 9.999999E-02"},  // 0.099999994: its last digit 8 places after the point
    // A carry out of the first digit.
    {0x3C23D70A, " .01"},
    {0x358637BD, " .000001"},
    {0x51BA43B7, " 1E+11"},         // 99999997952
    {0x7E967699, " 1E+38"},
};

TEST(NumberFormat, WorkedExamples) {
    for (const auto& c : format_cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(format_number(std::bit_cast<float>(c.bits)), c.text);
    }
}

TEST(NumberFormat, ValuesThatNeverReachIt) {
    EXPECT_EQ(format_number(std::bit_cast<float>(0x7F800000u)), " INF");
    EXPECT_EQ(format_number(std::bit_cast<float>(0xFF800000u)), "-INF");
    EXPECT_EQ(format_number(std::bit_cast<float>(0x7FC00000u)), " NAN");
}

// The second method: the exact value as a decimal integer in base 10^9 limbs (m x 2^e, or
// m x 5^s with the point s places from the right), then the roundings done on the digit string.
using Limbs = std::vector<std::uint32_t>;  // lowest first
constexpr std::uint32_t limb_base = 1000000000;

void multiply(Limbs& n, std::uint64_t factor) {
    std::uint64_t carry = 0;
    for (auto& limb : n) {
        const std::uint64_t t = limb * factor + carry;
        limb = static_cast<std::uint32_t>(t % limb_base);
        carry = t / limb_base;
    }
    while (carry) {
        n.push_back(static_cast<std::uint32_t>(carry % limb_base));
        carry /= limb_base;
    }
}

std::vector<Limbs> power_table(std::uint64_t base, int count) {
    std::vector<Limbs> table{Limbs{1}};
    for (int i = 1; i < count; ++i) {
        table.push_back(table.back());
        multiply(table.back(), base);
    }
    return table;
}

const std::vector<Limbs>& powers_of_two() {
    static const auto table = power_table(2, 105);
    return table;
}
const std::vector<Limbs>& powers_of_five() {
    static const auto table = power_table(5, 150);
    return table;
}

// Half up to `keep` digits: only the first dropped digit decides.
void round_half_up(std::string& digits, int& exponent, std::size_t keep) {
    if (digits.size() <= keep) return;
    const bool up = digits[keep] >= '5';
    exponent += static_cast<int>(digits.size() - keep);
    digits.resize(keep);
    if (!up) return;
    std::size_t i = keep;
    while (i > 0 && digits[i - 1] == '9') digits[--i] = '0';
    if (i == 0) {
        digits.insert(digits.begin(), '1');
        digits.pop_back();
        ++exponent;
    } else {
        ++digits[i - 1];
    }
}

std::string expected_body(std::uint32_t bits) {
    const std::uint32_t field = (bits >> 23) & 0xFF;
    const std::uint32_t fraction = bits & 0x7FFFFF;
    if (field == 0 && fraction == 0) return "0";
    const std::uint64_t m = field ? fraction | 0x800000 : fraction;
    const int e = field ? static_cast<int>(field) - 150 : -149;
    Limbs n = e >= 0 ? powers_of_two()[static_cast<std::size_t>(e)] : powers_of_five()[static_cast<std::size_t>(-e)];
    multiply(n, m);
    int exponent = e >= 0 ? 0 : e;

    // The top three limbs hold at least 19 digits: more than the roundings look at.
    std::string digits = std::to_string(n.back());
    const std::size_t top = n.size() - 1;
    for (std::size_t i = top; i-- > 0;) {
        if (top - i > 2) {
            exponent += 9 * static_cast<int>(i + 1);
            break;
        }
        const std::string limb = std::to_string(n[i]);
        digits += std::string(9 - limb.size(), '0') + limb;
    }
    round_half_up(digits, exponent, 16);
    round_half_up(digits, exponent, 7);
    while (digits.size() > 1 && digits.back() == '0') {
        digits.pop_back();
        ++exponent;
    }

    const int count = static_cast<int>(digits.size());
    const int whole = exponent + count;  // digits before the point
    if (whole <= 7 && exponent >= -7) {
        if (exponent >= 0) return digits + std::string(static_cast<std::size_t>(exponent), '0');
        if (whole <= 0) return "." + std::string(static_cast<std::size_t>(-whole), '0') + digits;
        return digits.insert(static_cast<std::size_t>(whole), ".");
    }
    std::string body = digits.substr(0, 1);
    if (count > 1) body += "." + digits.substr(1);
    const int power = whole - 1;
    const int size = power < 0 ? -power : power;
    body += power < 0 ? "E-" : "E+";
    body += static_cast<char>('0' + size / 10);
    body += static_cast<char>('0' + size % 10);
    return body;
}

// Both signs of one magnitude against the second method; returns the number of mismatches.
int check_magnitude(std::uint32_t bits, std::vector<std::string>* examples) {
    const std::string body = expected_body(bits);
    const std::string positive = " " + body;
    const std::string negative = (bits == 0 ? " " : "-") + body;
    int wrong = 0;
    for (const auto& [pattern, want] : {std::pair{bits, positive}, std::pair{bits | 0x80000000u, negative}}) {
        const std::string got = format_number(std::bit_cast<float>(pattern));
        if (got != want) {
            ++wrong;
            if (examples && examples->size() < 10) {
                examples->push_back(std::to_string(pattern) + ": got '" + got + "', want '" + want + "'");
            }
        }
    }
    return wrong;
}

TEST(NumberFormat, SecondMethodAgreesOnWorkedExamples) {
    for (const auto& c : format_cases) {
        SCOPED_TRACE(c.text);
        const std::string want = (c.bits & 0x80000000u) && (c.bits & 0x7FFFFFFFu) ? "-" : " ";
        EXPECT_EQ(want + expected_body(c.bits & 0x7FFFFFFFu), c.text);
    }
}

TEST(NumberFormat, AgreesWithExactDecimalExpansionOnASample) {
    std::mt19937 random(0x590);
    std::vector<std::string> examples;
    int wrong = 0;
    // Every exponent, its mantissa ends and a spread between them.
    for (std::uint32_t field = 0; field < 255; ++field) {
        for (std::uint32_t fraction : {0u, 1u, 2u, 0x400000u, 0x7FFFFEu, 0x7FFFFFu}) {
            wrong += check_magnitude(field << 23 | fraction, &examples);
        }
        for (int i = 0; i < 1500; ++i) wrong += check_magnitude(field << 23 | (random() & 0x7FFFFF), &examples);
    }
    // Runs of neighbours where seven digits carry into a new power of ten, and the denormals'
    // first run.
    for (std::uint32_t end : {0x3C23D70Au, 0x358637BDu, 0x51BA43B7u, 0x7E967699u, 0x1E3CE508u, 0x400u}) {
        for (std::uint32_t b = end - 0x400; b < end + 0x400; ++b) wrong += check_magnitude(b, &examples);
    }
    for (const auto& e : examples) ADD_FAILURE() << e;
    EXPECT_EQ(wrong, 0);
}

// Every bit pattern: run with KX590_LONG_TESTS=1 (threads: KX590_TEST_THREADS, else all cores).
TEST(NumberFormat, AgreesWithExactDecimalExpansionOnEveryPattern) {
    const char* long_tests = std::getenv("KX590_LONG_TESTS");
    if (!long_tests || std::string_view(long_tests) != "1") GTEST_SKIP() << "set KX590_LONG_TESTS=1";
    unsigned threads = std::thread::hardware_concurrency();
    if (const char* t = std::getenv("KX590_TEST_THREADS")) threads = static_cast<unsigned>(std::atoi(t));
    threads = std::max(threads, 1u);

    powers_of_two(), powers_of_five();  // built before the threads share them
    const auto start = std::chrono::steady_clock::now();
    constexpr std::uint64_t finite_end = 0x7F800000;  // magnitudes; each call checks both signs
    constexpr std::uint64_t chunk = 1 << 20;
    std::atomic<std::uint64_t> next{0};
    std::atomic<long long> wrong{0};
    std::mutex lock;
    std::vector<std::string> examples;
    auto work = [&] {
        std::vector<std::string> mine;
        long long count = 0;
        for (std::uint64_t from; (from = next.fetch_add(chunk)) < finite_end;) {
            const std::uint64_t to = std::min(from + chunk, finite_end);
            for (std::uint64_t b = from; b < to; ++b) count += check_magnitude(static_cast<std::uint32_t>(b), &mine);
        }
        wrong += count;
        const std::lock_guard guard(lock);
        examples.insert(examples.end(), mine.begin(), mine.end());
    };
    std::vector<std::thread> pool;
    for (unsigned i = 0; i < threads; ++i) pool.emplace_back(work);
    for (auto& t : pool) t.join();
    // Infinities and NaNs of both signs.
    for (std::uint64_t b = finite_end; b < 0x80000000; ++b) {
        for (std::uint32_t pattern : {static_cast<std::uint32_t>(b), static_cast<std::uint32_t>(b) | 0x80000000u}) {
            const std::string want = b == finite_end ? (pattern >> 31 ? "-INF" : " INF") : " NAN";
            wrong += format_number(std::bit_cast<float>(pattern)) != want;
        }
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    std::cout << "all 2^32 patterns on " << threads << " threads: " << took.count() << " s\n";
    RecordProperty("seconds", std::to_string(took.count()));
    for (std::size_t i = 0; i < examples.size() && i < 10; ++i) ADD_FAILURE() << examples[i];
    EXPECT_EQ(wrong.load(), 0);
}

// The characters of a row, trailing blanks removed.
std::string row_text(const TextScreen& screen, int row) {
    std::string text;
    for (int column = 1; column <= screen.width(); ++column) text += static_cast<char>(screen.cell(row, column).character);
    return text.substr(0, text.find_last_not_of(' ') + 1);
}

// A console on the fake platform: print_number goes through its fit rule and line end.
struct PrintNumber : ::testing::Test {
    explicit PrintNumber(HostFacts facts = {}) : fp(facts), console(fp, player) {}
    test::FakePlatform fp;
    TonePlayer player;
    Console console;
    const TextScreen& screen = console.screen();
};

struct PrintNumberRedirected : PrintNumber {
    PrintNumberRedirected() : PrintNumber(HostFacts{{80, 25}, true, false, true}) {}
};

TEST_F(PrintNumber, WrittenAfterTheLabelWithItsBlankThenTheLineEnds) {
    console.locate(5, 1);
    const std::string label(37, 'K');  // a result label, ending by column 38
    console.print_text(label + " ");
    print_number(console, std::bit_cast<float>(0x43BA947Bu));
    EXPECT_EQ(row_text(screen, 5), label + "  373.16");
    EXPECT_EQ(screen.cell(5, 46).character, ' ');  // the trailing blank is written
    EXPECT_EQ(screen.cursor_row(), 6);
    EXPECT_EQ(screen.cursor_column(), 1);
}

TEST_F(PrintNumber, MovesWholeToTheNextRowWhenItDoesNotFit) {
    console.locate(3, 70);
    print_number(console, 12345678.0f);  // 14 bytes with the blank, 11 columns left
    EXPECT_EQ(row_text(screen, 3), "");
    EXPECT_EQ(row_text(screen, 4), " 1.234568E+07");
    EXPECT_EQ(screen.cursor_row(), 5);
    EXPECT_EQ(screen.cursor_column(), 1);
}

TEST_F(PrintNumber, StaysWhenItFitsToTheLastColumn) {
    console.locate(3, 67);
    print_number(console, 12345678.0f);  // columns 67 to 80
    EXPECT_EQ(row_text(screen, 3), std::string(66, ' ') + " 1.234568E+07");
    EXPECT_EQ(screen.cursor_row(), 4);
    EXPECT_EQ(screen.cursor_column(), 1);
}

TEST_F(PrintNumberRedirected, RedirectedOutputGetsTheTextAndALineEnd) {
    print_number(console, -0.5f);
    EXPECT_EQ(fp.stdout_bytes(), "-.5 \r\n");
}

}  // namespace
}  // namespace kx590
