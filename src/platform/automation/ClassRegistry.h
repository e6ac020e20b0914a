#pragma once

#include "platform/automation/Object.h"

#include <functional>
#include <string>

namespace zantoro::automation {

using ObjectFactory = std::function<ObjectPtr()>;

// The process-wide table of automation classes by ProgID, in place of the
// system's class registration. Thread-safe.
class ClassRegistry {
public:
    static void Register(const std::string& progId, ObjectFactory factory);
    static bool IsRegistered(const std::string& progId);

    // A new instance of the class registered under progId. Raises
    // ClassNotRegisteredError when there is none or its factory fails.
    static ObjectPtr Create(const std::string& progId);
};

// Registers a class for the lifetime of the scope and restores what was
// registered before (tests swap fake applications in and out with it).
class ScopedRegistration {
public:
    ScopedRegistration(std::string progId, ObjectFactory factory);
    ~ScopedRegistration();
    ScopedRegistration(const ScopedRegistration&) = delete;
    ScopedRegistration& operator=(const ScopedRegistration&) = delete;

private:
    std::string progId_;
    ObjectFactory previous_;
};

// Per-thread automation initialisation, balanced like CoInitialize /
// CoUninitialize: wrappers initialise in their constructors and uninitialise
// in their destructors. InitCount() lets tests check the balance.
void InitializeThread();
void UninitializeThread();
int InitCount();

} // namespace zantoro::automation
