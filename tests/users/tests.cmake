velmor_test(tst_otoritas_user ${CMAKE_CURRENT_LIST_DIR}/tst_otoritas_user.cpp LIBS velmor_admin)
