# Build rules shared by every target, the subsystem libraries and the test suites.

set(CORVANE_SOURCE_ROOT ${PROJECT_SOURCE_DIR})

function(corvane_apply_build_rules target)
    target_compile_definitions(${target} PRIVATE
        QT_NO_CAST_FROM_ASCII
        QT_NO_CAST_TO_ASCII
        QT_NO_URL_CAST_FROM_STRING
        QT_NO_NARROWING_CONVERSIONS_IN_CONNECT
        QT_NO_KEYWORDS
        QT_USE_QSTRINGBUILDER)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Winvalid-pch)
endfunction()

# One precompiled header for every target: the Qt, QCoro and std headers nearly all files use.
add_library(corvane_pch STATIC ${CMAKE_CURRENT_LIST_DIR}/pch/PchAnchor.cpp)
target_link_libraries(corvane_pch PUBLIC
    Qt6::Core Qt6::Gui Qt6::Network Qt6::Concurrent Qt6::DBus QCoro6::Core QCoro6::Network)
corvane_apply_build_rules(corvane_pch)
target_precompile_headers(corvane_pch PRIVATE ${CMAKE_CURRENT_LIST_DIR}/pch/CorvanePch.h)

# Globbed sources: when a folder gains or loses a file, moc must scan the target again on an
# incremental build (its depfile only knows the files it saw), so its timestamp goes.
function(corvane_rescan_moc_on target sources)
    set(record ${CMAKE_CURRENT_BINARY_DIR}/${target}_sources.txt)
    set(previous "")
    if(EXISTS ${record})
        file(READ ${record} previous)
    endif()
    if(NOT previous STREQUAL "${sources}")
        file(WRITE ${record} "${sources}")
        file(REMOVE ${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/timestamp)
    endif()
endfunction()

function(corvane_use_pch target)
    target_precompile_headers(${target} REUSE_FROM corvane_pch)
endfunction()

# The tier of a subsystem in CORVANE_SUBSYSTEMS: model, view or root; empty when it is not listed.
function(corvane_subsystem_tier name result)
    if(name IN_LIST CORVANE_MODEL_SUBSYSTEMS)
        set(${result} model PARENT_SCOPE)
    elseif(name IN_LIST CORVANE_VIEW_SUBSYSTEMS)
        set(${result} view PARENT_SCOPE)
    elseif(name IN_LIST CORVANE_ROOT_SUBSYSTEMS)
        set(${result} root PARENT_SCOPE)
    else()
        set(${result} "" PARENT_SCOPE)
    endif()
endfunction()

# Refuses, at configure time, every arrow that does not point down the subsystem list: a
# dependency listed after the subsystem (or not listed), a model-side subsystem on a widget one
# or on Widgets itself, and a dependency that is not built.
function(corvane_check_arrows name widgets dependencies libs)
    corvane_subsystem_tier(${name} tier)
    if(NOT tier)
        message(FATAL_ERROR "Subsystem ${name} is not in CORVANE_SUBSYSTEMS (CMakeLists.txt)")
    endif()
    if(tier STREQUAL "model" AND (widgets OR "Qt6::Widgets" IN_LIST libs OR "Qt6::Svg" IN_LIST libs))
        message(FATAL_ERROR "Subsystem ${name} is on the model side and may not use Qt Widgets")
    endif()
    list(FIND CORVANE_SUBSYSTEMS ${name} position)
    foreach(dependency IN LISTS dependencies)
        corvane_subsystem_tier(${dependency} dependencyTier)
        list(FIND CORVANE_SUBSYSTEMS "${dependency}" dependencyPosition)
        if(NOT dependencyTier)
            message(FATAL_ERROR "Subsystem ${name} depends on ${dependency}, which is not a subsystem")
        elseif(tier STREQUAL "model" AND NOT dependencyTier STREQUAL "model")
            message(FATAL_ERROR "Subsystem ${name} is on the model side but depends on ${dependency}, "
                                "a ${dependencyTier}-tier subsystem")
        elseif(dependencyPosition GREATER_EQUAL position)
            message(FATAL_ERROR "Subsystem ${name} depends on ${dependency}, which is listed after it: "
                                "dependencies point down the subsystem list only")
        elseif(NOT TARGET corvane_${dependency})
            message(FATAL_ERROR "Subsystem ${name} depends on ${dependency}, which is not built "
                                "(its folder has no sources)")
        endif()
    endforeach()
endfunction()

# Refuses a source that includes a header of a subsystem that is not among the dependencies (direct
# or through another dependency), or of another subsystem's private detail/ folder.
function(corvane_check_includes name sources reachable)
    foreach(source IN LISTS sources)
        if(NOT source MATCHES "\\.(h|cpp)$")
            continue()
        endif()
        file(STRINGS ${source} includes REGEX "^#include \"[a-z]+/")
        foreach(include IN LISTS includes)
            string(REGEX MATCH "^#include \"([a-z]+)/([^\"]*)" match "${include}")
            set(folder ${CMAKE_MATCH_1})
            set(path ${CMAKE_MATCH_2})
            if(folder STREQUAL name OR NOT folder IN_LIST CORVANE_SUBSYSTEMS)
                continue()
            endif()
            file(RELATIVE_PATH shown ${CORVANE_SOURCE_ROOT} ${source})
            if(path MATCHES "^detail/")
                message(FATAL_ERROR "${shown} includes ${folder}/${path}: a detail/ folder is private to its subsystem")
            elseif(NOT folder IN_LIST reachable)
                message(FATAL_ERROR "${shown} includes ${folder}/${path}, but ${name} does not depend on ${folder}")
            endif()
        endforeach()
    endforeach()
endfunction()

# app_add_subsystem(NAME [WIDGETS] [DEPENDS subsystem...] [LIBS extra...])
# A static library of every source in CorvaneMac/NAME (and its detail/ folder), named corvane_NAME.
# Dependencies point down the subsystem list only, model-side subsystems leave out WIDGETS, and a
# source includes headers of NAME's own dependencies only; the configure step fails otherwise.
function(app_add_subsystem name)
    cmake_parse_arguments(ARG "WIDGETS" "" "DEPENDS;LIBS" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS
        ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h
        ${CMAKE_CURRENT_SOURCE_DIR}/detail/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/detail/*.h
        ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
    if(NOT sources)
        return()
    endif()
    corvane_check_arrows(${name} "${ARG_WIDGETS}" "${ARG_DEPENDS}" "${ARG_LIBS}")
    # What this subsystem reaches: its dependencies and everything they reach.
    set(reachable ${ARG_DEPENDS})
    foreach(dependency IN LISTS ARG_DEPENDS)
        get_property(through GLOBAL PROPERTY CORVANE_REACHES_${dependency})
        list(APPEND reachable ${through})
    endforeach()
    list(REMOVE_DUPLICATES reachable)
    set_property(GLOBAL PROPERTY CORVANE_REACHES_${name} ${reachable})
    corvane_check_includes(${name} "${sources}" "${reachable}")

    set(target corvane_${name})
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC ${CORVANE_SOURCE_ROOT}/CorvaneMac)
    target_link_libraries(${target} PUBLIC
        Qt6::Core Qt6::Gui Qt6::Network Qt6::Concurrent Qt6::DBus QCoro6::Core QCoro6::Network)
    foreach(dependency IN LISTS ARG_DEPENDS)
        target_link_libraries(${target} PUBLIC corvane_${dependency})
    endforeach()
    if(ARG_WIDGETS)
        target_link_libraries(${target} PUBLIC Qt6::Widgets Qt6::Svg)
    endif()
    if(ARG_LIBS)
        target_link_libraries(${target} PUBLIC ${ARG_LIBS})
    endif()
    corvane_apply_build_rules(${target})
    corvane_use_pch(${target})
    corvane_rescan_moc_on(${target} "${sources}")
    set_property(GLOBAL APPEND PROPERTY CORVANE_SUBSYSTEM_TARGETS ${target})
endfunction()

# corvane_add_test_suite(NAME LIBS lib... [ENVIRONMENT VAR=VALUE...] [TIMEOUT seconds])
# One GoogleTest binary per source folder of tests/, every *Test.cpp in it; each test case
# becomes a CTest test.
function(corvane_add_test_suite name)
    cmake_parse_arguments(ARG "" "TIMEOUT" "LIBS;ENVIRONMENT" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
    if(NOT sources)
        return()
    endif()
    set(target ${name}_tests)
    add_executable(${target} ${sources} ${CORVANE_SOURCE_ROOT}/tests/support/main/TestMain.cpp
        ${CORVANE_SOURCE_ROOT}/tests/support/main/LeakSuppressions.cpp)
    target_link_libraries(${target} PRIVATE corvane_test_support ${ARG_LIBS})
    corvane_apply_build_rules(${target})
    corvane_use_pch(${target})
    corvane_rescan_moc_on(${target} "${sources}")
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 60)
    endif()
    # Each test's label is its suite's name. An empty ENVIRONMENT value would swallow the keyword
    # after it, so it is passed only when set.
    set(properties TIMEOUT ${ARG_TIMEOUT} LABELS ${name})
    if(ARG_ENVIRONMENT)
        list(APPEND properties ENVIRONMENT "${ARG_ENVIRONMENT}")
    endif()
    # Discovered at the end of the folder, once its X11 entries (corvane_add_xcb_test) are known.
    cmake_language(EVAL CODE
        "cmake_language(DEFER CALL corvane_discover_suite_tests [==[${target}]==] [==[${properties}]==])")
endfunction()

# The suite's tests, each a CTest test run offscreen, except those that an X11 entry of the folder
# runs: offscreen they would only skip, and show as skipped though they run.
function(corvane_discover_suite_tests target properties)
    get_property(onXcb DIRECTORY PROPERTY CORVANE_XCB_TESTS_${target})
    set(filter "")
    if(onXcb)
        list(JOIN onXcb ":" patterns)
        set(filter TEST_FILTER "-${patterns}")
    endif()
    gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST ${filter} PROPERTIES ${properties})
endfunction()

# corvane_add_xcb_test(NAME SUITE suite TESTS pattern... [EXCLUDE pattern...] [TIMEOUT seconds]
#                      [RUN_SERIAL] [OR_OFFSCREEN] [ENVIRONMENT VAR=VALUE...] [WINDOW_MANAGER wm])
# Runs the suite's tests that need a real X server (the GoogleTest patterns TESTS, less EXCLUDE) as
# one CTest test against the headless desktop's X server (CORVANE_TEST_QPA=xcb; OR_OFFSCREEN: Qt
# falls back to offscreen without a display, where the tests skip). The suite's offscreen tests
# leave out every test that TESTS names. WINDOW_MANAGER runs them on a headless desktop of their
# own under that window manager (scripts/headless with CORVANE_DESKTOP_WM).
function(corvane_add_xcb_test name)
    cmake_parse_arguments(ARG "RUN_SERIAL;OR_OFFSCREEN" "SUITE;TIMEOUT;WINDOW_MANAGER" "TESTS;EXCLUDE;ENVIRONMENT" ${ARGN})
    if(NOT ARG_SUITE OR NOT ARG_TESTS)
        message(FATAL_ERROR "corvane_add_xcb_test(${name}) needs a SUITE and TESTS")
    endif()
    list(JOIN ARG_TESTS ":" filter)
    if(ARG_EXCLUDE)
        list(JOIN ARG_EXCLUDE ":" excluded)
        string(APPEND filter ":-${excluded}")
    endif()
    set(command ${ARG_SUITE}_tests --gtest_filter=${filter})
    if(ARG_WINDOW_MANAGER)
        set(command ${CORVANE_SOURCE_ROOT}/scripts/headless $<TARGET_FILE:${ARG_SUITE}_tests> --gtest_filter=${filter})
        list(APPEND ARG_ENVIRONMENT CORVANE_DESKTOP_WM=${ARG_WINDOW_MANAGER} BUILD_DIR=${CMAKE_BINARY_DIR})
    endif()
    add_test(NAME ${name} COMMAND ${command})
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 60)
    endif()
    # The escaped semicolon keeps Qt's list of platforms one value.
    set(environment "CORVANE_TEST_QPA=xcb")
    if(ARG_OR_OFFSCREEN)
        set(environment "CORVANE_TEST_QPA=xcb\\;offscreen")
    endif()
    list(APPEND environment ${ARG_ENVIRONMENT})
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${environment}" LABELS ${ARG_SUITE}
                                            TIMEOUT ${ARG_TIMEOUT} RUN_SERIAL ${ARG_RUN_SERIAL})
    set_property(DIRECTORY APPEND PROPERTY CORVANE_XCB_TESTS_${ARG_SUITE}_tests ${ARG_TESTS})
endfunction()

# corvane_refuse_app_links(target...): the tap helper shares no code with CorvaneMac. Once the whole
# project is configured, any library of these targets other than Qt Core, threads and the sound
# libraries (PkgConfig::TAP_*), and any include folder of the application, fails the configure step.
function(corvane_refuse_app_links)
    cmake_language(EVAL CODE "cmake_language(DEFER DIRECTORY [==[${CMAKE_SOURCE_DIR}]==] CALL corvane_check_tap_links ${ARGN})")
endfunction()

function(corvane_check_tap_links)
    foreach(target IN LISTS ARGN)
        get_target_property(libraries ${target} LINK_LIBRARIES)
        get_target_property(interface ${target} INTERFACE_LINK_LIBRARIES)
        foreach(library IN LISTS libraries interface)
            if(library AND NOT library MATCHES "^(Qt6::Core|Threads::Threads|corvane_tapcore|PkgConfig::TAP_[A-Z]+)$")
                message(FATAL_ERROR "${target} links ${library}: the tap helper uses Qt Core at most and shares no code with CorvaneMac")
            endif()
        endforeach()
        get_target_property(includes ${target} INCLUDE_DIRECTORIES)
        foreach(folder IN LISTS includes)
            if(folder MATCHES "/CorvaneMac")
                message(FATAL_ERROR "${target} includes ${folder}: the tap helper shares no code with CorvaneMac")
            endif()
        endforeach()
    endforeach()
endfunction()
