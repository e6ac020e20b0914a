#pragma once

#include <string>

namespace zantoro {

// True when url is a plain http:// address of a host that is neither this
// machine nor the local network: the key (Authorization and X-API-Key
// headers) and the document text would cross the network unencrypted.
// Local are the names "localhost" and "*.localhost", the loopback addresses
// (127.0.0.0/8, ::1) and the private and link-local ranges (10/8, 172.16/12,
// 192.168/16, 169.254/16, fc00::/7, fe80::/10). Any other host name counts as
// remote, whatever it may resolve to. https:// and other schemes are false.
bool SendsKeyInClear(const std::string& url);

// The warning for such an address; "" for any other.
std::string PlainHttpWarning(const std::string& url);

} // namespace zantoro
