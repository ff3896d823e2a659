velmor_test(tst_mainwin ${CMAKE_CURRENT_LIST_DIR}/tst_mainwin.cpp LIBS velmor_admin)
