// qvmx2html for tests only: sets the payload settings the real program never changes, from
// the environment, then runs exactly the real program's driver.
//   QV_TEST_E_FLAG         0 (Base64) or 1 (Base-122)
//   QV_TEST_CHUNKS         the number of chunks (iNoofChunk); 0 or less keeps 20 MiB chunks
//   QV_TEST_TEMPLATE_NAME  another template file name (reaches the template-name check)
//   QV_TEST_READ_FAILS_AT  reading the model fails (EIO) once it would pass this byte offset

#include "DriverSettings.h"
#include "FileHelpers.h"
#include "Payload.h"
#include "QVMX2HTML.h"
#include "RunLog.h"
#include "StringHelpers.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace {

template <typename Integer = std::int32_t>
std::optional<Integer> intFromEnv(const char* name)
{
    const char* text = std::getenv(name);
    if (!text)
        return std::nullopt;
    Integer value = 0;
    const char* end = text + std::strlen(text);
    const auto [ptr, error] = std::from_chars(text, end, value);
    if (error != std::errc() || ptr != end || ptr == text) {
        std::fprintf(stderr, "qvmx2html_testdrive: %s is not an integer: %s\n", name, text);
        std::exit(2);
    }
    return value;
}

} // namespace

int main(int argc, char* argv[])
{
    if (const auto flag = intFromEnv("QV_TEST_E_FLAG")) {
        if (*flag != 0 && *flag != 1) {
            std::fprintf(stderr, "qvmx2html_testdrive: QV_TEST_E_FLAG must be 0 or 1\n");
            return 2;
        }
        e_flag = *flag;
    }
    if (const auto chunks = intFromEnv("QV_TEST_CHUNKS"))
        iNoofChunk = *chunks;
    if (const auto offset = intFromEnv<std::uint64_t>("QV_TEST_READ_FAILS_AT"))
        ModelFile::failReadsPast(*offset);
    if (const char* name = std::getenv("QV_TEST_TEMPLATE_NAME"))
        sTemplateFileName = encodeString(name, kCodePage);
    return qvmx2htmlMain(argc, argv);
}
