// Small modules of the other tracker formats libxmp plays (Scream Tracker 3, FastTracker II,
// Impulse Tracker), written byte by byte from their published layouts: seeds for the module
// fuzz target and fixtures for the music worker's tests. Each holds one looping square sample
// and one pattern whose first row plays it.
#pragma once

#include <cstdint>
#include <vector>

namespace mag::testing {

std::vector<std::uint8_t> s3mModule();
// sampleBytes: the square repeated to this length (a big module needs only a big sample).
std::vector<std::uint8_t> xmModule(std::uint32_t sampleBytes = 32);
std::vector<std::uint8_t> itModule();

// An Impulse Tracker module whose one sample says it is compressed and `declaredLength` samples
// long while the file holds only a few bytes of it: what libxmp allocates is the declared size.
std::vector<std::uint8_t> itModuleWithPackedSample(std::uint32_t declaredLength);

}  // namespace mag::testing
