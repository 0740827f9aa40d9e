# The status display: status, inputs/outputs and sensors panes, the device information dialog.
olvane_add_gui_test(test_gui_panes ${CMAKE_CURRENT_LIST_DIR}/PanesTest.cpp)
