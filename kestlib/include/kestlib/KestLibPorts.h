/*
 * KestLib - ports as a person names them, and why an open failed (C interface).
 *
 * A program that shows ports to a person needs two things the port functions of KestLib.h do
 * not give: which device a COM number opens (resolved exactly as openPort resolves it), and why
 * an open failed (openPort says only 102). Both come from the library, so that nobody has to
 * resolve names a second way or open a device again to find out.
 *
 * The conventions of KestLib.h hold here too (one call at a time, no memory handed to the
 * caller, buffers written only within the capacity given and always terminated), with two
 * differences: none of these functions changes `errtxt`, and none opens a device.
 */
#ifndef KESTLIB_KESTLIBPORTS_H
#define KESTLIB_KESTLIBPORTS_H

#include "KestLibExport.h"

#ifdef __cplusplus
extern "C" {
#endif

/* --- COM numbers ---------------------------------------------------------------------------- *
 * COM n (1..999) opens the device named by KESTLIB_COM<n> when that variable is set (read at
 * each call); else the line "COM<n>=<device path>" of the user's ports file
 * ($XDG_CONFIG_HOME/kestlib/ports, else ~/.config/kestlib/ports); else /dev/ttyS<n-1>. Before a
 * number is resolved, every USB serial device present (a link in KESTLIB_SERIAL_BY_ID, else
 * /dev/serial/by-id) that no number names yet gets the lowest free number, remembered in the
 * ports file. */

/* How a COM number's device was decided. */
enum {
    KESTLIB_COM_VARIABLE = 0,  /* KESTLIB_COM<n> */
    KESTLIB_COM_FILE = 1,      /* a line of the ports file */
    KESTLIB_COM_AUTOMATIC = 2, /* a number given to a USB serial device */
    KESTLIB_COM_DEFAULT = 3    /* /dev/ttyS<n-1> */
};

#define KESTLIB_MAX_COM_NUMBER 999

/* Writes the device COM `number` opens into `device` (`capacity` characters, terminator
   included) and how that was decided into `*source` (null: not written).
   Returns 0; 100 for a number outside 1..999; 110 for a null device; 106 when the path does not
   fit (the first capacity-1 characters are copied). */
KESTLIB_API int kestlib_comDevice(int number, char* device, int capacity, int* source);

/* The COM number that opens `device` (the same path, or the same device behind links). When no
   number does, the lowest number that nothing holds (no variable, no line of the ports file, no
   UART at /dev/ttyS<n-1>) is given to it for this process alone, by setting KESTLIB_COM<n> in
   the process's environment. Returns the number; 0 for a null or empty device or when every
   number is held. */
KESTLIB_API int kestlib_comNumber(const char* device);

/* Remembers `device` (a path beginning with "/") as COM `number` in the ports file, replacing
   the lines that named that number or that device. Returns 0; 100 for a number outside 1..999
   or a device that is not such a path; 111 when the file could not be written, with the reason
   (for example "<file>: Permission denied") in `error` (`capacity` characters; null: not
   written). */
KESTLIB_API int kestlib_assignComNumber(int number, const char* device, char* error, int capacity);

/* Writes the folder whose links name the USB serial devices present (KESTLIB_SERIAL_BY_ID, else
   /dev/serial/by-id) into `folder`. Returns 0; 110 for a null folder; 106 when it does not fit
   (cut as kestlib_comDevice cuts). */
KESTLIB_API int kestlib_usbSerialFolder(char* folder, int capacity);

/* --- Why the last open failed --------------------------------------------------------------- *
 * Every open of a device or connect to a network module records its outcome: openPort, the
 * reopen of setBaud and of a receive after a time-out, setTcpPort's new connection and the
 * members oeffneAnschluss of the port classes. One record per process; each open replaces it,
 * so read it right after the call that failed. */

/* The cause of a failed open. */
enum {
    KESTLIB_OPEN_NO_FAILURE = 0,  /* the last open succeeded, or none was made */
    KESTLIB_OPEN_NO_DEVICE = 1,   /* the device is not there (or has no hardware behind it) */
    KESTLIB_OPEN_PERMISSION = 2,  /* this user may not open it */
    KESTLIB_OPEN_BUSY = 3,        /* another program, or another port of this process, holds it */
    KESTLIB_OPEN_NOT_SERIAL = 4,  /* it is there but is no terminal device */
    KESTLIB_OPEN_REFUSED = 5,     /* the network module refused the connection */
    KESTLIB_OPEN_UNREACHABLE = 6, /* no route to the module's host or network */
    KESTLIB_OPEN_TIMED_OUT = 7,   /* the connection did not come within the port's time-out */
    KESTLIB_OPEN_BAD_ADDRESS = 8, /* the name or address is not usable; nothing was opened */
    KESTLIB_OPEN_SYSTEM_ERROR = 9 /* another failure of the system; see systemError */
};

#define KESTLIB_OPEN_TARGET_SIZE 4096
#define KESTLIB_OPEN_TEXT_SIZE 100

typedef struct KestLibOpenFailure {
    int cause;             /* KESTLIB_OPEN_* */
    int systemError;       /* the errno value behind the cause (ETIMEDOUT for a connect that
                              ran out of time); 0 when there is none (a file that is no
                              terminal, a name refused as it is) */
    unsigned int waitedMs; /* KESTLIB_OPEN_TIMED_OUT: how long the connect waited; else 0 */
    char target[KESTLIB_OPEN_TARGET_SIZE];   /* the device path, "address:port" of a module, or
                                                the port name openPort refused as it is (a name
                                                already open: KESTLIB_OPEN_BUSY; a name of no
                                                known kind: KESTLIB_OPEN_BAD_ADDRESS) */
    char systemText[KESTLIB_OPEN_TEXT_SIZE]; /* the system's text for systemError (cut and
                                                terminated), empty when systemError is 0 */
} KestLibOpenFailure;

/* Copies the record of the last open into `*failure` (null: not copied). Returns its cause,
   KESTLIB_OPEN_NO_FAILURE when the last open succeeded or none was made. An openPort that fails
   for a reason of the library's own (no free slot, an RS485 name) leaves
   KESTLIB_OPEN_NO_FAILURE: its `errtxt` says why. */
KESTLIB_API int kestlib_openFailure(KestLibOpenFailure* failure);

#ifdef __cplusplus
}
#endif

#endif
