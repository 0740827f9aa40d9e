# The Modbus view and its settings dialog against the simulated controller's Modbus slave.
olvane_add_gui_test(test_gui_modbus ${CMAKE_CURRENT_SOURCE_DIR}/ModbusViewTest.cpp)
