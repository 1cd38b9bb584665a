# JUCE is compiled once, into quorbel-juce, which the app, the tests and the benchmarks link.
# All JUCE switches live here.
add_library(quorbel-juce STATIC)
target_link_libraries(quorbel-juce
  PRIVATE
    juce::juce_core juce::juce_events juce::juce_data_structures juce::juce_graphics
    juce::juce_gui_basics juce::juce_gui_extra juce::juce_audio_basics juce::juce_audio_devices
    juce::juce_audio_formats juce::juce_audio_utils juce::juce_audio_processors
    juce::juce_osc
  PUBLIC
    juce::juce_recommended_config_flags
    juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
target_compile_definitions(quorbel-juce PUBLIC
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
# Re-export what the modules need so that our own targets can include <juce_*/juce_*.h>.
target_include_directories(quorbel-juce SYSTEM INTERFACE
  $<TARGET_PROPERTY:quorbel-juce,INCLUDE_DIRECTORIES>)
target_compile_definitions(quorbel-juce INTERFACE
  $<TARGET_PROPERTY:quorbel-juce,COMPILE_DEFINITIONS>)
target_link_libraries(quorbel-juce PUBLIC Threads::Threads ${CMAKE_DL_LIBS})
