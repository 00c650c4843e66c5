#pragma once

#include <string>

namespace corvane {

// What a login-item call came to: success, or the reason it failed, in words for the user.
struct LoginItemResult {
    bool ok = false;
    std::string error;

    static LoginItemResult success() { return { true, {} }; }
    static LoginItemResult failure(std::string reason) { return { false, std::move(reason) }; }
};

// Starts the program when the user logs in.
class LoginItem {
public:
    virtual ~LoginItem() = default;

    virtual LoginItemResult registerItem() = 0;
    virtual LoginItemResult unregisterItem() = 0;
};

} // namespace corvane
