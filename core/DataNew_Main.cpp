#include "core/DataNew_Main.h"

// Placeholders until included files are read: there is nothing to write or remove.
bool DataFile_ExportAll() { return true; }
bool DataFile_RemoveAll() { return true; }
