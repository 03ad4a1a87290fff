# cmake -DSOURCE_DIR=... -DVERSION=... -DOUTPUT=... -P WriteBuildInfo.cmake
# The commit is the checkout's HEAD, marked "-modified" when tracked files differ from it;
# a tree without git (an unpacked archive) says "unknown".
set(commit "unknown")
find_package(Git QUIET)
if(GIT_FOUND)
    execute_process(COMMAND "${GIT_EXECUTABLE}" -C "${SOURCE_DIR}" rev-parse --short=12 HEAD
                    OUTPUT_VARIABLE head RESULT_VARIABLE failed OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(NOT failed AND head)
        set(commit "${head}")
        execute_process(COMMAND "${GIT_EXECUTABLE}" -C "${SOURCE_DIR}" diff --quiet HEAD --
                        RESULT_VARIABLE modified ERROR_QUIET)
        if(modified)
            string(APPEND commit "-modified")
        endif()
    endif()
endif()

set(text "// Written by the build (cmake/WriteBuildInfo.cmake); not kept in the source tree.\n#pragma once\n#define VT_BUILD_VERSION \"${VERSION}\"\n#define VT_BUILD_COMMIT \"${commit}\"\n")
# Rewritten only when different, so an unchanged commit recompiles nothing.
if(EXISTS "${OUTPUT}")
    file(READ "${OUTPUT}" old)
endif()
if(NOT old STREQUAL text)
    file(WRITE "${OUTPUT}" "${text}")
endif()
