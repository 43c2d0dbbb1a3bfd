# Compiler warnings for the project's own code, kept in one place.
#
# qv_warnings carries the flags; qv_apply_warnings() links it into every compiled target
# defined in the given folder and below, so a target added later is covered without extra code.
# Third-party headers (Qt, libharu, Boost, GoogleTest, Google Benchmark, qpdf) come in as
# system includes and do not trip these flags.

option(QV_WERROR "Treat compiler warnings in the project's own code as errors" ON)

add_library(qv_warnings INTERFACE)
target_compile_options(qv_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wconversion -Wsign-conversion
  $<$<BOOL:${QV_WERROR}>:-Werror>)
if(QV_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  # The sanitizers' instrumentation makes g++ 12 see uninitialised reads inside libstdc++'s
  # std::regex and std::function that are not there; the plain build keeps the check.
  target_compile_options(qv_warnings INTERFACE -Wno-maybe-uninitialized)
endif()

function(qv_apply_warnings dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
      target_link_libraries(${target} PRIVATE qv_warnings)
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir IN LISTS subdirs)
    qv_apply_warnings(${subdir})
  endforeach()
endfunction()
