// Loaded by the leak-check test: sixteen bytes of thread-local memory of a
// loaded library, which the C library gives each thread that touches them
// in a block of its own. Built without sanitizers, as system libraries are.
extern "C" void* tls_block() {
    static thread_local long block[2];
    return block;
}
