# The Modbus view and its settings dialog: the desktop program's side of the monitor (Qt).
target_sources(olvane_gui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/DlgModbusSerialSetting.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DlgModbusView.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ModbusViewContext.cpp
)
