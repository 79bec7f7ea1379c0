// Package bytes -> read -> recalculate -> save -> read back with the same cells.
#include "fuzz/round_trip.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
    qz::fuzz::roundTrip(std::string(reinterpret_cast<const char*>(data), size));
    return 0;
}
