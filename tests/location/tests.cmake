velmor_test(tst_konekdb ${CMAKE_CURRENT_LIST_DIR}/tst_konekdb.cpp LIBS velmor_admin)
velmor_test(tst_walpaper ${CMAKE_CURRENT_LIST_DIR}/tst_walpaper.cpp LIBS velmor_admin)
