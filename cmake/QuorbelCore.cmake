# quorbel-core: every layer of the program except the entry point, shared by the window
# program, the headless renderer, the tests and the benchmarks.
option(QUORBEL_WERROR "Treat warnings in Quorbel's own code as errors" OFF)

set(QUORBEL_LAYERS app capture parser audio views pages)
set(QUORBEL_CORE_SOURCES)
foreach(layer IN LISTS QUORBEL_LAYERS)
  file(GLOB layer_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${layer}/*.cpp)
  list(APPEND QUORBEL_CORE_SOURCES ${layer_sources})
endforeach()
list(FILTER QUORBEL_CORE_SOURCES EXCLUDE REGEX "/app/Main\\.cpp$")

add_library(quorbel-core STATIC ${QUORBEL_CORE_SOURCES})
target_include_directories(quorbel-core PUBLIC ${CMAKE_SOURCE_DIR} SYSTEM PUBLIC ${STK_INCLUDE_DIR} ${PCAP_INCLUDE_DIR})
target_link_libraries(quorbel-core
  PUBLIC quorbel-juce ${STK_LIBRARY} ${PCAP_LIBRARY}
  PRIVATE juce::juce_recommended_warning_flags)

# Warnings for Quorbel's own targets (JUCE's headers are system headers and stay quiet).
function(quorbel_warnings target)
  target_link_libraries(${target} PRIVATE juce::juce_recommended_warning_flags)
  if(QUORBEL_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
quorbel_warnings(quorbel-core)

# The resources folder beside the executables (see QUORBEL_RESOURCES_OUT).
add_custom_target(quorbel-resources ALL
  COMMAND ${CMAKE_COMMAND} -E make_directory ${QUORBEL_RESOURCES_OUT}
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${CMAKE_SOURCE_DIR}/resources ${QUORBEL_RESOURCES_OUT}
  COMMENT "Copying resources beside the executables")
add_dependencies(quorbel-core quorbel-resources)

function(quorbel_executable_output target)
  set_target_properties(${target} PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${QUORBEL_BIN_DIR}
    RUNTIME_OUTPUT_DIRECTORY_DEBUG ${QUORBEL_BIN_DIR}
    RUNTIME_OUTPUT_DIRECTORY_RELEASE ${QUORBEL_BIN_DIR}
    RUNTIME_OUTPUT_DIRECTORY_RELWITHDEBINFO ${QUORBEL_BIN_DIR})
endfunction()
