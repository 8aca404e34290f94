/*
 * Builds the address record for each of the four connection kinds, setting the kind tag and only
 * the fields that kind uses; only the TCP/IP form parses its input.
 */
#include "multiplayer/DPlay_Connect.h"

#include "core/Support_Various.h"

RNetAddress MPlay_AddressIPX() {
    RNetAddress a;
    a.kind = TNetConnection::IPX;
    return a;
}

RNetAddress MPlay_AddressTCPIP(const std::string& text) {
    RNetAddress a;
    a.kind = TNetConnection::TCPIP;
    // With "myhost:2302" the host is "myhost" and the port 2302; with "myhost" find gives npos, so
    // substr keeps the whole text as host and hasPort stays false.
    std::size_t colon = text.find(':');
    a.host = text.substr(0, colon);
    if (colon != std::string::npos) {
        std::string port = text.substr(colon + 1, 99);
        if (!port.empty()) {
            a.port = static_cast<uint16_t>(String_ToInteger(port));
            a.hasPort = true;
        }
    }
    return a;
}

RNetAddress MPlay_AddressModem(const std::string& modem, const std::string& phone) {
    RNetAddress a;
    a.kind = TNetConnection::Modem;
    a.modem = modem;
    a.phone = phone;
    return a;
}

RNetAddress MPlay_AddressSerial(uint32_t port, uint32_t baud, uint32_t stopBits, uint32_t parity, uint32_t flow) {
    RNetAddress a;
    a.kind = TNetConnection::Serial;
    uint32_t values[5] = {port, baud, stopBits, parity, flow};
    for (int i = 0; i < 5; ++i) a.comPort[i] = values[i];
    return a;
}
