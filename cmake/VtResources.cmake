# The face's files: compiled into the plug-in as a resource table, and gathered in one flat
# folder of the build tree (the browser preview site). The list is web/face-files.txt, which
# the tests read too; a file it names that is not there stops the configure step (a missing
# font would make the face silently fall back to other fonts, a missing script break it).

set(VT_FACE_PREVIEW_DIR "${CMAKE_BINARY_DIR}/preview" CACHE INTERNAL "The browser preview site")

set(vt_face_list "${CMAKE_SOURCE_DIR}/web/face-files.txt")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${vt_face_list}")
file(STRINGS "${vt_face_list}" vt_face_lines REGEX "^[^#]")

set(vt_face_copies)
foreach(line IN LISTS vt_face_lines)
    string(REGEX MATCH "^([^ ]+) +([^ ]+)$" matched "${line}")
    if(NOT matched)
        message(FATAL_ERROR "web/face-files.txt: \"${line}\" is not a served name and a path")
    endif()
    set(served "${CMAKE_MATCH_1}")
    set(source "${CMAKE_SOURCE_DIR}/${CMAKE_MATCH_2}")
    if(NOT EXISTS "${source}")
        if(CMAKE_MATCH_2 MATCHES "^node_modules/")
            message(FATAL_ERROR "The face font ${source} is missing: run scripts/bootstrap.sh "
                                "(it installs the npm packages into node_modules)")
        endif()
        message(FATAL_ERROR "The face file ${source} (web/face-files.txt) is missing")
    endif()
    set(copy "${VT_FACE_PREVIEW_DIR}/${served}")
    add_custom_command(OUTPUT "${copy}"
        COMMAND ${CMAKE_COMMAND} -E copy "${source}" "${copy}"
        DEPENDS "${source}"
        VERBATIM)
    list(APPEND vt_face_copies "${copy}")
endforeach()

# A file that left the face must leave the preview site too.
file(GLOB vt_stale_copies "${VT_FACE_PREVIEW_DIR}/*")
foreach(stale IN LISTS vt_stale_copies)
    if(NOT stale IN_LIST vt_face_copies)
        file(REMOVE "${stale}")
    endif()
endforeach()

add_custom_target(vt_preview_site ALL DEPENDS ${vt_face_copies})

add_library(vt_face_resources INTERFACE)
juce_add_binary_data(vt_face_binary NAMESPACE VtFaceData HEADER_NAME VtFaceData.h SOURCES ${vt_face_copies})
target_link_libraries(vt_face_resources INTERFACE vt_face_binary)
