/*
 * Initialises OpenSSL first and libcurl second, turning a failure of either into a TlsInitError
 * that leaves the function at once.
 */
#include "app/TlsPreload.h"

#include "platform/core/Exception.h"

#include <curl/curl.h>
#include <openssl/ssl.h>

#include <string>

namespace zantoro {

namespace {

class TlsInitError : public Exception {
public:
    using Exception::Exception;
    std::string ClassName() const override { return "TlsInitError"; }
};

} // namespace

void PreloadTlsLibraries()
{
    // OPENSSL_init_ssl returns 1 for success, unlike curl_global_init below, where success is
    // CURLE_OK, which is zero.
    if (OPENSSL_init_ssl(OPENSSL_INIT_LOAD_SSL_STRINGS | OPENSSL_INIT_LOAD_CRYPTO_STRINGS, nullptr) != 1)
        throw TlsInitError("OpenSSL initialisation failed");
    const CURLcode rc = curl_global_init(CURL_GLOBAL_DEFAULT);
    if (rc != CURLE_OK)
        throw TlsInitError(curl_easy_strerror(rc));
}

} // namespace zantoro
