# Every framework switch in one place; all of the project's JUCE targets link this.
add_library(vt_juce_config INTERFACE)
target_compile_definitions(vt_juce_config INTERFACE
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_USE_CURL=0
    JUCE_USE_FLAC=0
    JUCE_USE_OGGVORBIS=0
    JUCE_USE_MP3AUDIOFORMAT=0
    JUCE_WEB_BROWSER=1
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_STRICT_REFCOUNTEDPOINTER=1
    JUCE_SILENCE_XCODE_15_LINKER_WARNING=1)
if(WIN32)
    target_compile_definitions(vt_juce_config INTERFACE JUCE_USE_WIN_WEBVIEW2_WITH_STATIC_LINKING=1)
endif()
# JACK beside ALSA on Linux. JUCE opens libjack at run time (libjack.so.0 first), so the
# program still starts without JACK and then offers ALSA alone.
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
    target_compile_definitions(vt_juce_config INTERFACE JUCE_JACK=1)
endif()

# The project's own sources: warnings on, and no fused multiply-add, so the engine gives
# the same samples on every build and compiler.
add_library(vt_code_flags INTERFACE)
if(MSVC)
    target_compile_options(vt_code_flags INTERFACE /fp:precise)
else()
    target_compile_options(vt_code_flags INTERFACE -ffp-contract=off -Wall -Wextra)
endif()
