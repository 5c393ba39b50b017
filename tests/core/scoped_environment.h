// Sets or unsets environment variables for one test and restores them after.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class ScopedEnvironment {
public:
    ScopedEnvironment() = default;
    ScopedEnvironment(char const* name, char const* value) { set(name, value); }
    ScopedEnvironment(ScopedEnvironment const&) = delete;
    ScopedEnvironment& operator=(ScopedEnvironment const&) = delete;
    // Undoes the changes last to first, so a variable set twice ends at its first value: unset,
    // then "1", then "2" goes back to "1" and then to unset.
    ~ScopedEnvironment()
    {
        for (auto it = kept.rbegin(); it != kept.rend(); ++it)
            apply(it->first.c_str(), it->second ? it->second->c_str() : nullptr);
    }

    // Null unsets the variable.
    void set(char const* name, char const* value)
    {
        // The old value is copied before apply, since setenv may invalidate the pointer from
        // getenv. nullopt records an unset variable, which differs from an empty one.
        char const* old = std::getenv(name);
        kept.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        apply(name, value);
    }

private:
    static void apply(char const* name, char const* value)
    {
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }

    std::vector<std::pair<std::string, std::optional<std::string>>> kept;
};
