// gamepack's JSON reader on any text: a value or a syntax error, never more.
// What parses is walked whole (every member looked up by its key).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "tests/fuzz/Fuzz_Support.h"
#include "tools/gamepack/Gamepack_Json.h"

namespace {

void Walk(const JValue& v) {
    for (const JValue& item : v.items) Walk(item);
    for (const JMember& m : v.members) {
        if (v.Find(m.first) != &m.second) {
            std::fprintf(stderr, "the member \"%s\" is not the one its key finds\n", m.first.c_str());
            std::abort();
        }
        Walk(m.second);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    try {
        Walk(Json_Parse(fuzz::Text(data, size)));
    } catch (const EJsonSyntax&) {
    }
    return 0;
}
