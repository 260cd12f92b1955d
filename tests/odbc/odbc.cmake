# A second run of a test program on the ODBC engine: the SQLite case databases of the tests are
# opened through the driver manager and the SQLite ODBC driver (libsqliteodbc), found through an
# odbcinst.ini of the build rather than the machine's.
include(GoogleTest)

if(WIN32)
    set(VINDORA_ODBC_TESTS OFF)
else()
    find_library(VINDORA_SQLITE_ODBC_DRIVER NAMES sqlite3odbc
                 PATHS /usr/lib/x86_64-linux-gnu/odbc /usr/lib/odbc /usr/local/lib/odbc
                 PATH_SUFFIXES odbc)
    if(VINDORA_SQLITE_ODBC_DRIVER)
        set(VINDORA_ODBCSYSINI ${CMAKE_BINARY_DIR}/odbc)
        configure_file(${CMAKE_CURRENT_LIST_DIR}/odbcinst.ini.in ${VINDORA_ODBCSYSINI}/odbcinst.ini @ONLY)
        file(TOUCH ${VINDORA_ODBCSYSINI}/odbc.ini)
        set(VINDORA_ODBC_TESTS ON)
    else()
        message(WARNING "The SQLite ODBC driver (libsqliteodbc) is missing: the tests run on SQLite only")
        set(VINDORA_ODBC_TESTS OFF)
    endif()
endif()

# vindora_odbc_tests(target [engine]) registers the tests of target again as "odbc.<test>"
# (engine "odbc-journal": without the driver's savepoints, as on a Jet driver).
function(vindora_odbc_tests target)
    if(NOT VINDORA_ODBC_TESTS)
        return()
    endif()
    set(engine odbc)
    if(ARGC GREATER 1)
        set(engine ${ARGV1})
    endif()
    gtest_discover_tests(${target} TEST_PREFIX "${engine}." DISCOVERY_TIMEOUT 60
        PROPERTIES TIMEOUT 300
                   ENVIRONMENT "VINDORA_TEST_ENGINE=${engine};ODBCSYSINI=${VINDORA_ODBCSYSINI};ODBCINI=${VINDORA_ODBCSYSINI}/odbc.ini")
endfunction()

# vindora_plain_rows_tests(target [filter]) registers the tests of target (those the gtest filter
# admits) again on the plain row source, VINDORA_ROWS=plain: as "plain.<test>" on SQLite, and as
# "plain.odbc.<test>" and "plain.odbc-journal.<test>" on the ODBC engines. The same tables then
# hold for both sources on every engine.
function(vindora_plain_rows_tests target)
    set(filter "*")
    if(ARGC GREATER 1)
        set(filter ${ARGV1})
    endif()
    gtest_discover_tests(${target} TEST_PREFIX "plain." TEST_FILTER "${filter}" DISCOVERY_TIMEOUT 60
        PROPERTIES TIMEOUT 300 ENVIRONMENT "VINDORA_ROWS=plain")
    if(NOT VINDORA_ODBC_TESTS)
        return()
    endif()
    foreach(engine odbc odbc-journal)
        gtest_discover_tests(${target} TEST_PREFIX "plain.${engine}." TEST_FILTER "${filter}"
            DISCOVERY_TIMEOUT 60
            PROPERTIES TIMEOUT 300
                       ENVIRONMENT "VINDORA_ROWS=plain;VINDORA_TEST_ENGINE=${engine};ODBCSYSINI=${VINDORA_ODBCSYSINI};ODBCINI=${VINDORA_ODBCSYSINI}/odbc.ini")
    endforeach()
endfunction()
