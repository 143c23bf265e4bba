// The run's generator: one 32-bit state in the run context, O(1) per draw.
#include "vandrel/util/Random.h"

#include "vandrel/util/RunContext.h"

namespace vandrel {

void Srand(std::uint32_t seed) { RunContext::Current().m_randState = seed; }

int Rand() {
  std::uint32_t& state = RunContext::Current().m_randState;
  state = RandNextState(state);
  return RandOfState(state);
}

double RandUniform() { return Rand() * (1.0 / 32767.0); }

std::uint32_t RandState() { return RunContext::Current().m_randState; }

}  // namespace vandrel
