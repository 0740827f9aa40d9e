# The clock dialogs: the desktop program's side of the clock (Qt).
target_sources(olvane_gui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/DlgAnswerWait.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DlgDataExchange.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DlgPickers.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DlgSetDateTime.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DlgTimeZone.cpp
)
