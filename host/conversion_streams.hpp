// --convert's standard streams on a POSIX host: the descriptors themselves, no stdio buffer.
#pragma once

#include "native/convert_mode.hpp"

namespace kx590 {

class PosixConversionStreams final : public ConversionStreams {
public:
    std::optional<std::size_t> read_input(char* buffer, std::size_t size) override;
    bool write_output(std::string_view bytes) override;
    void write_error(std::string_view bytes) override;
    std::string failure() const override;

private:
    int error_ = 0;
};

}  // namespace kx590
