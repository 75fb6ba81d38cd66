# Build helpers shared by every folder.

# tavrine_area(AREA DIR): adds DIR when it has a CMakeLists.txt and AREA is selected.
function(tavrine_area area dir)
  if(NOT EXISTS ${CMAKE_SOURCE_DIR}/${dir}/CMakeLists.txt)
    return()
  endif()
  if("all" IN_LIST TAVRINE_AREAS OR area IN_LIST TAVRINE_AREAS OR area STREQUAL "platform")
    add_subdirectory(${dir})
  endif()
endfunction()

function(tavrine_area_enabled area out)
  if("all" IN_LIST TAVRINE_AREAS OR area IN_LIST TAVRINE_AREAS OR area STREQUAL "platform")
    set(${out} TRUE PARENT_SCOPE)
  else()
    set(${out} FALSE PARENT_SCOPE)
  endif()
endfunction()

# tavrine_component(TARGET SOURCES ... LIBS ...): a component library (a control or the capture
# component). Built as a module without the "lib" prefix; only the Dll* entry points are exported.
function(tavrine_component target)
  cmake_parse_arguments(C "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${target} MODULE ${C_SOURCES})
  set_target_properties(${target} PROPERTIES PREFIX "" CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  target_link_libraries(${target} PRIVATE ${C_LIBS})
  # Static libraries linked in (gdiplus, md5, cores) stay private to the module as well.
  target_link_options(${target} PRIVATE -Wl,--no-undefined -Wl,--exclude-libs,ALL)
endfunction()

# tavrine_add_test(NAME SOURCES ... LIBS ... LABELS ... [ENV ...] [TIMEOUT s] [SERIAL]):
# one GoogleTest executable, each test case its own CTest test, run offscreen with a private
# registry and app folder (the test main sets those up).
function(tavrine_add_test name)
  # Both tavrine_add_test(foo SOURCES ...) and tavrine_add_test(NAME foo SOURCES ...) are accepted.
  set(args ${ARGN})
  if(name STREQUAL "NAME")
    list(POP_FRONT args name)
  endif()
  cmake_parse_arguments(T "SERIAL" "TIMEOUT" "SOURCES;LIBS;LABELS;ENV" ${args})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE tavrine_test_main ${T_LIBS})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  if(NOT T_LABELS)
    set(T_LABELS unit)
  endif()
  # The test main sets up the offscreen platform, the private registry and the folders itself, so
  # a test binary run by hand behaves as under CTest.
  set(props LABELS "${T_LABELS}" TIMEOUT ${T_TIMEOUT})
  if(T_ENV)
    # One VAR=value pair; lists do not survive test discovery.
    list(APPEND props ENVIRONMENT "${T_ENV}")
  endif()
  if(T_SERIAL)
    list(APPEND props RUN_SERIAL TRUE)
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 PROPERTIES ${props})
endfunction()

# The component libraries the program registers.
set(TAVRINE_COMPONENTS mirovexlib lumivane tessaro pagegrab)

# tavrine_after_components(TARGET... [COMPONENTS lib...]): the targets load component libraries at
# run time (all of TAVRINE_COMPONENTS unless named), so they are built after those that exist.
function(tavrine_after_components)
  cmake_parse_arguments(A "" "" "COMPONENTS" ${ARGN})
  if(NOT A_COMPONENTS)
    set(A_COMPONENTS ${TAVRINE_COMPONENTS})
  endif()
  foreach(component ${A_COMPONENTS})
    if(TARGET ${component})
      foreach(target ${A_UNPARSED_ARGUMENTS})
        add_dependencies(${target} ${component})
      endforeach()
    endif()
  endforeach()
endfunction()
