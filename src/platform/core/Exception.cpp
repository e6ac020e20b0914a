/*
 * Turns a caught exception into text: its dynamic type picks the class name and the failure kind,
 * and WithFailureAdvice puts advice before the technical text when that kind has any.
 */
#include "platform/core/Exception.h"

#include "platform/core/FailureAdvice.h"

#include <new>
#include <typeinfo>

namespace zantoro {

std::string ExceptionClassName(const std::exception& e)
{
    if (const auto* own = dynamic_cast<const Exception*>(&e))
        return own->ClassName();
    if (dynamic_cast<const std::bad_alloc*>(&e))
        return "EOutOfMemory";
    if (dynamic_cast<const std::out_of_range*>(&e))
        return "ERangeError";
    if (dynamic_cast<const std::invalid_argument*>(&e))
        return "EConvertError";
    return "Exception";
}

namespace {

// The failure a user can do something about that e stands for, if any.
FailureKind FailureKindOf(const std::exception& e)
{
    // Types derived from std::bad_alloc, such as std::bad_array_new_length, match as well.
    if (dynamic_cast<const std::bad_alloc*>(&e))
        return FailureKind::OutOfMemory;
    return FailureKind::None;
}

} // namespace

std::string DescribeException(const std::exception& e)
{
    // The empty place picks the advice sentence that names no file.
    return WithFailureAdvice(FailureKindOf(e), "", ExceptionClassName(e) + ": " + e.what());
}

std::string ErrorMessage(const std::exception& e)
{
    return WithFailureAdvice(FailureKindOf(e), "", e.what());
}

} // namespace zantoro
