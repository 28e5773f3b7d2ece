// --convert's standard streams on Windows: the process's handles, a console or a pipe or file.
#pragma once

#include <cstdint>

#include "native/convert_mode.hpp"

namespace kx590 {

class WindowsConversionStreams final : public ConversionStreams {
public:
    std::optional<std::size_t> read_input(char* buffer, std::size_t size) override;
    bool write_output(std::string_view bytes) override;
    void write_error(std::string_view bytes) override;
    std::string failure() const override;

private:
    std::uint32_t error_ = 0;
};

}  // namespace kx590
