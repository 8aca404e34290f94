/* Preloaded into every program of the tests while leaks are looked for: the
 * GL driver's libraries (the DRI driver and the LLVM it compiles shaders
 * with) are never unloaded. What they keep for the whole process then stays
 * reachable from them when the leak check looks at the end; once unloaded
 * mid-run (when the last display goes), it would show as lost memory of a
 * module without a name, which no suppression can tell from ours. Every
 * other library is closed as usual. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <link.h>
#include <string.h>

int dlclose(void* handle) {
    static int (*real)(void*);
    if (!real) real = (int (*)(void*))dlsym(RTLD_NEXT, "dlclose");
    struct link_map* map = NULL;
    if (handle && dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 && map && map->l_name &&
        (strstr(map->l_name, "/dri/") || strstr(map->l_name, "libLLVM") || strstr(map->l_name, "libgallium")))
        return 0;
    return real(handle);
}
