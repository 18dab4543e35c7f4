// Compiles the script tests' harness into these tests as well (each test folder links only the
// helpers of its own support folder).
#include "script/support/ZuvTestGame.cpp"
