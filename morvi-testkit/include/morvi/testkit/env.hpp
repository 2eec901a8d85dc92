// Environment variables set for one test and put back afterwards.
#pragma once

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

namespace testkit {

// Each named variable takes its value (none: unset) until the scope ends; the folder lookups
// read the environment at every call, so a test can aim them at its own folder.
class EnvScope {
public:
    using Values = std::map<std::string, std::optional<std::string>>;

    explicit EnvScope(const Values& values) {
        for (const auto& [name, value] : values) {
            const char* old = std::getenv(name.c_str());
            saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
            set(name, value);
        }
    }
    ~EnvScope() {
        for (const auto& [name, value] : saved_) set(name, value);
    }
    EnvScope(const EnvScope&) = delete;
    EnvScope& operator=(const EnvScope&) = delete;

private:
    static void set(const std::string& name, const std::optional<std::string>& value) {
        if (value) {
            ::setenv(name.c_str(), value->c_str(), 1);
        } else {
            ::unsetenv(name.c_str());
        }
    }

    Values saved_;
};

}  // namespace testkit
