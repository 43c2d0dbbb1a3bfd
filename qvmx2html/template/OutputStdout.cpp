/*
 * Sends rendered text to std::cout; print goes through write, so NUL bytes pass unchanged.
 */
#include "OutputStdout.h"

#include <iostream>

namespace QV::Template {

void OutputStdout::print(const std::string& text)
{
    write(text.data(), text.size());
}

void OutputStdout::write(const char* data, std::size_t size)
{
    std::cout.write(data, static_cast<std::streamsize>(size));
}

} // namespace QV::Template
