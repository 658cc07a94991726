/*
 * Loads the library named by the first argument, then finds and calls its two entry points in
 * order, returning 1 if one is missing.
 */
#include <cstdio>
#include <dlfcn.h>
#include <initializer_list>

int main(int /*argc*/, char** argv) {
    void* library = ::dlopen(argv[1], RTLD_NOW);
    for (const char* name : {"VXInitialize_zv_cache", "VXTerminate_zv_cache"}) {
        void* entry = library != nullptr ? ::dlsym(library, name) : nullptr;
        if (entry == nullptr) {
            std::puts(::dlerror());
            return 1;
        }
        reinterpret_cast<void (*)()>(entry)();
    }
}
