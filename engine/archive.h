// Archive directory processing: the ZIP records every engine unit reads,
// the archive loop with its ".zip" retry and summaries, the end-record
// search, offset correction and the hand-over to listing, extraction or
// report.
//
// Owns ArchiveState and the three record instances.  Called by engine_main.
#pragma once

#include <cstdint>

#include "engine.h"

// The signatures are completed (their leading 'P' stored) at the start of
// every archive loop, so the program image holds no complete signature.
extern unsigned char local_header_signature[4];
extern unsigned char central_header_signature[4];
extern unsigned char end_record_signature[4];
extern unsigned char zip64_end_signature[4];
extern unsigned char zip64_locator_signature[4];

struct EndRecord {
    unsigned this_disk;
    unsigned central_start_disk;
    unsigned entries_this_disk;
    unsigned entries_total;
    uint64_t central_size;
    uint64_t central_offset;
    unsigned comment_length;
};

struct CentralEntry {
    unsigned version_made_by;
    unsigned host_made_by;
    unsigned version_needed;
    unsigned host_needed;
    unsigned flags;
    unsigned method;
    unsigned mod_time;
    unsigned mod_date;
    uint32_t crc32;
    uint64_t compressed_size;
    uint64_t uncompressed_size;
    unsigned name_length;
    unsigned extra_length;
    unsigned comment_length;
    uint32_t disk_start;
    unsigned internal_attributes;
    uint32_t external_attributes;
    uint64_t local_header_offset;
    bool zip64; // a Zip64 extra field gave values the header asked for
};

struct LocalHeader {
    unsigned version_needed;
    unsigned host_needed;
    unsigned flags;
    unsigned method;
    unsigned mod_time;
    unsigned mod_date;
    uint32_t crc32;
    uint64_t compressed_size;
    uint64_t uncompressed_size;
    unsigned name_length;
    unsigned extra_length;
};

// The 32-bit fields of the central header just read, as they stand: where
// one holds 0xFFFFFFFF (0xFFFF) its value came from the Zip64 extra field.
struct ZipRawSizes {
    uint32_t compressed_size;
    uint32_t uncompressed_size;
    uint32_t local_header_offset;
    unsigned disk_start;
};

// The fields of the Zip64 end record and its locator that no other record
// holds, as the report mode shows them.
struct Zip64EndRecord {
    uint32_t locator_disk;
    uint64_t recorded_offset;
    uint32_t disk_count;
    uint64_t record_size;
    unsigned version_made_by;
    unsigned version_needed;
    uint64_t entries_this_disk;
};

// Room for the longest archive name the engine accepts plus ".zip".
constexpr std::size_t ARCHIVE_NAME_SIZE = 4096;

struct ArchiveState {
    char archive_name[ARCHIVE_NAME_SIZE];
    int64_t archive_size;
    int64_t end_record_offset;
    int64_t expected_end_offset;
    // With a Zip64 end record (found through its locator before the end
    // record): the counts, size and offset of the central directory are
    // that record's, and the directory ends at the record, whose place in
    // the file is directory_end_offset.  Otherwise the end record's place.
    bool zip64_end;
    bool zip64_too_far; // a Zip64 directory beyond the 32-bit offsets
    int64_t directory_end_offset;
    // Where the Zip64 locator stands in the file, or -1 (the record stands
    // at directory_end_offset).
    int64_t zip64_locator_offset;
    int directory_missing_noted;
    EndRecord end;
    Zip64EndRecord zip64;
    CentralEntry central;
    ZipRawSizes central_raw;
    LocalHeader local;
};
extern ArchiveState archive;

// True when the four bytes after the central directory are the record
// that ends it: the Zip64 end record where there is one, else the end
// record.
bool directory_end_signature(const unsigned char *signature);

// A recorded offset as the engine moves to it.  A 32-bit offset of 2 GiB or
// more in a file smaller than 2 GiB lies outside it whichever way it is
// read, and is read as the negative number it always was (so a damaged
// archive gives the messages it gave); in a larger file it is the offset
// it says.  Offsets of Zip64 records and fields are taken as they are.
inline int64_t recorded_offset(uint64_t offset, bool zip64)
{
    constexpr int64_t SIGNED_LIMIT = int64_t{1} << 31;
    if (zip64 || offset > UINT32_MAX || archive.archive_size >= SIGNED_LIMIT)
        return static_cast<int64_t>(offset);
    return static_cast<int32_t>(static_cast<uint32_t>(offset));
}

int run_archive_loop();
int process_archive(int retry);
int find_end_record(int64_t search_limit);
int show_archive_comment();
