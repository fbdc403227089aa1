/*
 * The monitor's client library: the C API through which the program calls services of the
 * transaction monitor (moxe-monitor). Byte texts are CP949.
 *
 * Conventions, as in XATMI client libraries:
 *  - functions that return int give -1 (or another negative value) on failure and leave the
 *    error number for gettperrno(); pointer results are NULL on failure;
 *  - typed buffers come from tpalloc/tprealloc and go back with tpfree;
 *  - the library state (environment, connection, error number) belongs to the calling thread.
 *  - no C++ exception ever leaves these functions.
 */
#ifndef MOXE_TMAX_H
#define MOXE_TMAX_H

/* Marks a result that says whether the call worked: ignoring it is a warning. */
#if defined(__cplusplus)
#define TMAX_CHECKED [[nodiscard]]
#elif defined(__GNUC__)
#define TMAX_CHECKED __attribute__((warn_unused_result))
#else
#define TMAX_CHECKED
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* tpcall flags */
#define TPNOFLAGS 0x00000000
#define TPNOBLOCK 0x00000001
#define TPSIGRSTRT 0x00000002
#define TPNOREPLY 0x00000004
#define TPNOTRAN 0x00000008
#define TPNOTIME 0x00000010

/* error numbers (gettperrno) */
#define TPEABORT 1
#define TPEBADDESC 2
#define TPEBLOCK 3
#define TPEINVAL 4
#define TPELIMIT 5
#define TPENOENT 6
#define TPEOS 7
#define TPEPERM 8
#define TPEPROTO 9
#define TPESVCERR 10
#define TPESVCFAIL 11
#define TPESYSTEM 12
#define TPETIME 13
#define TPETRAN 14
#define TPGOTSIG 15
#define TPEITYPE 17
#define TPEOTYPE 18

/* field buffers */
typedef struct moxe_fbuf FBUF;
typedef int FLDID;
typedef int FLDLEN;
#define BADFLDID ((FLDID)0)
#define FB_CHAR 0
#define FB_SHORT 1
#define FB_INT 2
#define FB_LONG 3
#define FB_FLOAT 4
#define FB_DOUBLE 5
#define FB_STRING 6
#define FB_CARRAY 7

/* Reads the settings of section `label` of environment file `file` (host, port, connect
 * timeout, call timeout, a backup host: TMAX_BACKUP_ADDR, TMAX_BACKUP_PORT, each defaulting
 * to the host's own, and the secure link's TMAX_TLS_CA, TMAX_TLS_CERT, TMAX_TLS_KEY) for the
 * calling thread. 0 or more on success; -1 with TPENOENT when the file or label is missing,
 * TPEINVAL for bad arguments or a missing or bad host, port or secure-link setting. A timeout
 * that is no whole number of seconds from 1 to 86400 takes its default.
 * A call connects to the host or, when it cannot within the connect timeout, to the backup,
 * both within that one timeout; a request once sent is never sent to the other host.
 * A label without TMAX_TLS_CA connects in plain TCP; with it, over TLS, showing the client
 * certificate TMAX_TLS_CERT (with its key TMAX_TLS_KEY) when given. */
TMAX_CHECKED int tmaxreadenv(const char* file, const char* label);

/* Allocates a typed buffer: type "FIELD" (a field buffer with a budget of `size` bytes) or
 * "TPSTART". NULL with TPEINVAL/TPEOTYPE/TPEOS on failure. */
TMAX_CHECKED char* tpalloc(const char* type, const char* subtype, long size);

/* Resizes a buffer of tpalloc; the returned handle replaces `ptr` (which is then invalid).
 * NULL on failure, `ptr` staying valid. */
TMAX_CHECKED char* tprealloc(char* ptr, long size);

/* Releases a buffer of tpalloc/tprealloc/tpcall. NULL is ignored. A freed FIELD handle is
 * refused by every function afterwards (its value is never handed out again); a freed
 * TPSTART handle is the address of memory that a later TPSTART buffer may be given. */
void tpfree(char* ptr);

/* Calls service `svc` with the field buffer `idata` (ilen 0: the buffer's own length) and
 * waits for the reply, opening the connection to the monitor when none is open. On return
 * *odata holds the reply buffer (it may differ from the request's handle) and *olen its
 * length. 0 or more on success. -1 on failure with gettperrno(): TPESVCFAIL when the service
 * failed (the reply buffer, with INF012, is still delivered in *odata), TPENOENT for an
 * unknown service, TPETIME when the monitor did not answer in time, TPESYSTEM/TPEOS for
 * connection and protocol trouble, TPEPROTO when no environment was read. */
TMAX_CHECKED int tpcall(const char* svc, char* idata, long ilen, char** odata, long* olen,
                        long flags);

/* Ends the session with the monitor: closes the connection if one is open. Harmless when
 * none is. Returns 0. */
int tpend(void);

/* The error number of the calling thread's last failed call. */
int gettperrno(void);

/* A description of an error number (never NULL). For the calling thread's last error number
 * after a failure of the secure link, the sentence also names its cause, e.g. "...: the
 * server's certificate is not signed by TMAX_TLS_CA"; that text stays valid until the thread's
 * next tpstrerror or tpcall. */
char* tpstrerror(int err);

/* Extension of this library: when the calling thread's last tpcall failed because the secure
 * link to the monitor could not be made or was refused (the TLS handshake, a certificate, a
 * plain client on a TLS port or the reverse), a sentence naming the cause; NULL otherwise.
 * Valid until the thread's next tpcall. */
const char* tplinkerror(void);

/* The identifier of a field name of three capital letters and three digits (INF, STR give
 * text fields, INT 32-bit integer fields); BADFLDID for any other name. */
FLDID Fldid(const char* name);

/* Adds an occurrence of field `fieldid` after its existing ones. `value` is read by the
 * field's type: a text for text fields, a 32-bit int for integer fields. With `len` 0 a text
 * ends at its NUL byte; a positive `len` says what the caller passes, and a value of the other
 * kind is refused: a text of exactly `len` bytes without a NUL inside, or `len` 4 for an
 * integer. 0 or more on success; -1 when refused (a bad field or length, or the value does
 * not fit the buffer's budget). With `len` 0 the library cannot tell an integer passed for a
 * text field: the caller answers for the kind, as the component does by the field's name. */
TMAX_CHECKED int fbput(FBUF* fbuf, FLDID fieldid, const char* value, FLDLEN len);

/* The value of occurrence `nth` (from 0) of a field as text, for every type (an integer in
 * decimal). NULL when the occurrence is absent. The text stays valid until the buffer is
 * changed or freed. */
char* fbgetvals(FBUF* fbuf, FLDID fieldid, int nth);

/* Empties the buffer: no field afterwards; `size` is its budget. 0 or more on success. */
TMAX_CHECKED int fbinit(FBUF* fbuf, FLDLEN size);

/* The buffer's full size (its budget) in bytes; -1 for a bad buffer. */
long fbget_fbsize(FBUF* fbuf);

#ifdef __cplusplus
}
#endif

#endif /* MOXE_TMAX_H */
