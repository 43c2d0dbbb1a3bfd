#include "OutputStdout.h"

#include <iostream>

namespace QV::Template {

void OutputStdout::print(const std::string& text)
{
    std::cout.write(text.data(), static_cast<std::streamsize>(text.size()));
}

} // namespace QV::Template
