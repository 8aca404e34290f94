#pragma once
// The included files of the game, in the order of the game data; the list
// owns them.
#include <string_view>

class CDataFile;
class CStream;

void DataFile_ClearAll();
// The included-files section: Integer version 800, Integer count, then per
// file a compressed stream holding its record. False on a wrong version;
// EReadError when the data end early.
bool DataFile_LoadAll(CStream& s);
int DataFile_Count();
// The index of the first file whose name equals `name` exactly; -1 when none.
int DataFile_Find(std::string_view name);
// The file of an index; nullptr out of range.
CDataFile* DataFile_Get(int index);
// Writes every included file out at start-up (Prepare, in order); always true.
bool DataFile_ExportAll();
// Removes the files written at the end of the run (Remove, in order); always true.
bool DataFile_RemoveAll();
