foreach(t tst_inpjam tst_setjamaktif)
  velmor_test(${t} ${CMAKE_CURRENT_LIST_DIR}/${t}.cpp LIBS velmor_admin)
endforeach()
