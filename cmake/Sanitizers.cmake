# One cache option chooses the sanitizer for every target, JUCE included, so that
# instrumented and uninstrumented code never mix in one binary.
if(QUORBEL_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
elseif(QUORBEL_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(NOT QUORBEL_SANITIZE STREQUAL "")
  message(FATAL_ERROR "QUORBEL_SANITIZE must be empty, 'address' or 'thread', not '${QUORBEL_SANITIZE}'")
endif()
