#pragma once

#include "platform/core/Exception.h"

namespace zantoro::automation {

// An error that an automation object reports for one call of a member (the
// member failed, a position holds no cell, a file could not be opened).
// Callers that fall back on a failed call catch exactly this type.
class AutomationError : public Exception {
public:
    using Exception::Exception;
    std::string ClassName() const override { return "EOleException"; }
};

// The object has no member of that name: the call never reached it.
class UnknownMemberError : public Exception {
public:
    using Exception::Exception;
    std::string ClassName() const override { return "EOleError"; }
};

// A variant could not be converted to the type asked for.
class VariantConversionError : public Exception {
public:
    using Exception::Exception;
    std::string ClassName() const override { return "EVariantTypeCastError"; }
};

// No class is registered under a ProgID, or its factory failed.
class ClassNotRegisteredError : public Exception {
public:
    using Exception::Exception;
    std::string ClassName() const override { return "EOleSysError"; }
};

} // namespace zantoro::automation
