/*
 * Starts an office application through automation by trying two class names in turn and reporting
 * which one answered.
 */
#include "office/ComAppFactory.h"

#include "platform/automation/ClassRegistry.h"

#include <array>

namespace zantoro {

namespace {

constexpr std::array<const char*, 3> kWpsProgIds{"KWPS.Application", "KET.Application", "KWPP.Application"};
constexpr std::array<const char*, 3> kMsProgIds{"Word.Application", "Excel.Application", "PowerPoint.Application"};

bool TryCreate(const std::string& progId, automation::Variant& app)
{
    try {
        app = automation::Variant(automation::ClassRegistry::Create(progId));
        return !app.IsEmpty();
    } catch (...) {
        // Any failure to create counts as "not installed": try the next.
        return false;
    }
}

} // namespace

void GetComProgIDs(TComAppType appType, std::string& first, std::string& second)
{
    // The enum value is the index into both tables, so their order must match it: catExcel is 1
    // and gives KET and Excel. A value outside 0 to 2 makes at() throw, which CreateComApp lets
    // through.
    const auto i = static_cast<std::size_t>(appType);
    first = kWpsProgIds.at(i);
    second = kMsProgIds.at(i);
}

bool CreateComApp(TComAppType appType, automation::Variant& app, int& isMicrosoft)
{
    app = automation::Variant();
    std::string first;
    std::string second;
    GetComProgIDs(appType, first, second);
    if (TryCreate(first, app)) {
        isMicrosoft = 0;
        return true;
    }
    if (TryCreate(second, app)) {
        isMicrosoft = 1;
        return true;
    }
    // Drops whatever a failed attempt left in app.
    app = automation::Variant();
    return false;
}

} // namespace zantoro
