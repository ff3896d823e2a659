velmor_test(tst_mainwin ${CMAKE_CURRENT_LIST_DIR}/tst_mainwin.cpp LIBS velmor_admin)
velmor_test(tst_ribbonrights ${CMAKE_CURRENT_LIST_DIR}/tst_ribbonrights.cpp LIBS velmor_admin)
