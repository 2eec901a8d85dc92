// Runs a test body where file permissions bind, also when the tests run as root.
#pragma once

#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <functional>
#include <thread>

namespace update_test {

// The body runs on a thread of its own that gives up the capabilities that pass permissions
// by (Linux keeps them per thread), so the rest of the process is untouched.
inline void with_file_permissions_binding(const std::function<void()>& body) {
    std::thread([&body] {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        std::array<__user_cap_data_struct, _LINUX_CAPABILITY_U32S_3> caps{};
        ASSERT_EQ(::syscall(SYS_capget, &header, caps.data()), 0);
        for (const int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER}) {
            caps[static_cast<std::size_t>(cap / 32)].effective &= ~(1u << (cap % 32));
        }
        ASSERT_EQ(::syscall(SYS_capset, &header, caps.data()), 0);
        body();
    }).join();
}

}  // namespace update_test
