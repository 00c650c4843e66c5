#pragma once

#include "ports/login_item.h"

#include <string>
#include <vector>

namespace corvane::testing {

// A login item that records each call and answers as the test says, per direction.
class FakeLoginItem final : public LoginItem {
public:
    enum class Call { registerItem, unregisterItem };

    LoginItemResult registerItem() override
    {
        calls.push_back(Call::registerItem);
        if (registerFails) {
            return LoginItemResult::failure(failureReason);
        }
        registered = true;
        return LoginItemResult::success();
    }
    LoginItemResult unregisterItem() override
    {
        calls.push_back(Call::unregisterItem);
        if (unregisterFails) {
            return LoginItemResult::failure(failureReason);
        }
        registered = false;
        return LoginItemResult::success();
    }

    bool registerFails = false;
    bool unregisterFails = false;
    std::string failureReason = "The autostart folder is read-only.";
    bool registered = false;
    std::vector<Call> calls;
};

} // namespace corvane::testing
