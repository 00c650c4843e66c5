#pragma once

#include <memory>
#include <string>

namespace corvane {

class Sound {
public:
    virtual ~Sound() = default;
    virtual void stop() = 0;
    // Plays from the beginning.
    virtual void play() = 0;
};

class SoundLoader {
public:
    virtual ~SoundLoader() = default;
    // Null when the program's resources hold no such sound or it cannot be played here.
    [[nodiscard]] virtual std::shared_ptr<Sound> load(const std::string& name, const std::string& extension) = 0;
};

} // namespace corvane
