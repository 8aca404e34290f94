// The program's entry: the trace switch, the forms, the message loop.
#include <cstdio>

#include "core/Support_Various.h"
#include "platform/Platform_Exception.h"
#include "platform/Platform_System.h"

int main(int argc, char** argv) {
    System_SetArgs(argc, argv);
    try {
        std::fprintf(stderr, "runner: no game yet\n");
        return 0;
    } catch (const Exception& e) {
        try {
            Trace_Write(std::string("Unhandled Exception - ") + e.what());
        } catch (...) {
        }
        return 1;
    }
}
