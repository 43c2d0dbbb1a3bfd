# Compiler warnings for the project's own code, set once for every target of the project.
# Third-party headers (Qt, libharu, Boost, GoogleTest, Google Benchmark, qpdf) come in as
# system includes and do not trip these flags.

option(QV_WERROR "Treat compiler warnings in the project's own code as errors" ON)

add_compile_options(
  -Wall -Wextra -Wpedantic -Wconversion -Wsign-conversion
  $<$<BOOL:${QV_WERROR}>:-Werror>)
if(QV_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  # The sanitizers' instrumentation makes g++ 12 see uninitialised reads inside libstdc++'s
  # std::regex and std::function that are not there; the plain build keeps the check.
  add_compile_options(-Wno-maybe-uninitialized)
endif()
