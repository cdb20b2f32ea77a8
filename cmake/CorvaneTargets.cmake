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

# app_add_subsystem(NAME [WIDGETS] [DEPENDS lib...] [LIBS extra...])
# A static library of every source in CorvaneMac/NAME (and its detail/ folder), named corvane_NAME.
# Dependencies point down only; model-side subsystems leave out WIDGETS.
function(app_add_subsystem name)
    cmake_parse_arguments(ARG "WIDGETS" "" "DEPENDS;LIBS" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS
        ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h
        ${CMAKE_CURRENT_SOURCE_DIR}/detail/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/detail/*.h
        ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
    if(NOT sources)
        return()
    endif()
    set(target corvane_${name})
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC ${CORVANE_SOURCE_ROOT}/CorvaneMac)
    target_link_libraries(${target} PUBLIC
        Qt6::Core Qt6::Gui Qt6::Network Qt6::Concurrent Qt6::DBus QCoro6::Core QCoro6::Network)
    # A subsystem listed before this one but not built yet has no target; the linker names
    # whatever is still missing.
    foreach(dependency IN LISTS ARG_DEPENDS)
        if(TARGET corvane_${dependency})
            target_link_libraries(${target} PUBLIC corvane_${dependency})
        endif()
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
    add_executable(${target} ${sources} ${CORVANE_SOURCE_ROOT}/tests/support/main/TestMain.cpp)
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
    gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST PROPERTIES ${properties})
endfunction()
