// The script harness lives with the script tests; these tests use the same one.
#pragma once
#include "script/support/ZuvTestGame.h"
