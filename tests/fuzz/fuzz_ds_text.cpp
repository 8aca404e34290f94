// The text forms of the six containers. The first byte picks the kind and
// whether the rest is the text itself or the bytes that its hexadecimal
// spelling stands for (so that changes reach the records). A text that
// reads must write a text that reads back to the same text.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <type_traits>
#include <vector>

#include "core/Support_Stream.h"
#include "datastructures/Support_Data_Structures.h"
#include "tests/fuzz/Fuzz_Support.h"

namespace {

// An empty container of the kind (a grid of no cells).
template <class T>
T Empty() {
    if constexpr (std::is_default_constructible_v<T>) return T();
    else return T(0, 0);
}

template <class T>
void RoundTrip(const std::string& text) {
    T c = Empty<T>();
    if (!c.ReadFromString(text)) return;
    const std::string written = c.WriteToString();
    T again = Empty<T>();
    if (!again.ReadFromString(written) || again.WriteToString() != written) {
        std::fprintf(stderr, "the text form written does not read back the same\n");
        std::abort();
    }
}

// One seed of each kind in each form: the text, and the bytes it spells.
void WriteSeeds() {
    const RValue one(1.0), text(std::string("two")), half(0.5);
    CDS_Stack stack;
    stack.Push(one), stack.Push(text);
    CDS_Queue queue;
    queue.Enqueue(text), queue.Enqueue(one), queue.Enqueue(half);
    CDS_List list;
    list.Add(one), list.Add(text), list.Add(half);
    CDS_Map map;
    map.Add(text, one), map.Add(one, text), map.Add(half, half);
    CDS_Priority priority;
    priority.Add(text, one), priority.Add(one, half);
    CDS_Grid grid(3, 2);
    grid.Cell_Operation(1, 1, 1, text);
    grid.Cell_Operation(1, 2, 0, half);
    const std::string texts[] = {stack.WriteToString(), queue.WriteToString(),    list.WriteToString(),
                                 map.WriteToString(),   priority.WriteToString(), grid.WriteToString()};
    const char* names[] = {"stack", "queue", "list", "map", "priority", "grid"};
    for (int kind = 0; kind < 6; ++kind) {
        std::vector<uint8_t> seed{static_cast<uint8_t>(kind)};
        seed.insert(seed.end(), texts[kind].begin(), texts[kind].end());
        fuzz::WriteSeed(std::string(names[kind]) + "-text", seed);
        CStream bytes;
        bytes.ConvertFromString(texts[kind]);
        std::vector<uint8_t> binary{static_cast<uint8_t>(0x80 | kind)};
        binary.insert(binary.end(), bytes.Bytes().begin(), bytes.Bytes().end());
        fuzz::WriteSeed(std::string(names[kind]) + "-bytes", binary);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) { return fuzz::SeedsOnly(WriteSeeds); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    fuzz::Start();
    const uint8_t mode = data[0];
    std::string text;
    if (mode & 0x80) {
        CStream bytes(std::vector<uint8_t>(data + 1, data + size));
        text = bytes.ConvertToString();
    } else {
        text.assign(reinterpret_cast<const char*>(data + 1), size - 1);
    }
    switch ((mode & 0x7F) % 6) {
    case 0: RoundTrip<CDS_Stack>(text); break;
    case 1: RoundTrip<CDS_Queue>(text); break;
    case 2: RoundTrip<CDS_List>(text); break;
    case 3: RoundTrip<CDS_Map>(text); break;
    case 4: RoundTrip<CDS_Priority>(text); break;
    default: RoundTrip<CDS_Grid>(text); break;
    }
    return 0;
}
