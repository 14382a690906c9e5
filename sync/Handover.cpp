/*
 * Wake runs m_deliver on the calling thread and returns after it.
 */
#include "sync/Handover.h"

void HandoverWaker::Wake()
{
    m_deliver();
}
