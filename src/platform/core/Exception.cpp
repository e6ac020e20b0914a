/*
 * Derives a class name and a log text from the run-time type of an exception.
 */
#include "platform/core/Exception.h"

#include <new>
#include <typeinfo>

namespace zantoro {

std::string ExceptionClassName(const std::exception& e)
{
    // Own errors answer through their override; the standard checks below also match derived
    // classes, and whatever remains is plain "Exception".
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

std::string DescribeException(const std::exception& e)
{
    return ExceptionClassName(e) + ": " + e.what();
}

} // namespace zantoro
