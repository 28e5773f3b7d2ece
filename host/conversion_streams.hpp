// --convert's standard streams on a POSIX host: the descriptors themselves, no stdio buffer.
// SIGTERM, SIGINT and SIGHUP end the run between whole lines: what was computed is written,
// then the process dies of the signal.
#pragma once

#include <span>

#include "native/convert_mode.hpp"

namespace kx590 {

class PosixConversionStreams final : public ConversionStreams {
public:
    // Takes the end signals (those not ignored) for the run's time.
    PosixConversionStreams();
    ~PosixConversionStreams();
    PosixConversionStreams(const PosixConversionStreams&) = delete;
    PosixConversionStreams& operator=(const PosixConversionStreams&) = delete;

    std::optional<std::size_t> read_input(char* buffer, std::size_t size) override;
    bool write_output(std::string_view bytes) override;
    void write_error(std::string_view bytes) override;
    std::string failure() const override;
    bool ending() const override;

    // The signal that ended the run, or 0.
    int end_signal() const;

private:
    int error_ = 0;
};

// For main: the conversions, and the death by the end signal that stopped them, if one did.
int convert_on_posix(std::span<const char* const> arguments, const Settings& settings);

}  // namespace kx590
