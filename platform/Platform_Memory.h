#pragma once
// The process's memory allocator.

// Tells the C library's allocator to keep what the program frees: freed
// memory at the top of the heap is returned to the system only beyond a
// large threshold, the heap grows in large steps, and blocks up to the
// largest size the allocator allows come from the heap rather than from
// mappings of their own. A frame that frees and takes back the same memory
// then costs no system calls and no page faults. Called once, at start.
void Memory_KeepHeap();
