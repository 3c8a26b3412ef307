// Fuzz target: round trips of the legacy methods.  The input is data and a
// choice of method and encoder options; the project's own encoders
// (tests/encoders) pack the data into a one-member archive, and kextra -qq
// must extract exactly the data with status 0 and no message.  So the
// decoders' fast loops meet well-formed streams of every shape the
// encoders write, which damaged inputs seldom reach.
//
// Input: byte 0 selects the method (modulo 9: shrink, reduce 1 to 4,
// implode with 4 or 8 KiB and two or three trees); byte 1 the options:
//   Shrink: bit 0 clear a full table (else leave it full); bits 1-3 the
//           number of control sequences, each taken from 3 more bytes
//           (position modulo the data size + 2, then the control: increase,
//           clearing or a value without meaning), also before the first
//           code and after the last.
//   Reduce: bit 0 literals only; bit 1 follower sets of the sizes
//           (byte 1 + value) mod 33 instead of those the data suggests.
//   Implode: bit 0 literals only.
// The rest is the data.
#include <algorithm>
#include <cstdio>

#include "encoders.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *input, std::size_t size)
{
    if (size < 2)
        return 0;
    unsigned method = input[0] % 9, options = input[1];
    std::size_t at = 2;
    kexenc::ShrinkOptions shrink_options;
    if (method == 0) {
        shrink_options.clear_when_full = options & 1;
        unsigned events = (options >> 1) & 7;
        for (unsigned e = 0; e < events && at + 3 <= size; ++e, at += 3) {
            kexenc::ShrinkControl control = input[at + 2] % 3 == 0 ? kexenc::ShrinkControl::INCREASE
                                            : input[at + 2] % 3 == 1 ? kexenc::ShrinkControl::CLEAR
                                                                     : kexenc::ShrinkControl::NOP;
            shrink_options.events.push_back(
                {static_cast<std::size_t>(input[at] | input[at + 1] << 8), control});
        }
    }
    kexenc::Bytes data(input + at, input + size);
    for (kexenc::ShrinkEvent &e : shrink_options.events)
        e.position %= data.size() + 2; // 0: before the first code; past the end: after the last
    std::stable_sort(shrink_options.events.begin(), shrink_options.events.end(),
                     [](const kexenc::ShrinkEvent &a, const kexenc::ShrinkEvent &b) {
                         return a.position < b.position;
                     });

    kexenc::ZipMember member;
    member.name = "member";
    member.data = data;
    if (method == 0) {
        member.method = 1;
        member.compressed = kexenc::shrink(data, shrink_options);
    } else if (method <= 4) {
        kexenc::ReduceOptions reduce_options;
        reduce_options.matches = !(options & 1);
        if (options & 2)
            for (unsigned v = 0; v < 256; ++v)
                reduce_options.follower_sizes.push_back((options + v) % 33);
        member.method = method + 1;
        member.compressed = kexenc::reduce(data, method, reduce_options);
    } else {
        kexenc::ImplodeOptions implode_options;
        implode_options.matches = !(options & 1);
        member.method = 6;
        member.flags = (method - 5) * 2; // 0, 8 KiB, three trees, both
        member.compressed = kexenc::implode(data, member.flags, implode_options);
    }
    kexenc::Bytes zip = kexenc::write_zip({member});
    write_input(zip.data(), zip.size());
    clear_root();
    EngineResult r = run_engine_captured({"-qq", scratch.input_path, "-d", scratch.root});
    kexenc::Bytes out;
    if (FILE *f = std::fopen((scratch.root + "/member").c_str(), "rb")) {
        unsigned char chunk[65536];
        std::size_t n;
        while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0)
            out.insert(out.end(), chunk, chunk + n);
        std::fclose(f);
    }
    clear_root();
    if (r.status != 0 || !r.err.empty() || !r.out.empty() || out != data) {
        std::size_t first = 0;
        while (first < out.size() && first < data.size() && out[first] == data[first])
            ++first;
        fuzz_fail("method %u flags %u: status %d, %zu bytes out of %zu, first difference at "
                  "%zu\n%s",
                  member.method, member.flags, r.status, out.size(), data.size(), first,
                  r.err.c_str());
    }
    return 0;
}
