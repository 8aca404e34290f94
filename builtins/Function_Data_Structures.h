#pragma once
// The six tables of data structures that scripts name by index.

// Destroys every container of every kind and sets the comparison precision
// back to its initial 1e-8: the tables as the program starts (they live for
// the whole run otherwise, restarts included).
void DS_FreeAll();
