#pragma once

#include <pugixml.hpp>

#include <cstring>
#include <string>

namespace zantoro::wordproc {

// WordprocessingML is matched by local names: producers differ in the prefix
// they bind to the main namespace ("w:" almost always, but not always).
inline const char* LocalName(const char* qualified)
{
    const char* colon = std::strchr(qualified, ':');
    return colon ? colon + 1 : qualified;
}

inline bool IsElement(const pugi::xml_node& node, const char* local)
{
    return node.type() == pugi::node_element && std::strcmp(LocalName(node.name()), local) == 0;
}

inline pugi::xml_node ChildElement(const pugi::xml_node& node, const char* local)
{
    for (auto child = node.first_child(); child; child = child.next_sibling())
        if (IsElement(child, local))
            return child;
    return {};
}

inline pugi::xml_attribute Attribute(const pugi::xml_node& node, const char* local)
{
    for (auto a = node.first_attribute(); a; a = a.next_attribute())
        if (std::strcmp(LocalName(a.name()), local) == 0)
            return a;
    return {};
}

// w:val of a child element, or fallback when the element or value is absent.
inline std::string ChildVal(const pugi::xml_node& node, const char* local, const char* fallback = "")
{
    auto child = ChildElement(node, local);
    if (!child)
        return fallback;
    auto a = Attribute(child, "val");
    return a ? a.value() : fallback;
}

inline int ChildIntVal(const pugi::xml_node& node, const char* local, int fallback)
{
    auto child = ChildElement(node, local);
    if (!child)
        return fallback;
    auto a = Attribute(child, "val");
    return a ? a.as_int(fallback) : fallback;
}

// An on/off property (w:isLgl, w:b): present and not "0"/"false"/"off".
inline bool ChildOnOff(const pugi::xml_node& node, const char* local)
{
    auto child = ChildElement(node, local);
    if (!child)
        return false;
    auto a = Attribute(child, "val");
    if (!a)
        return true;
    const std::string v = a.value();
    return !(v == "0" || v == "false" || v == "off");
}

// The namespace prefix of an element ("w:" or "") for writing new elements
// the way the part already names them.
inline std::string PrefixOf(const pugi::xml_node& node)
{
    const char* name = node.name();
    const char* colon = std::strchr(name, ':');
    return colon ? std::string(name, static_cast<std::size_t>(colon - name + 1)) : std::string();
}

} // namespace zantoro::wordproc
