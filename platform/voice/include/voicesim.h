/* Control interface of the voice library stand-in (not part of the board's library).
 *
 * Tests that run the call manager's code in their own process use these calls to queue
 * line events directly instead of through a script file or the control socket, and to
 * start the simulator afresh between cases.
 */
#ifndef ONU_VOICESIM_H
#define ONU_VOICESIM_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(VOICEAPI_BUILD)
#define VOICESIM_API __attribute__((visibility("default")))
#else
#define VOICESIM_API
#endif

/* Forgets every queued event and answer, closes the journal and the control socket, and
 * sets the simulator up again from the environment (script, journal, clock, feature word).
 * The virtual clock starts again at 0. Returns 0. */
VOICESIM_API int voicesim_reset(void);

/* Queues one command line, as a script line or voicectl would ("hook 0 off",
 * "+500 digits 0 1001#"), timed from now. Returns 0, or -1 with the reason in `error`
 * (NUL-terminated, cut to error_size) when the line is bad. */
VOICESIM_API int voicesim_command(const char* line, char* error, size_t error_size);

#ifdef __cplusplus
}
#endif

#endif /* ONU_VOICESIM_H */
