// Decryption of a member's data between the input layer and the
// decompressors: the traditional PKWARE cipher and WinZip AES.
//
// start_member_decryption() reads the member's encryption header (or AES
// salt and verifier), finds a password that fits, for AES checks the
// authentication code over the whole encrypted data before anything is
// decrypted, and leaves the input at the member's compressed data with
// compressed_left and LocalHeader's compressed size counting that data
// alone (for AES LocalHeader's method becomes the method inside).  From
// then on every byte of the member that enters the input buffer is
// decrypted there in place (decrypt_input_block, called by the input
// layer), so the decompressors read plain data.  end_member_decryption()
// clears the keys and drops the input block, whose bytes are no longer the
// archive's.
//
// Owns DecryptionState.  Callers: member extraction, the input layer, the
// member check (decryption_accepts).
#pragma once

#include <cstdint>

struct DecryptionState {
    int kind;               // DECRYPT_NONE, DECRYPT_TRADITIONAL, DECRYPT_AES
    int64_t encrypted_left; // member bytes still to be decrypted on input
};
extern DecryptionState decryption;

enum : int { DECRYPT_NONE = 0, DECRYPT_TRADITIONAL = 1, DECRYPT_AES = 2 };

// For the member check: reads the AES extra field of the central header
// just read into current_member.  1 when the encrypted member can be read
// (a password may come, and for AES the build has it and the method inside
// is one the engine reads); 0 when the member check goes on as for any
// encrypted member it cannot read.
int decryption_accepts();

// ST_OK when the member's data may be read; otherwise the member's status
// (its message printed): ST_WARN no password given, ST_ERR a wrong password
// or damaged encrypted data.
int start_member_decryption();
void end_member_decryption();

void decrypt_input_slow(unsigned char *data, int32_t count);
// Decrypts the member's bytes among count bytes that have just entered the
// input buffer at data.
inline void decrypt_input_block(unsigned char *data, int32_t count)
{
    if (decryption.encrypted_left > 0 && count > 0)
        decrypt_input_slow(data, count);
}

// 1 when the CRC-32 is to be checked: not for AE-2, which stores none.
int member_crc_checked();
