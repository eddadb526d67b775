/* OMCI request library: the one call through which the call manager hands a request (such
 * as a SIP user data alarm) to the unit's OMCI stack, libomcireq.so.
 *
 * The request is a 240-byte buffer; its integers are big-endian. On this machine the
 * library is a stand-in that records each request (see the README of platform/omcireq).
 */
#ifndef ONU_OMCIREQ_H
#define ONU_OMCIREQ_H

#ifdef __cplusplus
extern "C" {
#endif

#define OMCIREQ_REQUEST_SIZE 240

/* Passes the OMCIREQ_REQUEST_SIZE bytes at `request` to the OMCI stack; 0 on success,
 * non-zero on failure. */
int omci_SendCmdAndGet(void* request);

#ifdef __cplusplus
}
#endif

#endif /* ONU_OMCIREQ_H */
