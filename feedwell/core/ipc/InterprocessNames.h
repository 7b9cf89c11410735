#pragma once
// Names and sizes of Feedwell's named interprocess objects. The environment variable
// FEEDWELL_IPC_SUFFIX, when set, is appended to both names, so that tests never meet the objects
// of a running program.

#include <cstddef>
#include <string>

constexpr std::size_t kQueueMaxMessages = 100;
constexpr std::size_t kQueueMessageSize = 5242880;  // 5 MiB, the longest message
constexpr std::size_t kMachineStateMemorySize = 384;

std::string MessageQueueName();       // "feedwell_message_queue"
std::string MachineStateMemoryName();  // "feedwell_machine_state"
