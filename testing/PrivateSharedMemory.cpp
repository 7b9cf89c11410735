/*
 * Mounts the tmpfs with its size in bytes and mode 1777, which lets every user create files there.
 */
#include "testing/PrivateSharedMemory.h"

#include <string>

PrivateSharedMemory::PrivateSharedMemory(std::size_t bytes)
    : tmpfs_("/dev/shm", "size=" + std::to_string(bytes) + ",mode=1777") {}
