# The firmware dialogs: the desktop program's side of the boot loaders (Qt).
target_sources(olvane_gui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/DlgBackgroundStatus.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DlgDfuMapping.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DlgSetSerialNumber.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FirmwareCommands.cpp
)
