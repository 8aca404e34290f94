// The data-structure built-ins: scripts hold the index of a container in one
// of six tables, one per kind. The tables live for the whole run (room
// changes and restarts keep them; saved games do not hold them); a freed slot
// is taken again by the next create of its kind, lowest index first.
#include "builtins/Function_Data_Structures.h"

#include <memory>
#include <string>
#include <vector>

#include "builtins/Function_Args.h"
#include "builtins/Function_Families.h"
#include "core/Support_Limits.h"
#include "datastructures/Support_Data_Structures.h"
#include "script/Code_Error.h"
#include "script/Code_Function.h"

namespace {

// A table holds containers of one kind. An id is an index into slots, and a null slot is a freed
// id waiting to be reused.
template <class T>
struct TDS_Table {
    // Each slot owns its container, so resetting a slot destroys the container and clearing the
    // vector destroys them all.
    std::vector<std::unique_ptr<T>> slots;

    // The search scans for the first null slot before appending. With slots {A, null, C} a new
    // container takes id 1; with no holes and three slots it is appended as id 3.
    int Create(std::unique_ptr<T> container) {
        for (std::size_t i = 0; i < slots.size(); ++i)
            if (!slots[i]) {
                slots[i] = std::move(container);
                return static_cast<int>(i);
            }
        slots.push_back(std::move(container));
        return static_cast<int>(slots.size()) - 1;
    }
    // Gives null both for an id past the end and for a freed slot, so callers need only the one
    // check.
    T* Find(int32_t id) const {
        // (a negative id, as an unsigned number, is past every table)
        const auto k = static_cast<std::size_t>(static_cast<uint32_t>(id));
        return k < slots.size() ? slots[k].get() : nullptr;
    }
};

// The single out-of-line report for every bad id, marked noinline and cold so the checks in Get
// stay small.
[[gnu::noinline, gnu::cold]] void ReportBadId() { Error_Runtime("Data structure with index does not exist.", false); }

// There are six tables, one per kind, and they are reached only through Get and the create
// handlers; DS_FreeAll empties all of them.
TDS_Table<CDS_Stack> DS_Stacks;
TDS_Table<CDS_Queue> DS_Queues;
TDS_Table<CDS_List> DS_Lists;
TDS_Table<CDS_Map> DS_Maps;
TDS_Table<CDS_Priority> DS_Priorities;
TDS_Table<CDS_Grid> DS_Grids;

using namespace arg;

// The container of an id argument, or null after reporting the bad id.
template <class T>
inline T* Get(const TDS_Table<T>& table, const RValue& arg) {
    // The id is rounded into 32 bits before the lookup, so 2.6 names slot 3 and 2^32 + 1 names
    // slot 1.
    T* c = table.Find(Int32(arg));
    // A bad id is reported here, but null is still returned, so every caller must test the pointer
    // before using it.
    if (!c) [[unlikely]]
        ReportBadId();
    return c;
}

// The text form as the result; an empty one was too long to make.
void SetText(RValue& r, std::string&& text) {
    // On the error path r is not set, so the function's result stays whatever r held on entry.
    if (text.empty()) Error_Runtime(Limit_String.text, false);
    else r.SetString(std::move(text));
}

// The rows every kind has. `table` names the kind's table, `T` its class.
#define DS_COMMON(prefix, table, T)                                                                                    \
    BUILTIN_ROUTINE(prefix##_Destroy) {                                                                                \
        if (Get(table, a[0])) table.slots[static_cast<std::size_t>(Int32(a[0]))].reset();                              \
    }                                                                                                                  \
    BUILTIN_ROUTINE(prefix##_Copy) {                                                                                   \
        T* c = Get(table, a[0]);                                                                                       \
        if (!c) return;                                                                                                \
        if (T* source = Get(table, a[1])) c->Assign(source);                                                           \
    }                                                                                                                  \
    BUILTIN_ROUTINE(prefix##_Write) {                                                                                  \
        if (T* c = Get(table, a[0])) SetText(r, c->WriteToString());                                                   \
    }                                                                                                                  \
    BUILTIN_ROUTINE(prefix##_Read) {                                                                                   \
        if (T* c = Get(table, a[0])) c->ReadFromString(Text(a[1]));                                                    \
    }

// The clear, size and empty rows. Grids do not use this macro, because their clear takes a fill
// value and they report width and height instead of a size.
#define DS_SIZE(prefix, table, T)                                                                                      \
    BUILTIN_ROUTINE(prefix##_Clear) {                                                                                  \
        if (T* c = Get(table, a[0])) c->Clear();                                                                       \
    }                                                                                                                  \
    BUILTIN_ROUTINE(prefix##_Size) {                                                                                   \
        if (T* c = Get(table, a[0])) r.SetReal(c->Size());                                                             \
    }                                                                                                                  \
    BUILTIN_ROUTINE(prefix##_Empty) {                                                                                  \
        if (T* c = Get(table, a[0])) r.SetReal(c->Empty() ? 1.0 : 0.0);                                                \
    }

// Strings count as 0 through Real; DS_FreeAll puts the precision back to 1e-8.
BUILTIN_ROUTINE(F_SetPrecision) { DS_SetPrecision(Real(a[0])); }

// --- stacks ---

BUILTIN_ROUTINE(F_StackCreate) { r.SetReal(DS_Stacks.Create(std::make_unique<CDS_Stack>())); }
// Destroy resets the slot, so the next create of this kind may return the same id. Copy reports a
// bad target without looking at the source, and leaves the target unchanged when only the source
// is bad. Write leaves r untouched when the text is too long.
DS_COMMON(F_Stack, DS_Stacks, CDS_Stack)
DS_SIZE(F_Stack, DS_Stacks, CDS_Stack)
BUILTIN_ROUTINE(F_StackPush) {
    // The pushed value goes in as it stands, text or real.
    if (CDS_Stack* c = Get(DS_Stacks, a[0])) c->Push(a[1]);
}
BUILTIN_ROUTINE(F_StackPop) {
    // The popped value is written into r by the container itself.
    if (CDS_Stack* c = Get(DS_Stacks, a[0])) c->Pop(r);
}
BUILTIN_ROUTINE(F_StackTop) {
    if (CDS_Stack* c = Get(DS_Stacks, a[0])) r = c->Top();
}

// --- queues ---

BUILTIN_ROUTINE(F_QueueCreate) { r.SetReal(DS_Queues.Create(std::make_unique<CDS_Queue>())); }
DS_COMMON(F_Queue, DS_Queues, CDS_Queue)
DS_SIZE(F_Queue, DS_Queues, CDS_Queue)
BUILTIN_ROUTINE(F_QueueEnqueue) {
    // The enqueued value goes in as it stands, like a stack push.
    if (CDS_Queue* c = Get(DS_Queues, a[0])) c->Enqueue(a[1]);
}
BUILTIN_ROUTINE(F_QueueDequeue) {
    // The dequeued value is written into r by the container, as a stack pop is.
    if (CDS_Queue* c = Get(DS_Queues, a[0])) c->Dequeue(r);
}
BUILTIN_ROUTINE(F_QueueHead) {
    if (CDS_Queue* c = Get(DS_Queues, a[0])) r = c->Head();
}
BUILTIN_ROUTINE(F_QueueTail) {
    if (CDS_Queue* c = Get(DS_Queues, a[0])) r = c->Tail();
}

// --- lists ---

BUILTIN_ROUTINE(F_ListCreate) { r.SetReal(DS_Lists.Create(std::make_unique<CDS_List>())); }
// Lists get the same common and size rows as stacks and queues.
DS_COMMON(F_List, DS_Lists, CDS_List)
DS_SIZE(F_List, DS_Lists, CDS_List)
BUILTIN_ROUTINE(F_ListAdd) {
    if (CDS_List* c = Get(DS_Lists, a[0])) c->Add(a[1]);
}
BUILTIN_ROUTINE(F_ListInsert) {
    // The position is rounded into 32 bits, and the value follows it.
    if (CDS_List* c = Get(DS_Lists, a[0])) c->Insert(Int32(a[1]), a[2]);
}
BUILTIN_ROUTINE(F_ListReplace) {
    if (CDS_List* c = Get(DS_Lists, a[0])) c->Replace(Int32(a[1]), a[2]);
}
BUILTIN_ROUTINE(F_ListDelete) {
    if (CDS_List* c = Get(DS_Lists, a[0])) c->Delete(Int32(a[1]));
}
BUILTIN_ROUTINE(F_ListFindIndex) {
    // The found position comes back as a real.
    if (CDS_List* c = Get(DS_Lists, a[0])) r.SetReal(c->Find(a[1]));
}
BUILTIN_ROUTINE(F_ListFindValue) {
    // The value at the rounded position is written into r by the list.
    if (CDS_List* c = Get(DS_Lists, a[0])) c->CopyValue(Int32(a[1]), r);
}
BUILTIN_ROUTINE(F_ListSort) {
    // The flag is true at 0.5 or more, and a string argument counts as false.
    if (CDS_List* c = Get(DS_Lists, a[0])) c->Sort(Value_IsTrue(a[1]));
}
BUILTIN_ROUTINE(F_ListShuffle) {
    if (CDS_List* c = Get(DS_Lists, a[0])) c->Shuffle();
}

// --- maps ---

BUILTIN_ROUTINE(F_MapCreate) { r.SetReal(DS_Maps.Create(std::make_unique<CDS_Map>())); }
DS_COMMON(F_Map, DS_Maps, CDS_Map)
DS_SIZE(F_Map, DS_Maps, CDS_Map)
BUILTIN_ROUTINE(F_MapAdd) {
    // The second and third arguments are passed in that order, key first and value second.
    if (CDS_Map* c = Get(DS_Maps, a[0])) c->Add(a[1], a[2]);
}
BUILTIN_ROUTINE(F_MapReplace) {
    if (CDS_Map* c = Get(DS_Maps, a[0])) c->Replace(a[1], a[2]);
}
BUILTIN_ROUTINE(F_MapDelete) {
    if (CDS_Map* c = Get(DS_Maps, a[0])) c->Delete(a[1]);
}
BUILTIN_ROUTINE(F_MapExists) {
    if (CDS_Map* c = Get(DS_Maps, a[0])) r.SetReal(c->Exists(a[1]) ? 1.0 : 0.0);
}
BUILTIN_ROUTINE(F_MapFindValue) {
    // The lookup result is written into r by the map itself.
    if (CDS_Map* c = Get(DS_Maps, a[0])) c->CopyValue(a[1], r);
}
BUILTIN_ROUTINE(F_MapFindPrevious) {
    // The neighbour of the given key is written into r by the map, as the next, first and last
    // lookups below are.
    if (CDS_Map* c = Get(DS_Maps, a[0])) c->FindPrevious(a[1], r);
}
BUILTIN_ROUTINE(F_MapFindNext) {
    if (CDS_Map* c = Get(DS_Maps, a[0])) c->FindNext(a[1], r);
}
BUILTIN_ROUTINE(F_MapFindFirst) {
    if (CDS_Map* c = Get(DS_Maps, a[0])) c->FindFirst(r);
}
BUILTIN_ROUTINE(F_MapFindLast) {
    if (CDS_Map* c = Get(DS_Maps, a[0])) c->FindLast(r);
}

// --- priority queues ---

BUILTIN_ROUTINE(F_PriorityCreate) { r.SetReal(DS_Priorities.Create(std::make_unique<CDS_Priority>())); }
// Priority queues have the same common and size rows as the other kinds.
DS_COMMON(F_Priority, DS_Priorities, CDS_Priority)
DS_SIZE(F_Priority, DS_Priorities, CDS_Priority)
BUILTIN_ROUTINE(F_PriorityAdd) {
    // The second and third arguments are passed in order, and neither is converted.
    if (CDS_Priority* c = Get(DS_Priorities, a[0])) c->Add(a[1], a[2]);
}
BUILTIN_ROUTINE(F_PriorityChange) {
    if (CDS_Priority* c = Get(DS_Priorities, a[0])) c->Change(a[1], a[2]);
}
BUILTIN_ROUTINE(F_PriorityFind) {
    if (CDS_Priority* c = Get(DS_Priorities, a[0])) r = c->Find(a[1]);
}
BUILTIN_ROUTINE(F_PriorityDelete) {
    if (CDS_Priority* c = Get(DS_Priorities, a[0])) c->Delete(a[1]);
}
BUILTIN_ROUTINE(F_PriorityDeleteMin) {
    // The removed entry is assigned to r, as the find and max variants below are.
    if (CDS_Priority* c = Get(DS_Priorities, a[0])) r = c->DeleteMin();
}
BUILTIN_ROUTINE(F_PriorityFindMin) {
    if (CDS_Priority* c = Get(DS_Priorities, a[0])) r = c->FindMin();
}
BUILTIN_ROUTINE(F_PriorityDeleteMax) {
    if (CDS_Priority* c = Get(DS_Priorities, a[0])) r = c->DeleteMax();
}
BUILTIN_ROUTINE(F_PriorityFindMax) {
    if (CDS_Priority* c = Get(DS_Priorities, a[0])) r = c->FindMax();
}

// --- grids ---

// A grid size the limit allows; a refused create gives -1, never a valid id.
bool GridFits(int32_t w, int32_t h) { return Limit_Check(Limit_Grid, Limit_Product(w, h)); }
BUILTIN_ROUTINE(F_GridCreate) {
    // A refused size creates nothing and takes no slot, so the table and its free slots stay as
    // they were.
    if (!GridFits(Int32(a[0]), Int32(a[1]))) return r.SetReal(-1);
    // The sizes are converted a second time; the results equal those just checked.
    r.SetReal(DS_Grids.Create(std::make_unique<CDS_Grid>(Int32(a[0]), Int32(a[1]))));
}
DS_COMMON(F_Grid, DS_Grids, CDS_Grid)
BUILTIN_ROUTINE(F_GridResize) {
    // A bad id is reported by Get. A size refused by the limit leaves the grid as it was, with
    // nothing said here.
    if (CDS_Grid* c = Get(DS_Grids, a[0]); c && GridFits(Int32(a[1]), Int32(a[2]))) c->Resize(Int32(a[1]), Int32(a[2]));
}
BUILTIN_ROUTINE(F_GridWidth) {
    if (CDS_Grid* c = Get(DS_Grids, a[0])) r.SetReal(c->Width());
}
BUILTIN_ROUTINE(F_GridHeight) {
    if (CDS_Grid* c = Get(DS_Grids, a[0])) r.SetReal(c->Height());
}
BUILTIN_ROUTINE(F_GridClear) {
    // Unlike the other kinds, the clear takes the fill value as its second argument.
    if (CDS_Grid* c = Get(DS_Grids, a[0])) c->Clear(a[1]);
}

// The op numbers follow the rows: 1 for set, 2 for add and 3 for multiply. The same numbering
// holds for the region, disk and grid-region variants.
template <int op>
BUILTIN_ROUTINE(F_GridCell) {
    // The two positions are rounded into 32 bits, and the value goes in as it stands.
    if (CDS_Grid* c = Get(DS_Grids, a[0])) c->Cell_Operation(op, Int32(a[1]), Int32(a[2]), a[3]);
}
template <int op>
BUILTIN_ROUTINE(F_GridRegion) {
    if (CDS_Grid* c = Get(DS_Grids, a[0]))
        c->Region_Operation(op, Int32(a[1]), Int32(a[2]), Int32(a[3]), Int32(a[4]), a[5]);
}
template <int op>
BUILTIN_ROUTINE(F_GridDisk) {
    // The three disk arguments stay reals, unrounded, unlike the integer region bounds.
    if (CDS_Grid* c = Get(DS_Grids, a[0])) c->Disk_Operation(op, Real(a[1]), Real(a[2]), Real(a[3]), a[4]);
}
template <int op>
BUILTIN_ROUTINE(F_GridGridRegion) {
    // The target is checked first, so a bad target gives one report and the source is never looked
    // up.
    CDS_Grid* c = Get(DS_Grids, a[0]);
    if (!c) return;
    // The source goes in by reference, and it is the same grid as the target when both ids match.
    if (CDS_Grid* source = Get(DS_Grids, a[1]))
        c->Grid_Operation(op, *source, Int32(a[2]), Int32(a[3]), Int32(a[4]), Int32(a[5]), Int32(a[6]), Int32(a[7]));
}

BUILTIN_ROUTINE(F_GridGet) {
    // The cell at the rounded position is written into r by the grid.
    if (CDS_Grid* c = Get(DS_Grids, a[0])) c->CopyCell(Int32(a[1]), Int32(a[2]), r);
}

// Region and disk queries: the method of the grid over the arguments.
#define GRID_REGION_QUERY(name, method)                                                                                \
    BUILTIN_ROUTINE(name) {                                                                                            \
        if (CDS_Grid* c = Get(DS_Grids, a[0])) r = c->method(Int32(a[1]), Int32(a[2]), Int32(a[3]), Int32(a[4]));      \
    }
// Disk queries take their three arguments as reals, where region queries round their four.
#define GRID_DISK_QUERY(name, method)                                                                                  \
    BUILTIN_ROUTINE(name) {                                                                                            \
        if (CDS_Grid* c = Get(DS_Grids, a[0])) r = c->method(Real(a[1]), Real(a[2]), Real(a[3]));                      \
    }
// Searches add the sought value as a last argument, passed unconverted.
#define GRID_REGION_SEARCH(name, method)                                                                               \
    BUILTIN_ROUTINE(name) {                                                                                            \
        if (CDS_Grid* c = Get(DS_Grids, a[0]))                                                                         \
            r = c->method(Int32(a[1]), Int32(a[2]), Int32(a[3]), Int32(a[4]), a[5]);                                   \
    }
// The disk form of the search keeps the reals and adds the sought value last.
#define GRID_DISK_SEARCH(name, method)                                                                                 \
    BUILTIN_ROUTINE(name) {                                                                                            \
        if (CDS_Grid* c = Get(DS_Grids, a[0])) r = c->method(Real(a[1]), Real(a[2]), Real(a[3]), a[4]);                \
    }

// Each line below expands to one handler whose name the rows refer to.
GRID_REGION_QUERY(F_GridGetSum, Get_Sum)
GRID_REGION_QUERY(F_GridGetMax, Get_Max)
GRID_REGION_QUERY(F_GridGetMin, Get_Min)
GRID_REGION_QUERY(F_GridGetMean, Get_Mean)
GRID_DISK_QUERY(F_GridGetDiskSum, Get_Disk_Sum)
GRID_DISK_QUERY(F_GridGetDiskMax, Get_Disk_Max)
GRID_DISK_QUERY(F_GridGetDiskMin, Get_Disk_Min)
GRID_DISK_QUERY(F_GridGetDiskMean, Get_Disk_Mean)
GRID_REGION_SEARCH(F_GridValueExists, Value_Exists)
GRID_REGION_SEARCH(F_GridValueX, Value_X)
GRID_REGION_SEARCH(F_GridValueY, Value_Y)
GRID_DISK_SEARCH(F_GridValueDiskExists, Value_Disk_Exists)
GRID_DISK_SEARCH(F_GridValueDiskX, Value_Disk_X)
GRID_DISK_SEARCH(F_GridValueDiskY, Value_Disk_Y)

BUILTIN_ROUTINE(F_GridShuffle) {
    // The handler returns without effect after the report when the id is bad.
    if (CDS_Grid* c = Get(DS_Grids, a[0])) c->Shuffle();
}

// Each row gives the script name, the handler and the argument count; the templated grid rows pick
// their op here.
const RFunctionRow kRows[] = {
    {"ds_set_precision", F_SetPrecision, 1},

    {"ds_stack_create", F_StackCreate, 0},
    {"ds_stack_destroy", F_Stack_Destroy, 1},
    {"ds_stack_clear", F_Stack_Clear, 1},
    {"ds_stack_copy", F_Stack_Copy, 2},
    {"ds_stack_size", F_Stack_Size, 1},
    {"ds_stack_empty", F_Stack_Empty, 1},
    {"ds_stack_push", F_StackPush, 2},
    {"ds_stack_pop", F_StackPop, 1},
    {"ds_stack_top", F_StackTop, 1},
    {"ds_stack_write", F_Stack_Write, 1},
    {"ds_stack_read", F_Stack_Read, 2},

    {"ds_queue_create", F_QueueCreate, 0},
    {"ds_queue_destroy", F_Queue_Destroy, 1},
    {"ds_queue_clear", F_Queue_Clear, 1},
    {"ds_queue_copy", F_Queue_Copy, 2},
    {"ds_queue_size", F_Queue_Size, 1},
    {"ds_queue_empty", F_Queue_Empty, 1},
    {"ds_queue_enqueue", F_QueueEnqueue, 2},
    {"ds_queue_dequeue", F_QueueDequeue, 1},
    {"ds_queue_head", F_QueueHead, 1},
    {"ds_queue_tail", F_QueueTail, 1},
    {"ds_queue_write", F_Queue_Write, 1},
    {"ds_queue_read", F_Queue_Read, 2},

    {"ds_list_create", F_ListCreate, 0},
    {"ds_list_destroy", F_List_Destroy, 1},
    {"ds_list_clear", F_List_Clear, 1},
    {"ds_list_copy", F_List_Copy, 2},
    {"ds_list_size", F_List_Size, 1},
    {"ds_list_empty", F_List_Empty, 1},
    {"ds_list_add", F_ListAdd, 2},
    {"ds_list_insert", F_ListInsert, 3},
    {"ds_list_replace", F_ListReplace, 3},
    {"ds_list_delete", F_ListDelete, 2},
    {"ds_list_find_index", F_ListFindIndex, 2},
    {"ds_list_find_value", F_ListFindValue, 2},
    {"ds_list_sort", F_ListSort, 2},
    {"ds_list_shuffle", F_ListShuffle, 1},
    {"ds_list_write", F_List_Write, 1},
    {"ds_list_read", F_List_Read, 2},

    {"ds_map_create", F_MapCreate, 0},
    {"ds_map_destroy", F_Map_Destroy, 1},
    {"ds_map_clear", F_Map_Clear, 1},
    {"ds_map_copy", F_Map_Copy, 2},
    {"ds_map_size", F_Map_Size, 1},
    {"ds_map_empty", F_Map_Empty, 1},
    {"ds_map_add", F_MapAdd, 3},
    {"ds_map_replace", F_MapReplace, 3},
    {"ds_map_delete", F_MapDelete, 2},
    {"ds_map_exists", F_MapExists, 2},
    {"ds_map_find_value", F_MapFindValue, 2},
    {"ds_map_find_previous", F_MapFindPrevious, 2},
    {"ds_map_find_next", F_MapFindNext, 2},
    {"ds_map_find_first", F_MapFindFirst, 1},
    {"ds_map_find_last", F_MapFindLast, 1},
    {"ds_map_write", F_Map_Write, 1},
    {"ds_map_read", F_Map_Read, 2},

    {"ds_priority_create", F_PriorityCreate, 0},
    {"ds_priority_destroy", F_Priority_Destroy, 1},
    {"ds_priority_clear", F_Priority_Clear, 1},
    {"ds_priority_copy", F_Priority_Copy, 2},
    {"ds_priority_size", F_Priority_Size, 1},
    {"ds_priority_empty", F_Priority_Empty, 1},
    {"ds_priority_add", F_PriorityAdd, 3},
    {"ds_priority_change_priority", F_PriorityChange, 3},
    {"ds_priority_find_priority", F_PriorityFind, 2},
    {"ds_priority_delete_value", F_PriorityDelete, 2},
    {"ds_priority_delete_min", F_PriorityDeleteMin, 1},
    {"ds_priority_find_min", F_PriorityFindMin, 1},
    {"ds_priority_delete_max", F_PriorityDeleteMax, 1},
    {"ds_priority_find_max", F_PriorityFindMax, 1},
    {"ds_priority_write", F_Priority_Write, 1},
    {"ds_priority_read", F_Priority_Read, 2},

    {"ds_grid_create", F_GridCreate, 2},
    {"ds_grid_destroy", F_Grid_Destroy, 1},
    {"ds_grid_copy", F_Grid_Copy, 2},
    {"ds_grid_resize", F_GridResize, 3},
    {"ds_grid_width", F_GridWidth, 1},
    {"ds_grid_height", F_GridHeight, 1},
    {"ds_grid_clear", F_GridClear, 2},
    {"ds_grid_set", F_GridCell<1>, 4},
    {"ds_grid_add", F_GridCell<2>, 4},
    {"ds_grid_multiply", F_GridCell<3>, 4},
    {"ds_grid_set_region", F_GridRegion<1>, 6},
    {"ds_grid_add_region", F_GridRegion<2>, 6},
    {"ds_grid_multiply_region", F_GridRegion<3>, 6},
    {"ds_grid_set_disk", F_GridDisk<1>, 5},
    {"ds_grid_add_disk", F_GridDisk<2>, 5},
    {"ds_grid_multiply_disk", F_GridDisk<3>, 5},
    {"ds_grid_set_grid_region", F_GridGridRegion<1>, 8},
    {"ds_grid_add_grid_region", F_GridGridRegion<2>, 8},
    {"ds_grid_multiply_grid_region", F_GridGridRegion<3>, 8},
    {"ds_grid_get", F_GridGet, 3},
    {"ds_grid_get_sum", F_GridGetSum, 5},
    {"ds_grid_get_max", F_GridGetMax, 5},
    {"ds_grid_get_min", F_GridGetMin, 5},
    {"ds_grid_get_mean", F_GridGetMean, 5},
    {"ds_grid_get_disk_sum", F_GridGetDiskSum, 4},
    {"ds_grid_get_disk_max", F_GridGetDiskMax, 4},
    {"ds_grid_get_disk_min", F_GridGetDiskMin, 4},
    {"ds_grid_get_disk_mean", F_GridGetDiskMean, 4},
    {"ds_grid_value_exists", F_GridValueExists, 6},
    {"ds_grid_value_x", F_GridValueX, 6},
    {"ds_grid_value_y", F_GridValueY, 6},
    {"ds_grid_value_disk_exists", F_GridValueDiskExists, 5},
    {"ds_grid_value_disk_x", F_GridValueDiskX, 5},
    {"ds_grid_value_disk_y", F_GridValueDiskY, 5},
    {"ds_grid_shuffle", F_GridShuffle, 1},
    {"ds_grid_write", F_Grid_Write, 1},
    {"ds_grid_read", F_Grid_Read, 2},
};
// The row count is pinned, so a row added or removed without updating this check fails to compile.
static_assert(sizeof kRows / sizeof kRows[0] == 110);

}  // namespace

// Registers every row of the table in one call.
void Function_Data_Structures_Register() { Function_AddRows(kRows); }

// Destroys every container of every kind and empties the tables, so the next create of each kind
// returns id 0.
void DS_FreeAll() {
    DS_Stacks.slots.clear();
    DS_Queues.slots.clear();
    DS_Lists.slots.clear();
    DS_Maps.slots.clear();
    DS_Priorities.slots.clear();
    DS_Grids.slots.clear();
    // The precision goes back to the same value it is given here whenever the tables are emptied.
    DS_Precision = 1e-8;
}
