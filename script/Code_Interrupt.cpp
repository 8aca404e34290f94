/*
 * Code_Interrupted lowers the flag and lets the handler decide. When Code_StopAll is then set, it
 * raises the flag again so each enclosing check also stops, with an empty pending error. Code_Stop
 * sets Code_StopAll and the flag together, and Code_StopEnded clears both together.
 */
#include "script/Code_Interrupt.h"

#include "script/Code_Error.h"

std::atomic<bool> Code_Interrupt{false};
void (*Code_InterruptHandler)() = nullptr;
bool Code_StopAll = false;

bool Code_Interrupted() {
    Code_Interrupt.store(false, std::memory_order_relaxed);
    if (!Code_StopAll && Code_InterruptHandler) Code_InterruptHandler();
    if (!Code_StopAll) return false;
    // Every code still running stops at its next check.
    Code_Interrupt.store(true, std::memory_order_relaxed);
    ErrorPending = true;
    ErrorText.clear();
    return true;
}

void Code_Stop() {
    Code_StopAll = true;
    Code_Interrupt.store(true, std::memory_order_relaxed);
}

void Code_StopEnded() {
    // Without an active stop the flag is left alone, so a request raised meanwhile is kept.
    if (!Code_StopAll) return;
    Code_StopAll = false;
    Code_Interrupt.store(false, std::memory_order_relaxed);
}
