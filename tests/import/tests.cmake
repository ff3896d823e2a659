# The Excel timetable import: the workbook reader over the committed .xls
# files (made by fixtures/make_fixtures.py; the tests need no converter) and
# the import window over a fixture database, reading through the reader
# process built into the program folder.
velmor_test(tst_xlsreader ${CMAKE_CURRENT_LIST_DIR}/tst_xlsreader.cpp LIBS velmor_xlsbook)
target_compile_definitions(tst_xlsreader PRIVATE IMPORT_FIXTURES="${CMAKE_CURRENT_LIST_DIR}/fixtures")
velmor_test(tst_importjam ${CMAKE_CURRENT_LIST_DIR}/tst_importjam.cpp LIBS velmor_admin)
target_compile_definitions(tst_importjam PRIVATE IMPORT_FIXTURES="${CMAKE_CURRENT_LIST_DIR}/fixtures")
add_dependencies(tst_importjam velmor-xlsread)

# Workbooks built record by record with one odd cell among good rows, read
# by the reader process and through the import window.
add_library(oddworkbooks STATIC ${CMAKE_CURRENT_LIST_DIR}/biffbook.h ${CMAKE_CURRENT_LIST_DIR}/biffbook.cpp
            ${CMAKE_CURRENT_LIST_DIR}/oddcells.h ${CMAKE_CURRENT_LIST_DIR}/oddcells.cpp
            ${CMAKE_CURRENT_LIST_DIR}/oddcelldata.h)
target_include_directories(oddworkbooks PUBLIC ${CMAKE_CURRENT_LIST_DIR})
# velmor_xlsbook brings libgsf, which writes the compound file.
target_link_libraries(oddworkbooks PUBLIC Qt6::Core PRIVATE velmor_xlsbook)
# glib names a struct member "signals", which Qt otherwise makes a keyword.
target_compile_definitions(oddworkbooks PRIVATE QT_NO_KEYWORDS)
velmor_test(tst_xlsoddcells ${CMAKE_CURRENT_LIST_DIR}/tst_xlsoddcells.cpp LIBS oddworkbooks velmor_xlsprotocol)
add_dependencies(tst_xlsoddcells velmor-xlsread)
velmor_test(tst_importoddcells ${CMAKE_CURRENT_LIST_DIR}/tst_importoddcells.cpp LIBS oddworkbooks velmor_admin)
add_dependencies(tst_importoddcells velmor-xlsread)
