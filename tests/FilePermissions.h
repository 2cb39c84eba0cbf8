#pragma once

// Folder permissions bind root only without CAP_DAC_OVERRIDE. While an object
// of this class lives, the calling thread (and any thread it starts) gives up
// that capability and CAP_DAC_READ_SEARCH from its effective set, so a test
// of a read-only folder means the same when CI runs it as root. Capabilities
// are per thread; the permitted set stays, so the destructor can raise them
// again. For an unprivileged user it changes nothing.

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

class FilePermissionsBindRoot
{
public:
    FilePermissionsBindRoot()
    {
        if (syscall (SYS_capget, &header, saved) != 0)
            return;
        __user_cap_data_struct lowered[2] { saved[0], saved[1] };
        lowered[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        dropped = syscall (SYS_capset, &header, lowered) == 0;
    }

    ~FilePermissionsBindRoot()
    {
        if (dropped)
            syscall (SYS_capset, &header, saved);
    }

    FilePermissionsBindRoot (const FilePermissionsBindRoot&) = delete;
    FilePermissionsBindRoot& operator= (const FilePermissionsBindRoot&) = delete;

private:
    __user_cap_header_struct header { _LINUX_CAPABILITY_VERSION_3, 0 };
    __user_cap_data_struct saved[2] {};
    bool dropped = false;
};
