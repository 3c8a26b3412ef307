// clear_secret(): OpenSSL's cleanse where the build has libcrypto, else a
// loop through a volatile pointer, which the compiler must carry out.
#include "secret.h"

#if KEX_HAVE_LIBCRYPTO
#include <openssl/crypto.h>
#endif

void clear_secret(void *p, std::size_t size)
{
    if (p == nullptr || size == 0)
        return;
#if KEX_HAVE_LIBCRYPTO
    OPENSSL_cleanse(p, size);
#else
    volatile unsigned char *bytes = static_cast<volatile unsigned char *>(p);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = 0;
#endif
}
