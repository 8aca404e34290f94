// The object, event, action and path records through their one description:
// written, read field by field by Python's struct, read back and written
// again to the same bytes; the runtime's classes made from them; and the
// records cut short anywhere without harm.
#include <gtest/gtest.h>

#include "core/Object_Record.h"
#include "core/Support_Stream.h"
#include "tests/core/Record_Check.h"

namespace {

// Read after the shared prelude; argv[2] picks the object or the path record, and the last assert
// demands that every byte is consumed. In the object header the seven values after the first are
// sprite 2, solid 1, visible 0, depth -7, persistent 1, parent 0 and mask 1. Each of the 12 event
// types lists event numbers until a negative one, each followed by its actions, so events[2] must
// keep the stored order 3, 1. In the path record, kind 1, closed 0 and precision 6 come before the
// count 2, then x, y and speed as doubles for each point.
const char* const kReader = R"(
def action():
    assert take('i') == 440
    head = take('7i'), text(), text(), take('i')
    types = [take('i') for _ in range(take('i'))]
    who, relative = take('2i')
    args = [text() for _ in range(take('i'))]
    return head, types, who, relative, args, take('i')
def event():
    assert take('i') == 400
    return [action() for _ in range(take('i'))]
if sys.argv[2] == 'object':
    assert take('8i') == (430, 2, 1, 0, -7, 1, 0, 1)
    assert take('i') == 11
    events = {}
    for t in range(12):
        while True:
            n = take('i')
            if n < 0: break
            events.setdefault(t, []).append((n, event()))
    assert [n for n, _ in events[2]] == [3, 1] and list(events) == [2, 7], events
    assert events[2][0][1] == [] and events[2][1][1] == []
    (head, types, who, relative, args, isnot), = events[7][0][1]
    assert head == ((1, 101, 0, 1, 0, 1, 0), 'fn', 'c = 1;', 2), head
    assert (types, who, relative, args, isnot) == ([0, 1, 1], -2, 1, ['a', 'b'], 1)
else:
    assert take('4i') == (530, 1, 0, 6)
    assert take('i') == 2
    assert take('6d') == (1.5, -2, 100, 3, 4.25, 50)
assert pos == len(d), (pos, len(d))
)";

// Every field gets a distinct value so the reader can find each in place, and three argument types
// against an argument count of 2 show that the types are stored with their own count.
RActionRecord SampleAction() {
    RActionRecord a;
    a.id = 101;
    a.userelative = true;
    a.useapplyto = true;
    a.function = "fn";
    a.codestring = "c = 1;";
    a.argumentcount = 2;
    a.argtypes = {0, 1, 1};
    a.who = -2;
    a.relative = true;
    a.args = {"a", "b"};
    a.isnot = true;
    return a;
}

// One description function serves both writing and reading, so this writer and CRecordReader later
// walk the fields in one order, and the returned stream holds the record's bytes.
template <class Record, class Describe>
CStream Written(const Record& r, Describe describe) {
    CStream s;
    CRecordWriter io(s);
    describe(io, r);
    return s;
}

TEST(ObjectRecord, ReadByPythonWrittenAgainTheSameAndMadeIntoTheObject) {
    RObjectRecord o;
    o.sprite = 2;
    o.solid = true;
    o.visible = false;
    o.depth = -7;
    o.persistent = true;
    o.parent = 0;
    o.mask = 1;
    o.events[2].push_back({3, {}});  // kept in the order stored
    o.events[2].push_back({1, {}});
    o.events[7].push_back({10, {{SampleAction()}}});
    // A generic lambda, so that one description fits the const record with the writer and the
    // mutable one with the reader.
    auto describe = [](auto& io, auto& r) { return ObjectFields(io, r); };
    CStream s = Written(o, describe);
    EXPECT_TRUE(recordcheck::ReadByPython(s, kReader, "object"));

    s.SetPosition(0);
    RObjectRecord back;
    CRecordReader in(s);
    ASSERT_TRUE(ObjectFields(in, back));
    // No bytes are left over, so reading consumed exactly what writing produced.
    EXPECT_EQ(s.Remaining(), 0);
    // Writing the record that was read must give identical bytes, so no field is dropped,
    // reordered or altered.
    EXPECT_EQ(Written(back, describe).Bytes(), s.Bytes());

    s.SetPosition(0);
    CObject obj;
    // The runtime's loader reads the same bytes that the record description wrote.
    ASSERT_TRUE(obj.LoadFromStream(s));
    EXPECT_EQ(obj.o_depth, -7);
    // Only numbers 3 and 1 were stored for type 2, yet the list has 4 slots: the highest number,
    // 3, plus one, with slots 1 and 3 filled.
    EXPECT_EQ(obj.EventListSize(2), 4);
    EXPECT_TRUE(obj.o_events[2][1] && obj.o_events[2][3]);
    ASSERT_NE(obj.GetEventDirect(7, 10), nullptr);
    const CAction* a = obj.GetEventDirect(7, 10)->GetAction(0);
    ASSERT_NE(a, nullptr);
    // Values from SampleAction: the third argument type is 1, the second text is "b" and who is
    // -2.
    EXPECT_EQ(a->act_argtype[2], 1);
    EXPECT_EQ(a->act_argstring[1], "b");
    EXPECT_EQ(a->act_who, -2);
    // Every truncated prefix of the bytes must be refused or end in EReadError.
    recordcheck::CutShortAnywhere(s, [](CStream& c) { return CObject().LoadFromStream(c); });

    // A number beyond its type's range and a type beyond the model are refused.
    for (auto [type, number] : {std::pair{0, 256}, {4, 100000}}) {
        RObjectRecord bad;
        // Event 256 under type 0, or event 100000 under type 4, is enough on its own to make the
        // load fail.
        bad.events[static_cast<std::size_t>(type)].push_back({number, {}});
        CStream b = Written(bad, describe);
        b.SetPosition(0);
        EXPECT_FALSE(CObject().LoadFromStream(b)) << type;
    }
    RObjectRecord late;
    // A last type equal to the type count lies one past the highest valid type.
    late.lastType = kEventTypeCount;
    CStream b = Written(late, describe);
    b.SetPosition(0);
    EXPECT_FALSE(CObject().LoadFromStream(b));
}

// More than 8 argument types and texts are read and the surplus dropped.
TEST(ActionRecord, SurplusArgumentsAreReadAndDropped) {
    RActionRecord a = SampleAction();
    // Ten types and ten texts are stored against a count of 12, and the loader keeps at most
    // kActionMaxArgs of them but must still read the rest.
    a.argumentcount = 12;
    a.argtypes.assign(10, 1);
    a.args.clear();
    for (int i = 0; i < 10; ++i) a.args.push_back("arg" + std::to_string(i));
    a.function.clear();
    CStream s = Written(a, [](auto& io, auto& r) { return ActionFields(io, r); });
    s.WriteInteger(77);  // what follows the record
    s.SetPosition(0);
    CAction act;
    ASSERT_TRUE(act.LoadFromStream(s));
    // Reading 77 next shows that the surplus arguments were consumed and not left in the stream.
    EXPECT_EQ(s.ReadInteger(), 77);
    EXPECT_EQ(act.act_argumentcount, kActionMaxArgs);
    EXPECT_EQ(act.act_argstring[7], "arg7");
    EXPECT_TRUE(act.act_isnot);
}

// The fields are set directly and written with SaveToStream. ReadBackTheSame then reads the bytes,
// checks the count, writes them again and tries every truncated prefix.
TEST(PathRecord, ReadByPythonAndWrittenAgainTheSame) {
    CPath p;
    p.i_kind = 1;
    p.i_closed = false;
    p.i_precision = 6;
    p.i_points = {{1.5, -2, 100}, {3, 4.25, 50}};
    p.i_count = 2;
    CStream s;
    p.SaveToStream(s);
    EXPECT_TRUE(recordcheck::ReadByPython(s, kReader, "path"));
    recordcheck::ReadBackTheSame(s, &CPath::LoadFromStream, &CPath::SaveToStream,
                                 [](const CPath& back) { EXPECT_EQ(back.Count(), 2); });
}

}  // namespace
