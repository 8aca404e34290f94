// The data-structure built-ins called from compiled code: ids, the bad-id
// report, argument conventions and results.
#include <gtest/gtest.h>

#include <string>

#include "../script/ScriptWorld.h"
#include "builtins/Function_Families.h"
#include "core/Option_Main.h"
#include "script/Code_Function.h"

namespace {

// Every bad-id report must contain this text; Reported() searches Error_Last for it.
const char* kBadId = "Data structure with index does not exist.";

// The function table is cleared and rebuilt in each SetUp with the data-structure family
// registered first, so its rows start at 0. Error display and logging are off, so a report only
// sets Error_Occurred and Error_Last.
class DSBuiltins : public ::testing::Test {
protected:
    void SetUp() override {
        Function_Clear();
        Function_Data_Structures_Register();
        Function_Math_Register();  // string() for building results
        GameSettings.showerrors = false;
        GameSettings.logerrors = false;
    }
    // Runs a program and returns the variable `x` of the throwaway instance.
    RValue Run(const std::string& code) {
        // The error state is cleared before each program, so Reported() sees only that program's
        // report. Variables of the throwaway instance in w persist between Run calls within one
        // test.
        Error_Occurred = false;
        Error_Last.clear();
        auto r = w.Run(code);
        EXPECT_TRUE(r.ok) << r.error;
        return w.Get(w.Throwaway(), "x");
    }
    bool Reported() const { return Error_Occurred && Error_Last.find(kBadId) != std::string::npos; }

    ScriptWorld w;
};

TEST_F(DSBuiltins, TheFamilyHasItsRowsInOrder) {
    int rows = 0;
    while (rows < Function_Count() && Function_Get(rows).f_name.rfind("ds_", 0) == 0) ++rows;
    // The leading rows named ds_ are counted and must come to 110, with each family starting at
    // the index checked below.
    EXPECT_EQ(rows, 110);
    EXPECT_EQ(Function_Get(0).f_name, "ds_set_precision");
    EXPECT_EQ(Function_Get(1).f_name, "ds_stack_create");
    EXPECT_EQ(Function_Get(12).f_name, "ds_queue_create");
    EXPECT_EQ(Function_Get(24).f_name, "ds_list_create");
    EXPECT_EQ(Function_Get(40).f_name, "ds_map_create");
    EXPECT_EQ(Function_Get(57).f_name, "ds_priority_create");
    EXPECT_EQ(Function_Get(73).f_name, "ds_grid_create");
    EXPECT_EQ(Function_Get(109).f_name, "ds_grid_read");
    int id = -1;
    ASSERT_TRUE(Function_Find("ds_grid_set_grid_region", id));
    EXPECT_EQ(Function_ArgCount(id), 8);
}

TEST_F(DSBuiltins, IdsAreReusedLowestFirstAndKindsAreIndependent) {
    EXPECT_EQ(Run("a = ds_list_create(); b = ds_list_create(); s = ds_stack_create();"
                  "ds_list_destroy(a); c = ds_list_create(); d = ds_list_create();"
                  "x = string(a) + string(b) + string(s) + string(c) + string(d)")
                  .str,
              "01002");
    EXPECT_FALSE(Error_Occurred);
    // Ids are rounded ties to even: 0.5 is list 0, 1.5 list 2.
    EXPECT_EQ(Run("ds_list_add(0.5, 'zero'); ds_list_add(1.5, 'two'); x = ds_list_find_value(0, 0) +"
                  "ds_list_find_value(2, 0)")
                  .str,
              "zerotwo");
}

TEST_F(DSBuiltins, BadIdsReportAndDoNothing) {
    struct Case {
        const char* code;
    };
    const Case cases[] = {
        {"x = ds_list_size(l)"},
        {"x = ds_stack_pop(99)"},
        {"x = ds_queue_dequeue(-1)"},
        {"x = ds_map_find_value(3, 1)"},
        {"x = ds_priority_find_min(4)"},
        {"x = ds_grid_width(g + 1)"},
        {"x = ds_grid_height(g + 1)"},
        {"x = ds_grid_get(g + 1, 0, 0)"},
        {"x = ds_list_write(l)"},
        {"ds_stack_copy(s, 7); x = ds_stack_size(s) - 1"},
        {"ds_stack_copy(7, s); x = 0"},
        {"ds_grid_set_grid_region(g, 5, 0, 0, 1, 1, 0, 0); x = ds_grid_get(g, 0, 0) - 3"},
        {"x = ds_list_destroy(l)"},
        {"x = ds_list_read(l, ds_list_write(m))"},
    };
    // Setup: list l is destroyed so that it is a bad id, stack s holds one value, and cell (0,0)
    // of the 2 by 2 grid g is 3.
    Run("l = ds_list_create(); m = ds_list_create(); ds_list_destroy(l); s = ds_stack_create();"
        "ds_stack_push(s, 1); g = ds_grid_create(2, 2); ds_grid_set(g, 0, 0, 3)");
    for (const Case& c : cases) {
        RValue x = Run(c.code);
        EXPECT_TRUE(Reported()) << c.code << ": " << Error_Last;
        // A bad id leaves x as the real 0, both kind and value. In the copy and region cases a bad
        // source leaves the destination unchanged: the stack size stays 1 and the cell stays 3, so
        // x is 0.
        EXPECT_EQ(x.kind, 0) << c.code;
        EXPECT_EQ(x.val, 0) << c.code;
    }
    // After all the bad calls, the stack still holds its 1.
    EXPECT_EQ(Run("x = ds_stack_top(s)").val, 1);
}

TEST_F(DSBuiltins, ContainersFromCode) {
    struct Case {
        const char* code;
        const char* want;  // x as a string
    };
    const Case cases[] = {
        {"s = ds_stack_create(); ds_stack_push(s, 1); ds_stack_push(s, 'two'); ds_stack_push(s, 3);"
         "x = string(ds_stack_pop(s)) + ds_stack_pop(s) + string(ds_stack_top(s)) + string(ds_stack_size(s))"
         "+ string(ds_stack_empty(s))",
         "3two110"},
        {"q = ds_queue_create(); ds_queue_enqueue(q, 'a'); ds_queue_enqueue(q, 'b'); ds_queue_enqueue(q, 'c');"
         "x = ds_queue_dequeue(q) + ds_queue_head(q) + ds_queue_tail(q) + string(ds_queue_size(q))",
         "abc2"},
        {"l = ds_list_create(); ds_list_add(l, 3); ds_list_add(l, 'b'); ds_list_add(l, 1); ds_list_add(l, 'a');"
         "ds_list_sort(l, 0.5); x = ''; for (i = 0; i < ds_list_size(l); i += 1) x += string(ds_list_find_value(l, "
         "i));"
         "ds_list_sort(l, 0.49); for (i = 0; i < ds_list_size(l); i += 1) x += string(ds_list_find_value(l, i))",
         "13abba31"},
        {"l = ds_list_create(); ds_list_add(l, 'p'); ds_list_insert(l, 0, 'q'); ds_list_insert(l, 2.5, 'r');"
         "ds_list_insert(l, 4, 'no'); ds_list_replace(l, 1, 'P'); ds_list_delete(l, 0);"
         "x = ds_list_find_value(l, 0) + ds_list_find_value(l, 1) + string(ds_list_find_index(l, 'r'))"
         "+ string(ds_list_find_index(l, 'zz'))",
         "Pr1-1"},
        {"m = ds_map_create(); ds_map_add(m, 'b', 2); ds_map_add(m, 'a', 1); ds_map_add(m, 5, 'five');"
         "ds_map_add(m, 'a', 'again'); ds_map_replace(m, 'zz', 0); ds_map_replace(m, 'b', 'B');"
         "x = string(ds_map_find_first(m)) + ds_map_find_last(m) + ds_map_find_next(m, 5) +"
         "ds_map_find_previous(m, 'b') + string(ds_map_find_value(m, 'a')) + ds_map_find_value(m, 'b') +"
         "string(ds_map_exists(m, 'zz')) + string(ds_map_find_value(m, 'zz')) + string(ds_map_size(m));"
         "ds_map_delete(m, 'a'); x += ds_map_find_value(m, 'a')",
         "5baa1B004again"},
        {"p = ds_priority_create(); ds_priority_add(p, 'x', 2); ds_priority_add(p, 'y', 1);"
         "ds_priority_add(p, 'z', 1); ds_priority_change_priority(p, 'x', 0.5);"
         "x = ds_priority_find_min(p) + ds_priority_find_max(p) + string(ds_priority_find_priority(p, 'z'));"
         "ds_priority_delete_value(p, 'x'); x += ds_priority_delete_max(p) + ds_priority_delete_min(p) +"
         "string(ds_priority_empty(p))",
         "xy1zy1"},
        {"g = ds_grid_create(4, 5); ds_grid_set(g, 2.5, 3.5, 'v'); ds_grid_add_region(g, 0, 0, 1, 1, 2);"
         "ds_grid_multiply_region(g, 0, 0, 0, 3, 5); ds_grid_add(g, 3, 3, 1);"
         "ds_grid_set_disk(g, 3, 0, 1, 'd'); ds_grid_add_disk(g, 3, 0, 0, 'e');"
         "x = ds_grid_get(g, 2, 4) + string(ds_grid_get_sum(g, 0, 0, 3, 3)) + ds_grid_get(g, 3, 0) +"
         "string(ds_grid_value_x(g, 0, 0, 3, 4, 'v')) + string(ds_grid_value_y(g, 0, 0, 3, 3, 'd')) +"
         "string(ds_grid_get_disk_max(g, 0, 0, 1)) + string(ds_grid_value_disk_exists(g, 2, 4, 0, 'v'))",
         "v25de20101"},
    };
    for (const Case& c : cases) {
        RValue x = Run(c.code);
        EXPECT_FALSE(Error_Occurred) << c.code << ": " << Error_Last;
        EXPECT_EQ(x.str, c.want) << c.code;
    }
}

TEST_F(DSBuiltins, TextsThroughCodeAndPrecision) {
    // A list holding the text ab, as written; read back into a fresh list.
    EXPECT_EQ(Run("l = ds_list_create(); ds_list_add(l, 'ab'); x = ds_list_write(l)").str,
              "2D01000001000000010000000000000000000000020000006162");
    // x still holds the written text from the previous program, so the fresh list k reads it back.
    EXPECT_EQ(Run("k = ds_list_create(); ds_list_read(k, x); x = ds_list_find_value(k, 0)").str, "ab");
    // A real where the text belongs reads as the empty text: nothing changes.
    EXPECT_EQ(Run("ds_list_read(k, 12); ds_list_read(k, 'nonsense'); x = ds_list_size(k)").val, 1);
    EXPECT_FALSE(Error_Occurred);
    // A stack's text given to a queue reads nothing.
    EXPECT_EQ(Run("s = ds_stack_create(); ds_stack_push(s, 5); q = ds_queue_create(); ds_queue_enqueue(q, 7);"
                  "ds_queue_read(q, ds_stack_write(s)); x = ds_queue_head(q)")
                  .val,
              7);
    // Reading the grid text resizes the 0 by 0 grid h to 2 by 1.
    EXPECT_EQ(Run("g = ds_grid_create(2, 1); ds_grid_set(g, 1, 0, 'c'); h = ds_grid_create(0, 0);"
                  "ds_grid_read(h, ds_grid_write(g)); x = string(ds_grid_width(h)) + ds_grid_get(h, 1, 0)")
                  .str,
              "2c");
    // Precision is the absolute value of the argument, unrounded.
    EXPECT_EQ(Run("ds_set_precision(-0.5); l = ds_list_create(); ds_list_add(l, 1.5);"
                  "x = string(ds_list_find_index(l, 1)) + string(ds_list_find_index(l, 0.9));"
                  "ds_set_precision(0.00000001)")
                  .str,
              "0-1");
    // Copies are independent.
    EXPECT_EQ(Run("a = ds_map_create(); ds_map_add(a, 1, 'one'); b = ds_map_create(); ds_map_copy(b, a);"
                  "ds_map_clear(a); x = ds_map_find_value(b, 1) + string(ds_map_size(a))")
                  .str,
              "one0");
}

}  // namespace
