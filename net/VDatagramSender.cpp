/*
 * Keeps one sender address per thread; a scope saves the value it replaces, so nested scopes must
 * end in reverse order.
 */
#include "net/VDatagramSender.h"

namespace
{
thread_local uint32_t datagramSenderAddress = 0;
} // namespace

uint32_t VDatagramSender::VgetAddress() noexcept
{
    return datagramSenderAddress;
}

VDatagramSender::Scope::Scope (uint32_t address) noexcept
    : previous (datagramSenderAddress)
{
    datagramSenderAddress = address;
}

VDatagramSender::Scope::~Scope()
{
    datagramSenderAddress = previous;
}
