#pragma once

#include "store/logger.h"

#include <string>
#include <vector>

namespace zantoro::test {

// Collects log lines for the lifetime of the scope and restores the previous
// target afterwards. Lines keep their timestamp prefix; Messages() strips it.
class LogCapture : public ILogTarget {
public:
    LogCapture();
    ~LogCapture() override;
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    void AppendLine(const std::string& line) override { lines_.push_back(line); }
    const std::vector<std::string>& Lines() const { return lines_; }
    std::vector<std::string> Messages() const;
    bool Contains(const std::string& fragment) const;
    void Clear() { lines_.clear(); }

private:
    ILogTarget* previous_;
    std::vector<std::string> lines_;
};

} // namespace zantoro::test
