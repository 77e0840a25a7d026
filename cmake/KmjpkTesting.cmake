# kmjpk_add_unit_test(NAME SOURCES ... LIBS ... [LABELS ...] [QT_MAIN])
#
# One test executable per unit. Every case becomes a CTest test of its own,
# run offscreen with a fixed locale (see TestEnvironment.cpp). QT_MAIN links the support main that
# creates a QApplication (widgets) instead of plain gtest_main.
function(kmjpk_add_unit_test NAME)
    cmake_parse_arguments(T "QT_MAIN" "" "SOURCES;LIBS;LABELS" ${ARGN})
    add_executable(${NAME} ${T_SOURCES})
    if(T_QT_MAIN)
        target_link_libraries(${NAME} PRIVATE ${T_LIBS} kmjpk_testmain_gui GTest::gtest GTest::gmock)
    else()
        target_link_libraries(${NAME} PRIVATE ${T_LIBS} kmjpk_testmain GTest::gtest GTest::gmock)
    endif()
    target_include_directories(${NAME} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
    set(labels unit)
    if(T_LABELS)
        set(labels ${T_LABELS})
    endif()
    gtest_discover_tests(${NAME}
        DISCOVERY_MODE PRE_TEST
        NO_PRETTY_VALUES
        DISCOVERY_TIMEOUT 60
        PROPERTIES
            LABELS "${labels}"
            # One variable only: gtest_discover_tests passes a list value on
            # as separate properties. The test mains fill in the rest
            # (tests/support/TestEnvironment.cpp).
            ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
    )
endfunction()
