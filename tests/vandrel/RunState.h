#pragma once
// Test support: forgets the fingerprint length and the installed similarity
// handler (which is not deleted) of the current run context, so that one
// test process can exercise several lengths and handlers in turn.
#include "vandrel/util/RunContext.h"

inline void ResetFingerprintStateForTests() {
  vandrel::RunContext& context = vandrel::RunContext::Current();
  context.m_fpLength = 0;
  context.m_fpLengthSet = false;
  context.m_simHandler = nullptr;
}
