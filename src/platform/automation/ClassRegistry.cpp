/*
 * Maps ProgIDs to factories in one table shared by all threads, from which Create makes objects.
 * Changes to the table go through Swap, which hands back the replaced factory so that
 * ScopedRegistration can restore it. The initialisation count is separate and kept per thread.
 */
#include "platform/automation/ClassRegistry.h"

#include "platform/automation/AutomationError.h"

#include <map>
#include <mutex>

namespace zantoro::automation {

namespace {

struct Registry {
    std::mutex lock;
    std::map<std::string, ObjectFactory> classes;
};

Registry& Instance()
{
    // Built on first use, so registering during static initialisation already finds a table.
    static Registry r;
    return r;
}

ObjectFactory Swap(const std::string& progId, ObjectFactory factory)
{
    auto& r = Instance();
    std::lock_guard guard(r.lock);
    ObjectFactory previous;
    if (auto it = r.classes.find(progId); it != r.classes.end()) {
        previous = std::move(it->second);
        r.classes.erase(it);
    }
    // An empty factory just removes the entry, which is how a scope restores a ProgID that had
    // none before.
    if (factory)
        r.classes.emplace(progId, std::move(factory));
    return previous;
}

thread_local int initCount = 0;

} // namespace

void ClassRegistry::Register(const std::string& progId, ObjectFactory factory)
{
    Swap(progId, std::move(factory));
}

bool ClassRegistry::IsRegistered(const std::string& progId)
{
    auto& r = Instance();
    std::lock_guard guard(r.lock);
    return r.classes.count(progId) != 0;
}

ObjectPtr ClassRegistry::Create(const std::string& progId)
{
    // Copied under the lock but called after its release: a factory that itself uses the registry
    // would otherwise block on the mutex.
    ObjectFactory factory;
    {
        auto& r = Instance();
        std::lock_guard guard(r.lock);
        if (auto it = r.classes.find(progId); it != r.classes.end())
            factory = it->second;
    }
    if (!factory)
        throw ClassNotRegisteredError("无效的类字符串: " + progId);
    ObjectPtr object;
    try {
        object = factory();
    } catch (const std::exception& e) {
        throw ClassNotRegisteredError("无法创建 " + progId + ": " + e.what());
    }
    if (!object)
        throw ClassNotRegisteredError("无法创建 " + progId);
    return object;
}

// previous_ is set up by reading progId_, so progId_ must be declared first. Nested scopes for one
// ProgID must end in reverse order to restore the right factory.
ScopedRegistration::ScopedRegistration(std::string progId, ObjectFactory factory)
    : progId_(std::move(progId)), previous_(Swap(progId_, std::move(factory)))
{
}

ScopedRegistration::~ScopedRegistration()
{
    Swap(progId_, std::move(previous_));
}

void InitializeThread()
{
    ++initCount;
}

void UninitializeThread()
{
    // A surplus call leaves the count at 0.
    if (initCount > 0)
        --initCount;
}

int InitCount()
{
    return initCount;
}

} // namespace zantoro::automation
