#pragma once

#include <cstdint>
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
};

class NotificationCenter {
public:
    virtual ~NotificationCenter() = default;
    // Delivered at once; failures are ignored and never block.
    virtual void add(const NotificationRequest& request) = 0;
};

} // namespace corvane
