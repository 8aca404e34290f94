#pragma once
// The included files of the game. Until they are read, there are none.
// Writes every included file out at start-up; false when one fails.
bool DataFile_ExportAll();
// Removes the written files at the end of the run.
bool DataFile_RemoveAll();
