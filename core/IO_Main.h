#pragma once
// Keyboard and mouse state of the game. Until it exists, hooking does nothing.
class TRunnerForm;
// Points the game window's input events at the input state.
void IO_HookForm(TRunnerForm& form);
