# Static analysis of the project's own code with cppcheck, as the ctest entry "lint.cppcheck".
#
# It reads the compile database of this build (the same sources, include paths and
# definitions the compiler sees; every source in it is ours) and fails on any finding not
# suppressed inline or in cppcheck-suppressions.txt. Third-party headers are left out.

find_program(QV_CPPCHECK cppcheck)

# The database is written at configure time, so the test needs no build.
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)

function(qv_add_cppcheck_test)
  if(NOT QV_CPPCHECK OR NOT QV_BUILD_TESTS)
    return()
  endif()
  add_test(NAME lint.cppcheck
           COMMAND ${QV_CPPCHECK}
                   --project=${CMAKE_BINARY_DIR}/compile_commands.json
                   --std=c++20
                   --library=posix --library=qt --library=boost --library=googletest
                   --enable=warning,style,performance,portability
                   --inline-suppr
                   --suppressions-list=${CMAKE_CURRENT_FUNCTION_LIST_DIR}/cppcheck-suppressions.txt
                   --error-exitcode=1 --quiet -j2)
  set_tests_properties(lint.cppcheck PROPERTIES LABELS lint TIMEOUT 600)
endfunction()
