#include "ui/Support_Menu.h"

#include "platform/Platform_App.h"

void Support_ProcessMessages() {
    Application().ProcessMessages();
}
