// The numbers of one conversion: a typed text read, stored, converted and formatted, on each
// arithmetic engine, and each of the three parts alone.
#include <array>
#include <bit>
#include <cstdint>
#include <string>
#include <string_view>

#include "console/number_format.hpp"
#include "console/number_parser.hpp"
#include "converter/conversions.hpp"
#include "runtime/arithmetic.hpp"

namespace {

using namespace kx590;

// What people type, from plain whole numbers to long fractions and exponents.
constexpr std::array<std::string_view, 16> typed = {
    "36.6", "-40", "100", "98.6", "273.16", "0", "-459.67", "1234.5678",
    "0.001", "1e-10", "3.4E+38", "12345678", "-273.15", "451", "37.777777", "6.02e23",
};

// One whole conversion as the dialogue does it; returns the length of the result text.
std::size_t one_conversion(const Arithmetic& a, std::string_view text, int number) {
    const float t = store_single(a, parse_number(a, text));
    // 3.4E+38 overflows the enlarging entries; take the shrinking one for it.
    if (t > 1e38f) number = 3;
    return format_number(convert_temperature(a, number, t)).size();
}

const Arithmetic& engine(bool software) { return arithmetic_engine(software); }

}  // namespace

#if __has_include(<benchmark/benchmark.h>)
#include <benchmark/benchmark.h>

namespace {

void parse_convert_format(benchmark::State& state) {
    const Arithmetic& a = engine(state.range(0) != 0);
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(one_conversion(a, typed[i % typed.size()], static_cast<int>(i % 12) + 1));
        ++i;
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(std::string(a.name()));
}

void parse_only(benchmark::State& state) {
    const Arithmetic& a = engine(state.range(0) != 0);
    std::size_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(parse_number(a, typed[i++ % typed.size()]));
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(std::string(a.name()));
}

void convert_only(benchmark::State& state) {
    const Arithmetic& a = engine(state.range(0) != 0);
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(convert_temperature(a, static_cast<int>(i % 12) + 1, 36.6f + static_cast<float>(i % 64)));
        ++i;
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(std::string(a.name()));
}

void format_only(benchmark::State& state) {
    std::uint32_t bits = 0x3F800000;
    for (auto _ : state) {
        benchmark::DoNotOptimize(format_number(std::bit_cast<float>(bits)));
        bits = bits * 1664525u + 1013904223u;  // any finite pattern, mostly
        if ((bits & 0x7F800000) == 0x7F800000) bits ^= 0x40000000;
    }
    state.SetItemsProcessed(state.iterations());
}

// Argument 1: the software engine; 0: the hardware engine where the host has one.
BENCHMARK(parse_convert_format)->Arg(1)->Arg(0);
BENCHMARK(parse_only)->Arg(1)->Arg(0);
BENCHMARK(convert_only)->Arg(1)->Arg(0);
BENCHMARK(format_only);

}  // namespace

BENCHMARK_MAIN();

#else
#include <chrono>
#include <iostream>

// Without Google Benchmark: a plain timed loop of the whole conversion.
int main() {
    for (bool software : {true, false}) {
        const Arithmetic& a = engine(software);
        constexpr int rounds = 1000000;
        std::size_t bytes = 0;
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < rounds; ++i) bytes += one_conversion(a, typed[static_cast<std::size_t>(i) % typed.size()], i % 12 + 1);
        const std::chrono::duration<double, std::nano> took = std::chrono::steady_clock::now() - start;
        std::cout << "parse + convert + format, " << a.name() << ": " << took.count() / rounds << " ns per value ("
                  << bytes << " bytes)\n";
    }
}
#endif
