# Helpers for the layer libraries. Each folder of the program is one or more static libraries,
# and their link lines are the architecture (lowest first; each may use only what it links):
#
#   quorbel-records     parser/   packet records and the frame decoder      plain C++, no JUCE
#   quorbel-traffic     parser/   connections, address books, port files    records, juce_core
#   quorbel-capture     capture/  devices, files, the capture thread        traffic, juce_events, libpcap
#   quorbel-engine      audio/    the synthesiser and its queues            records, JUCE audio, STK
#   quorbel-views       views/    animation, graph, text view               records, JUCE GUI
#   quorbel-routing     parser/   PacketParser: decodes and routes frames   traffic, capture, engine, views
#   quorbel-pages       pages/    the App and Settings pages                routing and everything below
#   quorbel-app         app/      window, tabs, resources rule              pages
#
# The programs link the top they need: quorbel (app), quorbel-render (routing), the tests (app,
# render), the benchmarks (routing), the fuzzer (the decoder's sources alone).
option(QUORBEL_WERROR "Treat warnings in Quorbel's own code as errors" OFF)

# Warnings for Quorbel's own targets (JUCE's headers are system headers and stay quiet).
function(quorbel_warnings target)
  target_link_libraries(${target} PRIVATE juce::juce_recommended_warning_flags)
  if(QUORBEL_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# One layer library: the given sources, the project root as include path, the given links.
function(quorbel_layer target)
  cmake_parse_arguments(arg "" "" "SOURCES;LINKS" ${ARGN})
  add_library(${target} STATIC ${arg_SOURCES})
  target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC ${arg_LINKS})
  quorbel_warnings(${target})
endfunction()

# The frame decoder's sources, listed once in parser/decoder-sources.txt for the records library,
# the fuzzer target and scripts/fuzz-decoder.sh.
function(quorbel_decoder_sources out_var)
  file(STRINGS ${CMAKE_SOURCE_DIR}/parser/decoder-sources.txt listed REGEX "^[^#]")
  list(TRANSFORM listed PREPEND ${CMAKE_SOURCE_DIR}/)
  set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
               ${CMAKE_SOURCE_DIR}/parser/decoder-sources.txt)
  set(${out_var} ${listed} PARENT_SCOPE)
endfunction()

# The resources folder beside the executables (see QUORBEL_RESOURCES_OUT).
add_custom_target(quorbel-resources ALL
  COMMAND ${CMAKE_COMMAND} -E make_directory ${QUORBEL_RESOURCES_OUT}
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${CMAKE_SOURCE_DIR}/resources ${QUORBEL_RESOURCES_OUT}
  COMMENT "Copying resources beside the executables")

function(quorbel_executable_output target)
  set_target_properties(${target} PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${QUORBEL_BIN_DIR}
    RUNTIME_OUTPUT_DIRECTORY_DEBUG ${QUORBEL_BIN_DIR}
    RUNTIME_OUTPUT_DIRECTORY_RELEASE ${QUORBEL_BIN_DIR}
    RUNTIME_OUTPUT_DIRECTORY_RELWITHDEBINFO ${QUORBEL_BIN_DIR})
endfunction()
