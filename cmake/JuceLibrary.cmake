# JUCE is compiled once, in three static libraries cut along what the layers may use:
#   quorbel-juce-core    juce_core: strings, files, threads, addresses (the parser's bookkeeping)
#   quorbel-juce-events  + juce_events: the message loop, timers, async updates (capture)
#   quorbel-juce         + the GUI, audio and OSC modules (engine, views, pages, the programs)
# Each library links the one above it. All JUCE switches live here, on quorbel-juce-core, so
# every module and every layer sees the same ones.

# Compiles the given JUCE modules into one static library. Their sources are taken away from the
# module targets afterwards, so that a library linking a module later for its headers (the
# modules depend on one another) never compiles one again.
function(quorbel_juce_library target)
  cmake_parse_arguments(arg "" "" "MODULES;LINKS" ${ARGN})
  add_library(${target} STATIC)
  foreach(module IN LISTS arg_MODULES)
    get_target_property(module_sources ${module} INTERFACE_SOURCES)
    target_sources(${target} PRIVATE ${module_sources})
    set_property(TARGET ${module} PROPERTY INTERFACE_SOURCES "")
    target_link_libraries(${target} PRIVATE juce::${module})
  endforeach()
  target_link_libraries(${target} PUBLIC juce::juce_recommended_config_flags ${arg_LINKS})
  # Re-export what the modules need so that our own targets can include <juce_*/juce_*.h>,
  # as system headers (JUCE's own warnings stay quiet).
  target_include_directories(${target} SYSTEM INTERFACE $<TARGET_PROPERTY:${target},INCLUDE_DIRECTORIES>)
  target_compile_definitions(${target} INTERFACE $<TARGET_PROPERTY:${target},COMPILE_DEFINITIONS>)
endfunction()

quorbel_juce_library(quorbel-juce-core MODULES juce_core LINKS Threads::Threads ${CMAKE_DL_LIBS})
target_compile_definitions(quorbel-juce-core PUBLIC
  JUCE_WEB_BROWSER=0
  JUCE_USE_CURL=0
  JUCE_USE_FLAC=0
  JUCE_USE_OGGVORBIS=0
  JUCE_USE_MP3AUDIOFORMAT=0
  JUCE_USE_LAME_AUDIO_FORMAT=0
  JUCE_PLUGINHOST_VST3=0
  JUCE_PLUGINHOST_LADSPA=0
  JUCE_PLUGINHOST_LV2=0
  JUCE_ALSA=1
  JUCE_JACK=1
  JUCE_JACK_CLIENT_NAME="Quorbel"
  JUCE_MODAL_LOOPS_PERMITTED=1
  JUCE_DISPLAY_SPLASH_SCREEN=0
  JUCE_REPORT_APP_USAGE=0
  JUCE_STANDALONE_APPLICATION=1
  JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1)

quorbel_juce_library(quorbel-juce-events MODULES juce_events LINKS quorbel-juce-core)

quorbel_juce_library(quorbel-juce
  MODULES
    juce_data_structures juce_graphics juce_gui_basics juce_gui_extra juce_audio_basics
    juce_audio_devices juce_audio_formats juce_audio_utils juce_audio_processors juce_osc
  LINKS quorbel-juce-events juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
