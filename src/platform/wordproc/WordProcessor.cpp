/*
 * Hands the class registry a factory lambda, so an AppState is built only when the registry calls
 * it.
 */
#include "platform/wordproc/WordProcessor.h"

#include "platform/automation/ClassRegistry.h"
#include "platform/wordproc/WordObjects.h"

namespace zantoro::wordproc {

void RegisterWordProcessor()
{
    automation::ClassRegistry::Register(
        "KWPS.Application", [] { return std::make_shared<ApplicationObject>(std::make_shared<AppState>()); });
}

} // namespace zantoro::wordproc
