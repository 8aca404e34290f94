#include "ui/Debug_Main.h"

#include <memory>
#include <vector>

class TDebugForm {
  public:
    std::vector<std::string> messages;
};

namespace {
std::unique_ptr<TDebugForm> g_debug;
}

TDebugForm* Debug_Form() { return g_debug.get(); }
void Debug_Create() { g_debug = std::make_unique<TDebugForm>(); }
void Debug_Destroy() { g_debug.reset(); }
void Debug_Refresh() {}

void Debug_AddMessage(const std::string& text) {
    if (g_debug) g_debug->messages.push_back(text);
}
