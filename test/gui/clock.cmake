# The clock dialogs against the simulated main board.
olvane_add_gui_test(test_gui_clock ${CMAKE_CURRENT_SOURCE_DIR}/ClockDialogsTest.cpp)
