/*
 * KestLib - reader communication library, C interface.
 *
 * A caller opens a port by name, then exchanges STX/ETX framed requests and responses with the
 * reader on it. Every function blocks on the caller's thread until it is done; a wait on a port can
 * be cut short from another thread with cancelRequest.
 *
 * Conventions that hold for every function below:
 *  - Return value: an int status. 0 is success; -2 means the named port is not open; 100..117
 *    are failures (see the KESTLIB_* constants). 114, 115 and 116 are returned as 0 with their own
 *    text. Any other code (for example 1 from a serial port that failed to open again) is returned
 *    as it is, with the text "Unknown error".
 *  - After each call (except kestlib_version, errTxt, findPort, setPort, setIp and
 *    set_tcpipTimeout) the text of the status is in `errtxt`. The texts are replaceable with
 *    setErrTxt.
 *  - Port names are zero-terminated texts. A null pointer and the pointer with all bits set count
 *    as "no name". Serial ports are named "COM" (any case) plus 1..3 decimal digits; COM n opens
 *    the device named by the environment variable KESTLIB_COM<n> (read at each open), otherwise
 *    /dev/ttyS<n-1>. "USB..." names open a port without a transport. A name that does not begin
 *    with a letter is a LAN port: a reader behind a network module at that IPv4 address (dotted
 *    decimal; leading zeros in a group are dropped, 192.168.001.010 is 192.168.1.10), reached over
 *    TCP at port 2101 (see setTcpPort). Lookups compare names without regard to case; a serial
 *    port is stored under the first 5 characters of its name, a LAN port under the first
 *    blank-delimited word of its first 15 characters.
 *  - Every wait is bounded. A LAN connect waits at most the port's time-out (2000 ms when
 *    openPort makes it), so an address that does not answer fails within that time.
 *  - Ownership: the library never hands memory to the caller and never keeps a caller's pointer.
 *    Buffers passed in are written only within the capacity given. Pointers the library hands
 *    out (`devs`, getOpenedDevices) point into library-owned storage.
 *  - The library takes no locks: make one call at a time. The one exception is cancelRequest,
 *    which any thread may call at any time.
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
    KESTLIB_NO_CHECKSUM = 116, /* returned as 0: the response ended before its check byte */
    KESTLIB_CANCELLED = 117    /* "request cancelled": cancelRequest ended the call */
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
/* The entries of the last LAN discovery (showDeviceList, showDeviceListVB): one per module, 35
   characters apart, each "AAA.AAA.AAA.AAA" TAB "mm.mm.mm.mm.mm.mm" LF and a terminator (the
   sender's address as three-digit octets, the MAC address as lower-case hexadecimal octets); at
   most 28. */
KESTLIB_API extern char deviceList[KESTLIB_DEVICELIST_SIZE];
/* A list of text pointers ended by a null pointer: the entries of `deviceList` after a discovery,
   or the stored names of the open ports after getOpenedDevices. An entry equal to KESTLIB_NO_LIST
   means that no list is held. The pointers stay valid until the port they name is closed. */
KESTLIB_API extern const char* devs[KESTLIB_DEVS_COUNT];
#define KESTLIB_NO_LIST ((const char*)~(uintptr_t)0)

/* --- Ports ------------------------------------------------------------------------------ */

/* Opens the port `name` and puts it into the port table (100 slots).
   Returns 0; 102 when the name is already open or the device failed to open (missing, not a
   terminal, held by another program or another port of this process); 100 for no name or a
   name of no known kind; 103 for an RS485 name (no RS485 transport is created); 107 when all
   100 slots are in use. A serial port starts at 9600 bit/s, 8N1, time-out 2000 ms. A LAN port
   connects to its address at TCP port 2101 (or the port setTcpPort keeps for the name), waiting
   at most 2000 ms; 102 when the address is not usable, or the connect is refused or does not
   finish in time. */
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

/* Cancels the call under way on the open port `name` (compared as findPort compares), from any
   thread, while another thread may be inside request, requestVB, writeCommand, readResponse,
   readResponseVB or readRaw on that port: its wait ends within 100 ms (each wait of such a call
   looks for a cancel at least every 50 ms), and the call returns 117 ("request cancelled" in
   `errtxt`) with nothing handed over (`response`, the caller's buffer and length are left as
   they were; readRaw may have stored bytes that had arrived).
   A cancel is spent by the one call it ends. When none of those calls is under way on the port,
   the next one returns 117 at once, before it sends anything; the calls after it are not
   affected. A cancel that comes just as a call finishes either ends it with 117 or is left for
   the next call. Other functions neither wait for nor spend a cancel.
   Ports are not locked against it: a cancel of a port that is being closed at the same time is
   harmless (it is either spent with the port or finds no port), and a port opened again later
   under the same name starts without it.
   Returns 0 (also for a USB port, whose calls never wait and so never spend it); -2 for no name
   or a name that is not open. Does not change `errtxt`, which belongs to the thread making the
   calls. */
KESTLIB_API int cancelRequest(const char* name);

/* --- Raw input and output (no framing) -------------------------------------------------- */

/* Sends `count` bytes unchanged. Always returns 0 (also for no name, a port that is not open,
   or a failed write). */
KESTLIB_API int writeRaw(const char* name, const char* bytes, int count);

/* Serial: waits for exactly `count` bytes within the port's time-out and stores them
   unterminated. LAN: stores what one receive delivers within the time-out, at most `count` bytes.
   The number stored is not returned. Returns 0; 104 (serial) or 111 (LAN) when they did not all
   arrive, or nothing arrived (bytes that did arrive are in the buffer); 110 for no name or a null
   buffer; -2 when not open; 103 on a USB port. */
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

/* Serial: stores the rate and closes and reopens the serial device so that it applies.
   Returns 0; 1 ("Unknown error") when the device failed to open again (the port stays in the
   table; later reads report 104 and retry the open); 110 for no name; 108 when not open;
   103 on a USB port.
   LAN: sends "set serial baudrate=<rate>" to the module's command port (TCP 23 at the port's
   address), leaving the data connection as it is. Returns 0; 103 when the command port could not
   be reached; 111 when the line could not be sent. */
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
/* Writes the port's TCP port number (0 for serial ports, 2101 or the kept one for LAN ports).
   Returns 0; 108 for no name or when not open; 110 for a null pointer. */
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

/* --- LAN: network modules ------------------------------------------------------------------ *
 * Discovery and configuration speak ADDP on UDP port 2362 and the multicast group 224.0.5.128
 * (on the local link only). They bind local UDP port 2362 while they run, and fail like an
 * unanswered exchange when another program holds it. */

/* Finds the modules on the network (about 2 seconds, plus up to 1 second per answering module;
   at most 30 seconds). Every entry goes into `deviceList`, a pointer to each into `devs`, the
   first entry into `response` and, unless `text` is `deviceList` itself, into `text` (at least
   1000 characters). Only answers are listed (not the search itself, other hosts' requests, short
   or foreign datagrams, or a repeated answer), at most 28 modules.
   Returns 0 when at least one module answered; 108 when none did (`devs` is then empty); 110 for
   a null text; 107 when no working instance could be created. */
KESTLIB_API int showDeviceList(char* text);

/* As showDeviceList, but `text` (at least 1000 characters) receives all entries one after the
   other, each ending with its LF, and `*count` the number of modules (0 when none).
   Returns 0; 108 when no module answered (text untouched); 110 for a null argument; 107. */
KESTLIB_API int showDeviceListVB(char* text, int* count);

/* Configures one module, named by its MAC address, and waits until it answers again after its
   reboot. `address` is the new address, or "DHCP" (any case) for DHCP. Every text is a row of
   three-digit decimal groups with one separator character between them: four groups for the
   address, gateway and mask (192.168.001.010), six for the MAC address (000.064.157.010.027.044).
   The gateway and mask are not read for DHCP (may be null). The DHCP message carries the device
   password (setDevicePassword).
   Returns 0 (with "operation succesful" in `errtxt`); 113 when the module refused the static
   configuration (no reboot is sent; about 1.1 seconds); 112 when a text is not usable (nothing
   is sent), a configuration or reboot message was not answered, or the module did not answer
   any of 30 searches after its reboot (then about 95 seconds in all); 110 for a null address or
   MAC text. */
KESTLIB_API int setDeviceIP(const char* address, const char* mac, const char* gateway,
                            const char* mask);

/* Fetches the address of module `device` (counted from 1) of the list in `devs` into `address`
   (the first 15 characters of the entry, when it does not begin with a letter), then drops the
   leading zeros of the text in place when it does not begin with a letter (with `device` 0 only
   that). `address` needs 16 characters. Returns 0; 108 when `devs` holds no entry `device` (the
   text is still normalised); 110 for a null text. Does not change `errtxt`. */
KESTLIB_API int setIp(char* address, int device);

/* Puts the MAC text of entry `device` (counted from 1) of `deviceList` into `text` (at least 24
   characters): positions 5 to 21 the MAC text, 22 its LF, 23 the terminator; position 0 becomes
   the terminator and positions 1 to 4 are not written. Returns 0; 0 with "wrong address format"
   when the second character of `deviceList` is a letter (nothing copied); 108 when the list has
   no entry `device` (the text is empty); 110 for a null text. */
KESTLIB_API int setMac(char* text, int device);

/* When `source` begins with TAB, copies it shifted by one position into `text`: text[i] =
   source[i - 1] for i from 1 to its length - 1, at most 23 characters (`text` needs 24);
   position 0 and the terminator are not written. Returns 0; 0 with "wrong address format" for an
   empty source (nothing copied); 110 for a null argument. */
KESTLIB_API int setMacNew(char* text, const char* source);

/* Sets the module at `address` to pack serial data into TCP segments: sends "set tcpserial
   buffered=on", "set tcpserial sendcount=1002" and "set tcpserial sendtime=<sendTime>" to its
   command port (TCP 23), each line followed by a drain of the module's answer (until 300 ms pass
   without one, at most 2 seconds). `sendTime` is 1 to 9 decimal digits.
   Returns 0; 103 when the command port could not be reached (nothing sent); 111 when a line
   could not be sent; 107 for a send time that is not a number (nothing sent); 110 for a null
   argument. Does not change `errtxt`. */
KESTLIB_API int set_tcpipTimeout(const char* sendTime, const char* address);

/* Keeps a TCP port (1..65535) for the data connection of the LAN port `name` (default 2101):
   every later openPort of that name connects there, and a port of that name that is open now is
   connected again at once. The setting lasts while the library is loaded; 100 names at most.
   Returns 0; 102 when the open port's new connection failed (it stays open without a
   connection: sends report 111, receives 104, until it is closed or set again); 110 for no name;
   103 for a name that is not a LAN name; 107 for a port outside 1..65535 or a 101st name. */
KESTLIB_API int setTcpPort(const char* name, int port);

/* Keeps a UDP port (1..65535, default 2362) for the LAN port `name`, as setTcpPort does: it is
   the port of that instance's own ADDP members (TCPIP::udpRequest, TCPIP::sucheGeraete). The
   exported discovery and configuration functions always use 2362. Results as setTcpPort, without
   102. */
KESTLIB_API int setUdpPort(const char* name, int port);

/* Replaces the device password that the DHCP configuration of setDeviceIP sends (0 to 64
   characters; default the ADDP default). It is kept only for that message and never shown or
   reported. Returns 0; 106 for a longer text (the password stays as it was); 110 for null. */
KESTLIB_API int setDevicePassword(const char* password);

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
