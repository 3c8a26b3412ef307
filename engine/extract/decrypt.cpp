// Decryption of a member's data.  See decrypt.h.
#include "decrypt.h"

#include <cstring>

#include "../archive.h"
#include "../crypto/password.h"
#include "../crypto/secret.h"
#include "../crypto/traditional.h"
#include "../crypto/winzip_aes.h"
#include "../headers.h"
#include "../input.h"
#include "../platform/platform.h"

DecryptionState decryption = {DECRYPT_NONE, 0};

namespace
{

constexpr unsigned AES_METHOD = 99;
// The version needed to extract that WinZip AES members carry.
constexpr unsigned AES_VERSION_NEEDED = 51;

TraditionalKeys traditional_keys;
AesStream *aes_stream = nullptr;
// The authentication pass reads the encrypted data through this block,
// straight from the archive's descriptor.
unsigned char authentication_block[256 * 1024];

void no_password()
{
    err_printf("   skipping: %-22s  no password given\n", shown_name(headers.member_name));
}

void wrong_password()
{
    err_printf("   skipping: %-22s  incorrect password\n", shown_name(headers.member_name));
}

void cut_short()
{
    err_printf("%s:  encrypted data cut short (damaged)\n", shown_name(headers.member_name));
}

// No password left to try: the member is skipped, with a warning when none
// was given and an error after a wrong one.
int skip_without_password(int again)
{
    if (again) {
        wrong_password();
        return ST_ERR;
    }
    no_password();
    return ST_WARN;
}

// The member's bytes that are in the input buffer already are decrypted
// now; the rest as they come.
void decrypt_buffered_part()
{
    int32_t n = input_available();
    if (n < 0)
        n = 0;
    decryption.encrypted_left = compressed_remaining();
    decrypt_input_slow(input.buffer_cursor, n);
}

// Reads count bytes of the member's data into out; false when it ends.
bool read_member_bytes(unsigned char *out, unsigned count)
{
    for (unsigned i = 0; i < count; ++i) {
        const int b = read_next_byte();
        if (b < 0)
            return false;
        out[i] = static_cast<unsigned char>(b);
    }
    return true;
}

int start_traditional()
{
    unsigned char header[TRADITIONAL_HEADER_SIZE];
    if (compressed_remaining() < static_cast<int64_t>(TRADITIONAL_HEADER_SIZE) ||
        !read_member_bytes(header, TRADITIONAL_HEADER_SIZE)) {
        cut_short();
        return ST_ERR;
    }
    // The header's last byte repeats the CRC's high byte, or for a member
    // whose CRC follows its data the high byte of its time.
    const unsigned check = (archive.local.flags & 0x08) ? (archive.local.mod_time >> 8) & 0xFFu
                                                        : archive.local.crc32 >> 24;
    for (int again = 0;; again = 1) {
        std::size_t length = 0;
        const char *password = member_password(again, &length);
        if (password == nullptr)
            return skip_without_password(again);
        traditional_init(traditional_keys, password, length);
        unsigned char plain[TRADITIONAL_HEADER_SIZE];
        std::memcpy(plain, header, sizeof plain);
        traditional_decrypt(traditional_keys, plain, sizeof plain);
        const bool fits = plain[TRADITIONAL_HEADER_SIZE - 1] == check;
        clear_secret(plain, sizeof plain);
        if (fits)
            break;
        clear_secret(&traditional_keys, sizeof traditional_keys);
        if (again || !password_can_ask_again()) {
            wrong_password();
            return ST_ERR;
        }
    }
    archive.local.compressed_size -= TRADITIONAL_HEADER_SIZE;
    decryption.kind = DECRYPT_TRADITIONAL;
    decrypt_buffered_part();
    return ST_OK;
}

// The authentication code over the size encrypted bytes that start at the
// input's position, against the code after them.  Reads the archive below
// the input buffer and puts the file position back where the buffer's next
// block begins.
int authenticate(uint64_t size)
{
    const int64_t start = static_cast<int64_t>(input.buffer_block_offset) +
                          (input.buffer_cursor - buffers.input_buffer.get());
    const int fd = input.archive_handle;
    bool complete = platform_seek(fd, start) == start;
    uint64_t left = size + AES_CODE_SIZE;
    unsigned char code[AES_CODE_SIZE];
    unsigned code_bytes = 0;
    while (complete && left > 0) {
        const unsigned take = left < sizeof authentication_block
                                  ? static_cast<unsigned>(left)
                                  : unsigned{sizeof authentication_block};
        const int got = platform_read(fd, authentication_block, take);
        if (got <= 0) {
            complete = false;
            break;
        }
        // The last AES_CODE_SIZE bytes are the code, not data.
        const uint64_t data_left = left > AES_CODE_SIZE ? left - AES_CODE_SIZE : 0;
        const unsigned data = static_cast<uint64_t>(got) < data_left
                                  ? static_cast<unsigned>(got)
                                  : static_cast<unsigned>(data_left);
        aes_authenticate(aes_stream, authentication_block, data);
        for (unsigned i = data; i < static_cast<unsigned>(got); ++i)
            code[code_bytes++] = authentication_block[i];
        left -= static_cast<unsigned>(got);
    }
    // The descriptor moved below the input layer's read-ahead: it starts
    // afresh where the input buffer's next block begins.
    attach_archive(fd);
    archive_seek(static_cast<int64_t>(input.buffer_block_offset) +
                 static_cast<int64_t>(INPUT_DATA_SIZE));
    if (!complete) {
        cut_short();
        return ST_ERR;
    }
    if (!aes_code_matches(aes_stream, code)) {
        err_printf("%s:  bad authentication code (encrypted data damaged)\n",
                   shown_name(headers.member_name));
        return ST_ERR;
    }
    return ST_OK;
}

int start_aes()
{
    const MemberInfo &m = *headers.current_member;
    const unsigned salt_size = aes_salt_size(m.aes_strength);
    unsigned char salt[16 + AES_VERIFIER_SIZE];
    if (compressed_remaining() <
            static_cast<int64_t>(salt_size) + AES_VERIFIER_SIZE + AES_CODE_SIZE ||
        !read_member_bytes(salt, salt_size + AES_VERIFIER_SIZE)) {
        cut_short();
        return ST_ERR;
    }
    for (int again = 0;; again = 1) {
        std::size_t length = 0;
        const char *password = member_password(again, &length);
        if (password == nullptr)
            return skip_without_password(again);
        int fits = 0;
        aes_stream = aes_open(m.aes_strength, password, length, salt, salt + salt_size, &fits);
        if (aes_stream == nullptr) {
            err_printf("  error:  not enough memory to decrypt %s\n",
                       shown_name(headers.member_name));
            return ST_DECOMP_MEM;
        }
        if (fits)
            break;
        aes_close(aes_stream);
        aes_stream = nullptr;
        if (again || !password_can_ask_again()) {
            wrong_password();
            return ST_ERR;
        }
    }
    const uint64_t size = static_cast<uint64_t>(compressed_remaining()) - AES_CODE_SIZE;
    const int authentic = authenticate(size);
    if (authentic != ST_OK)
        return authentic;
    set_compressed_size(static_cast<int64_t>(size));
    archive.local.compressed_size = size;
    archive.local.method = m.aes_method;
    decryption.kind = DECRYPT_AES;
    decrypt_buffered_part();
    return ST_OK;
}

} // namespace

int decryption_accepts()
{
    MemberInfo &m = *headers.current_member;
    m.aes_strength = m.aes_version = m.aes_method = 0;
    if (!password_source_available())
        return 0;
    if (archive.central.method != AES_METHOD)
        return 1;
    // The extra field copy is the central header's only when it has one: a
    // length of 0 reads nothing and leaves an earlier copy in place.
    AesExtraField field;
    if (!aes_supported() || archive.central.extra_length == 0 ||
        !find_aes_extra_field(headers.extra_field_copy.get(), headers.extra_field_length, &field) ||
        archive.central.version_needed > AES_VERSION_NEEDED)
        return 0;
    m.aes_version = field.version;
    m.aes_strength = field.strength;
    m.aes_method = field.method;
    return 1;
}

int start_member_decryption()
{
    decryption.kind = DECRYPT_NONE;
    decryption.encrypted_left = 0;
    const MemberInfo &m = *headers.current_member;
    if (!m.flags.encrypted)
        return ST_OK;
    return m.aes_strength != 0 ? start_aes() : start_traditional();
}

void end_member_decryption()
{
    if (decryption.kind == DECRYPT_NONE && aes_stream == nullptr)
        return;
    clear_secret(&traditional_keys, sizeof traditional_keys);
    aes_close(aes_stream);
    aes_stream = nullptr;
    // The input block holds decrypted bytes: the next read at any offset
    // must come from the archive again.
    if (decryption.kind != DECRYPT_NONE) {
        input.buffer_block_offset = -1;
        input.buffer_cursor = buffers.input_buffer.get();
        input.buffer_count = 0;
    }
    decryption.kind = DECRYPT_NONE;
    decryption.encrypted_left = 0;
}

void decrypt_input_slow(unsigned char *data, int32_t count)
{
    const int64_t take64 =
        decryption.encrypted_left < count ? decryption.encrypted_left : int64_t{count};
    const std::size_t take = static_cast<std::size_t>(take64);
    if (decryption.kind == DECRYPT_TRADITIONAL)
        traditional_decrypt(traditional_keys, data, take);
    else if (decryption.kind == DECRYPT_AES)
        aes_decrypt(aes_stream, data, take);
    decryption.encrypted_left -= take64;
}

int member_crc_checked()
{
    const MemberInfo &m = *headers.current_member;
    return m.aes_strength != 0 && m.aes_version == 2 ? 0 : 1;
}
