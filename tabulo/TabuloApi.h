#ifndef TABULO_API_H
#define TABULO_API_H
/*
 * libtabulo.so: the report engine. The program loads it by name at run time
 * and reaches it only through these calls, resolved by their exact names.
 * Texts are UTF-16 (char16_t), NUL-terminated. Everything runs on the thread
 * of the (Qt) user interface.
 */
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#else
#include <uchar.h>
#endif

#define TABULO_EXPORT __attribute__((visibility("default")))

/* Life of the engine: init after the client library is known, exit after the
 * main window has gone (closes report windows that are still open). */
TABULO_EXPORT void tabu_init(void);
TABULO_EXPORT void tabu_exit(void);
/* The Firebird client library the engine uses for its own connections. */
TABULO_EXPORT void tabu_set_fbclient(const char16_t* libraryPath);
/* 2: the dialog fonts of the system (the only mode the engine knows). */
TABULO_EXPORT void tabu_set_dialog_fonts(int mode);
/* The text shown in the report windows' "about" line; `show` 1 shows it. */
TABULO_EXPORT void tabu_set_logo(const char16_t* text, int show);

/* Opens a report file in a non-modal report window owned by `owner` (a
 * QWidget*). Arguments after `count`: `count` parameter numbers (int32),
 * then `count` value texts (const char16_t*) in the same order, then five
 * flags (int). Answers 1 when the window is open, 0 otherwise. */
TABULO_EXPORT int tabu_open_report(void* owner, int mode, const char16_t* reportFile, int reserved, int count,
                                   ...);
/* Renders a report file to a PDF file without a window; creates a
 * (windowless) application object itself when the process has none.
 * 1 done, 0 failed (the reason on stderr). */
TABULO_EXPORT int tabu_create_result(const char16_t* reportFile, const char16_t* pdfFile, int count,
                                     const int32_t* numbers, const char16_t* const* values);
/* Non-zero when no report window is open. */
TABULO_EXPORT int tabu_can_exit(void);
TABULO_EXPORT int tabu_get_open_count(void);

/* zlib's uncompress: 0 success; *destLength is the capacity in and the
 * bytes produced out. */
TABULO_EXPORT int tabu_uncompress(void* dest, uint32_t* destLength, const void* source,
                                  uint32_t sourceLength);
/* JPEG, PNG, BMP or GIF bytes to a packed device-independent bitmap
 * (BITMAPINFOHEADER, colour table, bottom-up rows); free it with
 * tabu_free_memory. Null when the bytes cannot be decoded. */
TABULO_EXPORT void* tabu_load_image_ptr(const void* bytes, uint32_t count);
/* Size in bytes of a block made by the engine (0 for null). */
TABULO_EXPORT uint32_t tabu_memory_size(const void* block);
TABULO_EXPORT void tabu_free_memory(void* block);

#ifdef __cplusplus
}
#endif

#endif
