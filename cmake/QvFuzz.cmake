# Fuzz targets. Each one is a libFuzzer program (clang, QV_BUILD_FUZZERS=ON, ASan and UBSan)
# and, in the ordinary test build, a replay of its seed corpus through the shared replay main.

set(QV_FUZZ_SANITIZERS -fsanitize=address,undefined -fno-sanitize-recover=undefined)

if(QV_BUILD_FUZZERS AND NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "QV_BUILD_FUZZERS needs clang (configure with CC=clang CXX=clang++)")
endif()

# Lets the fuzzers see coverage and sanitizer faults inside a library they link.
function(qv_fuzz_instrument target)
  if(QV_BUILD_FUZZERS)
    target_compile_options(${target} PRIVATE -fsanitize=fuzzer-no-link ${QV_FUZZ_SANITIZERS})
    target_link_options(${target} INTERFACE ${QV_FUZZ_SANITIZERS})
  endif()
endfunction()

# qv_fuzz_target(<name> PREFIX <ctest prefix> CORPUS <dir> SOURCES <files...> LIBRARIES <libs...> [DEFINITIONS <defs...>])
# builds <name>_fuzzer (fuzz build) and <name>_fuzz_replay with the test <prefix>.<name>_fuzz_corpus_replay.
function(qv_fuzz_target name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "PREFIX;CORPUS" "SOURCES;LIBRARIES;DEFINITIONS")
  if(QV_BUILD_FUZZERS)
    add_executable(${name}_fuzzer ${arg_SOURCES})
    target_link_libraries(${name}_fuzzer PRIVATE ${arg_LIBRARIES})
    target_compile_definitions(${name}_fuzzer PRIVATE ${arg_DEFINITIONS})
    target_include_directories(${name}_fuzzer PRIVATE ${PROJECT_SOURCE_DIR}/testing)
    target_compile_options(${name}_fuzzer PRIVATE -fsanitize=fuzzer ${QV_FUZZ_SANITIZERS})
    target_link_options(${name}_fuzzer PRIVATE -fsanitize=fuzzer ${QV_FUZZ_SANITIZERS})
  endif()
  if(QV_BUILD_TESTS)
    add_executable(${name}_fuzz_replay ${arg_SOURCES} ${PROJECT_SOURCE_DIR}/testing/FuzzReplayMain.cpp)
    target_link_libraries(${name}_fuzz_replay PRIVATE ${arg_LIBRARIES})
    target_compile_definitions(${name}_fuzz_replay PRIVATE ${arg_DEFINITIONS})
    target_include_directories(${name}_fuzz_replay PRIVATE ${PROJECT_SOURCE_DIR}/testing)
    add_test(NAME ${arg_PREFIX}.${name}_fuzz_corpus_replay COMMAND ${name}_fuzz_replay ${arg_CORPUS})
    set_tests_properties(${arg_PREFIX}.${name}_fuzz_corpus_replay PROPERTIES LABELS fuzz)
  endif()
endfunction()
