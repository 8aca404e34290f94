/*
 * Keeps the game's included files in one module-level list that owns them. DataFile_LoadAll fills
 * the list from the stream and drops any earlier contents first. Lookup, export and removal then
 * walk the list in load order.
 */
#include "core/DataNew_Main.h"

#include <memory>
#include <vector>

#include "core/DataNew_Class.h"
#include "core/Support_Numbers.h"
#include "core/Support_Stream.h"

namespace {
std::vector<std::unique_ptr<CDataFile>> g_files;
}

void DataFile_ClearAll() { g_files.clear(); }

bool DataFile_LoadAll(CStream& s) {
    DataFile_ClearAll();
    if (s.ReadInteger() != kVersionIncludedFiles) return false;
    int32_t count = s.ReadInteger();
    s.Require(int64_t(count) * 4);  // every item is at least a length; a negative count fails too
    g_files.reserve(static_cast<std::size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        std::unique_ptr<CStream> item = s.ReadStreamC();
        auto file = std::make_unique<CDataFile>();
        if (!file->LoadFromStream(*item)) {
            // A record that fails to load empties the whole list, so a false result never leaves
            // part of the files loaded.
            DataFile_ClearAll();
            return false;
        }
        g_files.push_back(std::move(file));
    }
    return true;
}

int DataFile_Count() { return static_cast<int>(g_files.size()); }

int DataFile_Find(std::string_view name) {
    // This is a linear scan, so with duplicate names the lower index wins.
    for (std::size_t i = 0; i < g_files.size(); ++i)
        if (g_files[i]->s_filename == name) return static_cast<int>(i);
    return -1;
}

CDataFile* DataFile_Get(int index) {
    if (index < 0 || index >= DataFile_Count()) return nullptr;
    return g_files[static_cast<std::size_t>(index)].get();
}

bool DataFile_ExportAll() {
    for (auto& f : g_files) f->Prepare();
    return true;
}

bool DataFile_RemoveAll() {
    for (auto& f : g_files) f->Remove();
    return true;
}
