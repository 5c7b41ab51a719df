// KestLib - the exported port classes (C++ interface).
//
// Every open port is one object of this family:
//   USERINST            settings, status messages, the object-level twin of the C functions
//     STXETX            STX/ETX framing and the receive text
//       COM_PORT        serial transport (POSIX termios)
//         RS485         placeholder: moves no bytes
//       TCPIP           LAN transport: TCP data connection, ADDP discovery over UDP
//       USB             placeholder: opens, moves no bytes
// The operations keep their German names: oeffneAnschluss (open), trenneAnschluss (close),
// versende (send), empfange (receive), leerePuffer (discard buffered input), sucheGeraete
// (search devices).
//
// A caller may derive its own transport from STXETX by replacing versende/empfange/leerePuffer.
// An instance is used by one caller at a time; it has no lock. Members report failures as status
// codes; the only exception that can leave them is std::bad_alloc when memory runs out (the C
// functions catch it and report 111).
#ifndef KESTLIB_KESTLIBCLASSES_H
#define KESTLIB_KESTLIBCLASSES_H

#include "KestLibExport.h"

#include <cstddef>
#include <cstdint>

class KESTLIB_API USERINST {
public:
    static constexpr int kTextSize = 100;     // name and lastError, terminator included
    static constexpr int kMessageSize = 200;  // one status message, terminator included
    static constexpr unsigned int kDefaultTimeout = 2000;

    USERINST();
    virtual ~USERINST();
    USERINST(const USERINST&);
    USERINST& operator=(const USERINST&);

    // --- Virtual operations (transports and the link layer replace some of them) ----------
    virtual int getPort(int number);                                       // 0
    virtual int sucheGeraete(char* buffer, char** entries);                // number of devices: 0
    virtual int leerePuffer();                                             // status: 0
    virtual int udpRequest(const char* message, int length, char* reply);  // -1
    virtual int stxetxSende(const char* data, int length, unsigned char* checksum);  // 1
    virtual int stxetxEmpfange();                                                    // 1
    // Sends *count bytes; 0 or a failure code.
    virtual int versende(const char* bytes, int* count);  // 0
    // Waits for *count bytes; 0 when they were stored (the transport writes back how many it
    // stored), non-zero when the wait ended without them.
    virtual int empfange(char* buffer, int* count);                                        // 0
    virtual int oeffneAnschluss(const char* name);                                         // 0
    virtual int oeffneAnschluss();                                                         // 0
    virtual int trenneAnschluss();                                                         // -1
    virtual int protokollSchicht_schreibeRohdatenNachBasis(const char* bytes, int count);  // -1
    virtual int protokollSchicht_empfangeRohdatenVonBasis(char* buffer, int count);        // -1
    virtual int setPort(int number);                                                       // 0
    // Stores the rate and reopens the transport under `name`: state(0), or state(107).
    virtual int setBaud(unsigned int bitsPerSecond);
    virtual int getBaud(unsigned int* bitsPerSecond);  // state(0)
    virtual int setLanPara(const char* text);          // -1
    virtual bool konfig();                             // false
    virtual int setTcpPort(int number);                // -1
    virtual int setUDPPort(int number);                // -1
    virtual int aktEmpfDatLaenge();                    // 0

    // --- Members: the object-level twin of the C functions ---------------------------------
    int openPort(const char* name);                     // oeffneAnschluss(name)
    int closePort();                                    // trenneAnschluss()
    int writeRaw(const char* bytes, int count);         // protokollSchicht_schreibe...
    int writeCommand(const char* command, int length);  // state(stxetxSende(...))
    // Receives one response and copies it into buffer (capacity bytes, terminated). For the
    // results 0, 105, 109 and 116 a text that does not fit is cut to capacity-1 and the result
    // becomes 106; other results go through state(). A null buffer receives nothing.
    int leseDaten(char* buffer, int capacity);
    int readResponse(char* buffer, int capacity);  // state(leseDaten(...))
    // Sends the zero-terminated command, waits 15 ms, then leseDaten.
    int request(const char* command, char* buffer, int capacity);
    int vTerm(const char* bytes, int count);
    int eTerm(char* buffer, int count);
    int readRaw(char* buffer, int count);
    int clearBuffer();  // state(leerePuffer())
    int setTimeout(unsigned int milliseconds);
    int setFirstTimeout(unsigned int milliseconds);
    int getTimeout(unsigned int* milliseconds);
    int getFirstTimeout(unsigned int* milliseconds);
    int setProtocol(char specifier);  // stores nothing; 0
    int getProtocol(char* specifier);
    int getPort(unsigned int* port);                // writes tcpPort
    int setzeBaudrate(unsigned int bitsPerSecond);  // as setBaud
    // Copies the code's message into lastError; returns the code, or 0 for 114, 115, 116.
    int state(int code);
    // Replaces a replaceable message (100..106, 108..113; -1 and 104 share one), cut to 199
    // characters; empties lastError; returns 0.
    int setErrTxt(int code, const char* text);
    int kestlib_version(char* buffer, int size);

    // The instance's current status message for `code` (library-owned, valid until replaced).
    const char* message(int code) const;

    // --- Fields -----------------------------------------------------------------------------
    char name[kTextSize];
    std::uint32_t baudRate;
    char protocol;
    std::int32_t udpPort;
    std::int32_t tcpPort;
    char* rxText;  // owned; created and grown by STXETX
    char lastError[kTextSize];
    std::uint32_t timeout;            // milliseconds, each single receive wait
    char messages[18][kMessageSize];  // codes 0 and 100..116, see message()
};

class KESTLIB_API STXETX : public USERINST {
public:
    static constexpr unsigned char STX = 0x02;
    static constexpr unsigned char ETX = 0x03;
    static constexpr unsigned char ACK = 0x06;
    static constexpr unsigned char NAK = 0x15;
    static constexpr unsigned char SYN = 0x16;
    static constexpr int kMaxCommand = 997;  // the frame buffer holds 1000 bytes
    static constexpr int kMaxText = 65535;   // longest text kept from one response

    STXETX();
    ~STXETX() override;
    STXETX(const STXETX&);
    STXETX& operator=(const STXETX&);

    using USERINST::getPort;
    using USERINST::oeffneAnschluss;

    // Builds STX, command, ETX, BCC and hands the frame to versende in one piece. Writes the BCC
    // through `checksum` (may be null). Returns versende's status; 106 for a length outside
    // 0..997 and 110 for a null command with a non-zero length (nothing is sent).
    int stxetxSende(const char* data, int length, unsigned char* checksum) override;
    // Receives one response into rxText: 0, 104, 105, 109 or 116.
    int stxetxEmpfange() override;
    int aktEmpfDatLaenge() override;
    int protokollSchicht_schreibeRohdatenNachBasis(const char* bytes, int count) override;
    int protokollSchicht_empfangeRohdatenVonBasis(char* buffer, int count) override;
    int versende(const char* bytes, int* count) override;  // sends nothing; 0
    int empfange(char* buffer, int* count) override;       // receives nothing (*count = 0); 0

    // Milliseconds of the process clock at the send; after the first response byte, the
    // reader's response time.
    std::int32_t responseTicks;

private:
    bool steuerZeichen(char c) const;
    int aktEmpfPuffer() const;
    bool crcPruefe(const char* text);
    bool readByte(unsigned char* byte);
    void storeByte(int position, unsigned char byte);

    int rxSize;  // bytes allocated for rxText
};

class KESTLIB_API COM_PORT : public STXETX {
public:
    COM_PORT();
    ~COM_PORT() override;
    COM_PORT(const COM_PORT&);             // copies settings; the copy is closed
    COM_PORT& operator=(const COM_PORT&);  // copies settings; this one is closed first

    using STXETX::oeffneAnschluss;
    using USERINST::getPort;

    // Opens "COM<n>" (1..3 digits, any case) exclusively and applies the line settings.
    // 0, or 1 when the port failed to open.
    int oeffneAnschluss(const char* name) override;
    bool konfig() override;          // 8N1 raw at baudRate, DTR on, RTS off; true
    int trenneAnschluss() override;  // 0, or 101 when closing failed
    int versende(const char* bytes, int* count) override;  // 0 (failures are not reported)
    // Waits at most `timeout` ms for *count bytes. 104 when they did not arrive (the port is
    // then closed and opened again); 0 otherwise.
    int empfange(char* buffer, int* count) override;
    int leerePuffer() override;  // discards received, read-ahead and unsent bytes; 0
    // Stores the rate and opens the same device again so that the rate applies:
    // state(0), or state(107) when the device could not be opened again.
    int setBaud(unsigned int bitsPerSecond) override;

    int handle;  // the open device, or -1

private:
    int puffersStatus(int* received, int* unsent);
    int reopen();
    void dropReadAhead();

    char devicePath[4096];  // the device opened last; reopened after a time-out
    unsigned char readAhead[4096];
    int readAheadPos;
    int readAheadLen;
};

class KESTLIB_API RS485 : public COM_PORT {
public:
    int versende(const char* bytes, int* count) override;  // 0, sends nothing
    int empfange(char* buffer, int* count) override;       // 0, receives nothing (*count = 0)
};

// A reader behind a network module: the link over a TCP connection to the module's data port,
// and the module discovery over UDP (ADDP). Every wait is bounded: the connect and each receive
// wait at most `timeout`, a discovery about 2 seconds plus up to 1 second per answering module
// (at most 28 are listed; it ends after 30 seconds whatever arrives), one UDP exchange 1 to 2
// seconds.
class KESTLIB_API TCPIP : public STXETX {
public:
    static constexpr int kDefaultTcpPort = 2101;
    static constexpr int kDefaultUdpPort = 2362;
    static constexpr int kReplySize = 900;        // the reply buffer of udpRequest
    static constexpr int kDeviceTextSize = 1000;  // the text buffer of sucheGeraete

    struct SocketAddress {
        int family;  // 4: IPv4; 0 while not filled
        int port;
        unsigned char address[4];  // first octet first
    };

    TCPIP();
    ~TCPIP() override;               // closes a connection that is still open
    TCPIP(const TCPIP&);             // copies the settings; the copy is not connected
    TCPIP& operator=(const TCPIP&);  // copies the settings; this one is disconnected first

    using STXETX::getPort;
    using STXETX::konfig;
    using STXETX::oeffneAnschluss;

    // Connects to the IPv4 address in `address` (its first blank-delimited word, dotted decimal;
    // leading zeros in a group are dropped, not read as octal) at tcpPort, waiting at most
    // `timeout` milliseconds. 0, or 107 when the address is not usable or the connect was
    // refused, failed or did not finish in time.
    int oeffneAnschluss(const char* address) override;
    int trenneAnschluss() override;  // 0; 111 when there is no connection
    // Sends all *count bytes, waiting at most `timeout` for room: 0, or 111 when they could not
    // all be sent (no connection, closed by the peer, no room in time).
    int versende(const char* bytes, int* count) override;
    // Waits at most `timeout` for input and takes what one receive delivers, at most *count bytes
    // (*count becomes the number taken): 0, or 111 when nothing came in time, the peer closed the
    // connection or there is none.
    int empfange(char* buffer, int* count) override;
    // Drops what is waiting on the connection: until 1 ms passes without input, at most
    // `timeout` in all. 0.
    int leerePuffer() override;
    int setUDPPort(int number) override;  // stores udpPort; state(0)
    // The discovery: a search to every module on the ADDP group, the answers for up to 28 modules
    // listed into deviceList and, when not null, into `buffer` (kDeviceTextSize characters; it
    // then reads as the first entry) and `entries` (29 pointers into deviceList, the last null).
    // Datagrams that are not answers (the search itself, other hosts' requests, anything short
    // or foreign) are not listed, nor a second answer identical to one listed.
    // The number of modules, or -1 when the discovery socket could not be made or nothing at all
    // came back.
    int sucheGeraete(char* buffer, char** entries) override;
    // One ADDP exchange on udpPort: sends `message` (`length` bytes) to the ADDP group, waits
    // 1000 ms, then up to 1000 ms for a datagram that answers it, which goes into `reply`
    // (kReplySize bytes, the rest zero; null: not kept); its sender goes into udpAddress.
    // 0, or -1 when nothing answered or the socket could not be made.
    int udpRequest(const char* message, int length, char* reply) override;

    int tcpSocket;  // the data connection; 0 when there is none
    SocketAddress tcpAddress;
    SocketAddress udpAddress;  // after an exchange or a discovery: the sender of the last answer

private:
    int konfig(int unused, const char* address, int port);
    int neuUdpSock(int* socket, int port);
    int setTCPPort(int number);
    int getTCPPort(int* number);
};

class KESTLIB_API USB : public STXETX {
public:
};

#endif
