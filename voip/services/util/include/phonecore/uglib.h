/* The phone core's small toolbox: the leveled log of the SIP layers, formatting into new
 * strings, a log-domain handler, a growable text buffer, a string-vector release, warning
 * printers and the current directory.
 *
 * qlx_sip_log() is how the phone core, the call manager and parts of the user-agent layer
 * log: by the process-wide qlx_debug_mask (callmgr/debug_mask.h) a message either goes to
 * standard output alone (bit 8) or, when its level's bit is set, to the voice library's
 * printer and to the call manager's log file under the category CM. Every allocation of
 * this layer goes through the SIP layers' allocation hooks (sipcore/alloc.h): a string
 * returned here is released with sipc_mem_release().
 *
 * The text buffer, the vector release and the two warning printers have the calling forms
 * that the process-spawning and shell-splitting routines expect.
 */
#pragma once

#include <stdarg.h>
#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Levels of qlx_sip_log, one per message. */
enum qlx_sip_log_level {
    QLX_LOG_ERROR = 1,
    QLX_LOG_WARNING = 2,
    QLX_LOG_INFO = 4,
};

/* Logs one message. `file` is the writer's source file (a path or a bare name: the log
 * line shows it without folders and extension), `function` is not printed. Messages are
 * cut to 1023 bytes (a cut message still ends with a line feed). */
void qlx_sip_log(const char* file, int line, const char* function, int level, const char* format,
                 ...) __attribute__((format(printf, 5, 6)));

/* Logs from the current source file and function. */
#define QLX_SIP_LOG(level, ...) qlx_sip_log(__FILE__, __LINE__, __func__, (level), __VA_ARGS__)

/* The formatted text in a new buffer, or NULL when memory runs out. */
char* ug_strdup_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
char* ug_strdup_vprintf(const char* format, va_list args) __attribute__((format(printf, 1, 0)));

/* Levels of the log handler: 16 a warning, 32 a message. */
enum { UG_LOG_LEVEL_WARNING = 16, UG_LOG_LEVEL_MESSAGE = 32 };

typedef void (*ug_log_func)(const char* domain, int level, const char* message, void* user_data);

/* Installs the one process-wide handler and its user data (domain and levels are
 * ignored: the last call wins for every domain). */
void ug_log_set_handler(const char* domain, int levels, ug_log_func handler, void* user_data);

/* Formats the message and hands it to the installed handler (with a NULL message when
 * memory runs out). */
void ug_log(const char* domain, int level, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
void ug_logv(const char* domain, int level, const char* format, va_list args)
    __attribute__((format(printf, 3, 0)));

/* Writes "<domain>-<level word>:<text>\n" to the FILE* given as user data, or to standard
 * output; the level word is "warning" (16), "message" (32) or "(unknown log type)". */
void ug_log_default_handler(const char* domain, int level, const char* text, void* user_data);

/* A growable text: always NUL-terminated, allocated_len always above len. */
typedef struct ug_string {
    char* str;
    size_t len;
    size_t allocated_len;
} ug_string;

/* A buffer holding a copy of `text` (allocated_len = length + 1), or an empty one of 40
 * bytes without text; NULL when memory runs out. */
ug_string* ug_string_new(const char* text);
/* Append one character, a text, or `count` bytes; each returns the buffer. When the
 * buffer cannot grow, nothing is appended. */
ug_string* ug_string_append_c(ug_string* buffer, char c);
ug_string* ug_string_append(ug_string* buffer, const char* text);
ug_string* ug_string_append_len(ug_string* buffer, const char* bytes, size_t count);
/* Releases the record; with free_text also the text (result NULL), otherwise the text is
 * returned to the caller, who releases it. */
char* ug_string_free(ug_string* buffer, int free_text);

/* Releases every text of a NULL-terminated vector; the vector's own storage stays with
 * the caller. */
void ug_strfreev(char** vector);

/* Write "Warning:", the formatted text and a line feed to standard error. ug_warning
 * returns 0; ug_error_warn leaves *error untouched. */
int ug_warning(const char* domain, int level, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
void ug_error_warn(void** error, unsigned int domain, int code, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

#ifdef __cplusplus
}
#endif

/* get_current_dir_name(): the current working directory in a new 100-byte buffer; NULL
 * when it does not fit or cannot be read. This layer's definition replaces the C
 * library's function of that name in the program. */
#ifdef __cplusplus
#include <unistd.h>
#else
char* get_current_dir_name(void);
#endif
