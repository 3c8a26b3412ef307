// WinZip AES through libcrypto: PKCS5_PBKDF2_HMAC for the keys, AES in ECB
// mode over runs of counter blocks for the key stream (libcrypto's own
// counter mode counts big-endian, the format little-endian), and HMAC-SHA1
// through the EVP_MAC interface.  Without libcrypto every entry reports
// that AES is not read.
#include "winzip_aes.h"

// Walks the blocks, each a 2-byte tag and a 2-byte size (both little-endian) followed by size
// bytes. A null extra counts as empty. field is written only when 1 is returned, and a 0x9901
// block that fails the checks ends the search, even if another follows.
int find_aes_extra_field(const unsigned char *extra, unsigned length, AesExtraField *field)
{
    const unsigned char *p = extra;
    unsigned left = p ? length : 0;
    while (left >= 4) {
        const unsigned tag = static_cast<unsigned>(p[0]) | (static_cast<unsigned>(p[1]) << 8);
        const unsigned size = static_cast<unsigned>(p[2]) | (static_cast<unsigned>(p[3]) << 8);
        // left is at least 4 here, so the subtraction cannot wrap. Passing this test keeps the
        // reads below and the step to the next block inside the field.
        if (size > left - 4)
            return 0;
        if (tag == 0x9901) {
            if (size < 7 || p[6] != 'A' || p[7] != 'E' || p[8] < 1 || p[8] > 3)
                return 0;
            field->version = static_cast<unsigned>(p[4]) | (static_cast<unsigned>(p[5]) << 8);
            field->strength = p[8];
            field->method = static_cast<unsigned>(p[9]) | (static_cast<unsigned>(p[10]) << 8);
            return 1;
        }
        p += 4 + size;
        left -= 4 + size;
    }
    return 0;
}

#if KEX_HAVE_LIBCRYPTO

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/params.h>

#include <cstring>
#include <new>

#include "secret.h"

namespace
{
constexpr unsigned AES_BLOCK = 16;
constexpr unsigned STREAM_BLOCKS = 256; // key stream made 4 KiB at a time
constexpr int PBKDF2_ROUNDS = 1000;
} // namespace

// One member's decryption state. aes_open sets it up, aes_authenticate and aes_decrypt advance the
// code and the key stream independently, and aes_close ends it.
struct AesStream {
    EVP_CIPHER_CTX *cipher;
    EVP_MAC *mac_method;
    EVP_MAC_CTX *mac;
    uint64_t counter; // of the next counter block
    unsigned char counters[STREAM_BLOCKS * AES_BLOCK];
    unsigned char stream[STREAM_BLOCKS * AES_BLOCK];
    unsigned stream_used; // bytes of stream already used
};

int aes_supported()
{
    return 1;
}

// Also takes a half-built stream from aes_open, since the libcrypto free calls accept null. They
// must run before the clearing, which wipes the pointers too.
void aes_close(AesStream *s)
{
    if (s == nullptr)
        return;
    EVP_CIPHER_CTX_free(s->cipher);
    EVP_MAC_CTX_free(s->mac);
    EVP_MAC_free(s->mac_method);
    clear_secret(s, sizeof *s);
    delete s;
}

AesStream *aes_open(unsigned strength, const char *password, std::size_t length,
                    const unsigned char *salt, const unsigned char *verifier, int *fits)
{
    *fits = 0;
    const unsigned key_size = aes_key_size(strength);
    // Holds AES key, HMAC key and verifier in that order: strength 1 gives 16 + 16 + 2 = 34 bytes
    // with the verifier at offset 32, strength 3 fills all 66.
    unsigned char derived[2 * AES_MAX_KEY_SIZE + AES_VERIFIER_SIZE];
    const unsigned derived_size = 2 * key_size + AES_VERIFIER_SIZE;
    if (PKCS5_PBKDF2_HMAC(password, static_cast<int>(length), salt,
                          static_cast<int>(aes_salt_size(strength)), PBKDF2_ROUNDS, EVP_sha1(),
                          static_cast<int>(derived_size), derived) != 1)
        return nullptr;
    // The parentheses zero every member, so aes_close is valid whichever of the steps below fails.
    AesStream *s = new (std::nothrow) AesStream();
    if (s == nullptr) {
        clear_secret(derived, sizeof derived);
        return nullptr;
    }
    const EVP_CIPHER *kind = strength == 1   ? EVP_aes_128_ecb()
                             : strength == 2 ? EVP_aes_192_ecb()
                                             : EVP_aes_256_ecb();
    char digest[] = "SHA1";
    OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
                           OSSL_PARAM_construct_end()};
    s->cipher = EVP_CIPHER_CTX_new();
    s->mac_method = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
    s->mac = s->mac_method ? EVP_MAC_CTX_new(s->mac_method) : nullptr;
    const bool ready = s->cipher && s->mac &&
                       EVP_EncryptInit_ex(s->cipher, kind, nullptr, derived, nullptr) == 1 &&
                       EVP_CIPHER_CTX_set_padding(s->cipher, 0) == 1 &&
                       EVP_MAC_init(s->mac, derived + key_size, key_size, params) == 1;
    *fits = CRYPTO_memcmp(derived + 2 * key_size, verifier, AES_VERIFIER_SIZE) == 0 ? 1 : 0;
    // Both contexts have taken their keys and the verifier is compared by now, so nothing needs
    // derived any more. *fits may be 1 even when nullptr is returned, and with only 2 bytes
    // compared a wrong password still fits about once in 65536.
    clear_secret(derived, sizeof derived);
    if (!ready) {
        aes_close(s);
        return nullptr;
    }
    s->counter = 1;
    // Marks the key stream as used up, so the first aes_decrypt call fills it.
    s->stream_used = sizeof s->stream;
    return s;
}

// Takes the bytes while still encrypted, so it must see each piece before aes_decrypt overwrites
// it in place.
void aes_authenticate(AesStream *s, const unsigned char *data, std::size_t count)
{
    if (count > 0)
        EVP_MAC_update(s->mac, data, count);
}

// Finishes the HMAC, so call it once, after the last aes_authenticate. Of the 20 bytes of SHA-1
// output only the first 10 are compared.
int aes_code_matches(AesStream *s, const unsigned char *code)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    std::size_t size = 0;
    if (EVP_MAC_final(s->mac, digest, &size, sizeof digest) != 1 || size < AES_CODE_SIZE)
        return 0;
    const int same = CRYPTO_memcmp(digest, code, AES_CODE_SIZE) == 0 ? 1 : 0;
    clear_secret(digest, sizeof digest);
    return same;
}

// The next 4 KiB of key stream: the counter blocks, encrypted.
static void refill_stream(AesStream *s)
{
    for (unsigned b = 0; b < STREAM_BLOCKS; ++b) {
        unsigned char *block = s->counters + b * AES_BLOCK;
        uint64_t value = s->counter++;
        // Lowest byte first: counter 258 is stored as 2, 1 and then zeros.
        for (unsigned i = 0; i < 8; ++i) {
            block[i] = static_cast<unsigned char>(value);
            value >>= 8;
        }
        std::memset(block + 8, 0, 8);
    }
    int produced = 0;
    // ECB encrypts each block on its own, so one call over 256 counter blocks gives the same bytes
    // as 256 separate calls.
    EVP_EncryptUpdate(s->cipher, s->stream, &produced, s->counters,
                      static_cast<int>(sizeof s->counters));
    s->stream_used = 0;
}

// Pieces may have any size, as stream_used carries the position between calls. On a new stream,
// 5000 bytes take 4096 from the first fill and 904 from the second, and the next call goes on at
// 904.
void aes_decrypt(AesStream *s, unsigned char *data, std::size_t count)
{
    while (count > 0) {
        if (s->stream_used == sizeof s->stream)
            refill_stream(s);
        std::size_t take = sizeof s->stream - s->stream_used;
        if (take > count)
            take = count;
        const unsigned char *mask = s->stream + s->stream_used;
        std::size_t i = 0;
        // Eight bytes at a time, through memcpy because data + i may be unaligned. XOR works
        // bytewise, so the machine's byte order does not matter; the loop below does the last 0 to
        // 7 bytes.
        for (; i + 8 <= take; i += 8) {
            uint64_t word, key;
            std::memcpy(&word, data + i, 8);
            std::memcpy(&key, mask + i, 8);
            word ^= key;
            std::memcpy(data + i, &word, 8);
        }
        for (; i < take; ++i)
            data[i] ^= mask[i];
        s->stream_used += static_cast<unsigned>(take);
        data += take;
        count -= take;
    }
}

#else // no libcrypto: the Windows build

struct AesStream {
};

int aes_supported()
{
    return 0;
}
// Gives no stream whatever the password, so the caller must test the pointer as well as *fits.
AesStream *aes_open(unsigned, const char *, std::size_t, const unsigned char *,
                    const unsigned char *, int *fits)
{
    *fits = 0;
    return nullptr;
}
void aes_authenticate(AesStream *, const unsigned char *, std::size_t) {}
// Reports a mismatch, so no data can pass as authenticated in this build.
int aes_code_matches(AesStream *, const unsigned char *)
{
    return 0;
}
void aes_decrypt(AesStream *, unsigned char *, std::size_t) {}
void aes_close(AesStream *) {}

#endif
