velmor_test(tst_modul ${CMAKE_CURRENT_LIST_DIR}/tst_modul.cpp LIBS velmor_admin)
