velmor_test(tst_frames ${CMAKE_CURRENT_LIST_DIR}/tst_frames.cpp LIBS velmor_admin)
