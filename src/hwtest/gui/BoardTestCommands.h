#pragma once
// The ribbon rows of the tests the board runs by itself and of the communication tests, with
// their handlers.
class CCommandTable;

void RegisterBoardTestCommands(CCommandTable& table);
