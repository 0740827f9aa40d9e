# The firmware dialogs and commands against the boot-loader models.
olvane_add_gui_test(test_gui_firmware ${CMAKE_CURRENT_SOURCE_DIR}/FirmwareDialogsTest.cpp)
