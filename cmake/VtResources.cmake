# The face's files: compiled into the plug-in as a resource table, and gathered in one flat
# folder of the build tree (the browser preview site). Of the face's own files only those
# that exist are taken, so a face file added later needs no code change, only this configure
# step (which re-runs by itself when one of the source folders changes). The fonts come from
# npm packages and must be there: without them the face would silently fall back to other
# fonts.

set(VT_FACE_PREVIEW_DIR "${CMAKE_BINARY_DIR}/preview" CACHE INTERNAL "The browser preview site")

set(vt_fontsource "${CMAKE_SOURCE_DIR}/node_modules/@fontsource")

# Served name, then where it comes from.
set(vt_face_files
    "vantrel.js|Shared/web/vantrel.js"
    "vt-host.js|Shared/web/vt-host.js"
    "vt-window.js|Shared/web/vt-window.js"
    "vantrel-audio.js|Shared/web/vantrel-audio.js"
    "vantrel-worklet.js|Shared/web/vantrel-worklet.js"
    "vt-lite.js|Shared/web/vt-lite.js"
    "vt-lite.css|Shared/web/vt-lite.css"
    "index.html|web/index.html"
    "gate-lite.js|web/gate-lite.js"
    "gate-lite.css|web/gate-lite.css"
    "gate-dsp.js|web/gate-dsp.js"
    "Italiana-n400.woff2|node_modules/@fontsource/italiana/files/italiana-latin-400-normal.woff2"
    "Montserrat-n400.woff2|node_modules/@fontsource/montserrat/files/montserrat-latin-400-normal.woff2"
    "Montserrat-n500.woff2|node_modules/@fontsource/montserrat/files/montserrat-latin-500-normal.woff2"
    "Montserrat-n600.woff2|node_modules/@fontsource/montserrat/files/montserrat-latin-600-normal.woff2")

foreach(folder "${CMAKE_SOURCE_DIR}/Shared/web" "${CMAKE_SOURCE_DIR}/web" "${CMAKE_SOURCE_DIR}/node_modules"
               "${vt_fontsource}/italiana/files" "${vt_fontsource}/montserrat/files")
    if(EXISTS "${folder}")
        set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${folder}")
    endif()
endforeach()

set(vt_face_copies)
foreach(entry IN LISTS vt_face_files)
    string(REPLACE "|" ";" parts "${entry}")
    list(GET parts 0 served)
    list(GET parts 1 source)
    set(required OFF)
    if(source MATCHES "^node_modules/")
        set(required ON)
    endif()
    set(source "${CMAKE_SOURCE_DIR}/${source}")
    if(required AND NOT EXISTS "${source}")
        message(FATAL_ERROR "The face font ${source} is missing: run scripts/bootstrap.sh "
                            "(it installs the npm packages into node_modules)")
    endif()
    if(EXISTS "${source}")
        set(copy "${VT_FACE_PREVIEW_DIR}/${served}")
        add_custom_command(OUTPUT "${copy}"
            COMMAND ${CMAKE_COMMAND} -E copy "${source}" "${copy}"
            DEPENDS "${source}"
            VERBATIM)
        list(APPEND vt_face_copies "${copy}")
    endif()
endforeach()

# A file that left the face must leave the preview site too.
file(GLOB vt_stale_copies "${VT_FACE_PREVIEW_DIR}/*")
foreach(stale IN LISTS vt_stale_copies)
    if(NOT stale IN_LIST vt_face_copies)
        file(REMOVE "${stale}")
    endif()
endforeach()

add_custom_target(vt_preview_site ALL DEPENDS ${vt_face_copies})

# The plug-in links vt_face_resources; with no face file at all the table is simply empty.
add_library(vt_face_resources INTERFACE)
list(LENGTH vt_face_copies vt_face_count)
if(vt_face_count GREATER 0)
    juce_add_binary_data(vt_face_binary NAMESPACE VtFaceData HEADER_NAME VtFaceData.h SOURCES ${vt_face_copies})
    target_link_libraries(vt_face_resources INTERFACE vt_face_binary)
    target_compile_definitions(vt_face_resources INTERFACE VT_HAVE_FACE_DATA=1)
endif()
