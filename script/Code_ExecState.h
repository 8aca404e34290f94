#pragma once
// The call state both executors share while the tree executor is kept for
// comparison (see Code_UseTreeExecutor).
#include <cstdint>
#include <string>

#include "script/Code_Exec.h"

namespace code_state {
extern RValue* argumentValues;  // the 16 argument values of the running script
extern int argumentCount;
extern const std::string* scriptName;
extern int callDepth;
extern bool argumentsWritten;  // the running script wrote one of its arguments
uint64_t ScriptGeneration();
bool StackLow();
}  // namespace code_state

bool Tree_Execute(CInstance* self, CInstance* other, const CCode* code, RValue& result);
bool Tree_CallScript(const RScriptRef& script, CInstance* self, CInstance* other, int argc, const RValue* args,
                     bool check, RValue& result);
