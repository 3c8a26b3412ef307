// WinZip AES encryption (AE-1 and AE-2): PBKDF2-HMAC-SHA1 with 1000
// rounds turns the password and the member's salt into the AES key, the
// HMAC-SHA1 key and a 2-byte password verifier; the data is AES in counter
// mode with a little-endian block counter that starts at 1; a 10-byte
// HMAC-SHA1 code over the encrypted data follows it.  Built only with
// libcrypto (KEX_HAVE_LIBCRYPTO).
#pragma once

#include <cstddef>
#include <cstdint>

constexpr unsigned AES_VERIFIER_SIZE = 2;
constexpr unsigned AES_CODE_SIZE = 10;
constexpr unsigned AES_MAX_KEY_SIZE = 32;

// Strength 1, 2, 3: AES-128, -192, -256.
inline unsigned aes_salt_size(unsigned strength)
{
    return 4 * (strength + 1);
}
inline unsigned aes_key_size(unsigned strength)
{
    return 8 * (strength + 1);
}

// The AES extra field (tag 9901): vendor version (1 for AE-1, 2 for AE-2),
// vendor "AE", key strength, and the method of the data inside.
struct AesExtraField {
    unsigned version;
    unsigned strength;
    unsigned method;
};
// Finds the field among the blocks of an extra field; 1 when it is there
// with the vendor "AE" and a strength of 1 to 3.
int find_aes_extra_field(const unsigned char *extra, unsigned length, AesExtraField *field);

struct AesStream;

// 1 when this build reads WinZip AES.
int aes_supported();

// Derives the keys from password and salt.  Returns the stream, with *fits
// 1 when the derived verifier equals verifier; nullptr when libcrypto
// failed (no memory).
AesStream *aes_open(unsigned strength, const char *password, std::size_t length,
                    const unsigned char *salt, const unsigned char *verifier, int *fits);
// Counts count encrypted bytes into the authentication code.
void aes_authenticate(AesStream *stream, const unsigned char *data, std::size_t count);
// 1 when the code over the bytes counted so far equals code.
int aes_code_matches(AesStream *stream, const unsigned char *code);
// Decrypts count bytes in place, continuing the counter.
void aes_decrypt(AesStream *stream, unsigned char *data, std::size_t count);
// Clears and releases the stream.
void aes_close(AesStream *stream);
