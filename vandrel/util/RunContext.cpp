// The current run context and the process's default one.
#include "vandrel/util/RunContext.h"

#include <iostream>

namespace vandrel {

namespace {
RunContext g_processContext;
}

RunContext* RunContext::s_current = &g_processContext;

RunContext::RunContext(std::uint32_t seed) : m_randState(seed) {}

RunContext::~RunContext() {
  if (m_log != nullptr && m_log != &std::cout) delete m_log;
}

RunContext::Scope::Scope(RunContext& context) : m_previous(s_current) { s_current = &context; }

RunContext::Scope::~Scope() { s_current = m_previous; }

}  // namespace vandrel
