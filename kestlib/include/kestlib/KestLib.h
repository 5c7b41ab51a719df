/*
 * KestLib - reader communication library, C interface.
 *
 * A caller opens a port by name, then exchanges STX/ETX framed requests and responses with the
 * reader on it. Every function blocks on the caller's thread until it is done.
 *
 * Conventions that hold for every function below:
 *  - Return value: an int status. 0 is success; -2 means the named port is not open; 100..116
 *    are failures (see the KESTLIB_* constants). 114, 115 and 116 are returned as 0 with their own
 *    text. Any other code (for example 1 from a serial port that failed to open again) is returned
 *    as it is, with the text "Unknown error".
 *  - After each call (except kestlib_version, errTxt, findPort and setPort) the text of the status
 *    is in `errtxt`. The texts are replaceable with setErrTxt.
 *  - Port names are zero-terminated texts. A null pointer and the pointer with all bits set count
 *    as "no name". Serial ports are named "COM" (any case) plus 1..3 decimal digits; COM n opens
 *    the device named by the environment variable KESTLIB_COM<n> (read at each open), otherwise
 *    /dev/ttyS<n-1>. "USB..." names open a port without a transport. Lookups compare names
 *    without regard to case; a serial port is stored under the first 5 characters of its name.
 *  - Ownership: the library never hands memory to the caller and never keeps a caller's pointer.
 *    Buffers passed in are written only within the capacity given. Pointers the library hands
 *    out (`devs`, getOpenedDevices) point into library-owned storage.
 *  - The library takes no locks: make one call at a time.
 */
#ifndef KESTLIB_KESTLIB_H
#define KESTLIB_KESTLIB_H

#include "KestLibExport.h"

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Status codes. */
enum {
    KESTLIB_OK = 0,
    KESTLIB_TIMEOUT_ALIAS = -1, /* shares the text of KESTLIB_TIMEOUT */
    KESTLIB_NOT_OPEN = -2,      /* "Port is not opened!" */
    KESTLIB_UDP_ERROR = -3,     /* reserved */
    KESTLIB_INVALID_NAME = 100,
    KESTLIB_PORT_ERROR = 101,
    KESTLIB_OPEN_FAILED = 102, /* invalid port name or port already open */
    KESTLIB_WRONG_KIND = 103,
    KESTLIB_TIMEOUT = 104,
    KESTLIB_CHECKSUM = 105,
    KESTLIB_OVERFLOW = 106,
    KESTLIB_FUNCTION_ERROR = 107,
    KESTLIB_NO_DEVICE = 108,
    KESTLIB_NO_FRAME = 109, /* "missing control character" */
    KESTLIB_NULL_POINTER = 110,
    KESTLIB_FILE_ERROR = 111,
    KESTLIB_IP_NOT_SET = 112,
    KESTLIB_DEVICE_ERROR = 113,
    KESTLIB_CONFIGURED = 114,  /* returned as 0 */
    KESTLIB_BAD_ADDRESS = 115, /* returned as 0 */
    KESTLIB_NO_CHECKSUM = 116  /* returned as 0: the response ended before its check byte */
};

/* Sizes of the exported arrays. */
#define KESTLIB_RESPONSE_SIZE 10000
#define KESTLIB_ERRTXT_SIZE 100
#define KESTLIB_DEVICELIST_SIZE 1000
#define KESTLIB_DEVS_COUNT 100
#define KESTLIB_MAX_PORTS 100
#define KESTLIB_MAX_COMMAND 997

/* Exported data, owned by the library, one copy per process. */

/* The last response text handed over by readResponse/readResponseVB (and so by request and
   requestVB), cut to 9999 characters, always terminated. */
KESTLIB_API extern char response[KESTLIB_RESPONSE_SIZE];
/* The text of the last reported status, at most 99 characters, always terminated. */
KESTLIB_API extern char errtxt[KESTLIB_ERRTXT_SIZE];
/* The entries of the last LAN discovery (empty until the LAN transport exists). */
KESTLIB_API extern char deviceList[KESTLIB_DEVICELIST_SIZE];
/* A list of text pointers ended by a null pointer: the stored names of the open ports after
   getOpenedDevices. An entry equal to KESTLIB_NO_LIST means that no list is held. The pointers
   stay valid until the port they name is closed. */
KESTLIB_API extern const char* devs[KESTLIB_DEVS_COUNT];
#define KESTLIB_NO_LIST ((const char*)~(uintptr_t)0)

/* --- Ports ------------------------------------------------------------------------------ */

/* Opens the port `name` and puts it into the port table (100 slots).
   Returns 0; 102 when the name is already open or the device failed to open (missing, not a
   terminal, held by another program or another port of this process); 100 for no name or a
   name of no known kind; 103 for an RS485 name (no RS485 transport is created); 107 when all
   100 slots are in use. A serial port starts at 9600 bit/s, 8N1, time-out 2000 ms. */
KESTLIB_API int openPort(const char* name);

/* Closes the port `name` and removes it from the table (the last slot's port moves into the
   freed slot). A name beginning with "AL" (upper case) closes only the most recently opened port.
   Returns 0; 101 when nothing is open or no name is given; -2 when the name is not open. */
KESTLIB_API int closePort(const char* name);

/* The slot index of the open port `name` (compared without regard to case), or -2.
   Does not change `errtxt`. */
KESTLIB_API int findPort(const char* name);

/* --- Request and response --------------------------------------------------------------- */

/* Discards unread input, sends `command` (exactly `commandLength` bytes, at most 997) in one
   STX/ETX frame and receives the response. `*responseLength` is the capacity of
   `responseBuffer` on entry; on return it is the full length of the response text (also when the
   copy was cut). The copy is always terminated.
   Returns 0 (also for a response that ended before its check byte; `errtxt` then holds the
   text of 0, as the status is reported once more after the receive);
   104 when no byte came within the time-out (buffer and length untouched); 105 checksum error;
   106 when the response did not fit (first capacity-1 characters copied); 109 when the response
   had no frame (the raw bytes are handed over); 102 for no name; -2 when the port is not open;
   103 on a USB port; 106 for a command length outside 0..997 (nothing is sent); 110 for a null
   command with a non-zero length. A null responseBuffer or responseLength receives nothing. */
KESTLIB_API int request(const char* name, const char* command, int commandLength,
                        char* responseBuffer, int* responseLength);

/* As request, but the capacity is passed by value, no length is written back, and every
   receive result other than 0, 106, 109 and 116 (the checksum error 105 included) is reported
   as 104. */
KESTLIB_API int requestVB(const char* name, const char* command, int commandLength,
                          char* responseBuffer, int capacity);

/* Sends `command` in one frame without receiving. Returns 0; 100 for no name; -2 when not open;
   103 on a USB port; 106/110 for a bad command as in request. */
KESTLIB_API int writeCommand(const char* name, const char* command, int commandLength);

/* Receives one response into `buffer`; `*length` is the capacity on entry and the full response
   length on return (for the results 0, 105, 106, 109, 116). Results as in request, except that
   a response without its check byte leaves the text "missing checksum" (returned as 0); 100 for
   no name or a port that is not open; 103 on a USB port. */
KESTLIB_API int readResponse(const char* name, char* buffer, int* length);

/* As readResponse with the capacity by value and no length written back; results other than
   0, 106, 109 and 116 are reported as 104 and hand nothing over. */
KESTLIB_API int readResponseVB(const char* name, char* buffer, int capacity);

/* Discards whatever the port holds unread (and unsent). Returns 0; 107 when the transport
   failed; 100 for no name or a port that is not open. */
KESTLIB_API int clearBuffer(const char* name);

/* --- Raw input and output (no framing) -------------------------------------------------- */

/* Sends `count` bytes unchanged. Always returns 0 (also for no name, a port that is not open,
   or a failed write). */
KESTLIB_API int writeRaw(const char* name, const char* bytes, int count);

/* Waits for exactly `count` bytes within the port's time-out and stores them unterminated.
   Returns 0; 104 when they did not all arrive (bytes that did arrive are in the buffer);
   110 for no name or a null buffer; -2 when not open; 103 on a USB port. */
KESTLIB_API int readRaw(const char* name, char* buffer, int count);

/* --- Time-outs (milliseconds, per port, default 2000, each single wait of a receive) --------- */

/* Returns 0; 110 for no name; 108 when not open. */
KESTLIB_API int setTimeout(const char* name, unsigned int milliseconds);
/* Writes the time-out. Returns 0; 110 for no name or a null pointer; 108 when not open. */
KESTLIB_API int getTimeout(const char* name, unsigned int* milliseconds);
/* Identical to getTimeout. */
KESTLIB_API int getFirstTimeout(const char* name, unsigned int* milliseconds);
/* Same value as setTimeout. Returns 0; 110 for no name; 100 when not open; 103 on a USB port. */
KESTLIB_API int setFirstTimeout(const char* name, unsigned int milliseconds);

/* --- Line settings ------------------------------------------------------------------------ */

/* Stores the rate and closes and reopens the serial device so that it applies.
   Returns 0; 1 ("Unknown error") when the device failed to open again (the port stays in the
   table; later reads report 104 and retry the open); 110 for no name; 108 when not open;
   103 on a USB port. */
KESTLIB_API int setBaud(const char* name, unsigned int bitsPerSecond);
/* Writes the stored rate. Returns 0; 110 for no name or a null pointer; 108 when not open;
   103 on a USB port. */
KESTLIB_API int getBaud(const char* name, unsigned int* bitsPerSecond);

/* --- Protocol and port information -------------------------------------------------------- */

/* Only the specifier 0 exists. Returns 0 for 0, 109 for any other; stores nothing; `name` is
   not used. */
KESTLIB_API int setProtocol(const char* name, char specifier);
/* Writes the protocol specifier (always 0). Returns 0; 108 for no name or when not open;
   110 for a null pointer. */
KESTLIB_API int getProtocol(const char* name, char* specifier);
/* Writes the port's TCP port number (0 for serial ports). Returns 0; 108 for no name or when
   not open; 110 for a null pointer. */
KESTLIB_API int getPort(const char* name, unsigned int* port);

/* Writes pointers to the stored names of the open ports, in slot order, at most `capacity` of
   them, each followed by a null pointer (the array needs capacity + 1 entries); the same list is
   kept in `devs` (at most 99 names). The pointers stay valid until the named port is closed.
   Returns 0; 108 when no port is open (list[0] becomes null); 110 for a null list. */
KESTLIB_API int getOpenedDevices(const char** list, int capacity);

/* Writes the stored names of the open ports into `buffer` as one text, each name followed by a
   blank, the last blank replaced by a carriage return (0x0D). A name that would not fit into
   `capacity` characters including the terminator is left out, with all after it.
   Returns 0; 108 when no port is open (empty text); 110 for a null buffer; 106 for a capacity
   below 1. */
KESTLIB_API int getOpenedDevicesVB(char* buffer, int capacity);

/* --- Status text and version -------------------------------------------------------------- */

/* Copies `errtxt` (100 characters) into `buffer`. Returns 0; 110 for a null buffer. Does not
   change `errtxt`. */
KESTLIB_API int errTxt(char* buffer);

/* Replaces the text of a replaceable code (0, 100..106, 108..115; -1 and 104 share one text),
   cut to 199 characters; other codes and a null text change nothing. Then reports 0, so `errtxt`
   holds the text of code 0. Returns 0. */
KESTLIB_API int setErrTxt(const char* text, int code);

/* Copies "KestLib Version 3.2.5" into `buffer` and returns 0 when `size` is greater than the
   text's length; otherwise copies nothing and returns -1. Does not change `errtxt`. */
KESTLIB_API int kestlib_version(char* buffer, int size);

/* The no-op port operation of the port classes, exported under its plain name. Returns 0. */
KESTLIB_API int setPort(int port);

#ifdef __cplusplus
}
#endif

#endif
