velmor_test(tst_identitas ${CMAKE_CURRENT_LIST_DIR}/tst_identitas.cpp LIBS velmor_admin)
