# What a program says of itself with --version: the version from project(VERSION) alone, and
# the commit it was built from. The commit is read at every build (a new commit is a rebuild of
# one small file); the header is rewritten only when its text changes.
set(vt_build_info_dir "${CMAKE_BINARY_DIR}/generated/buildinfo")
set(vt_build_info_header "${vt_build_info_dir}/VtBuildInfoValues.h")
add_custom_target(vt_build_info_values
    COMMAND "${CMAKE_COMMAND}" -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DVERSION=${PROJECT_VERSION}
            -DOUTPUT=${vt_build_info_header} -P "${CMAKE_CURRENT_LIST_DIR}/WriteBuildInfo.cmake"
    BYPRODUCTS "${vt_build_info_header}"
    COMMENT "Reading the build's commit"
    VERBATIM)

add_library(vt_build_info STATIC "${PROJECT_SOURCE_DIR}/Shared/buildinfo/BuildInfo.cpp")
add_dependencies(vt_build_info vt_build_info_values)
target_include_directories(vt_build_info
    PUBLIC "${PROJECT_SOURCE_DIR}/Shared/buildinfo"
    PRIVATE "${vt_build_info_dir}")
target_link_libraries(vt_build_info PRIVATE vt_code_flags)
