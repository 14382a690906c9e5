/*
 * Runs the waker's stored function when its queued call arrives.
 */
#include "platform/handover.h"

void HandoverWaker::Wake()
{
    m_deliver();
}
