/*
 * One process-wide Session, created on first use; resetSession swaps in an empty one.
 */
#include "services/session.h"

namespace {
std::unique_ptr<Session> g_session;
}

Session &session()
{
    if (!g_session)
        g_session = std::make_unique<Session>();
    return *g_session;
}

void resetSession()
{
    g_session = std::make_unique<Session>();
}
