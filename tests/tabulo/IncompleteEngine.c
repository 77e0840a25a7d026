/* An engine build that lacks tabu_get_open_count: the binding must refuse it. */
#include <stdint.h>
#include <stddef.h>

/* Default visibility keeps each function in the dynamic symbol table even when the build hides
   symbols by default, so the loader can find every one of them. */
#define EXPORT __attribute__((visibility("default")))
EXPORT void tabu_init(void) {}
EXPORT void tabu_exit(void) {}
/* The stubs do nothing and return fixed values; only which names are exported matters to the
   binding test. */
EXPORT int tabu_open_report(void* owner, int mode, const void* file, int reserved, int count, ...)
{
    (void)owner; (void)mode; (void)file; (void)reserved; (void)count;
    return 0;
}
EXPORT int tabu_can_exit(void) { return 1; }
EXPORT void tabu_set_logo(const void* text, int show) { (void)text; (void)show; }
EXPORT void tabu_set_fbclient(const void* path) { (void)path; }
EXPORT void tabu_set_dialog_fonts(int mode) { (void)mode; }
EXPORT int tabu_create_result(const void* a, const void* b, int c, const int32_t* d, const void* const* e)
{
    (void)a; (void)b; (void)c; (void)d; (void)e;
    return 0;
}
EXPORT int tabu_uncompress(void* d, uint32_t* dl, const void* s, uint32_t sl) { (void)d; (void)dl; (void)s; (void)sl; return 1; }
EXPORT void* tabu_load_image_ptr(const void* b, uint32_t c) { (void)b; (void)c; return NULL; }
EXPORT uint32_t tabu_memory_size(const void* b) { (void)b; return 0; }
EXPORT void tabu_free_memory(void* b) { (void)b; }
