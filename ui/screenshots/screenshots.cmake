# k21_screenshots: the pictures of the help pages (scripts/screenshots runs it).
# Defined once the whole tree is known, since it needs the Qt platform layer.
function(k21_screenshots_target)
  if(NOT K21_WITH_QT OR NOT TARGET k21_platform)
    return()
  endif()
  get_target_property(kind k21_platform TYPE)
  if(kind STREQUAL "INTERFACE_LIBRARY")
    return()
  endif()
  set(dir ${CMAKE_CURRENT_FUNCTION_LIST_DIR})
  qt_add_executable(k21_screenshots ${dir}/main.cpp ${dir}/drawings.cpp ${dir}/drawings.h)
  target_link_libraries(k21_screenshots PRIVATE k21_platform k21_ui k21_display k21_inputs k21_core_testing k21_serial_testing
    Qt6::Widgets Qt6::Gui)
  target_include_directories(k21_screenshots PRIVATE ${PROJECT_SOURCE_DIR})
  set_target_properties(k21_screenshots PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/ui/screenshots)
  k21_warnings(k21_screenshots)
endfunction()
