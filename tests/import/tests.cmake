# The Excel timetable import: the workbook reader over the committed .xls
# files (made by fixtures/make_fixtures.py; the tests need no converter) and
# the import window over a fixture database, reading through the reader
# process built into the program folder.
velmor_test(tst_xlsreader ${CMAKE_CURRENT_LIST_DIR}/tst_xlsreader.cpp LIBS velmor_xlsbook)
target_compile_definitions(tst_xlsreader PRIVATE IMPORT_FIXTURES="${CMAKE_CURRENT_LIST_DIR}/fixtures")
velmor_test(tst_importjam ${CMAKE_CURRENT_LIST_DIR}/tst_importjam.cpp LIBS velmor_admin)
target_compile_definitions(tst_importjam PRIVATE IMPORT_FIXTURES="${CMAKE_CURRENT_LIST_DIR}/fixtures")
add_dependencies(tst_importjam velmor-xlsread)
