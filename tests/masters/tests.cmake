velmor_test(tst_mkategori ${CMAKE_CURRENT_LIST_DIR}/tst_mkategori.cpp ${CMAKE_CURRENT_LIST_DIR}/masterfixture.h LIBS velmor_admin)
target_include_directories(tst_mkategori PRIVATE ${CMAKE_CURRENT_LIST_DIR})
