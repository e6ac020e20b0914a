#pragma once

#include <string>
#include <vector>

namespace zantoro::test {

// A way the per-user key file gets lost or damaged, and the words the
// program gives as the reason stored keys cannot be decrypted then.
struct KeyFileDamage {
    enum Kind {
        Missing, // no key file: saving a key makes a new one
        Damaged, // not a key's size: kept, saving a key is refused
        Foreign, // a key's size but other bytes: used, old keys do not read
    };
    const char* what;
    Kind kind;
    const char* reason;
    void (*apply)(const std::string& keyFile);
};

// Missing, truncated, longer than a key, and a key's size with other bytes.
const std::vector<KeyFileDamage>& KeyFileDamages();

} // namespace zantoro::test
