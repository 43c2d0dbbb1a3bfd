#pragma once

#include "Output.h"

namespace QV::Template {

/// Writes rendered text to the process's standard output stream.
class OutputStdout : public Output {
public:
    void print(const std::string& text) override;
    void write(const char* data, std::size_t size) override;
};

} // namespace QV::Template
