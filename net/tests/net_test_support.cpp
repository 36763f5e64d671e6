#include <gtest/gtest.h>

#include "platform/winsock/test_hooks.h"

namespace {

// No net test ever broadcasts onto a real network: a broadcast goes to the loopback address, and one
// that a test forgot to redirect fails instead of leaving the machine.
class LoopbackOnly : public testing::Environment {
public:
    void SetUp() override {
        WinsockRedirectBroadcast(0x7F000001);
        WinsockForbidBroadcast(true);
    }
};

const auto* const g_loopbackOnly = testing::AddGlobalTestEnvironment(new LoopbackOnly);

}  // namespace
