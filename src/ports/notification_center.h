#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <variant>
#include <vector>

namespace corvane {

// A user notification as the logic describes it: the body is a localisation key and its
// arguments, which the platform turns into text.
struct NotificationRequest {
    using Argument = std::variant<std::string, std::int64_t>;

    std::string identifier;
    std::string title;
    std::string bodyKey;
    std::vector<Argument> bodyArguments;
    bool playSound = false;
    // Buttons the server may offer: an identifier and a localisation key for the label. The
    // chosen identifier reaches onAction on the thread that added the request.
    struct Action {
        std::string identifier;
        std::string labelKey;
    };
    std::vector<Action> actions;
    std::function<void(const std::string& action)> onAction;
};

class NotificationCenter {
public:
    virtual ~NotificationCenter() = default;
    // Delivered at once; failures are ignored and never block.
    virtual void add(const NotificationRequest& request) = 0;
};

} // namespace corvane
