// The restore list: its order, and every end of the process running it.
#include "host/process_ends.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <exception>

namespace kx590::test {
namespace {

// Each step leaves its letter on standard error, so the order they ran in can be read back.
void silence_step() { [[maybe_unused]] auto n = write(2, "s", 1); }
void wav_step() { [[maybe_unused]] auto n = write(2, "w", 1); }
void output_step() { [[maybe_unused]] auto n = write(2, "o", 1); }
void modes_step() { [[maybe_unused]] auto n = write(2, "m", 1); }

struct TracedSteps {
    TracedSteps() {
        // Put in out of order: the list keeps its own.
        set_restore_step(RestoreStep::terminal_modes, modes_step);
        set_restore_step(RestoreStep::terminal_output, output_step);
        set_restore_step(RestoreStep::finalise_wav, wav_step);
        set_restore_step(RestoreStep::silence_sound, silence_step);
    }
    ~TracedSteps() {
        for (const auto step : {RestoreStep::silence_sound, RestoreStep::finalise_wav, RestoreStep::terminal_output,
                                RestoreStep::terminal_modes})
            set_restore_step(step, nullptr);
    }
};

TEST(ProcessEnds, StepsRunInTheListsOrderAndATakenOutStepIsSkipped) {
    TracedSteps steps;
    testing::internal::CaptureStderr();
    run_restore_steps();
    set_restore_step(RestoreStep::finalise_wav, nullptr);
    run_restore_steps();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "swomsom");
}

volatile bool deep_enough = false;

int overflow_the_stack(int depth) {
    volatile char page[4096];
    page[0] = static_cast<char>(depth);
    if (deep_enough) return page[0];
    return overflow_the_stack(depth + 1) + page[0];
}

// Each end in a process of its own: the steps run once, in order, and the process ends as that
// end would have ended it without them.
TEST(ProcessEnds, EveryEndRunsTheSteps) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto in_process = [](auto end) {
        const rlimit no_core{0, 0};
        setrlimit(RLIMIT_CORE, &no_core);
        ProcessEnds ends;
        TracedSteps steps;
        end();
    };
    EXPECT_EXIT(in_process([] { raise(SIGTERM); }), testing::KilledBySignal(SIGTERM), "^swom$");
    EXPECT_EXIT(in_process([] { raise(SIGHUP); }), testing::KilledBySignal(SIGHUP), "^swom$");
    EXPECT_EXIT(in_process([] { die_of(SIGHUP); }), testing::KilledBySignal(SIGHUP), "^swom$");
    EXPECT_EXIT(in_process([] {
                    volatile std::uintptr_t nowhere = 0;
                    *reinterpret_cast<volatile int*>(nowhere) = 1;
                }),
                testing::KilledBySignal(SIGSEGV), "^swom$");
    EXPECT_EXIT(in_process([] { overflow_the_stack(0); }), testing::KilledBySignal(SIGSEGV), "^swom$");
    // The terminate handler runs them, then abort's own handler finds nothing more to do.
    EXPECT_EXIT(in_process([] { std::terminate(); }), testing::KilledBySignal(SIGABRT), "swom");
    EXPECT_EXIT(in_process([] { std::exit(3); }), testing::ExitedWithCode(3), "^swom$");
}

// A signal the parent set to be ignored (nohup, a background job) stays ignored, a real-time
// one too; the others still end the program through the steps.
TEST(ProcessEnds, SignalsIgnoredAtTheStartStayIgnored) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto ignoring = [](int ignored, int ending) {
        signal(ignored, SIG_IGN);
        ProcessEnds ends;
        TracedSteps steps;
        raise(ignored);
        [[maybe_unused]] auto n = write(2, "-", 1);
        raise(ending);
    };
    EXPECT_EXIT(ignoring(SIGHUP, SIGTERM), testing::KilledBySignal(SIGTERM), "^-swom$");
    EXPECT_EXIT(ignoring(SIGRTMIN + 3, SIGHUP), testing::KilledBySignal(SIGHUP), "^-swom$");
}

}  // namespace
}  // namespace kx590::test
