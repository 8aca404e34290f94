#pragma once
// The addresses of the four connection kinds.
#include <cstdint>
#include <string>

#include "platform/net/Net_Play.h"

RNetAddress MPlay_AddressIPX();
// "host" or "host:port": the text is split at its first ":"; the host part is
// the host to ask, the part after it (up to 99 characters) the port, kept as
// a 16-bit word. A port that is not a whole number throws EConvertError; an
// empty port part means no port.
RNetAddress MPlay_AddressTCPIP(const std::string& text);
// An empty modem name leaves the modem out.
RNetAddress MPlay_AddressModem(const std::string& modem, const std::string& phone);
RNetAddress MPlay_AddressSerial(uint32_t port, uint32_t baud, uint32_t stopBits, uint32_t parity, uint32_t flow);
