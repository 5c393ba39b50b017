// The readers of this suite meet sizes that claim gigabytes their input does
// not hold. Under AddressSanitizer an allocation of more than 1 GiB ends the
// program with a report of where it was asked for, so a test whose reader
// sizes a buffer by such a claim fails there. ASAN_OPTIONS adds to this.
extern "C" char const* __asan_default_options()
{
    return "max_allocation_size_mb=1024";
}
