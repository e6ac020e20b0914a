/*
 * Gives each NetworkErrorKind the class name that NetworkError reports; related kinds share one,
 * as Tls and Certificate do.
 */
#include "platform/http/HttpErrors.h"

namespace zantoro::http {

std::string NetworkError::ClassName() const
{
    switch (kind_) {
    case NetworkErrorKind::ConnectTimeout:
        return "EIdConnectTimeout";
    case NetworkErrorKind::ReadTimeout:
        return "EIdReadTimeout";
    case NetworkErrorKind::Tls:
    case NetworkErrorKind::Certificate:
        return "EIdOSSLConnectError";
    case NetworkErrorKind::UnknownProtocol:
    case NetworkErrorKind::InvalidUrl:
        return "EIdException";
    case NetworkErrorKind::Aborted:
        return "EIdNotConnected";
    // ConnectionRefused, HostNotFound, NetworkUnreachable and Socket end up here.
    default:
        return "EIdSocketError";
    }
}

} // namespace zantoro::http
