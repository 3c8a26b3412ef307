// libcrypto loaded when WinZip AES first needs it.  Mapping and relocating
// the shared library at start-up takes about half of a short run's start-up
// (some 2 million instructions of the loader's, and half a megabyte of
// resident pages), while only archives with AES members use it.  So the
// native build does not link libcrypto: it defines here the few functions
// the AES code calls, and the first call opens the library by its soname
// (KEX_LIBCRYPTO_SONAME, the one the build found) and looks the functions
// up.  The system's library is still the one used, with its updates.
//
// A missing library ends the program with the dynamic loader's own message
// and status, as when a program linked against it cannot start.  The
// secret cleanser is the one entry that does not load the library: until
// AES has loaded it, it clears through a volatile pointer, which the
// compiler must carry out.
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/params.h>

#include <dlfcn.h>
#include <errno.h>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace
{
struct Functions {
    decltype(&PKCS5_PBKDF2_HMAC) pbkdf2_hmac;
    decltype(&EVP_sha1) sha1;
    decltype(&EVP_aes_128_ecb) aes_128_ecb;
    decltype(&EVP_aes_192_ecb) aes_192_ecb;
    decltype(&EVP_aes_256_ecb) aes_256_ecb;
    decltype(&OSSL_PARAM_construct_utf8_string) param_utf8_string;
    decltype(&OSSL_PARAM_construct_end) param_end;
    decltype(&EVP_CIPHER_CTX_new) cipher_ctx_new;
    decltype(&EVP_CIPHER_CTX_free) cipher_ctx_free;
    decltype(&EVP_CIPHER_CTX_set_padding) cipher_ctx_set_padding;
    decltype(&EVP_EncryptInit_ex) encrypt_init;
    decltype(&EVP_EncryptUpdate) encrypt_update;
    decltype(&EVP_MAC_fetch) mac_fetch;
    decltype(&EVP_MAC_free) mac_free;
    decltype(&EVP_MAC_CTX_new) mac_ctx_new;
    decltype(&EVP_MAC_CTX_free) mac_ctx_free;
    decltype(&EVP_MAC_init) mac_init;
    decltype(&EVP_MAC_update) mac_update;
    decltype(&EVP_MAC_final) mac_final;
    decltype(&CRYPTO_memcmp) memcmp;
    decltype(&OPENSSL_cleanse) cleanse;
};

Functions functions;
bool loaded = false;

// The loader's message: "PROGRAM: error while loading shared libraries:
// REASON" (or "symbol lookup error"), status 127.  What was written so far
// stays written.
[[noreturn]] void fail(const char *what)
{
    const char *reason = dlerror();
    std::fflush(nullptr);
    std::fprintf(stderr, "%s: %s: %s\n", program_invocation_name, what,
                 reason ? reason : KEX_LIBCRYPTO_SONAME);
    std::fflush(stderr);
    _exit(127);
}

template <typename Function> void find(void *library, const char *name, Function *function)
{
    void *address = dlsym(library, name);
    if (address == nullptr)
        fail("symbol lookup error");
    *function = reinterpret_cast<Function>(address);
}

const Functions &load()
{
    if (loaded)
        return functions;
    void *library = dlopen(KEX_LIBCRYPTO_SONAME, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
        fail("error while loading shared libraries");
    Functions f;
    find(library, "PKCS5_PBKDF2_HMAC", &f.pbkdf2_hmac);
    find(library, "EVP_sha1", &f.sha1);
    find(library, "EVP_aes_128_ecb", &f.aes_128_ecb);
    find(library, "EVP_aes_192_ecb", &f.aes_192_ecb);
    find(library, "EVP_aes_256_ecb", &f.aes_256_ecb);
    find(library, "OSSL_PARAM_construct_utf8_string", &f.param_utf8_string);
    find(library, "OSSL_PARAM_construct_end", &f.param_end);
    find(library, "EVP_CIPHER_CTX_new", &f.cipher_ctx_new);
    find(library, "EVP_CIPHER_CTX_free", &f.cipher_ctx_free);
    find(library, "EVP_CIPHER_CTX_set_padding", &f.cipher_ctx_set_padding);
    find(library, "EVP_EncryptInit_ex", &f.encrypt_init);
    find(library, "EVP_EncryptUpdate", &f.encrypt_update);
    find(library, "EVP_MAC_fetch", &f.mac_fetch);
    find(library, "EVP_MAC_free", &f.mac_free);
    find(library, "EVP_MAC_CTX_new", &f.mac_ctx_new);
    find(library, "EVP_MAC_CTX_free", &f.mac_ctx_free);
    find(library, "EVP_MAC_init", &f.mac_init);
    find(library, "EVP_MAC_update", &f.mac_update);
    find(library, "EVP_MAC_final", &f.mac_final);
    find(library, "CRYPTO_memcmp", &f.memcmp);
    find(library, "OPENSSL_cleanse", &f.cleanse);
    functions = f;
    loaded = true;
    return functions;
}
} // namespace

// The entry points, with the signatures of libcrypto's headers.
int PKCS5_PBKDF2_HMAC(const char *pass, int passlen, const unsigned char *salt, int saltlen,
                      int iter, const EVP_MD *digest, int keylen, unsigned char *out)
{
    return load().pbkdf2_hmac(pass, passlen, salt, saltlen, iter, digest, keylen, out);
}
const EVP_MD *EVP_sha1(void)
{
    return load().sha1();
}
const EVP_CIPHER *EVP_aes_128_ecb(void)
{
    return load().aes_128_ecb();
}
const EVP_CIPHER *EVP_aes_192_ecb(void)
{
    return load().aes_192_ecb();
}
const EVP_CIPHER *EVP_aes_256_ecb(void)
{
    return load().aes_256_ecb();
}
OSSL_PARAM OSSL_PARAM_construct_utf8_string(const char *key, char *buf, size_t bsize)
{
    return load().param_utf8_string(key, buf, bsize);
}
OSSL_PARAM OSSL_PARAM_construct_end(void)
{
    return load().param_end();
}
EVP_CIPHER_CTX *EVP_CIPHER_CTX_new(void)
{
    return load().cipher_ctx_new();
}
void EVP_CIPHER_CTX_free(EVP_CIPHER_CTX *c)
{
    load().cipher_ctx_free(c);
}
int EVP_CIPHER_CTX_set_padding(EVP_CIPHER_CTX *c, int pad)
{
    return load().cipher_ctx_set_padding(c, pad);
}
int EVP_EncryptInit_ex(EVP_CIPHER_CTX *ctx, const EVP_CIPHER *cipher, ENGINE *impl,
                       const unsigned char *key, const unsigned char *iv)
{
    return load().encrypt_init(ctx, cipher, impl, key, iv);
}
int EVP_EncryptUpdate(EVP_CIPHER_CTX *ctx, unsigned char *out, int *outl, const unsigned char *in,
                      int inl)
{
    return load().encrypt_update(ctx, out, outl, in, inl);
}
EVP_MAC *EVP_MAC_fetch(OSSL_LIB_CTX *libctx, const char *algorithm, const char *properties)
{
    return load().mac_fetch(libctx, algorithm, properties);
}
void EVP_MAC_free(EVP_MAC *mac)
{
    load().mac_free(mac);
}
EVP_MAC_CTX *EVP_MAC_CTX_new(EVP_MAC *mac)
{
    return load().mac_ctx_new(mac);
}
void EVP_MAC_CTX_free(EVP_MAC_CTX *ctx)
{
    load().mac_ctx_free(ctx);
}
int EVP_MAC_init(EVP_MAC_CTX *ctx, const unsigned char *key, size_t keylen,
                 const OSSL_PARAM params[])
{
    return load().mac_init(ctx, key, keylen, params);
}
int EVP_MAC_update(EVP_MAC_CTX *ctx, const unsigned char *data, size_t datalen)
{
    return load().mac_update(ctx, data, datalen);
}
int EVP_MAC_final(EVP_MAC_CTX *ctx, unsigned char *out, size_t *outl, size_t outsize)
{
    return load().mac_final(ctx, out, outl, outsize);
}
int CRYPTO_memcmp(const void *in_a, const void *in_b, size_t len)
{
    return load().memcmp(in_a, in_b, len);
}
void OPENSSL_cleanse(void *ptr, size_t len)
{
    if (loaded) {
        functions.cleanse(ptr, len);
        return;
    }
    volatile unsigned char *bytes = static_cast<volatile unsigned char *>(ptr);
    for (size_t i = 0; i < len; ++i)
        bytes[i] = 0;
}
