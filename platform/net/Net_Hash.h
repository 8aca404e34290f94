#pragma once
// SHA-256, for the proofs a player gives of its own identity when it joins
// the new host of a session.
#include <array>
#include <cstddef>
#include <cstdint>

using TNetDigest = std::array<uint8_t, 32>;

TNetDigest Net_Sha256(const uint8_t* data, std::size_t size);

// 32 bytes from the system's random source.
TNetDigest Net_RandomBytes();
