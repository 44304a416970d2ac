#pragma once

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace Testing {

/// The voice-chat program's link has one name for each user, so a test that makes or removes it holds this meanwhile:
/// of all the test processes that run at once, one at a time.
class VoiceChatLinkLock {
public:
    VoiceChatLinkLock()
        : fd_(open((std::filesystem::temp_directory_path() / ("voice-chat-link." + std::to_string(getuid()) + ".lock"))
                       .c_str(),
                   O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
        if (fd_ >= 0)
            flock(fd_, LOCK_EX);
    }
    ~VoiceChatLinkLock() {
        if (fd_ >= 0)
            close(fd_);
    }
    VoiceChatLinkLock(const VoiceChatLinkLock&) = delete;
    VoiceChatLinkLock& operator=(const VoiceChatLinkLock&) = delete;

private:
    int fd_;
};

} // namespace Testing
